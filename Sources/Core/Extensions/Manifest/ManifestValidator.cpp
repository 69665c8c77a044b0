/*
 * Checks a decoded extension manifest and collects every finding in a list instead of stopping at
 * the first. Issues concern capabilities, title lengths, options and actions; warnings concern
 * output and result pairs that do not fit. Both walks go down through sub-actions and extend a
 * path such as "actions[0].subActions[2]", which each finding keeps so that its description can
 * name the place.
 */
#include "Core/Extensions/Manifest/ManifestValidator.hpp"

#include "Core/Extensions/Manifest/ExtensionActionKind.hpp"
#include "Core/Extensions/Manifest/ExtensionOutputContract.hpp"
#include "Core/Extensions/Manifest/ScriptPathResolver.hpp"
#include "Core/Extensions/Trust/ContentFingerprint.hpp"
#include "Core/System/Overloaded.hpp"
#include "Core/System/Text.hpp"

namespace core {
namespace {

using Issue = ManifestValidationIssue;
using Warning = ManifestValidationWarning;

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// An absent text counts the same as a blank one, so callers need no separate test.
bool isBlank(const std::optional<std::string>& text) { return !text || text::isBlank(*text); }

// Counted in scalars only when the bytes could be too many.
bool isTooLong(std::string_view title) {
    // UTF-8 text never has more scalars than bytes, so the cheap byte test cannot miss a long
    // title. A title of exactly the maximum length passes.
    return title.size() > ManifestValidator::maxTitleCharacters &&
           text::scalars(title).size() > ManifestValidator::maxTitleCharacters;
}

}  // namespace

// Each kind needs its own lambda, because there is no catch-all: a new alternative in the variant
// stops this from compiling until it has a text. `std::visit` wants one return type from all of
// them, hence the explicit `std::string` around the bare literals.
std::string ManifestValidationIssue::description() const {
    return path +
           std::visit(
               Overloaded{
                   [](const UnknownActionKind& k) { return ": unknown action kind " + inQuotes(k.type); },
                   [](const MissingRequiredField& k) {
                       return ": missing required field " + inQuotes(k.field);
                   },
                   [](const UnknownCapability& k) {
                       return ": unknown capability " + inQuotes(k.capability);
                   },
                   [](const DuplicateOptionIdentifier& k) {
                       return ": duplicate option identifier " + inQuotes(k.identifier);
                   },
                   [](const UnsafeScriptPath& k) {
                       return ": script path escapes extension directory " + inQuotes(k.script);
                   },
                   [](const SecondaryOnJavaScriptAction&) {
                       return std::string(
                           ": `secondary` is not supported on javascript actions; branch on "
                           "`velloq.input.isSecondaryClick` in the script instead");
                   },
                   [](const TitleTooLong& k) {
                       return ": " + inQuotes(k.field) + " is longer than " +
                              std::to_string(ManifestValidator::maxTitleCharacters) + " characters";
                   },
                   [](const InvalidInlineAction&) {
                       return std::string(
                           ": `inline: true` is only supported on synchronous javascript actions (kind "
                           "\"js\"/\"javascript\" without \"async: true\")");
                   },
               },
               kind);
}

std::string ManifestValidationWarning::description() const {
    // `std::get` throws if `kind` holds another alternative, so a further kind of warning needs
    // its own branch here.
    const auto& pair = std::get<IncompatibleOutputResult>(kind);
    // An output without a default delivery has nothing to fall back to, and the text then says
    // "none".
    const auto fallback = ExtensionOutputContract::defaultResult(pair.output);
    return path + ": incompatible output " + inQuotes(toRaw(pair.output)) + " and result " +
           inQuotes(toRaw(pair.result)) + "; dropping result and defaulting to " +
           std::string(fallback ? toRaw(*fallback) : "none");
}

std::vector<ManifestValidationIssue> ManifestCapabilityGate::validate(
    const ExtensionMetadata& manifest) const {
    std::vector<Issue> issues;
    if (!manifest.capabilities) return issues;
    // Trimming and lowercasing make " Network" and "network" one entry, so a repeated capability
    // is reported once. Issues follow the set's sorted order and show the normalized spelling, not
    // the manifest's.
    std::set<std::string> declared;
    for (const auto& capability : *manifest.capabilities) {
        declared.insert(text::lowercasedRoot(text::trim(capability)));
    }
    for (const auto& capability : declared) {
        // `knownCapabilities` must hold lowercase names, since `declared` holds nothing else.
        if (!knownCapabilities.contains(capability))
            issues.push_back({Issue::UnknownCapability{capability}, "manifest"});
    }
    return issues;
}

ManifestValidator::ManifestValidator(std::string schemaVersion, ManifestCapabilityGate capabilityGate)
    : schemaVersion_(std::move(schemaVersion)), capabilityGate_(std::move(capabilityGate)) {}

const ManifestValidator& ManifestValidator::shared() {
    // Built on the first call and shared from then on; the language makes this initialization
    // thread-safe.
    static const ManifestValidator validator("2", ManifestCapabilityGate{});
    return validator;
}

// The fingerprint covers the bytes passed as `data`, not the decoded manifest, and stays empty
// without them.
ManifestValidationRecord ManifestValidator::validate(const ExtensionMetadata& manifest,
                                                     std::optional<std::string_view> data) const {
    return {schemaVersion_, manifest.version, data ? ContentFingerprint::sha256Hex(*data) : std::string(),
            validate(manifest), validateWarnings(manifest)};
}

// Issues come in a fixed order: capabilities, name, manifest options, then the actions in turn,
// each with its sub-actions.
std::vector<ManifestValidationIssue> ManifestValidator::validate(const ExtensionMetadata& manifest) const {
    auto issues = capabilityGate_.validate(manifest);
    if (isTooLong(manifest.name)) issues.push_back({Issue::TitleTooLong{"name"}, "manifest"});
    if (manifest.options) validateOptions(*manifest.options, "options", issues);
    for (std::size_t i = 0; i < manifest.actions.size(); ++i) {
        validateAction(manifest.actions[i], "actions[" + std::to_string(i) + "]", issues);
    }
    return issues;
}

std::vector<ManifestValidationWarning> ManifestValidator::validateWarnings(
    const ExtensionMetadata& manifest) const {
    std::vector<Warning> warnings;
    // Compares only what the manifest itself declares; with either half absent there is no pair to
    // judge.
    if (manifest.output && manifest.result &&
        !ExtensionOutputContract::isCompatible(*manifest.output, *manifest.result)) {
        warnings.push_back(
            {Warning::IncompatibleOutputResult{*manifest.output, *manifest.result}, "manifest"});
    }
    for (std::size_t i = 0; i < manifest.actions.size(); ++i) {
        // Hands down the manifest's output but not its result, so an action is warned about only
        // for a result of its own.
        validateActionWarnings(manifest.actions[i], "actions[" + std::to_string(i) + "]", manifest.output,
                               warnings);
    }
    return warnings;
}

std::vector<ManifestValidationIssue> ManifestValidator::sharedIssues(const ExtensionMetadata& manifest) {
    return shared().validate(manifest);
}

std::vector<ManifestValidationWarning> ManifestValidator::sharedWarnings(const ExtensionMetadata& manifest) {
    return shared().validateWarnings(manifest);
}

void ManifestValidator::validateAction(const ExtensionActionMetadata& action, const std::string& path,
                                       std::vector<ManifestValidationIssue>& issues) const {
    if (action.title && isTooLong(*action.title)) issues.push_back({Issue::TitleTooLong{"title"}, path});
    // `isRecognized` has to accept an absent type, because the next line dereferences it. Without
    // a known kind there is no telling which fields are required, so this is the entry's last
    // issue.
    if (!extensionActionKind::isRecognized(action.type)) {
        issues.push_back({Issue::UnknownActionKind{*action.type}, path});
        return;
    }
    // A missing or blank type is treated as `url`, so an entry with just a `url` text passes the
    // payload check. `fromRawType` sees only types that are not blank.
    const auto kind =
        isBlank(action.type) ? ExtensionActionKind::url : extensionActionKind::fromRawType(*action.type);
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    switch (kind) {
        case ExtensionActionKind::keyPress:
            if (isBlank(action.keyPress)) issues.push_back({Issue::MissingRequiredField{"keyPress"}, path});
            break;
        case ExtensionActionKind::shortcut:
            if (isBlank(action.shortcutName))
                issues.push_back({Issue::MissingRequiredField{"shortcutName"}, path});
            break;
        // No field is demanded of a service entry.
        case ExtensionActionKind::service:
            break;
        case ExtensionActionKind::group:
            // An empty list counts as missing, like no list.
            if (!action.subActions || action.subActions->empty()) {
                issues.push_back({Issue::MissingRequiredField{"subActions"}, path});
            }
            break;
        case ExtensionActionKind::url:
        case ExtensionActionKind::js:
        case ExtensionActionKind::applescript:
        case ExtensionActionKind::shellInline:
        case ExtensionActionKind::scriptFile:
        case ExtensionActionKind::textSnippet:
        case ExtensionActionKind::webSearch:
            // One filled text of the three is enough, whichever kind it is: a `js` entry with only
            // `url` set passes.
            if (!hasExecutablePayload({&action.url, &action.script, &action.scriptCode})) {
                issues.push_back({Issue::MissingRequiredField{"url/script/scriptCode"}, path});
            }
            break;
    }
    // Sub-actions of every kind: a non-group entry may still carry scripts that a later reader runs.
    if (action.subActions) {
        for (std::size_t j = 0; j < action.subActions->size(); ++j) {
            // The recursion applies the full set of checks to each child. Its issues land between
            // the parent's field issues and the parent's later ones on secondary, inline, options
            // and script path.
            validateAction((*action.subActions)[j], path + ".subActions[" + std::to_string(j) + "]", issues);
        }
    }
    if (kind == ExtensionActionKind::js && action.secondary) {
        issues.push_back({Issue::SecondaryOnJavaScriptAction{}, path});
    }
    // An inline `js` action passes when `isAsync` is absent or false. It is reported when
    // `isAsync` is true, as is an inline action of another kind.
    if (action.isInline.value_or(false) &&
        !(kind == ExtensionActionKind::js && !action.isAsync.value_or(false))) {
        issues.push_back({Issue::InvalidInlineAction{}, path});
    }
    // Duplicates are reported under the action's own path, while those of the manifest go under
    // "options".
    if (action.options) validateOptions(*action.options, path, issues);
    // Applies to every kind that gets this far, even where another text satisfied the payload
    // check. The issue shows the script text untrimmed.
    if (action.script && !isSafeScriptPath(*action.script)) {
        issues.push_back({Issue::UnsafeScriptPath{*action.script}, path});
    }
}

void ManifestValidator::validateActionWarnings(const ExtensionActionMetadata& action, const std::string& path,
                                               std::optional<ExtensionOutputKind> inheritedOutput,
                                               std::vector<ManifestValidationWarning>& warnings) const {
    // Settles which output the result is tested against. With a manifest output of `file`, an
    // inline action that declares no output is tested against `text`, and a plain one against
    // `file`.
    auto output = action.output;
    if (!output)
        output = action.isInline.value_or(false) ? std::optional(ExtensionOutputKind::text) : inheritedOutput;
    // If no level declares an output, there is nothing to test the result against and no warning
    // arises.
    if (action.result && output && !ExtensionOutputContract::isCompatible(*output, *action.result)) {
        warnings.push_back({Warning::IncompatibleOutputResult{*output, *action.result}, path});
    }
    if (!action.subActions) return;
    for (std::size_t j = 0; j < action.subActions->size(); ++j) {
        // Passes `output`, not `inheritedOutput`, so children inherit from their parent before the
        // manifest: below an inline parent without an output of its own, they start from `text`.
        validateActionWarnings((*action.subActions)[j], path + ".subActions[" + std::to_string(j) + "]",
                               output, warnings);
    }
}

void ManifestValidator::validateOptions(const std::vector<ExtensionOptionMetadata>& options,
                                        const std::string& path,
                                        std::vector<ManifestValidationIssue>& issues) {
    // The set lives for one list, so the manifest and an action, or two actions, may use the same
    // identifier.
    std::set<std::string> seen;
    for (const auto& option : options) {
        auto identifier = text::trim(option.identifier);
        // `second` is false when the identifier was already there, so three equal ones give two
        // issues. " size" repeats "size", but "Size" does not, as case is kept.
        if (!seen.insert(identifier).second)
            issues.push_back({Issue::DuplicateOptionIdentifier{identifier}, path});
    }
}

// Takes pointers because an initializer list would copy the optionals. They are dereferenced
// unchecked, so none may be null.
bool ManifestValidator::hasExecutablePayload(std::initializer_list<const std::optional<std::string>*> texts) {
    for (const auto* textValue : texts) {
        if (!isBlank(*textValue)) return true;
    }
    return false;
}

// Surrounding whitespace is ignored, so " main.js " gets the same answer as "main.js".
bool ManifestValidator::isSafeScriptPath(std::string_view script) {
    return ScriptPathResolver::isSafeRelativePath(text::trim(script));
}

}  // namespace core
