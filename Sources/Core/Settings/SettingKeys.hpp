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

    /// The user's aliases of actions.
    static SettingKey<StringMap> actionAliases();
    /// The custom actions, as a settings document.
    static SettingKey<std::optional<Data>> customActions();
    /// Actions the user switched off.
    static SettingKey<std::set<std::string>> disabledActionIDs();
    /// The user's order of the catalogue.
    static SettingKey<std::vector<std::string>> actionOrder();
    /// The user's groups, as a settings document.
    static SettingKey<std::optional<Data>> actionGroups();
    /// Per-action customisations, as a settings document.
    static SettingKey<std::optional<Data>> actionCustomizations();
    /// Order of the members of extension groups.
    static SettingKey<StringListMap> extensionGroupMemberOrder();
    /// Extension packages switched off.
    static SettingKey<std::set<std::string>> disabledPackages();
    /// Whether contextual actions are offered.
    static SettingKey<bool> contextualActionsEnabled();
    /// Contextual actions switched off.
    static SettingKey<std::set<std::string>> disabledContextualActionIDs();
    /// Action id to usage number, higher is more recent.
    static SettingKey<IntegerMap> actionUsageRecency();
    /// The calendar action's provider when its own option is empty.
    static SettingKey<std::string> calendarProvider();
    /// Trust records of extension packages.
    static SettingKey<StringMap> extensionTrustFileDigests();
    /// Trust records of extension packages.
    static SettingKey<StringMap> extensionTrustHashes();
    /// Trust records of extension packages.
    static SettingKey<StringMap> extensionTrust();
    /// Where each extension package came from.
    static SettingKey<StringMap> extensionSources();
    /// Whether the trust records were migrated.
    static SettingKey<bool> extensionTrustMigrated();
    /// The package-digest scheme in use.
    static SettingKey<std::int64_t> extensionTrustHashScheme();
    /// The search action's URL template when its own option is empty.
    static SettingKey<std::string> searchURL();
    /// Callback URL schemes deep-link replies may go to.
    static SettingKey<std::set<std::string>> integrationAllowedCallbackSchemes();
    /// Whether the old log folder was migrated.
    static SettingKey<bool> logDirectoryMigrated();
    /// Whether the bar shows automatically on a selection.
    static SettingKey<bool> isAppEnabled();
    /// Whether AI actions are offered.
    static SettingKey<bool> isAIEnabled();
    /// Whether a mouse hold triggers the bar.
    static SettingKey<bool> isMouseHoldEnabled();
    /// Onboarding finished.
    static SettingKey<bool> hasCompletedOnboarding();
    /// The coach mark after onboarding was dismissed.
    static SettingKey<bool> hasDismissedPostOnboardingCoachMark();
    /// Start the application at login.
    static SettingKey<bool> startAtLogin();
    /// The completion action copies its result to the clipboard.
    static SettingKey<bool> completionCopyToClipboard();
    static SettingKey<bool> automaticallyChecksForUpdates();
    static SettingKey<bool> automaticallyDownloadsUpdates();
    /// Notify when an update is available.
    static SettingKey<bool> notifyOnUpdate();
    /// Attempts made to migrate the old log folder.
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
    /// Version of the last run.
    static SettingKey<std::string> lastRunVersion();
    /// Build of the last run.
    static SettingKey<std::string> lastRunBuild();
    /// A raw value of UpdateChannel.
    static SettingKey<std::string> updateChannel();

    /// A string option of an action: "action." + action id + ".option." + option id.
    static SettingKey<std::string> actionOption(std::string_view actionID, std::string_view optionID,
                                                std::string defaultValue);
};

}  // namespace core
