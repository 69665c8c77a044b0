/*
 * Defines the application's own setting keys, each a storage name with its default, and gathers
 * them into type-erased lists. Each key function builds a new key on every call, so code that
 * reads a setting and the catalogue get the same name and default. The full list joins Core's
 * keys, these keys and hotkey entries derived from the caller's action ids.
 */
#include "QuorinAction/Settings/AppSettingKeys.hpp"

#include "Core/Settings/SettingsCatalog.hpp"

namespace app {

core::SettingKey<bool> AppSettingKeys::showMenuBarIcon() { return {"showMenuBarIcon", true}; }
core::SettingKey<double> AppSettingKeys::resultCardWidth() { return {"resultCard.width", 0.0}; }
core::SettingKey<double> AppSettingKeys::resultCardHeight() { return {"resultCard.height", 0.0}; }
// No on-device language model exists on this platform, so the local server is the default.
core::SettingKey<std::string> AppSettingKeys::aiActiveProvider() { return {"aiActiveProvider", "local"}; }
core::SettingKey<std::string> AppSettingKeys::aiLocalPreset() { return {"aiLocalPreset", "lmstudio"}; }
core::SettingKey<std::string> AppSettingKeys::aiLocalURL() { return {"aiLocalURL", "http://127.0.0.1:1234/v1"}; }
core::SettingKey<std::string> AppSettingKeys::aiLocalModel() { return {"aiLocalModel", "default"}; }
core::SettingKey<std::string> AppSettingKeys::aiLocalCustomModel() { return {"aiLocalCustomModel", ""}; }
core::SettingKey<std::string> AppSettingKeys::aiActionPresetsJSON() { return {"aiActionPresetsJSON", ""}; }
core::SettingKey<std::vector<std::string>> AppSettingKeys::aiUnencryptedHosts() { return {"aiUnencryptedHosts", {}}; }

// The prefix is part of the stored name: "togglePopup" is kept under "Hotkey_togglePopup", so
// another prefix would no longer find shortcuts already saved.
std::string AppSettingKeys::hotkeyStorageName(const std::string& shortcutName) { return "Hotkey_" + shortcutName; }

std::vector<core::AnySettingKey> AppSettingsCatalog::appKeys() {
    using K = AppSettingKeys;
    // A key added to AppSettingKeys reaches the catalogue only when it is listed here too. Erasing
    // the value type lets bool, double, text and list keys share one vector.
    return {K::showMenuBarIcon().erased(),  K::resultCardWidth().erased(),    K::resultCardHeight().erased(),
            K::aiActiveProvider().erased(), K::aiLocalPreset().erased(),      K::aiLocalURL().erased(),
            K::aiLocalModel().erased(),     K::aiLocalCustomModel().erased(), K::aiActionPresetsJSON().erased(),
            K::aiUnencryptedHosts().erased()};
}

std::vector<core::AnySettingKey> AppSettingsCatalog::hotkeyKeys(const std::vector<std::string>& actionIDs) {
    std::vector<core::AnySettingKey> keys;
    keys.push_back(core::AnySettingKey::stringOrBoolKey(AppSettingKeys::hotkeyStorageName("togglePopup")));
    for (int row = 1; row <= 9; ++row) {
        keys.push_back(
            core::AnySettingKey::stringOrBoolKey(AppSettingKeys::hotkeyStorageName("paletteRow" + std::to_string(row))));
    }
    // Ids keep the caller's order, and a repeated id gives a repeated key. The id "copy" becomes
    // "Hotkey_actionHotkey.copy"; with no ids, the ten fixed entries above remain.
    for (const auto& id : actionIDs) {
        keys.push_back(core::AnySettingKey::stringOrBoolKey(AppSettingKeys::hotkeyStorageName("actionHotkey." + id)));
    }
    return keys;
}

std::vector<core::AnySettingKey> AppSettingsCatalog::all(const std::vector<std::string>& actionIDs) {
    auto keys = core::SettingsCatalog::coreKeys();
    // The range-for keeps the returned temporary alive for the whole loop, so its elements can be
    // moved out instead of copied.
    for (auto& key : appKeys()) keys.push_back(std::move(key));
    for (auto& key : hotkeyKeys(actionIDs)) keys.push_back(std::move(key));
    return keys;
}

}  // namespace app
