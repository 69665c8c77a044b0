/*
 * Builds runnable actions from the entries of an extension manifest. An entry gets its identifier,
 * title, icon, rules and output kind first; then its kind, its fields and finally its script type
 * or file extension decide the concrete action class, and wrappers add keywords, delivery and menu
 * relevance. A group entry yields the group action followed by its sub-actions, which take their
 * identifiers and fallback icon from it. Entries that cannot be built come back as null or an
 * empty list, and exceptions are caught and logged at the two public entry points.
 */
#include "QuorinAction/Extensions/DefaultActionFactory.hpp"

#include "Core/Actions/DecoratedAction.hpp"
#include "Core/Actions/GroupAction.hpp"
#include "Core/Actions/URLTemplateAction.hpp"
#include "Core/Extensions/Manifest/ExtensionOutputContract.hpp"
#include "Core/Extensions/Manifest/ScriptOutputSniffers.hpp"
#include "Core/Extensions/Manifest/ScriptPathResolver.hpp"
#include "Core/Extensions/ScriptAction.hpp"
#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"
#include "Core/Log.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/System/DisplayText.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Extensions/ManifestDeclarations.hpp"
#include "QuorinAction/Runtimes/AppleScript/AppleScriptAction.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptAction.hpp"
#include "QuorinAction/Runtimes/SystemActions/KeyPressAction.hpp"
#include "QuorinAction/Runtimes/SystemActions/NamedServiceAction.hpp"
#include "QuorinAction/Runtimes/SystemActions/ShortcutAction.hpp"

namespace app {

namespace fs = std::filesystem;
using core::ExtensionActionKind;

namespace {

/// The system-wide identifier of the entry at `index`; the entry Core passes is that one.
std::optional<std::string> uniformID(const core::ExtensionMetadata& manifest, std::size_t index) {
    // An index past the end gives no identifier, and callers then drop the entry instead of
    // building an action without one.
    if (index >= manifest.actions.size()) return std::nullopt;
    return manifest.uniformActionID(index);
}

// A missing type becomes the empty string, which matches none of the inline script types, so such
// an entry goes on to the script file.
std::string typeLowercased(const core::ExtensionActionMetadata& metadata) {
    return core::text::lowercasedRoot(metadata.type.value_or(""));
}

/// What the entry produces when nothing declares it: judged from the kind and the script.
core::ExtensionOutputContract::Effective inferredOutput(ExtensionActionKind kind,
                                                        const std::optional<std::string>& script) {
    using Sniff = bool (*)(std::string_view);
    // Stays null only in the cases that return from the switch; each case that breaks has set it,
    // so the call below always has a function to run.
    Sniff sniff = nullptr;
    switch (kind) {
    case ExtensionActionKind::textSnippet: return {core::ExtensionOutputKind::text, core::ExtensionResultDelivery::pasteOrCopy};
    case ExtensionActionKind::js: sniff = &core::ScriptOutputSniffers::jsProducesText; break;
    case ExtensionActionKind::applescript: sniff = &core::ScriptOutputSniffers::appleScriptProducesText; break;
    case ExtensionActionKind::shellInline:
    case ExtensionActionKind::scriptFile: sniff = &core::ScriptOutputSniffers::shellProducesText; break;
    default: return {};
    }
    // A script that could not be obtained counts as producing text, and the test order keeps the
    // sniffer from being called without one. Only a script that was read and judged silent gets
    // the default result.
    if (!script || sniff(*script)) return {core::ExtensionOutputKind::text, core::ExtensionResultDelivery::pasteOrCopy};
    return {};
}

/// The whole file as text when it is valid, non-empty UTF-8; links are not followed.
std::optional<std::string> readScriptText(const fs::path& file) {
    // Unreadable, empty and non-UTF-8 files all end as nothing, so the callers need a single test
    // before they log and drop the entry.
    auto bytes = core::files::readRegularFile(file);
    if (!bytes || bytes->empty() || !core::text::isValidUTF8(*bytes)) return std::nullopt;
    return bytes;
}

// A manifest's title and keywords as every surface shows them; the manifest keeps the full text.
std::string shownTitle(const core::ExtensionActionMetadata& metadata, const core::ExtensionMetadata& manifest) {
    // The package name stands in only when the title is absent; a title that is present but empty
    // is passed on as it is.
    return core::displaytext::shown(metadata.title.value_or(manifest.name));
}

// Joins the entry's own keywords with those of the package, own ones first. Duplicates are kept:
// an entry with "a" in a package with "a" and "b" gives "a", "a", "b". Each is converted after the
// join, so both sources are shown by the same rule.
std::vector<std::string> shownKeywords(const core::ExtensionActionMetadata& metadata,
                                       const core::ExtensionMetadata& manifest) {
    auto keywords = metadata.keywords.value_or(std::vector<std::string>{});
    if (manifest.keywords) keywords.insert(keywords.end(), manifest.keywords->begin(), manifest.keywords->end());
    for (auto& keyword : keywords) keyword = core::displaytext::shown(keyword);
    return keywords;
}

}  // namespace

DefaultActionFactory::DefaultActionFactory(Services services) : s_(std::move(services)) {}

// Without the custom action services there is no icon folder, and the icon lookup receives an
// empty path.
fs::path DefaultActionFactory::customIconsDirectory() const {
    return s_.customActions ? s_.customActions->paths.customIconsDirectory : fs::path();
}

// Builds a single entry with no forced identifier and no inherited icon, so the identifier comes
// from the entry's index in the manifest. A group yields null here; createActions is the way to
// build one. The null test comes before decorating, because a wrapper around null would look like
// a usable action to the caller.
core::ActionPtr DefaultActionFactory::createAction(const core::ExtensionActionMetadata& metadata,
                                                   const core::ExtensionMetadata& manifest, const fs::path& directory,
                                                   std::size_t index) const {
    try {
        auto action = makeAction(metadata, manifest, directory, index, std::nullopt, std::nullopt);
        return action ? decorate(std::move(action), metadata, manifest) : nullptr;
    } catch (const std::exception& error) {
        // Nothing leaves the factory: one bad entry must not cost the rest of the package.
        core::Log::factory().error("Failed to build an action of {}: {}", core::pub(manifest.identifier),
                                   core::pub(std::string(error.what())));
        return nullptr;
    }
}

// A plain entry gives a list of one action, or an empty one when it cannot be built. A group gives
// its own action first and then the sub-actions in manifest order, so callers can tell the parent
// by its place.
core::ActionList DefaultActionFactory::createActions(const core::ExtensionActionMetadata& metadata,
                                                     const core::ExtensionMetadata& manifest,
                                                     const fs::path& directory, std::size_t index) const {
    if (metadata.kind() != ExtensionActionKind::group) {
        auto action = createAction(metadata, manifest, directory, index);
        if (!action) return {};
        return {std::move(action)};
    }
    // The whole group shares this handler. A sub-action that comes back null is merely left out,
    // but an exception from any part discards the list built so far and the group gives nothing.
    try {
        const auto groupID = uniformID(manifest, index);
        if (!groupID) return {};
        // Kept in a variable because it serves twice: as the group's own icon and as the fallback
        // for sub-actions that name none.
        const auto icon = core::ActionIcon::resolve(metadata.icon, customIconsDirectory(), directory);
        core::ExtensionActionRules rules{
            .requirements = metadata.requirements,
            .legacyRegex = metadata.regex,
            .compiledExpression = ManifestDeclarations::compiledExpression(metadata, *groupID),
        };
        const core::ActionChrome chrome({
            .badge = core::ActionChrome::Badge::extensionPkg(core::displaytext::shown(manifest.name)),
            .rowStyle = core::ActionChrome::RowStyle::actionGroup,
            .popupBehavior = core::ActionChrome::PopupBehavior::showSubActions,
            .source = core::ActionChrome::Source::extensionPkg(manifest.identifier),
        });
        // The group takes its keywords through the constructor, while sub-actions get theirs from
        // decorate(). It is in the list before the sub-actions are looked at, so a group without
        // any still appears.
        core::ActionList actions{std::make_shared<core::GroupAction>(*groupID, shownTitle(metadata, manifest), icon,
                                                                     chrome, std::move(rules),
                                                                     shownKeywords(metadata, manifest))};
        if (!metadata.subActions) return actions;
        for (std::size_t position = 0; position < metadata.subActions->size(); ++position) {
            const auto& sub = (*metadata.subActions)[position];
            if (sub.kind() == ExtensionActionKind::group) continue;  // groups do not nest
            // Sub-actions are not in the manifest's top-level list, so their identifiers are
            // derived from the group's. Under group "g", an entry with the id "copy" becomes
            // "g.copy" and one without an id at position 1 becomes "g.1". Positions count skipped
            // nested groups too, so reordering the entries changes the identifiers of those that
            // have no id.
            const auto forcedID = *groupID + "." + sub.id.value_or(std::to_string(position));
            // With a forced identifier the position argument is not used for a lookup, which
            // matters because it counts within the group and not within the manifest's actions.
            if (auto action = makeAction(sub, manifest, directory, position, forcedID, icon)) {
                actions.push_back(decorate(std::move(action), sub, manifest));
            }
        }
        return actions;
    } catch (const std::exception& error) {
        core::Log::factory().error("Failed to build an action group of {}: {}", core::pub(manifest.identifier),
                                   core::pub(std::string(error.what())));
        return {};
    }
}

// Chooses the action class by the first test that fits: key press, shortcut, service, URL, text
// snippet, inline script, and last the script file. The order is part of the behaviour, since an
// entry may carry fields for several of these. The result is undecorated, and null means that the
// entry yields no action.
core::ActionPtr DefaultActionFactory::makeAction(const core::ExtensionActionMetadata& metadata,
                                                 const core::ExtensionMetadata& manifest, const fs::path& directory,
                                                 std::size_t index, const std::optional<std::string>& forcedID,
                                                 const std::optional<core::ActionIcon>& inheritedIcon) const {
    const auto kind = metadata.kind();
    if (kind == ExtensionActionKind::group) return nullptr;
    const auto id = forcedID ? forcedID : uniformID(manifest, index);
    if (!id) return nullptr;
    const auto title = shownTitle(metadata, manifest);
    // An icon field that is present but empty counts as none. The order is the entry's own icon,
    // then the group's for a sub-action, then the default symbol.
    const auto icon = metadata.icon && !metadata.icon->empty()
                          ? core::ActionIcon::resolve(metadata.icon, customIconsDirectory(), directory)
                      : inheritedIcon ? *inheritedIcon
                                      : core::ActionIcon::symbol(std::string(core::ActionIcon::defaultIconSymbol));
    // Not const, because the script branches move it into the action they build. Each of those
    // branches returns at once, so no later one sees the emptied list; a new branch that moves it
    // must return as well.
    auto options = ManifestDeclarations::mergedOptions(manifest.options, metadata.options);
    const core::ExtensionActionRules rules{
        .requirements = metadata.requirements,
        .legacyRegex = metadata.regex,
        .compiledExpression = ManifestDeclarations::compiledExpression(metadata, *id),
    };

    // One declaration, on the entry or on the package, is enough to switch the guessing off. An
    // inline flag counts only when it is true: with false and nothing else declared, the output is
    // still inferred.
    const bool declaresOutput = metadata.output || metadata.result || manifest.output || manifest.result ||
                                metadata.isInline.value_or(false);
    // The script is read only on the inferring side, so an entry with declared output costs no
    // file access at this point.
    const auto effective = declaresOutput
                               ? core::ExtensionOutputContract::resolveEffective(metadata.output, metadata.result,
                                                                                manifest.output, manifest.result,
                                                                                metadata.isInline)
                               : inferredOutput(kind, scriptContent(metadata, directory));
    // The output settled above travels in the chrome, which each of the constructors below
    // receives, so the action classes do not have to work it out again.
    const core::ActionChrome chrome({
        .badge = core::ActionChrome::Badge::extensionPkg(manifest.name),
        .source = core::ActionChrome::Source::extensionPkg(manifest.identifier),
        .showsLoading = metadata.loading.value_or(false),
        .loadingMessage = metadata.loadingMessage,
        .isInlineResult = metadata.isInline.value_or(false),
        .outputKind = effective.output,
        .recommendedResult = effective.result,
    });

    // A key press string that does not parse does not end the method: the entry goes on to the
    // tests below, like one without the field.
    if (kind == ExtensionActionKind::keyPress && metadata.keyPress) {
        if (auto spec = core::KeyPressSpec::fromManifestString(*metadata.keyPress)) {
            return std::make_shared<KeyPressAction>(*id, title, icon, std::move(*spec), chrome, rules);
        }
    }
    if (kind == ExtensionActionKind::shortcut && metadata.shortcutName) {
        return std::make_shared<ShortcutAction>(*id, title, icon, *metadata.shortcutName, chrome, rules);
    }
    // Unlike the key press and shortcut tests, this one does not require the name: the field is
    // handed over as it stands, present or not.
    if (kind == ExtensionActionKind::service) {
        return std::make_shared<NamedServiceAction>(*id, title, icon, metadata.serviceName, chrome, rules);
    }
    // Looks at the field and not at the kind, so an entry with both a url and script code becomes
    // a URL action and its code is not used.
    if (metadata.url) {
        return std::make_shared<core::URLTemplateAction>(*id, title, icon, *metadata.url, metadata.regex, chrome, rules);
    }
    // The CustomAction constructors below take an icon name, whereas the other classes take the
    // resolved icon itself.
    const auto iconName = core::ConfigurableAction::defaultPreferenceIconName(icon);
    const auto& code = metadata.scriptCode;
    // Empty code is treated like missing code, so an entry with an empty scriptCode is still
    // served by its script file.
    const bool hasCode = code && !code->empty();
    if (kind == ExtensionActionKind::textSnippet && hasCode) {
        return std::make_shared<core::CustomAction>(s_.customActions, *id, title, iconName,
                                                    core::CustomActionType::textSnippet(*code), chrome, rules);
    }
    if (hasCode) {
        // Inline code has no file extension to go by, so the type spelling selects the runtime;
        // "JavaScript" and "js" both lead to the first branch. Code with a type not listed here
        // falls through to the script file.
        const auto type = typeLowercased(metadata);
        if (type == "js" || type == "javascript") {
            return std::make_shared<JavaScriptAction>(s_.javaScript, JavaScriptAction::Definition{
                                                                         .id = *id,
                                                                         .title = title,
                                                                         .icon = icon,
                                                                         .scriptCode = *code,
                                                                         .options = std::move(options),
                                                                         .chrome = chrome,
                                                                         .optionStore = s_.optionStore,
                                                                         .rules = rules,
                                                                         .isAsync = metadata.isAsync.value_or(false),
                                                                     });
        }
        if (type == "applescript" || type == "scpt") {
            // The integrity object is taken from the JavaScript services and shared with the
            // AppleScript actions, so there is no separate one to supply.
            return std::make_shared<AppleScriptAction>(AppleScriptAction::Definition{
                                                           .id = *id,
                                                           .title = title,
                                                           .icon = icon,
                                                           .appleScriptCode = *code,
                                                           .options = std::move(options),
                                                           .chrome = chrome,
                                                           .rules = rules,
                                                       },
                                                       nullptr, s_.javaScript.integrity);
        }
        if (type == "sh" || type == "shell" || type == "shell script") {
            return std::make_shared<core::CustomAction>(s_.customActions, *id, title, iconName,
                                                        core::CustomActionType::shellScript(*code, true), chrome, rules);
        }
    }
    // Reached when no earlier test has returned, which includes entries with neither code nor a
    // script field; the options can be given away because nothing uses them afterwards.
    return makeFromScriptFile(metadata, directory, *id, title, icon, chrome, rules, std::move(options));
}

// Builds an action from a file of the package. The checks run from the path as written, to the
// existence of the file, to its being a regular package file, and the content is read only after
// them. Each refusal is logged with its own reason and returns null, so the entry is dropped and
// the rest of the package still loads.
core::ActionPtr DefaultActionFactory::makeFromScriptFile(const core::ExtensionActionMetadata& metadata,
                                                         const fs::path& directory, const std::string& id,
                                                         const std::string& title, const core::ActionIcon& icon,
                                                         const core::ActionChrome& chrome,
                                                         const core::ExtensionActionRules& rules,
                                                         std::vector<core::ExtensionOption> options) const {
    // An entry without a script field uses the default script name, and that name passes the same
    // containment check as a declared one.
    const auto path = metadata.script.value_or(std::string(core::Constants::defaultScriptName));
    if (!core::ScriptPathResolver::staysInPackage(path, directory)) {
        core::Log::factory().error("Script path escapes extension directory: {}", core::pub(path));
        return nullptr;
    }
    const auto scriptURL = directory / path;
    const auto fileName = scriptURL.filename().string();
    std::error_code error;
    // This status follows links: a dangling link counts as missing here, while a link to an
    // existing file gets through and is refused by the next check. A missing file may be reported
    // as an error or as a status, so both are tested. A directory is refused with the same
    // message.
    const auto status = fs::status(scriptURL, error);
    if (error || !fs::exists(status) || fs::is_directory(status)) {
        core::Log::factory().error("No runnable content for {}: script file {} missing at {}", core::pub(id),
                                   core::pub(fileName), scriptURL.string());
        return nullptr;
    }
    if (!core::ExtensionPackageHashResolver::isHashedRegularFile(scriptURL, directory)) {
        core::Log::factory().error("Script {} of {} is a symbolic link or not a regular package file; not loaded",
                                   core::pub(fileName), core::pub(id));
        return nullptr;
    }
    // Lowercased so that "Main.JS" is handled like "main.js"; the leading dot is part of the value
    // compared below.
    const auto extension = core::text::lowercasedRoot(scriptURL.extension().string());
    if (extension == ".js") {
        auto text = readScriptText(scriptURL);
        if (!text) {
            core::Log::factory().error("Failed to read JS script file {} at {}", core::pub(fileName), scriptURL.string());
            return nullptr;
        }
        // The same definition as for inline code, plus the three locations an inline script does
        // not have. For "lib/main.js" in package folder P, packageDirectory is P and
        // entryDirectory is P/lib.
        return std::make_shared<JavaScriptAction>(s_.javaScript, JavaScriptAction::Definition{
                                                                     .id = id,
                                                                     .title = title,
                                                                     .icon = icon,
                                                                     .scriptCode = std::move(*text),
                                                                     .options = std::move(options),
                                                                     .chrome = chrome,
                                                                     .optionStore = s_.optionStore,
                                                                     .rules = rules,
                                                                     .isAsync = metadata.isAsync.value_or(false),
                                                                     .packageDirectory = directory,
                                                                     .entryDirectory = scriptURL.parent_path(),
                                                                     .scriptFileURL = scriptURL,
                                                                 });
    }
    if (extension == ".applescript" || extension == ".scpt") {
        // Both extensions are read as source text, so a .scpt file whose bytes are not valid UTF-8
        // is logged and dropped.
        auto text = readScriptText(scriptURL);
        if (!text) {
            core::Log::factory().error("Failed to read AppleScript file {} at {}", core::pub(fileName),
                                       scriptURL.string());
            return nullptr;
        }
        return std::make_shared<AppleScriptAction>(AppleScriptAction::Definition{
                                                       .id = id,
                                                       .title = title,
                                                       .icon = icon,
                                                       .appleScriptCode = std::move(*text),
                                                       .options = std::move(options),
                                                       .chrome = chrome,
                                                       .rules = rules,
                                                       .scriptFileURL = scriptURL,
                                                       .packageDirectory = directory,
                                                   },
                                                   nullptr, s_.javaScript.integrity);
    }
    // Any other extension, or none, ends up as a script run through the process runner, which only
    // the custom action services provide; without them there is no action. The integrity object is
    // dereferenced below, so the services must hold one by the time such a script is built. The
    // options are not passed on in this case.
    if (!s_.customActions) return nullptr;
    return std::make_shared<core::ScriptAction>(s_.customActions->processRunner, s_.customActions->paths,
                                                *s_.javaScript.integrity, id, title, icon, scriptURL, chrome, rules,
                                                directory);
}

// Supplies the text for guessing an entry's output. Inline code wins over a file, as it does when
// the action is built. Failures are silent, since makeFromScriptFile logs its own. The default
// script name is not tried: an entry relying on it gives nothing, which inferredOutput() takes as
// text for a script kind.
std::optional<std::string> DefaultActionFactory::scriptContent(const core::ExtensionActionMetadata& metadata,
                                                               const fs::path& directory) {
    if (metadata.scriptCode && !metadata.scriptCode->empty()) return metadata.scriptCode;
    if (!metadata.script || metadata.script->empty()) return std::nullopt;
    const auto& path = *metadata.script;
    if (!core::ScriptPathResolver::isSafeRelativePath(path)) return std::nullopt;
    const auto file = directory / path;
    if (!core::Constants::isPathSafe(file, directory)) return std::nullopt;
    auto bytes = core::files::readRegularFile(file);
    // An empty file is passed on as an empty string here, while readScriptText() turns it into
    // nothing.
    if (!bytes || !core::text::isValidUTF8(*bytes)) return std::nullopt;
    return bytes;
}

// Wraps the action from the inside out: keywords, then delivery, then menu relevance. A wrapper is
// added only when the entry or package has something for it, so an entry with none of these gets
// the same pointer back. The action must not be null; both callers test it first.
core::ActionPtr DefaultActionFactory::decorate(core::ActionPtr action, const core::ExtensionActionMetadata& metadata,
                                               const core::ExtensionMetadata& manifest) {
    auto keywords = shownKeywords(metadata, manifest);
    if (!keywords.empty()) action = std::make_shared<core::KeywordDecoratedAction>(std::move(action), std::move(keywords));
    // Depends on the entry alone, as does the menu relevance below; only the keywords also draw on
    // the package.
    if (auto delivery = ManifestDeclarations::delivery(metadata)) {
        action = std::make_shared<core::DeliveryDecoratedAction>(std::move(action), std::move(delivery));
    }
    if (metadata.menuRelevance) {
        action = std::make_shared<core::MenuDecoratedAction>(std::move(action), metadata.menuRelevance);
    }
    return action;
}

}  // namespace app
