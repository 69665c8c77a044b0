/*
 * Keeps action option values as string settings, with the key built afresh from the action and
 * option identifiers on each call. Every method must build it the same way, or a value written by
 * one would not be found by another.
 */
#include "Core/Settings/SettingsActionOptionStore.hpp"

#include "Core/Settings/SettingKeys.hpp"

namespace core {

std::string SettingsActionOptionStore::stringValue(const std::string& actionID,
                                                   const ExtensionOption& option) const {
    auto stored = store_.get(SettingKeys::actionOption(actionID, option.identifier, ""));
    // Empty means unset or cleared; both fall through to the option's own default, or to an empty
    // string if it has none.
    if (!stored.empty()) return stored;
    return option.defaultValue.value_or("");
}

void SettingsActionOptionStore::setStringValue(const std::string& value, const std::string& actionID,
                                               const ExtensionOption& option) {
    store_.set(SettingKeys::actionOption(actionID, option.identifier, ""), value);
}

void SettingsActionOptionStore::clearValue(const std::string& actionID, const ExtensionOption& option) {
    store_.set(SettingKeys::actionOption(actionID, option.identifier, ""), "");
}

}  // namespace core
