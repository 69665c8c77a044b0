#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsSidebarRow.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsToolbar.hpp"

namespace app {

/// The first action of the list with this id; none when no action has it.
core::ActionPtr findAction(const core::ActionList& actions, const std::string& id);

/// What the Settings window's root reads of the catalogue to title pages and build its rows:
/// the actions as they are now, the user's titles and icons, the AI switch and the presets.
struct PreferencesCatalogue {
    core::ActionList actions;
    std::function<std::string(const core::Action&)> displayTitle;
    std::function<core::ActionIcon(const core::Action&)> tableIcon;
    bool aiEnabled = true;
    /// The title of an AI preset by its id; none when there is no such preset.
    std::function<std::optional<std::string>(const std::string& presetID)> presetTitle;

    core::ActionPtr action(const std::string& id) const { return findAction(actions, id); }
    std::string titleOf(const core::Action& action) const {
        return displayTitle ? displayTitle(action) : action.title();
    }
};

/// The actions and packages the user switched off (the settings "disabledActionIDs" and
/// "disabledPackages").
struct EnablementSets {
    std::set<std::string> disabledActionIDs;
    std::set<std::string> disabledPackages;
    bool operator==(const EnablementSets&) const = default;
};

/// The pure part of the Settings root: page titles, the sidebar's rows, and each page's switch
/// and "…" menu.
struct PreferencesPages {
    PreferencesPages() = delete;

    /// The static title; an action's display title ("Configure Action" when it is gone); a
    /// preset's title ("Edit AI Action"); a package's name (else its id); else the page id.
    static std::string title(const SettingsPage& page, const PreferencesCatalogue& catalogue);

    /// General, Customize, Actions, App Rules, About.
    static std::vector<SettingsSidebarRow> systemRows();
    /// AI, the built-in actions, Custom Actions and the extension packages, in display order.
    static std::vector<SettingsSidebarRow> secondGroupRows(const PreferencesCatalogue& catalogue,
                                                           const EnablementSets& sets);

    /// A package of one command and no container opens that command's editor as its page.
    static bool opensCommandEditor(const InstalledExtensionInfo& info) {
        return info.commands.size() == 1 && !info.containerActionID;
    }
    /// The action an action page or built-in action page is about, none for other pages.
    static core::ActionPtr subjectAction(const SettingsPage& page, const core::ActionList& actions);
    /// Only a package page of a package shown as a page (not one command's editor) has a switch:
    /// on unless gated or in the disabled packages.
    static std::optional<SettingsToolbarToggle> pageToggle(const SettingsPage& page, const core::ActionList& actions,
                                                           const EnablementSets& sets);
    /// The extension menu on a package page (README and folder from details of that package
    /// only), the action menu on an action page; empty elsewhere.
    static std::vector<SettingsToolbarMenuItem> pageMenuItems(const SettingsPage& page, const core::ActionList& actions,
                                                              const std::optional<ExtensionPackageDetails>& details);
    /// The package an uninstall from this page removes: the page's own package, else the
    /// package of the page's action.
    static std::optional<std::string> uninstallPackageID(const SettingsPage& page, const core::ActionList& actions);
};

}  // namespace app
