/*
 * Performs custom actions, which open a URL, produce text, or run a shell script or JavaScript.
 * The type is a variant, and storing, default chrome, performing and hashing each visit it, so a
 * new alternative does not compile until all four handle it; reading from JSON is a chain of key
 * tests and must be extended by hand. Templates are filled from the context, shell output is
 * mapped to a result, and JavaScript goes to a runner kept in one process-wide slot that has to be
 * set beforehand.
 */
#include "Core/Actions/CustomAction.hpp"

#include <mutex>

#include "Core/Extensions/ScriptEnvironment.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/Extensions/ShellResultMapper.hpp"
#include "Core/Selection/AppFilter.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Overloaded.hpp"
#include "Core/System/Text.hpp"
#include "Core/Utils/TextPlaceholderEngine.hpp"

namespace core {

namespace {

Error unknownType() { return Error(json::kErrorDomain, 4, "Unknown CustomActionType"); }

// The mutex guards the pointer only; a script runs outside the lock, so a long one does not block
// the registry.
struct JSRunnerSlot {
    std::mutex mutex;
    std::shared_ptr<const CustomActionJSRunning> runner;
};

// The local static is created on first use, thread-safely, so the slot is ready even for a caller
// that runs during static initialization.
JSRunnerSlot& jsRunnerSlot() {
    static JSRunnerSlot slot;
    return slot;
}

}  // namespace

// MARK: CustomActionType

json::Json CustomActionType::toJson() const {
    // Each alternative becomes an object with one key that names it, its parameters below:
    // {"textSnippet": {"template": "Hi"}}. The function below looks for the same keys, so a key
    // renamed on one side only makes stored actions unreadable.
    return std::visit(
        Overloaded{
            [](const OpenURL& open) -> json::Json { return {{"openURL", {{"urlTemplate", open.urlTemplate}}}}; },
            [](const TextSnippet& snippet) -> json::Json {
                return {{"textSnippet", {{"template", snippet.templateText}}}};
            },
            [](const ShellScript& shell) -> json::Json {
                return {{"shellScript", {{"script", shell.script}, {"replaceSelection", shell.replaceSelection}}}};
            },
            [](const JavaScript& js) -> json::Json {
                return {{"javaScript",
                         {{"script", js.script}, {"isAsync", js.isAsync}, {"replaceSelection", js.replaceSelection}}}};
            },
        },
        value);
}

CustomActionType CustomActionType::fromJson(const json::Json& object) {
    json::asObject(object, "type");
    // "webSearch" is accepted as another name for a URL action. It is not kept: such an action is
    // written back as "openURL". When both keys are present "openURL" wins, being tried first.
    for (const char* key : {"openURL", "webSearch"}) {
        if (!object.contains(key)) continue;
        const auto& parameters = json::asObject(object.at(key), key);
        return openURL(json::required<std::string>(parameters, "urlTemplate"));
    }
    // The keys are tried in a fixed order and the first one present decides; further keys beside
    // it are ignored.
    if (object.contains("textSnippet")) {
        const auto& parameters = json::asObject(object.at("textSnippet"), "textSnippet");
        return textSnippet(json::required<std::string>(parameters, "template"));
    }
    if (object.contains("shellScript")) {
        const auto& parameters = json::asObject(object.at("shellScript"), "shellScript");
        return shellScript(json::required<std::string>(parameters, "script"),
                           json::required<bool>(parameters, "replaceSelection"));
    }
    if (object.contains("javaScript")) {
        const auto& parameters = json::asObject(object.at("javaScript"), "javaScript");
        return javaScript(json::required<std::string>(parameters, "script"),
                          json::required<bool>(parameters, "isAsync"),
                          json::required<bool>(parameters, "replaceSelection"));
    }
    // An object with none of the known keys is an error rather than an action that does nothing.
    throw unknownType();
}

// MARK: JavaScript runner slot

std::shared_ptr<const CustomActionJSRunning> CustomActionJSRunnerRegistry::runner() {
    // The pointer is copied under the lock, and the copy shares ownership: a runner replaced in
    // the middle of a script stays alive until the caller lets go of it.
    auto& slot = jsRunnerSlot();
    std::lock_guard lock(slot.mutex);
    return slot.runner;
}

void CustomActionJSRunnerRegistry::setRunner(std::shared_ptr<const CustomActionJSRunning> runner) {
    auto& slot = jsRunnerSlot();
    std::lock_guard lock(slot.mutex);
    // A null pointer empties the slot, after which JavaScript actions show an error toast. The
    // former runner may be destroyed right here with the mutex held, so its destructor must not
    // call the registry.
    slot.runner = std::move(runner);
}

// MARK: CustomAction

CustomAction::CustomAction(std::shared_ptr<const CustomActionServices> services, std::string id, std::string title,
                           std::string iconName, CustomActionType type, std::optional<ActionChrome> chrome,
                           std::optional<ExtensionActionRules> rules)
    : services_(std::move(services)),
      id_(std::move(id)),
      title_(std::move(title)),
      iconName_(std::move(iconName)),
      type_(std::move(type)),
      chrome_(chrome ? std::move(*chrome) : derivedChrome(type_)),
      rules_(std::move(rules)) {}

// Used by the constructor when no chrome is given; an action read from JSON brings its own. The
// constructor passes the member type_, which must therefore be declared before chrome_ in the
// class, as members are initialized in that order.
ActionChrome CustomAction::derivedChrome(const CustomActionType& type) {
    ActionChrome::Fields fields;
    fields.badge = ActionChrome::Badge::custom();
    fields.source = ActionChrome::Source::custom();
    // A URL action yields no output, so no delivery is recommended for it. Scripts recommend
    // pasting only when they are to replace the selection, and copying otherwise.
    std::visit(Overloaded{
                   [&](const CustomActionType::OpenURL&) { fields.outputKind = ExtensionOutputKind::none; },
                   [&](const CustomActionType::TextSnippet&) {
                       fields.outputKind = ExtensionOutputKind::text;
                       fields.recommendedResult = ExtensionResultDelivery::pasteOrCopy;
                   },
                   [&](const CustomActionType::ShellScript& shell) {
                       fields.outputKind = ExtensionOutputKind::text;
                       fields.recommendedResult = shell.replaceSelection ? ExtensionResultDelivery::pasteOrCopy
                                                                         : ExtensionResultDelivery::copy;
                   },
                   [&](const CustomActionType::JavaScript& js) {
                       fields.outputKind = ExtensionOutputKind::text;
                       fields.recommendedResult = js.replaceSelection ? ExtensionResultDelivery::pasteOrCopy
                                                                      : ExtensionResultDelivery::copy;
                   },
               },
               type.value);
    return ActionChrome(std::move(fields));
}

// Resolved at each call against the custom icons folder. The services are dereferenced here and
// when a shell script runs, so an action needs a non-null pointer.
ActionIcon CustomAction::icon() const {
    return ActionIcon::resolve(iconName_, services_->paths.customIconsDirectory);
}

// Requires rules: dereferencing an empty optional is undefined, so both callers below test rules_
// first.
ActionVisibility::Result CustomAction::visibility(const ActionContext& context) const {
    return rules_->resolveVisibility(context);
}

bool CustomAction::isEnabled(const ActionContext& context) const {
    // Without rules, text that is not blank is enough; with them the rules alone decide, and blank
    // text is not refused here.
    if (!rules_) return !text::isBlank(context.selection.text);
    return visibility(context).enabled;
}

std::optional<ActionMatchInfo> CustomAction::matchInfo(const ActionContext& context) const {
    if (!rules_) return std::nullopt;
    return visibility(context).match;
}

ActionResult CustomAction::perform(const ActionContext& context) const {
    return std::visit(
        Overloaded{
            [&](const CustomActionType::OpenURL& open) -> ActionResult {
                auto url = URL::parse(TextPlaceholderEngine::replacePlaceholders(open.urlTemplate, context, true));
                // A filled-in template that does not parse as a URL ends quietly, with nothing
                // opened and no message.
                if (!url) return result::None{};
                // The page opens in the browser the user is working in; the match's application
                // is not consulted.
                const auto& bundleID = context.selection.sourceApp.bundleIdentifier;
                // The identifier is optional, and dereferencing it relies on isBrowser saying yes
                // only when there is one.
                if (BrowserDetector::isBrowser(bundleID)) return result::OpenURLInApp{std::move(*url), *bundleID};
                return result::OpenURL{std::move(*url)};
            },
            [&](const CustomActionType::TextSnippet& snippet) -> ActionResult {
                // The text is returned without a choice of paste or copy; the derived chrome
                // recommends pasteOrCopy for it.
                return result::Text{TextPlaceholderEngine::replacePlaceholders(snippet.templateText, context, false)};
            },
            [&](const CustomActionType::ShellScript& shell) { return performShellScript(shell, context); },
            [&](const CustomActionType::JavaScript& js) -> ActionResult {
                // Looked up at each run, so a runner set or replaced after the action was built is
                // the one used.
                const auto runner = CustomActionJSRunnerRegistry::runner();
                if (!runner) {
                    return result::Toast{
                        StatusFeedback{L("JavaScript runner unavailable"), StatusFeedback::Style::error}};
                }
                return runner->run(js.script, js.isAsync, js.replaceSelection, context, id_);
            },
        },
        type_.value);
}

std::map<std::string, std::string> CustomAction::processEnvironment() { return ScriptEnvironment::inherited(); }

// Works on the map it is given and does not read the process environment itself, so it can be
// called with any starting variables.
std::map<std::string, std::string> CustomAction::scriptEnvironment(const ActionContext& context,
                                                                   std::map<std::string, std::string> environment) {
    // No inherited variable of ours may pose as this action's id or data folder.
    auto variables = ScriptEnvironment::forSelection(context, ScriptEnvironment::withoutOwn(std::move(environment)));
    // Comes last so that it also sees the selection's variables, which were only just added.
    ScriptEnvironment::leaveOutOversized(variables);
    return variables;
}

ActionResult CustomAction::performShellScript(const CustomActionType::ShellScript& shell,
                                              const ActionContext& context) const {
    // The script text runs as stored: the selection reaches it only through the environment and
    // standard input, so selected text can never become shell syntax. Standard input carries the
    // whole text even when it is too long for a variable.
    ProcessRunner::Invocation invocation;
    invocation.executableURL = shellPath;
    // The script is one whole argument after "-c", so it needs no quoting. No arguments follow it,
    // which leaves "$1" unset in the script.
    invocation.arguments = {"-c", shell.script};
    invocation.environment = scriptEnvironment(context, processEnvironment());
    invocation.stdinText = context.selection.text;
    invocation.timeout = scriptTimeout;
    invocation.maxOutputBytes = scriptOutputLimit;
    invocation.contained = true;
    const auto output = services_->processRunner.run(invocation);
    // Tested before the output is used in any way: a cut-off text could otherwise replace the
    // selection with only its first part.
    if (output.stdoutTruncated) throw ShellProcessRunner::outputTooLargeError(scriptOutputLimit);
    // The mapper has the first say, whether or not the script replaces the selection; only output
    // it does not recognize is treated as a file or plain text below.
    if (auto mapped = ShellResultMapper::actionResult(output.stdout, id_, services_->paths.outputsDirectory)) {
        return std::move(*mapped);
    }
    // Output meant to replace the selection is not tried as a file, so it is pasted as text even
    // if it looks like one.
    if (!shell.replaceSelection) {
        if (auto file = ShellResultMapper::detectFileResult(output.stdout)) return std::move(*file);
    }
    // A script that prints nothing has still succeeded. Without this line it would paste an empty
    // string over the selection or copy one to the clipboard.
    if (output.stdout.empty()) return result::Success{};
    if (shell.replaceSelection) return result::Paste{output.stdout};
    return result::Copy{output.stdout};
}

json::Json CustomAction::toJson() const {
    json::Json object = {{"id", id_},
                         {"title", title_},
                         {"iconName", iconName_},
                         {"type", type_.toJson()},
                         {"chrome", chrome_.toJson()}};
    // The key is left out when there are no rules, and reading takes a missing key as no rules.
    // The services are not stored at all; the reader's caller supplies them.
    if (rules_) object["rules"] = core::toJson(*rules_);
    return object;
}

CustomAction CustomAction::fromJson(const json::Json& object, std::shared_ptr<const CustomActionServices> services) {
    json::asObject(object, "custom action");
    // Type and chrome go to parsers of their own through at(), so their presence is tested first
    // to report a missing key by name. Both are required, while rules are optional.
    if (!json::has(object, "type")) throw Error(json::kErrorDomain, 2, "Missing value for key \"type\".");
    if (!json::has(object, "chrome")) throw Error(json::kErrorDomain, 2, "Missing value for key \"chrome\".");
    std::optional<ExtensionActionRules> rules;
    if (json::has(object, "rules")) rules = extensionActionRulesFromJson(object.at("rules"));
    // The order in which these arguments are evaluated is not fixed by the language, so with
    // several bad fields any of their errors may be the one thrown.
    return CustomAction(std::move(services), json::required<std::string>(object, "id"),
                        json::required<std::string>(object, "title"),
                        json::required<std::string>(object, "iconName"),
                        CustomActionType::fromJson(object.at("type")), ActionChrome::fromJson(object.at("chrome")),
                        std::move(rules));
}

// The services are left out: two actions with the same stored fields are equal whatever services
// they run with.
bool CustomAction::operator==(const CustomAction& other) const {
    return id_ == other.id_ && title_ == other.title_ && iconName_ == other.iconName_ && type_ == other.type_ &&
           chrome_ == other.chrome_ && rules_ == other.rules_;
}

}  // namespace core

// Starting from the alternative's index keeps a URL template and a snippet with the same text
// apart before any text is mixed in. Equal types must hash alike, so only fields that count in
// their equality may be added.
std::size_t std::hash<core::CustomActionType>::operator()(const core::CustomActionType& type) const noexcept {
    std::size_t seed = type.value.index();
    // The shifted seed makes the order of calls matter, so isAsync alone and replaceSelection
    // alone normally hash differently. The added constant lets a false flag, which mixes in 0,
    // stir the seed as well.
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    const std::hash<std::string> text;
    std::visit(core::Overloaded{
                   [&](const core::CustomActionType::OpenURL& open) { mix(text(open.urlTemplate)); },
                   [&](const core::CustomActionType::TextSnippet& snippet) { mix(text(snippet.templateText)); },
                   [&](const core::CustomActionType::ShellScript& shell) {
                       mix(text(shell.script));
                       mix(shell.replaceSelection);
                   },
                   [&](const core::CustomActionType::JavaScript& js) {
                       mix(text(js.script));
                       mix(js.isAsync);
                       mix(js.replaceSelection);
                   },
               },
               type.value);
    return seed;
}
