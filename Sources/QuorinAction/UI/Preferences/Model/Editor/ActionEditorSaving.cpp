/*
 * Computes what saving the action editor writes, by comparing the edited state with the values
 * recorded at load. The result is an appearance write for the overrides, a rebuilt custom action,
 * or a changed copy of a package manifest. Nothing is stored here and the state is not modified;
 * the caller gets values to write. The comparisons rely on ActionEditorLoading having filled the
 * initial fields first, since an icon counts as picked only when it differs from the loaded one.
 */
#include "QuorinAction/UI/Preferences/Model/Editor/ActionEditorSaving.hpp"

#include "Core/Selection/Constants.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"

namespace app {

std::optional<std::string> ActionEditorSaving::resolvedSymbolOverride(const std::string& current,
                                                                      const std::string& initial,
                                                                      const std::optional<std::string>& stored) {
    // An icon that was only loaded must not become an override: with "star" loaded, still "star"
    // and nothing stored, the result is none. An emptied string also yields the stored value, so
    // clearing the field does not erase an override.
    if (!current.empty() && current != initial) return current;
    return stored;
}

std::optional<std::string> ActionEditorSaving::resolvedIconModeSymbolOverride(int displayMode, const std::string& current,
                                                                              const std::string& initial,
                                                                              const std::optional<std::string>& stored,
                                                                              const core::Action& action) {
    // A picked or stored symbol wins in both display modes; the built-in fallback below is tried
    // only in icon mode, so text mode can end with no symbol.
    if (auto symbol = resolvedSymbolOverride(current, initial, stored)) return symbol;
    if (displayMode != 0) return std::nullopt;
    return ActionEditorLoading::iconModeFallbackSymbol(action);
}

AppearanceWrite ActionEditorSaving::appearance(const ActionEditorState& state, const core::Action& action) {
    AppearanceWrite write;
    const auto title = action.title();
    // An empty title or the action's own title is not an override, so the action goes on supplying
    // its title.
    if (!state.customTitle.empty() && state.customTitle != title) write.title = state.customTitle;
    write.symbol = resolvedIconModeSymbolOverride(state.displayMode, state.iconSymbol, state.initialIconSymbol,
                                                  state.initialStoredSymbol, action);
    // Text mode always writes a text, even for an untouched title, because initialDisplayMode
    // recognises text mode by that text on the next load. For an action titled "Copy" with an
    // empty field, the title stays none and the text becomes "Copy".
    if (state.displayMode == 1) write.text = state.customTitle.empty() ? title : state.customTitle;
    // Only a departure from the action's default is written. If the action recommends copy, "copy"
    // leaves this none, while "paste" is stored.
    if (state.deliveryPrefString != ActionEditorLoading::defaultDeliveryPrefString(action))
        write.delivery = core::fromRaw<core::ResultDeliveryPreference>(state.deliveryPrefString);
    return write;
}

std::optional<std::string> ActionEditorSaving::aliasError(const core::AliasSetResult& result) {
    if (std::holds_alternative<core::AliasSetResult::Invalid>(result.value)) return core::L("Letters, numbers, and hyphens only");
    if (std::holds_alternative<core::AliasSetResult::Collision>(result.value)) return core::L("Alias already in use");
    return std::nullopt;
}

namespace {

// Reads only the fields of the chosen kind, so text typed for another kind is not carried into the
// action. The replace-selection choice goes along for the two script kinds only.
core::CustomActionType editedType(const ActionEditorState& state) {
    switch (state.editKind) {
    case EditKind::openURL: return core::CustomActionType::openURL(state.customURLTemplate);
    case EditKind::textSnippet: return core::CustomActionType::textSnippet(state.customSnippetTemplate);
    case EditKind::shellScript: return core::CustomActionType::shellScript(state.customShellScript, state.replaceSelection);
    case EditKind::javaScript:
        return core::CustomActionType::javaScript(state.customJavaScript, state.customJSIsAsync, state.replaceSelection);
    }
    // Reached only for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a kind is added without a case.
    return core::CustomActionType::openURL(state.customURLTemplate);
}

/// The icon the user picked, none when they kept the loaded one.
std::optional<std::string> pickedIcon(const ActionEditorState& state) {
    if (!state.iconSymbol.empty() && state.iconSymbol != state.initialIconSymbol) return state.iconSymbol;
    return std::nullopt;
}

}  // namespace

// Builds a new action under the same id and services. A title of blanks falls back to the current
// one, so clearing the field does not save an empty title.
core::CustomAction ActionEditorSaving::rebuiltCustomAction(const ActionEditorState& state, const core::CustomAction& action) {
    auto title = core::text::trim(state.customTitle);
    if (title.empty()) title = action.title();
    // When no icon was picked, the name comes from the action and not from the state, whose string
    // is empty for an icon it could not express.
    return core::CustomAction(action.services(), action.id(), std::move(title), pickedIcon(state).value_or(action.iconName()),
                              editedType(state), action.chrome(), action.rules());
}

std::optional<core::ExtensionMetadata> ActionEditorSaving::rewrittenManifest(const ActionEditorState& state,
                                                                             const std::string& actionID) {
    if (!state.manifestState) return std::nullopt;
    const auto& located = *state.manifestState;
    // This also establishes that targetIndex is within the actions, which the subscript further
    // down depends on, so it has to run first.
    if (!ActionEditorLoading::locatedEntryBacks(actionID, located)) return std::nullopt;
    // Packages of others keep their files: their title and icon changes live in the overrides.
    if (!located.manifest.identifier.starts_with(core::Constants::customIdentifierPrefix)) return std::nullopt;
    auto manifest = located.manifest;
    // A reference into the copied manifest: edits to it change `manifest`, while `located` stays
    // as loaded for the comparison at the end.
    auto& entry = manifest.actions[static_cast<std::size_t>(located.targetIndex)];
    const auto original = entry;

    const auto trimmed = core::text::trim(state.customTitle);
    // A blank title leaves both the entry's title and its translations as they are.
    if (!trimmed.empty()) {
        entry.title = trimmed;
        if (trimmed != original.title.value_or("")) {
            // Text equal to the translation for the current locale is not a rename, so the
            // translations survive. If the plain title is "Search" and the locale shows "Suchen",
            // leaving "Suchen" keeps them, while typing "Find" drops them.
            const bool keepsLocalized =
                original.localizedTitle && original.localizedTitle->resolve(core::currentLocaleIdentifier()) == trimmed;
            if (!keepsLocalized) entry.localizedTitle = std::nullopt;
        }
    }
    if (const auto icon = pickedIcon(state)) entry.icon = icon;
    // For entries whose logic the editor cannot show, editKind still holds its default,
    // textSnippet. Without this check, saving a new title for a key press entry would turn it into
    // a snippet.
    if (state.logicEditable) {
        switch (state.editKind) {
        case EditKind::openURL:
            // Each case sets the type and its one payload field and clears the other, so no script
            // or URL from a previous kind stays behind.
            entry.type = "url";
            entry.url = state.customURLTemplate;
            entry.scriptCode = std::nullopt;
            break;
        case EditKind::textSnippet:
            entry.type = "textsnippet";
            entry.url = std::nullopt;
            entry.scriptCode = state.customSnippetTemplate;
            break;
        case EditKind::shellScript:
            entry.type = "shell";
            entry.url = std::nullopt;
            entry.scriptCode = state.customShellScript;
            break;
        case EditKind::javaScript:
            entry.type = "javascript";
            entry.url = std::nullopt;
            entry.scriptCode = state.customJavaScript;
            break;
        }
    }
    // The async flag is touched only for JavaScript; entries of other kinds keep the value they
    // had.
    if (state.editKind == EditKind::javaScript && state.logicEditable) entry.isAsync = state.customJSIsAsync;
    // Compares whole manifests, so edits that end at the original values cause no write.
    if (manifest == located.manifest) return std::nullopt;
    return manifest;
}

}  // namespace app
