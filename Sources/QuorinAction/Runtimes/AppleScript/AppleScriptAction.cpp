/*
 * Runs an extension's AppleScript as an action on the current selection. perform() takes the
 * source from the definition or from a verified package file, builds a program from it and the
 * context, and hands that to the runner. The runner's output becomes the result: text, plain
 * success when empty, or a failure when it throws.
 */
#include "QuorinAction/Runtimes/AppleScript/AppleScriptAction.hpp"

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Runtimes/AppleScript/AppleScriptProgram.hpp"
#include "QuorinAction/Runtimes/AppleScript/AppleScriptRunner.hpp"

namespace app {

// The chrome is worked out from d_, since definition has already been moved from; d_ must
// therefore stay declared before chrome_. Without a runner, the shared one is looked up at each
// run. integrity may be null only if the definition lacks a script file or a package directory.
AppleScriptAction::AppleScriptAction(Definition definition, Runner runner, const core::ExtensionIntegrity* integrity)
    : d_(std::move(definition)), chrome_(d_.chrome ? *d_.chrome : defaultChrome(d_.id)),
      runner_(runner ? std::move(runner)
                     : Runner([](const std::string& program) { return AppleScriptRunner::shared().run(program); })),
      integrity_(integrity) {}

core::ActionChrome AppleScriptAction::defaultChrome(const std::string& id) {
    return core::ActionChrome({
        .badge = core::ActionChrome::Badge::script(),
        .source = core::ActionChrome::Source::extensionPkg(id),
    });
}

bool AppleScriptAction::isEnabled(const core::ActionContext& context) const {
    // Without rules, any non-empty selection enables the action, and matchInfo() has no match to
    // report.
    if (!d_.rules) return !context.selection.text.empty();
    return d_.rules->isEnabled(context);
}

std::optional<core::ActionMatchInfo> AppleScriptAction::matchInfo(const core::ActionContext& context) const {
    if (!d_.rules) return std::nullopt;
    return d_.rules->resolveVisibility(context).match;
}

core::ActionResult AppleScriptAction::perform(const core::ActionContext& context) const {
    std::string source = d_.appleScriptCode;
    if (d_.scriptFileURL && d_.packageDirectory) {
        // Read at every run: the file must still be the one the user approved.
        source = core::text::decodeUTF8Lossy(
            core::ExtensionIntegrity::readVerified(*d_.scriptFileURL, *d_.packageDirectory, *integrity_));
    }
    // This and the file read stand before the try block, so an exception from either goes to the
    // caller and does not become a Failure.
    const auto program = AppleScriptProgram::build(source, context);
    try {
        const auto output = runner_(program);
        if (output.empty()) return core::result::Success{};
        // Cancellation is handed on to the caller, neither logged nor reported as a failure. Its
        // handler must stay ahead of the general one below.
        return core::result::Text{output};
    } catch (const core::CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        core::Log::resultHandler().error("AppleScript action {} failed: {}", core::pub(d_.id), std::string(error.what()));
        return core::result::Failure{core::Error(AppleScriptRunner::errorDomain, 1, error.what())};
    }
}

}  // namespace app
