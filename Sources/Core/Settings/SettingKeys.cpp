/*
 * Defines the stored name and default of each declared setting in one place, so that readers and
 * writers of a setting agree on both. A call only builds a key; the stored value is touched when
 * that key is passed to a settings store. The names are the storage identity: renaming one leaves
 * the existing value behind under the old name, and readers get the default. Changing a default
 * affects only readers for whom nothing usable is stored.
 */
#include "Core/Settings/SettingKeys.hpp"

#include "Core/Settings/ActionOptionKey.hpp"

namespace core {

// The braced returns here and below depend on the SettingKey constructor not being explicit; the
// inner {} is an empty container.
SettingKey<StringMap> SettingKeys::actionAliases() { return {"action.aliases", {}}; }
// The nullopt default lets a reader tell a missing document from one that is stored but has no
// bytes.
SettingKey<std::optional<Data>> SettingKeys::customActions() { return {"customActions", std::nullopt}; }
SettingKey<std::set<std::string>> SettingKeys::disabledActionIDs() { return {"disabledActionIDs", {}}; }
// A vector, unlike the sets of disabled ids, because the sequence of the ids is the value.
SettingKey<std::vector<std::string>> SettingKeys::actionOrder() { return {"action.order", {}}; }
SettingKey<std::optional<Data>> SettingKeys::actionGroups() { return {"action.groups", std::nullopt}; }
SettingKey<std::optional<Data>> SettingKeys::actionCustomizations() {
    return {"action.customizations", std::nullopt};
}
SettingKey<StringListMap> SettingKeys::extensionGroupMemberOrder() {
    return {"extensionGroupMemberOrder", {}};
}
SettingKey<std::set<std::string>> SettingKeys::disabledPackages() { return {"disabledPackages", {}}; }
// A true default means the feature is on until false is stored.
SettingKey<bool> SettingKeys::contextualActionsEnabled() { return {"contextualActionsEnabled", true}; }
SettingKey<std::set<std::string>> SettingKeys::disabledContextualActionIDs() {
    return {"disabledContextualActionIDs", {}};
}
// ActionUsageStore loads this table at construction; the empty default makes its first recorded
// action number 1.
SettingKey<IntegerMap> SettingKeys::actionUsageRecency() { return {"actionUsageRecency", {}}; }
SettingKey<std::string> SettingKeys::calendarProvider() { return {"action.calendar.provider", "native"}; }
SettingKey<StringMap> SettingKeys::extensionTrustFileDigests() { return {"extension.trustFileDigests", {}}; }
SettingKey<StringMap> SettingKeys::extensionTrustHashes() { return {"extension.trustHashes", {}}; }
SettingKey<StringMap> SettingKeys::extensionTrust() { return {"extension.trust", {}}; }
SettingKey<StringMap> SettingKeys::extensionSources() { return {"extension.sources", {}}; }
SettingKey<bool> SettingKeys::extensionTrustMigrated() { return {"extension.trustMigrated", false}; }
// Where no scheme has been stored, readers see scheme 1, so raising this default would relabel
// such existing settings.
SettingKey<std::int64_t> SettingKeys::extensionTrustHashScheme() { return {"extension.trustHashScheme", 1}; }
SettingKey<std::string> SettingKeys::searchURL() {
    // The constant is a string_view, so it is copied into a string that the key owns.
    return {"action.search.url", std::string(defaultSearchURL)};
}
SettingKey<std::set<std::string>> SettingKeys::integrationAllowedCallbackSchemes() {
    return {"integration.allowedCallbackSchemes", {}};
}
SettingKey<bool> SettingKeys::logDirectoryMigrated() { return {"app.logDirectoryMigrated", false}; }
SettingKey<bool> SettingKeys::isAppEnabled() { return {"isAppEnabled", true}; }
// The stored name has no "is" prefix, unlike those of the neighbouring keys.
SettingKey<bool> SettingKeys::isAIEnabled() { return {"aiEnabled", true}; }
SettingKey<bool> SettingKeys::isMouseHoldEnabled() { return {"isMouseHoldEnabled", true}; }
SettingKey<bool> SettingKeys::hasCompletedOnboarding() { return {"hasCompletedOnboarding", false}; }
SettingKey<bool> SettingKeys::hasDismissedPostOnboardingCoachMark() {
    return {"hasDismissedPostOnboardingCoachMark", false};
}
SettingKey<bool> SettingKeys::startAtLogin() { return {"startAtLogin", false}; }
SettingKey<bool> SettingKeys::completionCopyToClipboard() { return {"completionCopyToClipboard", false}; }
SettingKey<bool> SettingKeys::automaticallyChecksForUpdates() {
    return {"automaticallyChecksForUpdates", true};
}
SettingKey<bool> SettingKeys::automaticallyDownloadsUpdates() {
    return {"automaticallyDownloadsUpdates", true};
}
SettingKey<bool> SettingKeys::notifyOnUpdate() { return {"notifyOnUpdate", true}; }
// Counts from 0, separately from the flag "app.logDirectoryMigrated".
SettingKey<std::int64_t> SettingKeys::logDirectoryMigrationAttempts() {
    return {"app.logDirectoryMigrationAttempts", 0};
}
SettingKey<std::int64_t> SettingKeys::popupBarWidth() { return {"popupBarWidth", 3}; }
SettingKey<std::int64_t> SettingKeys::popupScale() { return {"popupScale", 3}; }
SettingKey<double> SettingKeys::mouseHoldDuration() { return {"mouseHoldDuration", 0.3}; }
// The default 0.0 lies before any present-day time, so AppPause finds no pause; its resume writes
// the same value.
SettingKey<double> SettingKeys::pauseUntilTimestamp() { return {"pauseUntilTimestamp", 0.0}; }
SettingKey<std::string> SettingKeys::fileSaveLocation() { return {"fileSaveLocation", ""}; }
SettingKey<std::string> SettingKeys::popupTheme() { return {"popupTheme", "classic"}; }
SettingKey<std::string> SettingKeys::popupThemeColor() { return {"popupThemeColor", "system"}; }
// Kept as plain text, so the store accepts any string and a reader has to convert it with fromRaw,
// which can yield nothing. The default must stay equal to toRaw(PopupBarAlignment::left).
SettingKey<std::string> SettingKeys::popupAlignment() { return {"popupAlignment", "left"}; }
// The default is the raw text "auto", not the enumerator name automatic.
SettingKey<std::string> SettingKeys::popupVerticalPosition() { return {"popupVerticalPosition", "auto"}; }
SettingKey<std::string> SettingKeys::lastRunVersion() { return {"app.lastRunVersion", ""}; }
SettingKey<std::string> SettingKeys::lastRunBuild() { return {"app.lastRunBuild", ""}; }
SettingKey<std::string> SettingKeys::updateChannel() { return {"updates.channel", "stable"}; }

// Unlike the fixed keys, the name is built from both ids: action "search" with option "url" gives
// "action.search.option.url", which is distinct from the "action.search.url" of searchURL. The
// default comes from the caller and is not part of the name, so two calls with the same ids but
// different defaults share one stored value and differ only while none is stored.
SettingKey<std::string> SettingKeys::actionOption(std::string_view actionID, std::string_view optionID,
                                                  std::string defaultValue) {
    return {ActionOptionKey::defaultsKey(actionID, optionID), std::move(defaultValue)};
}

}  // namespace core
