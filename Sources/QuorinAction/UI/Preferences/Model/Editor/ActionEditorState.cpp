/*
 * Loads everything the action editor shows for one action into an ActionEditorState. load runs the
 * steps: title, delivery, icon baseline and display mode come from the override and the icons,
 * then the editable logic comes from the custom action or the package's manifest entry, and the
 * description is chosen last. The baseline recorded here is what ActionEditorSaving later compares
 * with to tell an edit from an untouched value. Several of the small rules are shared with saving,
 * so changing one affects both directions.
 */
#include "QuorinAction/UI/Preferences/Model/Editor/ActionEditorState.hpp"

#include <array>
#include <utility>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Actions/DecoratedAction.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsDestination.hpp"

namespace app {

namespace {

using Chrome = core::ActionChrome;

bool editorIsTextIcon(const core::ActionIcon& icon) { return std::holds_alternative<core::ActionIcon::Text>(icon.value); }

// Text made only of whitespace counts as missing, so callers move on to their next source.
bool editorHasText(const std::optional<std::string>& text) {
    return text && !core::text::trimmedView(*text).empty();
}

/// Whether `path` lies inside `folder`, compared by components after making both absolute.
bool editorIsInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Without a folder nothing counts as inside, which also avoids making an empty path canonical.
    if (folder.empty()) return false;
    // weakly_canonical resolves links in the part that exists and accepts a missing tail, so an
    // icon file that has been deleted can still be compared. Both paths get the same treatment, or
    // two spellings of one folder would differ.
    const auto file = std::filesystem::weakly_canonical(path).lexically_normal();
    const auto root = std::filesystem::weakly_canonical(folder).lexically_normal();
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty()) continue;
        // Whole components must agree: for the folder /a/icons, the file /a/icons2/x.png fails at
        // the third name, though its text begins the same.
        if (f == file.end() || *f != *r) return false;
    }
    // Something must remain after the folder's components, so the folder itself is not inside
    // itself.
    return f != file.end();
}

}  // namespace

// The decorators are peeled off before the cast, because it tests the object itself and a wrapper
// around a custom action would not match. The result shares ownership with the catalogue's action;
// a null action gives null.
std::shared_ptr<const core::CustomAction> ActionEditorLoading::customAction(const core::ActionPtr& action) {
    if (!action) return nullptr;
    return std::dynamic_pointer_cast<const core::CustomAction>(core::DecoratedAction::innermost(action));
}

bool ActionEditorLoading::isBuiltin(const core::Action& action) { return core::ActionIdentity::isBuiltin(action); }

bool ActionEditorLoading::canProduceTextOutput(const core::Action& action) {
    const auto kind = action.chrome().outputKind();
    return kind == core::ExtensionOutputKind::text || kind == core::ExtensionOutputKind::dynamic;
}

int ActionEditorLoading::initialDisplayMode(const std::optional<core::ActionOverride>& override,
                                            const core::ActionIcon& icon) {
    if (override) {
        // Text is tested before the symbol because a save in text mode can write both. An override
        // holding the text "Copy" and the symbol "bolt" must open in text mode. One with neither,
        // such as only a title, is decided by the icon.
        if (override->customIconText) return 1;
        if (override->customIconSymbol) return 0;
    }
    return editorIsTextIcon(icon) ? 1 : 0;
}

std::optional<std::string> ActionEditorLoading::sanitizedStoredSymbol(const std::optional<std::string>& stored,
                                                                      const core::ActionIcon& icon) {
    // A stored empty string is treated like no override, so it does not pass for a symbol later.
    if (!stored || stored->empty()) return std::nullopt;
    // "star" was once written for every action that had no icon of its own; only an action
    // whose own icon is the star keeps it.
    if (*stored == "star") return icon.symbolName() == std::optional<std::string>("star") ? stored : std::nullopt;
    return stored;
}

std::optional<std::string> ActionEditorLoading::iconModeFallbackSymbol(const core::Action& action) {
    // Only a built-in with a text glyph needs a substitute; any other action gets none.
    // ActionEditorSaving uses this as its last resort when saving in icon mode.
    if (!editorIsTextIcon(action.icon()) || !isBuiltin(action)) return std::nullopt;
    const auto* configurable = dynamic_cast<const core::ConfigurableAction*>(&action);
    if (!configurable) return std::nullopt;
    return configurable->preferenceIconName();
}

bool ActionEditorLoading::locatedEntryBacks(const std::string& actionID, const core::LocatedManifest& located) {
    const auto index = located.targetIndex;
    // With three entries the indices 0 to 2 pass, while -1 and 3 return false before the id is
    // computed from the entry.
    if (index < 0 || static_cast<std::size_t>(index) >= located.manifest.actions.size()) return false;
    // A sub-action can be located through the entry it sits under, and its id then differs from
    // that entry's. Comparing ids keeps its edits from landing on the parent.
    return located.manifest.uniformActionID(static_cast<std::size_t>(index)) == actionID;
}

// An action without a recommendation counts as paste, and so do the recommendations the editor has
// no choice for. Saving compares these strings with the state and parses them through fromRaw, so
// they must stay equal to the raw names of ResultDeliveryPreference.
std::string ActionEditorLoading::defaultDeliveryPrefString(const core::Action& action) {
    switch (action.chrome().recommendedResult().value_or(core::ExtensionResultDelivery::paste)) {
    case core::ExtensionResultDelivery::preview: return "preview";
    case core::ExtensionResultDelivery::copy: return "copy";
    case core::ExtensionResultDelivery::paste:
    case core::ExtensionResultDelivery::pasteOrCopy:
    case core::ExtensionResultDelivery::open:
    case core::ExtensionResultDelivery::save: return "paste";
    }
    return "paste";
}

std::string ActionEditorLoading::deliveryPrefString(const core::Action& action,
                                                    const std::optional<core::ActionOverride>& override) {
    // The stored preference is turned into its raw name, the same form the default has, so saving
    // can compare the two as plain strings.
    if (override && override->deliveryPreference) return std::string(core::toRaw(*override->deliveryPreference));
    return defaultDeliveryPrefString(action);
}

std::optional<std::string> ActionEditorLoading::configurationBannerText(
    const std::optional<core::ConfigurationRequest>& request) {
    if (!request) return std::nullopt;
    // A reason given by the request takes precedence over the general sentence and is returned as
    // it stands. An empty reason counts as none; with no missing options either, there is no
    // banner.
    if (request->reason && !request->reason->empty()) return request->reason;
    if (!request->missingOptionIDs.empty()) return core::L("This action needs configuration before it can run.");
    return std::nullopt;
}

// Rules run from specific to general and the first match returns, so their order is part of the
// result: the manifest's texts, the built-in table, AI, custom action, package name, then empty.
std::string ActionEditorLoading::actionDescription(const core::Action& action,
                                                   const std::optional<core::ExtensionMetadata>& manifest,
                                                   const core::ActionList& actions) {
    if (manifest) {
        if (manifest->localizedDescription) {
            // A translation that resolves to blank text is skipped, and the manifest's plain
            // description gets its turn.
            const auto resolved = manifest->localizedDescription->resolve(core::currentLocaleIdentifier());
            if (editorHasText(resolved)) return resolved;
        }
        if (editorHasText(manifest->description)) return *manifest->description;
    }
    // The table is built once and holds untranslated keys; core::L runs at each lookup, so no
    // translation is frozen at the first call. The array size must match the rows, since a missing
    // row would leave null pointers to compare with.
    static const std::array<std::pair<const char*, const char*>, 10> builtins = {{
        {"builtin.calculate", "Evaluate math expressions."},
        {"builtin.define", "Look a word up in the dictionary."},
        {"builtin.search", "Search the web with your chosen engine."},
        {"builtin.copy", "Copy the selected text."},
        {"builtin.paste", "Paste the clipboard content."},
        {"builtin.cut", "Cut the selected text."},
        {"builtin.calendar", "Add the selected text as a calendar event."},
        {"builtin.openurl", "Open the selected text as a link."},
        {"builtin.reveal_in_finder", "Reveal the selected file path in the file manager."},
        {"builtin.completion", "Complete the word you are typing."},
    }};
    const auto id = action.id();
    for (const auto& [builtinID, text] : builtins) {
        if (id == builtinID) return core::L(text);
    }
    const auto chrome = action.chrome();
    // Tested before the custom action rule, so a custom action that launches AI is described by
    // what it runs.
    if (std::holds_alternative<Chrome::Source::AI>(chrome.source().value) || chrome.launchesAI())
        return core::L("Run the selected text through AI.");
    if (SettingsDestination::isCustomAction(action)) return core::L("A custom action you wrote.");
    if (const auto packageID = core::ActionIdentity::extensionPackageID(action)) {
        const auto info = InstalledExtensionInfo::info(*packageID, actions);
        // A package without an entry in the list ends the search here with an empty description.
        return info ? info->name : std::string();
    }
    return {};
}

void ActionEditorLoading::seedBaseline(ActionEditorState& state, const core::ActionIcon& icon,
                                       const std::filesystem::path& customIconsDirectory) {
    // Both fields are reset first, so seeding a state again leaves nothing from the previous icon.
    state.iconSymbol.clear();
    state.baseIconState.reset();
    if (const auto* symbol = std::get_if<core::ActionIcon::Symbol>(&icon.value)) {
        state.iconSymbol = symbol->name;
    } else if (const auto* local = std::get_if<core::ActionIcon::Local>(&icon.value);
               local && editorIsInside(local->file, customIconsDirectory)) {
        // Only an image in the custom icons folder can be written as a string, as the prefix plus
        // its file name, for example "custom:logo.png".
        state.iconSymbol = std::string(core::ActionIcon::customIconPrefix) + local->file.filename().string();
    } else {
        // Text glyphs, remote images and package images have no string form. The icon is kept
        // whole and the string stays empty, which makes resolvedPreviewIcon show this icon.
        state.baseIconState = icon;
    }
    // Has to come after the branches: equal strings mean that the user has not picked an icon.
    state.initialIconSymbol = state.iconSymbol;
}

// Fills only the fields of the action's own kind. The others keep the sample text from
// ActionEditorState, ready if the user switches to another kind.
void ActionEditorLoading::loadCustomType(ActionEditorState& state, const core::CustomActionType& type) {
    std::visit(
        [&state](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            // The branches are chosen at compile time because the alternatives have different
            // members. The last branch takes whatever is left, so a further alternative needs its
            // own branch before it.
            if constexpr (std::is_same_v<K, core::CustomActionType::OpenURL>) {
                state.editKind = EditKind::openURL;
                state.customURLTemplate = kind.urlTemplate;
            } else if constexpr (std::is_same_v<K, core::CustomActionType::TextSnippet>) {
                state.editKind = EditKind::textSnippet;
                state.customSnippetTemplate = kind.templateText;
            } else if constexpr (std::is_same_v<K, core::CustomActionType::ShellScript>) {
                state.editKind = EditKind::shellScript;
                state.customShellScript = kind.script;
                state.replaceSelection = kind.replaceSelection;
            } else {
                state.editKind = EditKind::javaScript;
                state.customJavaScript = kind.script;
                state.customJSIsAsync = kind.isAsync;
                state.replaceSelection = kind.replaceSelection;
            }
        },
        type.value);
}

// The action must not be null, as it is dereferenced at once. Values missing from the sources fall
// back to the action's own or to the state's defaults.
ActionEditorState ActionEditorLoading::load(const core::ActionPtr& actionPtr, const Sources& sources) {
    const core::Action& action = *actionPtr;
    ActionEditorState state;
    state.aliasText = sources.alias.value_or("");
    state.customTitle =
        sources.override && sources.override->customTitle ? *sources.override->customTitle : action.title();
    state.deliveryPrefString = deliveryPrefString(action, sources.override);
    const auto icon = action.icon();
    state.initialStoredSymbol =
        sanitizedStoredSymbol(sources.override ? sources.override->customIconSymbol : std::nullopt, icon);
    // The baseline comes from the popup bar's icon, with overrides applied, so the page opens on
    // what the user sees. The stored symbol and the display mode are judged by the action's own
    // icon instead, because they take the override separately.
    seedBaseline(state, sources.popupIcon, sources.customIconsDirectory);
    state.displayMode = initialDisplayMode(sources.override, icon);

    // A custom action carries its logic itself and needs no manifest. A built-in matches neither
    // branch, so its logic stays closed to editing without being reported as a missing manifest.
    if (const auto custom = customAction(actionPtr)) {
        state.logicEditable = true;
        loadCustomType(state, custom->type());
    } else if (!isBuiltin(action)) {
        state.manifestState = sources.located;
        state.manifestMissing = !sources.located;
        // rewrittenManifest makes the same prefix check, so logic is opened only for packages
        // whose manifest a save may rewrite. For other packages the manifest is still kept in the
        // state.
        if (sources.located && sources.located->manifest.identifier.starts_with(core::Constants::customIdentifierPrefix)) {
            const auto& entries = sources.located->manifest.actions;
            const auto index = sources.located->targetIndex;
            if (index >= 0 && static_cast<std::size_t>(index) < entries.size()) {
                const auto& entry = entries[static_cast<std::size_t>(index)];
                // Assumed editable first; the kinds at the end of the switch take it back.
                state.logicEditable = true;
                switch (entry.kind()) {
                case core::ExtensionActionKind::js:
                    state.editKind = EditKind::javaScript;
                    // Missing code becomes an empty string and replaces the sample script, so the
                    // page does not show code the entry does not contain.
                    state.customJavaScript = entry.scriptCode.value_or("");
                    state.customJSIsAsync = entry.isAsync.value_or(false);
                    break;
                case core::ExtensionActionKind::shellInline:
                    state.editKind = EditKind::shellScript;
                    state.customShellScript = entry.scriptCode.value_or("");
                    break;
                case core::ExtensionActionKind::textSnippet:
                    state.editKind = EditKind::textSnippet;
                    state.customSnippetTemplate = entry.scriptCode.value_or("");
                    break;
                case core::ExtensionActionKind::url:
                case core::ExtensionActionKind::webSearch:
                    // Both kinds keep their template in the entry's url field, so they share the
                    // URL editor.
                    state.editKind = EditKind::openURL;
                    state.customURLTemplate = entry.url.value_or("");
                    break;
                case core::ExtensionActionKind::applescript:
                case core::ExtensionActionKind::scriptFile:
                case core::ExtensionActionKind::keyPress:
                case core::ExtensionActionKind::service:
                case core::ExtensionActionKind::shortcut:
                // The editor has no form for these kinds. Leaving the flag false also makes
                // rewrittenManifest keep their type, URL, script and async flag.
                case core::ExtensionActionKind::group: state.logicEditable = false; break;
                }
            }
        }
    }
    // Any located manifest serves for the description, including one from a package whose logic
    // cannot be edited.
    state.description = actionDescription(
        action, sources.located ? std::optional(sources.located->manifest) : std::nullopt, sources.actions);
    return state;
}

}  // namespace app
