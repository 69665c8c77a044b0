#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/Action.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

/// Which stack of pages shows one action's settings, and whether an action is one of the
/// user's own custom actions.
struct SettingsDestination {
    SettingsDestination() = delete;

    /// What the table reads besides the action: the catalogue's actions, and the id of the AI
    /// preset behind an AI action id (none when the preset is gone).
    struct Catalogue {
        const core::ActionList& actions;
        std::function<std::optional<std::string>(std::string_view actionID)> presetID;
    };

    /// Never for a group row; yes for a custom source, an action of a "com.custom." or
    /// "custom." package, or a Core custom action.
    static bool isCustomAction(const core::Action& action);
    /// The first rule that applies: AI launchers and presets on the AI page, gated and other
    /// extension packages on their package page (with the command on top unless the package
    /// is that one command), groups on the Actions page, custom actions on Custom Actions,
    /// built-in actions on their own page, the rest on the Actions page.
    static SettingsPath path(const core::Action& action, const Catalogue& catalogue);
    static SettingsPath path(const std::string& packageID);
};

}  // namespace app
