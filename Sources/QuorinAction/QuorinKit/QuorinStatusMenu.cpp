/*
 * Builds the closing block of a status menu and can list the block's identifiers again from a
 * finished menu. Each item gets a localized title, a command and a fixed identifier, and its
 * position is noted as it is appended. Those positions are plain indexes, so they hold only until
 * an entry is inserted or removed before them.
 */
#include "QuorinAction/QuorinKit/QuorinStatusMenu.hpp"

#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"

namespace app {

namespace {
MenuEntry item(std::string title, MenuEntry::Command command, std::string_view identifier) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.command = command;
    entry.identifier = std::string(identifier);
    return entry;
}
}  // namespace

QuorinStatusMenuTail QuorinStatusMenu::appendFamilyTail(std::vector<MenuEntry>& menu, std::string_view appName,
                                                        const QuorinStatusMenuActions& actions,
                                                        QuorinLanguage language) {
    // The about and quit titles take their arguments as a list; the application name is the only
    // one.
    const std::vector<std::string> name{std::string(appName)};
    if (!menu.empty() && !menu.back().isSeparator) menu.push_back(MenuEntry::separator());
    QuorinStatusMenuTail tail;

    // The size before the push is the new item's index. For a menu of two items with no closing
    // separator, the separator lands at 2, settings at 3, the update check at 4, about at 5 and
    // quit at 7; without the update check, about is 4 and quit 6.
    tail.settings = menu.size();
    menu.push_back(item(QuorinKitStrings::text(QuorinKitText::settings, language), actions.settings,
                        Identifier::settings));
    if (actions.checkForUpdates) {
        tail.checkForUpdates = menu.size();
        menu.push_back(item(QuorinKitStrings::text(QuorinKitText::checkForUpdates, language),
                            *actions.checkForUpdates, Identifier::checkForUpdates));
    }
    tail.about = menu.size();
    menu.push_back(item(QuorinKitStrings::text(QuorinKitText::about, name, language), actions.about,
                        Identifier::about));
    menu.push_back(MenuEntry::separator());
    tail.quit = menu.size();
    menu.push_back(item(QuorinKitStrings::text(QuorinKitText::quit, name, language),
                        actions.quit.value_or(MenuEntry::Command::quit), Identifier::quit));
    return tail;
}

std::vector<std::string> QuorinStatusMenu::tailOrder(const std::vector<MenuEntry>& menu) {
    std::vector<std::string> identifiers;
    for (const auto& entry : menu) {
        if (entry.identifier.starts_with(Identifier::prefix)) identifiers.push_back(entry.identifier);
    }
    return identifiers;
}

}  // namespace app
