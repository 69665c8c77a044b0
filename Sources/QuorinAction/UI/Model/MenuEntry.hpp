#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/ActionIcon.hpp"
#include "Core/Actions/TopLevelActionResolver.hpp"

namespace app {

/// One item of a tray menu, as the view draws it.
struct MenuEntry {
    enum class Command {
        none,
        resume,
        toggleEnabled,
        toggleAppPause,
        pause30Minutes,
        pause1Hour,
        pauseUntilTomorrow,
        openActionsTab,
        toggleAction,
        openPackagePage,
        reportIssue,
        settings,
        checkForUpdates,
        about,
        quit,
    };

    std::string title;
    Command command = Command::none;
    bool isSeparator = false;
    bool isVisible = true;
    bool isEnabled = true;
    bool isCheckable = false;
    bool isChecked = false;
    std::string identifier;  // the kit tail's fixed item identifiers
    std::optional<core::ActionIcon> icon;
    std::optional<core::TopLevelActionItem> row;  // toggleAction
    /// A submenu: its title and items. The actions submenu has `isActionsSubmenu` and is built
    /// each time it opens.
    std::vector<MenuEntry> submenu;
    bool isActionsSubmenu = false;

    static MenuEntry separator() {
        MenuEntry entry;
        entry.isSeparator = true;
        return entry;
    }
};

}  // namespace app
