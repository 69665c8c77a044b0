#pragma once

#include <string>
#include <vector>

#include "Core/Settings/AnySettingKey.hpp"
#include "Core/Settings/SettingKey.hpp"

namespace app {

/// The settings only the application defines.
struct AppSettingKeys {
    AppSettingKeys() = delete;

    static core::SettingKey<bool> showMenuBarIcon();
    static core::SettingKey<double> resultCardWidth();
    static core::SettingKey<double> resultCardHeight();
    static core::SettingKey<std::string> aiActiveProvider();
    static core::SettingKey<std::string> aiLocalPreset();
    static core::SettingKey<std::string> aiLocalURL();
    static core::SettingKey<std::string> aiLocalModel();
    static core::SettingKey<std::string> aiLocalCustomModel();
    static core::SettingKey<std::string> aiActionPresetsJSON();
    /// The hosts off this machine the user agreed to reach over plain http (lower-cased).
    static core::SettingKey<std::vector<std::string>> aiUnencryptedHosts();

    /// The settings entry under which the global shortcut layer keeps a named shortcut.
    static std::string hotkeyStorageName(const std::string& shortcutName);
};

/// Every setting the settings dump shows: Core's, then the application's, then the hotkeys.
struct AppSettingsCatalog {
    AppSettingsCatalog() = delete;

    /// The ten application keys, built anew on each call.
    static std::vector<core::AnySettingKey> appKeys();
    /// "togglePopup", "paletteRow1" to "paletteRow9", then "actionHotkey." + each id.
    static std::vector<core::AnySettingKey> hotkeyKeys(const std::vector<std::string>& actionIDs);
    static std::vector<core::AnySettingKey> all(const std::vector<std::string>& actionIDs);
};

}  // namespace app
