#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Settings/SettingKey.hpp"

namespace core {

/// The settings the system declares, each built anew on each call; all have schema version 1.
/// Value types: see SettingValue.hpp (StringMap, IntegerMap, StringListMap).
struct SettingKeys {
    SettingKeys() = delete;

    /// The default of `searchURL`.
    static constexpr std::string_view defaultSearchURL = "https://www.google.com/search?q={query}";

    static SettingKey<StringMap> actionAliases();
    /// The custom actions, as a settings document.
    static SettingKey<std::optional<Data>> customActions();
    static SettingKey<std::set<std::string>> disabledActionIDs();
    static SettingKey<std::vector<std::string>> actionOrder();
    /// The user's groups, as a settings document.
    static SettingKey<std::optional<Data>> actionGroups();
    /// Per-action customisations, as a settings document.
    static SettingKey<std::optional<Data>> actionCustomizations();
    /// Order of the members of extension groups.
    static SettingKey<StringListMap> extensionGroupMemberOrder();
    static SettingKey<std::set<std::string>> disabledPackages();
    static SettingKey<bool> contextualActionsEnabled();
    static SettingKey<std::set<std::string>> disabledContextualActionIDs();
    /// Action id to usage number, higher is more recent.
    static SettingKey<IntegerMap> actionUsageRecency();
    /// The calendar action's provider when its own option is empty.
    static SettingKey<std::string> calendarProvider();
    static SettingKey<StringMap> extensionTrustFileDigests();
    static SettingKey<StringMap> extensionTrustHashes();
    static SettingKey<StringMap> extensionTrust();
    /// Where each extension package came from.
    static SettingKey<StringMap> extensionSources();
    static SettingKey<bool> extensionTrustMigrated();
    /// The package-digest scheme in use.
    static SettingKey<std::int64_t> extensionTrustHashScheme();
    /// The search action's URL template when its own option is empty.
    static SettingKey<std::string> searchURL();
    static SettingKey<std::set<std::string>> integrationAllowedCallbackSchemes();
    static SettingKey<bool> logDirectoryMigrated();
    /// Whether the bar shows automatically on a selection.
    static SettingKey<bool> isAppEnabled();
    static SettingKey<bool> isAIEnabled();
    static SettingKey<bool> isMouseHoldEnabled();
    static SettingKey<bool> hasCompletedOnboarding();
    static SettingKey<bool> hasDismissedPostOnboardingCoachMark();
    static SettingKey<bool> startAtLogin();
    /// The completion action copies its result to the clipboard.
    static SettingKey<bool> completionCopyToClipboard();
    static SettingKey<bool> automaticallyChecksForUpdates();
    static SettingKey<bool> automaticallyDownloadsUpdates();
    static SettingKey<bool> notifyOnUpdate();
    static SettingKey<std::int64_t> logDirectoryMigrationAttempts();
    /// The bar's width level, interpreted by the popup.
    static SettingKey<std::int64_t> popupBarWidth();
    /// The popup's scale level, interpreted by the popup.
    static SettingKey<std::int64_t> popupScale();
    /// Mouse-hold time in seconds.
    static SettingKey<double> mouseHoldDuration();
    /// Seconds since 1970 until which the application is paused; 0 means not paused.
    static SettingKey<double> pauseUntilTimestamp();
    /// Folder for saved files; empty means the default.
    static SettingKey<std::string> fileSaveLocation();
    static SettingKey<std::string> popupTheme();
    static SettingKey<std::string> popupThemeColor();
    /// A raw value of PopupBarAlignment.
    static SettingKey<std::string> popupAlignment();
    /// A raw value of PopupVerticalPosition.
    static SettingKey<std::string> popupVerticalPosition();
    static SettingKey<std::string> lastRunVersion();
    static SettingKey<std::string> lastRunBuild();
    /// A raw value of UpdateChannel.
    static SettingKey<std::string> updateChannel();

    /// A string option of an action: "action." + action id + ".option." + option id.
    static SettingKey<std::string> actionOption(std::string_view actionID, std::string_view optionID,
                                                std::string defaultValue);
};

}  // namespace core
