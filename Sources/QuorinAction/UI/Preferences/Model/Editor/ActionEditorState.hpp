#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Actions/ConfigurationRequest.hpp"
#include "Core/Actions/CustomAction.hpp"
#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"

namespace app {

/// The kind of logic the action editor edits for a custom action or a user's own script package.
enum class EditKind { openURL, textSnippet, shellScript, javaScript };

/// What the action editor shows and edits for one action, as loaded from the stores and then
/// changed by the user. Plain data; `ActionEditorLoading` fills it, the save plan reads it.
struct ActionEditorState {
    std::string customTitle;
    /// A symbol name, "custom:" + an imported icon's file name, or empty for the base icon.
    std::string iconSymbol;
    /// `iconSymbol` as loaded: a different value means the user picked another icon.
    std::string initialIconSymbol;
    /// The symbol override stored before the page opened.
    std::optional<std::string> initialStoredSymbol;
    /// The loaded icon when `iconSymbol` cannot express it.
    std::optional<core::ActionIcon> baseIconState;
    int displayMode = 0;  // 0 icon, 1 text
    EditKind editKind = EditKind::textSnippet;
    std::string customURLTemplate = "https://duckduckgo.com/search?q={text}";
    std::string customSnippetTemplate = "{text}";
    std::string customShellScript = "echo $VELLOQ_TEXT";
    std::string customJavaScript = "function action(text) {\n    return text.toUpperCase();\n}";
    bool customJSIsAsync = false;
    bool replaceSelection = true;
    /// The manifest entry behind a package action; the last one written after a save.
    std::optional<core::LocatedManifest> manifestState;
    bool logicEditable = false;
    /// A package action whose manifest cannot be found: editing is blocked.
    bool manifestMissing = false;
    std::string aliasText;
    std::optional<std::string> aliasError;
    /// "preview", "paste" or "copy".
    std::string deliveryPrefString = "paste";
    /// Computed once per load: the header's description.
    std::string description;

    bool operator==(const ActionEditorState&) const = default;
};

/// The rules that fill an editor's state from the stores. Pure over what it is given; reads no
/// file except through the located manifest handed in.
struct ActionEditorLoading {
    ActionEditorLoading() = delete;

    /// What loading reads of the stores for one action.
    struct Sources {
        std::optional<core::ActionOverride> override;
        std::optional<std::string> alias;
        /// The icon the popup bar shows (overrides applied).
        core::ActionIcon popupIcon;
        /// The manifest entry behind the action; none for a built-in or custom action, or when
        /// none was found.
        std::optional<core::LocatedManifest> located;
        /// The catalogue, for a package's name in the description.
        core::ActionList actions;
        std::filesystem::path customIconsDirectory;
    };

    static ActionEditorState load(const core::ActionPtr& action, const Sources& sources);

    /// 1 when the override has an icon text, 0 when it has only a symbol, else by the icon.
    static int initialDisplayMode(const std::optional<core::ActionOverride>& override, const core::ActionIcon& icon);
    /// None for none or empty, and for "star" unless the action's own icon is the "star" symbol.
    static std::optional<std::string> sanitizedStoredSymbol(const std::optional<std::string>& stored,
                                                            const core::ActionIcon& icon);
    /// The symbol a built-in configurable action with a text glyph shows in icon mode.
    static std::optional<std::string> iconModeFallbackSymbol(const core::Action& action);
    /// Whether the located entry is the action itself (not the entry a sub-action sits under).
    static bool locatedEntryBacks(const std::string& actionID, const core::LocatedManifest& located);
    /// "preview" or "copy" when the action recommends it, else "paste".
    static std::string defaultDeliveryPrefString(const core::Action& action);
    static std::optional<std::string> configurationBannerText(const std::optional<core::ConfigurationRequest>& request);
    /// The header's description; the first of seven rules that applies.
    static std::string actionDescription(const core::Action& action, const std::optional<core::ExtensionMetadata>& manifest,
                                         const core::ActionList& actions);
    /// Sets `iconSymbol`, `baseIconState` and `initialIconSymbol` from an icon.
    static void seedBaseline(ActionEditorState& state, const core::ActionIcon& icon,
                             const std::filesystem::path& customIconsDirectory);
    static void loadCustomType(ActionEditorState& state, const core::CustomActionType& type);
    /// The delivery the override stores, else the action's default.
    static std::string deliveryPrefString(const core::Action& action, const std::optional<core::ActionOverride>& override);

    /// The custom action behind a catalogue entry (wrappers peeled off); null for other actions.
    static std::shared_ptr<const core::CustomAction> customAction(const core::ActionPtr& action);
    static bool isBuiltin(const core::Action& action);
    /// True for a text or dynamic result.
    static bool canProduceTextOutput(const core::Action& action);
};

}  // namespace app
