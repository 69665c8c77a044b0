/*
 * Hands the selected text to a performer under a service name, or returns a result that asks for
 * the list of services when there is no usable name. The outcome is a returned result or a thrown
 * error, so a service that did not run is not mistaken for a finished action.
 */
#include "QuorinAction/Runtimes/SystemActions/NamedServiceAction.hpp"

#include "Core/Selection/Constants.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"

namespace app {

// An empty performer is replaced here, because perform calls performService_ without a check and
// an empty std::function would throw std::bad_function_call.
NamedServiceAction::NamedServiceAction(std::string id, std::string title, core::ActionIcon icon,
                                       std::optional<std::string> serviceName, std::optional<core::ActionChrome> chrome,
                                       std::optional<core::ExtensionActionRules> rules, ServicePerformer performService)
    : HandOffAction(std::move(id), std::move(title), std::move(icon), std::move(chrome), std::move(rules)),
      serviceName_(std::move(serviceName)),
      performService_(performService ? std::move(performService) : ServicePerformer(&performServiceUnavailable)) {}

bool NamedServiceAction::performServiceUnavailable(const std::string&, const std::string&) { return false; }

core::ActionResult NamedServiceAction::perform(const core::ActionContext& context) const {
    const auto& text = context.selection.text;
    // A name made only of spaces counts as absent, so it does not reach the performer.
    if (!serviceName_ || core::text::trim(*serviceName_).empty()) return core::result::ShowServices{text};
    if (performService_(*serviceName_, text)) return core::result::None{};
    auto message = core::L("Failed to perform system service '%@'. Services are not available on this system.");
    // The placeholder is searched for first: a translation that lacks it keeps its message whole,
    // where replace at npos would throw.
    if (const auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, *serviceName_);
    throw core::Error(std::string(core::Constants::actionErrorDomain), 1, message);
}

}  // namespace app
