#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorinAction/QuorinKit/QuorinLanguage.hpp"
#include "QuorinAction/UI/Model/MenuEntry.hpp"

namespace app {

/// What the tail's items do: menu commands the tray performs.
struct QuorinStatusMenuActions {
    MenuEntry::Command settings = MenuEntry::Command::settings;
    /// None leaves the update item out.
    std::optional<MenuEntry::Command> checkForUpdates;
    MenuEntry::Command about = MenuEntry::Command::about;
    /// None: the application's own quit.
    std::optional<MenuEntry::Command> quit;
};

/// Where the appended items stand in the menu, so the caller can update them.
struct QuorinStatusMenuTail {
    std::size_t settings = 0;
    std::optional<std::size_t> checkForUpdates;
    std::size_t about = 0;
    std::size_t quit = 0;
};

/// The closing block every menu of the product family ends with: Settings, the update check,
/// About, a separator and Quit, in the kit's language, with fixed identifiers.
struct QuorinStatusMenu {
    QuorinStatusMenu() = delete;

    struct Identifier {
        Identifier() = delete;
        static constexpr std::string_view prefix = "quorin.menu.";
        static constexpr std::string_view settings = "quorin.menu.settings";
        static constexpr std::string_view checkForUpdates = "quorin.menu.checkForUpdates";
        static constexpr std::string_view about = "quorin.menu.about";
        static constexpr std::string_view quit = "quorin.menu.quit";
    };

    /// Appends the tail; a menu with items that does not end in a separator gets one first.
    /// Items already there are left as they are.
    static QuorinStatusMenuTail appendFamilyTail(std::vector<MenuEntry>& menu, std::string_view appName,
                                                 const QuorinStatusMenuActions& actions, QuorinLanguage language);
    /// The identifiers of the menu's items that start with "quorin.menu.", in menu order.
    static std::vector<std::string> tailOrder(const std::vector<MenuEntry>& menu);
};

}  // namespace app
