#pragma once

#include <string>
#include <variant>
#include <vector>

#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

/// A page's on/off switch in the detail top bar.
struct SettingsToolbarToggle {
    bool isOn = false;
    std::string label;
    bool isEnabled = true;
    bool operator==(const SettingsToolbarToggle&) const = default;
};

/// One entry of a page's "…" menu; `id` is the command it runs.
struct SettingsToolbarMenuItem {
    enum class Role { normal, destructive, separator };
    std::string id;
    std::string title;
    std::string symbol;  // empty: the title alone
    Role role = Role::normal;
    bool isEnabled = true;

    bool isSeparator() const { return role == Role::separator; }
    static SettingsToolbarMenuItem separator(std::string id) { return {std::move(id), "", "", Role::separator, true}; }
    bool operator==(const SettingsToolbarMenuItem&) const = default;
};

/// The fixed command ids of the page menus.
namespace SettingsToolbarCommand {
inline constexpr const char* extensionReadme = "extension.readme";
inline constexpr const char* extensionFinder = "extension.finder";
inline constexpr const char* extensionUninstall = "extension.uninstall";
inline constexpr const char* actionDuplicate = "action.duplicate";
inline constexpr const char* actionDelete = "action.delete";
}  // namespace SettingsToolbarCommand

/// The two page menus, pure functions of what the page can do.
struct SettingsToolbarAccessories {
    SettingsToolbarAccessories() = delete;

    struct ExtensionMenuContext {
        bool hasReadme = false;
        bool hasFolder = false;
        bool operator==(const ExtensionMenuContext&) const = default;
    };
    struct ActionMenuContext {
        bool canDuplicate = false;
        bool canDelete = false;
        bool canUninstall = false;
        bool operator==(const ActionMenuContext&) const = default;
    };

    /// "View README", "Show in Files", a separator when either shows, then always "Uninstall
    /// Extension".
    static std::vector<SettingsToolbarMenuItem> extensionMenuItems(const ExtensionMenuContext& context);
    /// "Duplicate", then "Delete Action" and "Uninstall Extension…", each after a separator when
    /// something comes before it; empty with no flag set.
    static std::vector<SettingsToolbarMenuItem> actionMenuItems(const ActionMenuContext& context);
};

/// A command of the detail top bar, handled by the root view.
struct PreferencesToolbarAction {
    struct SetPageToggle {
        bool isOn = false;
        bool operator==(const SetPageToggle&) const = default;
    };
    struct PageMenuItem {
        std::string id;
        bool operator==(const PageMenuItem&) const = default;
    };
    struct NewGroup {
        bool operator==(const NewGroup&) const = default;
    };
    struct AddCustomAction {
        bool operator==(const AddCustomAction&) const = default;
    };
    struct AddApplication {
        bool operator==(const AddApplication&) const = default;
    };
    struct AddAIAction {
        bool operator==(const AddAIAction&) const = default;
    };
    struct InstallExtensionFile {
        bool operator==(const InstallExtensionFile&) const = default;
    };
    struct OpenCustomActions {
        bool operator==(const OpenCustomActions&) const = default;
    };

    std::variant<SetPageToggle, PageMenuItem, NewGroup, AddCustomAction, AddApplication, AddAIAction,
                 InstallExtensionFile, OpenCustomActions>
        value;

    bool operator==(const PreferencesToolbarAction&) const = default;
};

/// One entry of the top bar's add control; `startsGroup` puts a divider before it.
struct PreferencesPlusMenuItem {
    std::string title;
    std::string symbol;
    PreferencesToolbarAction action;
    bool startsGroup = false;
    bool operator==(const PreferencesPlusMenuItem&) const = default;
};

struct PreferencesPlusMenu {
    PreferencesPlusMenu() = delete;
    /// The add control's entries: three on the Actions page, one on App Rules and on AI, none
    /// elsewhere (pushed pages included).
    static std::vector<PreferencesPlusMenuItem> items(const SettingsPage& page);
};

}  // namespace app
