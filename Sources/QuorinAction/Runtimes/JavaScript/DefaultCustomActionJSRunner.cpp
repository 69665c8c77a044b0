/*
 * Fills a script host request from a custom action's script and context, adds the clipboard's
 * content, and runs it on a host built for this one call.
 */
#include "QuorinAction/Runtimes/JavaScript/DefaultCustomActionJSRunner.hpp"

#include "Gleaner/Platform/Clipboard.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptAction.hpp"

namespace app {

core::ActionResult DefaultCustomActionJSRunner::run(const std::string& script, bool isAsync, bool,
                                                    const core::ActionContext& context,
                                                    const std::string& actionID) const {
    VelloqJSHost::Request request;
    request.actionID = actionID;
    request.scriptCode = script;
    request.context = context;
    request.rules = core::ExtensionActionRules{};
    request.isAsync = isAsync;
    // Both a missing clipboard provider and a provider that answers null lead to empty content, so
    // the script still runs.
    const auto clipboard = services_.clipboard ? services_.clipboard() : nullptr;
    request.pasteboardContent = clipboard ? VelloqJSHost::PasteboardContent::read(*clipboard)
                                          : VelloqJSHost::PasteboardContent{};
    return VelloqJSHost(JavaScriptAction::hostEnvironment(services_)).run(request);
}

}  // namespace app
