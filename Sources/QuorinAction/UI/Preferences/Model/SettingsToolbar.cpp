/*
 * Decides which entries the Settings window's menus offer, from flags or from the type of the
 * page. The two page menus are built in display order, with separators added according to what is
 * already in the list, and their entries carry command ids as strings. The add control's entries
 * carry a typed action value instead. Nothing is executed here; the caller gets plain data.
 */
#include "QuorinAction/UI/Preferences/Model/SettingsToolbar.hpp"

#include "Core/System/Localization.hpp"

namespace app {

using Item = SettingsToolbarMenuItem;
using Role = SettingsToolbarMenuItem::Role;

std::vector<Item> SettingsToolbarAccessories::extensionMenuItems(const ExtensionMenuContext& context) {
    std::vector<Item> items;
    if (context.hasReadme) items.push_back({SettingsToolbarCommand::extensionReadme, core::L("View README"), "doc.text"});
    // The desktop's file manager is "Files", not the Finder.
    if (context.hasFolder) items.push_back({SettingsToolbarCommand::extensionFinder, core::L("Show in Files"), "folder"});
    // With neither a readme nor a folder the list is still empty here, so the menu is the
    // uninstall entry alone, with no separator at its top.
    if (!items.empty()) items.push_back(Item::separator("extension.separator"));
    items.push_back({SettingsToolbarCommand::extensionUninstall, core::L("Uninstall Extension"), "trash", Role::destructive});
    return items;
}

std::vector<Item> SettingsToolbarAccessories::actionMenuItems(const ActionMenuContext& context) {
    std::vector<Item> items;
    if (context.canDuplicate) {
        items.push_back({SettingsToolbarCommand::actionDuplicate, core::L("Duplicate"), "plus.square.on.square"});
    }
    if (context.canDelete) {
        // Checking the list rather than canDuplicate keeps the separator tied to what was really
        // added before it.
        if (!items.empty()) items.push_back(Item::separator("action.separator"));
        items.push_back({SettingsToolbarCommand::actionDelete, core::L("Delete Action"), "trash", Role::destructive});
    }
    if (context.canUninstall) {
        // This separator has its own id because a menu with both delete and uninstall can contain
        // two separators, and entries are told apart by id.
        if (!items.empty()) items.push_back(Item::separator("action.uninstall.separator"));
        // Carries the same command id as the uninstall entry of the extension menu, although the
        // title differs by its ellipsis.
        items.push_back({SettingsToolbarCommand::extensionUninstall, core::L("Uninstall Extension\u2026"), "trash",
                         Role::destructive});
    }
    return items;
}

std::vector<PreferencesPlusMenuItem> PreferencesPlusMenu::items(const SettingsPage& page) {
    using A = PreferencesToolbarAction;
    if (page.is<SettingsPage::Customize>()) {
        // The last value of an entry is startsGroup, so the divider falls between "New Group" and
        // "Custom Action", and "Install Extension" stays in the second group.
        return {{core::L("New Group"), "folder.badge.plus", {A::NewGroup{}}, false},
                {core::L("Custom Action"), "plus", {A::OpenCustomActions{}}, true},
                {core::L("Install Extension"), "puzzlepiece.extension", {A::InstallExtensionFile{}}, false}};
    }
    if (page.is<SettingsPage::AppRules>()) return {{core::L("Add Application"), "plus", {A::AddApplication{}}, false}};
    if (page.is<SettingsPage::AI>()) return {{core::L("New AI Action"), "plus", {A::AddAIAction{}}, false}};
    return {};
}

}  // namespace app
