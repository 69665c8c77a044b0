/*
 * Runs a script on the current selection and turns what it prints into an action result. A run
 * verifies the script file, builds the environment, lends the runner a descriptor of the sealed
 * copy and then maps standard output, with plain text as the last reading. Rules, when present,
 * decide whether the action is enabled and which match it reports; without them a selection that
 * is not blank is enough. The runner is used by reference and must outlive the action.
 */
#include "Core/Extensions/ScriptAction.hpp"

#include <unistd.h>

#include <utility>

#include "Core/Actions/ActionError.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/Extensions/ShellResultMapper.hpp"
#include "Core/System/Text.hpp"

namespace core {

// The default chrome is built from the member id_, since the parameter `id` has been moved from;
// id_ must therefore be declared before chrome_.
ScriptAction::ScriptAction(ProcessRunner& runner, SystemPaths paths, const ExtensionIntegrity& integrity,
                           std::string id, std::string title, ActionIcon icon, Path scriptURL,
                           std::optional<ActionChrome> chrome, std::optional<ExtensionActionRules> rules,
                           std::optional<Path> packageDirectory)
    : runner_(runner),
      paths_(std::move(paths)),
      integrity_(integrity),
      id_(std::move(id)),
      title_(std::move(title)),
      icon_(std::move(icon)),
      scriptURL_(std::move(scriptURL)),
      chrome_(chrome ? std::move(*chrome) : defaultChrome(id_)),
      rules_(std::move(rules)),
      packageDirectory_(std::move(packageDirectory)) {}

ActionChrome ScriptAction::defaultChrome(const std::string& id) {
    ActionChrome::Fields fields;
    fields.badge = ActionChrome::Badge::script();
    fields.source = ActionChrome::Source::extensionPkg(id);
    return ActionChrome(std::move(fields));
}

bool ScriptAction::isEnabled(const ActionContext& context) const {
    if (!rules_) return !text::isBlank(context.selection.text);
    return rules_->isEnabled(context);
}

std::optional<ActionMatchInfo> ScriptAction::matchInfo(const ActionContext& context) const {
    if (!rules_) return std::nullopt;
    return rules_->resolveVisibility(context).match;
}

// Actions whose chrome names the same package get the same ID here, and so share one data folder.
std::string ScriptAction::dataDirectoryID() const {
    if (const auto* package = std::get_if<ActionChrome::Source::ExtensionPkg>(&chrome_.source().value)) {
        return package->packageID;
    }
    return id_;
}

ScriptEnvironment::Variables ScriptAction::environment(const ActionContext& context,
                                                       ScriptEnvironment::Variables inherited) const {
    auto variables = ScriptEnvironment::forSelection(context, ScriptEnvironment::withoutOwn(std::move(inherited)));
    ScriptEnvironment::set(variables, ScriptEnvironment::actionID, id_);
    // Without a folder the variable is not set by this step, and the script still runs.
    if (const auto folder = paths_.extensionDataDirectory(dataDirectoryID(), true)) {
        ScriptEnvironment::set(variables, ScriptEnvironment::extensionDataDirectory, folder->string());
    }
    // Comes last so that it sees every variable set above.
    ScriptEnvironment::leaveOutOversized(variables);
    return variables;
}

ActionResult ScriptAction::perform(const ActionContext& context) const {
    const Path root = packageDirectory_.value_or(scriptURL_.parent_path());
    // The descriptors stay open for the run: the child executes the sealed copy of the verified
    // bytes, so a write to the file after the check changes nothing that runs.
    const VerifiedFile script = ExtensionIntegrity::openVerified(scriptURL_, root, integrity_);
    // Going through the descriptor tests the file that was opened, whatever the path names by now.
    const std::string descriptorPath = "/proc/self/fd/" + std::to_string(script.descriptor.get());
    if (::access(descriptorPath.c_str(), X_OK) != 0) {
        throw Error(std::string(actionErrorDomain), actionErrorCode,
                    "Script is not executable: " + scriptURL_.string());
    }

    // No time limit is passed, so the default of 300 seconds applies. Standard input carries the
    // whole selection, even where the environment had to leave a variable out.
    auto invocation =
        ProcessRunner::Invocation::userScript(scriptURL_, {}, environment(context), context.selection.text);
    // Only lent: `script` keeps the descriptor open until after the run.
    invocation.executableDescriptor = script.sealedCopy.get();
    const auto output = runner_.run(invocation);

    // run throws for a non-zero status, so only successful output gets here. Cut output is refused
    // before mapping, as its beginning could pass for a complete result; a cut standard error is
    // let through.
    if (output.stdoutTruncated) throw ShellProcessRunner::outputTooLargeError(ProcessRunner::defaultScriptOutputLimit);
    if (auto mapped = ShellResultMapper::actionResult(output.stdout, id_, paths_.outputsDirectory)) {
        return std::move(*mapped);
    }
    if (auto file = ShellResultMapper::detectFileResult(output.stdout)) return std::move(*file);
    // Output is not trimmed, so a lone newline that neither mapper claimed is still a text result;
    // only empty output becomes a plain success.
    if (!output.stdout.empty()) return result::Text{output.stdout};
    return result::Success{};
}

}  // namespace core
