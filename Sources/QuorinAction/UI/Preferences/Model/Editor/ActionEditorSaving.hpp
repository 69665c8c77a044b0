#pragma once

#include <optional>
#include <string>

#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ResultDeliveryPreference.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/ActionEditorState.hpp"

namespace app {

/// The user's appearance choices as the override store takes them.
struct AppearanceWrite {
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> symbol = std::nullopt;
    std::optional<std::string> text = std::nullopt;
    /// None removes the stored preference (the action's default is chosen).
    std::optional<core::ResultDeliveryPreference> delivery = std::nullopt;

    bool operator==(const AppearanceWrite&) const = default;
};

/// What a save of the action editor writes, computed from its state. Pure.
struct ActionEditorSaving {
    ActionEditorSaving() = delete;

    /// `current` when the user picked it (non-empty and not the loaded value); else `stored`.
    static std::optional<std::string> resolvedSymbolOverride(const std::string& current, const std::string& initial,
                                                             const std::optional<std::string>& stored);
    /// As above; without one, in icon mode, the symbol a text-glyph built-in shows as an icon.
    static std::optional<std::string> resolvedIconModeSymbolOverride(int displayMode, const std::string& current,
                                                                     const std::string& initial,
                                                                     const std::optional<std::string>& stored,
                                                                     const core::Action& action);
    static AppearanceWrite appearance(const ActionEditorState& state, const core::Action& action);
    /// The alias field's message for the store's answer; none once accepted or cleared.
    static std::optional<std::string> aliasError(const core::AliasSetResult& result);
    /// The custom action with the edited title, icon and logic; its chrome and rules kept.
    static core::CustomAction rebuiltCustomAction(const ActionEditorState& state, const core::CustomAction& action);
    /// The manifest with the edited entry, or none when there is nothing to write: no located
    /// entry, an entry that is not the action itself (a sub-action), a package that is not one of
    /// the user's own script packages ("com.custom."), or no field that really changed.
    static std::optional<core::ExtensionMetadata> rewrittenManifest(const ActionEditorState& state,
                                                                    const std::string& actionID);
};

}  // namespace app
