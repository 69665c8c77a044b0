#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Actions/ActionIcon.hpp"
#include "Core/Actions/ConfigurationRequest.hpp"
#include "Core/Actions/TopLevelActionResolver.hpp"
#include "Core/Rules/RuleEngine.hpp"
#include "Core/Selection/RunningApplication.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/UI/Model/MenuEntry.hpp"
#include "Core/System/Clock.hpp"
#include "QuorinAction/Platform/FrontmostApplicationSource.hpp"
#include "QuorinAction/Platform/WorkspaceWatcher.hpp"

namespace app {

/// What the tray menu opens or asks of other parts of the application.
class StatusMenuActions {
public:
    virtual ~StatusMenuActions() = default;
    /// The Settings window, on `tab` or on its current page.
    virtual void showPreferences(std::optional<PreferenceTab> tab) = 0;
    /// The Settings window on an action's configuration; by default on its current page.
    virtual void openActionConfiguration(const core::ConfigurationRequest&) { showPreferences(std::nullopt); }
    virtual void checkForUpdates() = 0;
    virtual void openReportIssue() = 0;
    virtual void quit() = 0;
    /// The AI switch of the AI settings, told after "aiEnabled" was stored.
    virtual void setAIEnabled(bool enabled) = 0;
};

/// The updater's state as the menu shows it.
struct UpdateState {
    std::optional<std::string> availableVersion;
    bool isStagedForQuitInstall = false;
    bool canCheckForUpdates = false;
};

/// How the tray icon looks.
struct StatusIconState {
    bool isVisible = true;
    bool isActive = true;  // full opacity; otherwise the dimmed image (0.45)
    std::string accessibilityLabel;
    std::string accessibilityValue;
    bool operator==(const StatusIconState&) const = default;
};

/// The tray item's menu and icon logic: appearing automatically, timed and per-application
/// pauses, action switches, the closing Settings / About / Quit block. The view (a tray icon)
/// draws `rootMenu()` and `actionsMenu()` each time they open and forwards clicks to `perform`.
/// Main thread only.
class StatusMenu final {
public:
    using ActionRows = std::function<std::vector<core::TopLevelActionItem>(const std::set<std::string>& disabledIDs,
                                                                           bool isAIEnabled)>;
    using Updates = std::function<UpdateState()>;

    static constexpr double dimmedAlpha = 0.45;
    static constexpr const char* appName = "Quorin Action";

    struct Collaborators {
        core::SettingsStore& settings;
        NotificationHub& hub;
        core::RuleEngine& rules;
        std::filesystem::path rulesSaveURL;
        std::shared_ptr<core::Clock> clock;
        FrontmostApplicationSource& frontmost;
        /// This application's own id: never a target.
        std::string ownBundleIdentifier;
        StatusMenuActions& actions;
        ActionRows actionRows;
        Updates updates;
    };

    explicit StatusMenu(Collaborators collaborators);
    ~StatusMenu();
    StatusMenu(const StatusMenu&) = delete;
    StatusMenu& operator=(const StatusMenu&) = delete;

    /// The root menu as it shows now; also re-checks the pause and the target application, so
    /// a pause that ended while the machine slept never leaves the icon dim.
    std::vector<MenuEntry> rootMenu();
    std::vector<MenuEntry> actionsMenu();
    void perform(const MenuEntry& entry);

    StatusIconState iconState() const;
    /// Sent whenever the icon's look or visibility may have changed.
    const core::Subject<StatusIconState>& iconChanged() const { return iconChanged_; }

    /// The current target application: the frontmost when it is a valid target (then also
    /// remembered), else the last valid one.
    std::optional<core::RunningApplication> resolveFrontmostApp();
    /// Another application became active.
    void applicationActivated(const core::RunningApplication& application);
    /// Asks once who is in front, unless an activation told already, then follows the window
    /// manager's active window from now on: each window that becomes active
    /// tells `applicationActivated` its application, so the menu still names the application
    /// the user worked in when Velloq's own window is in front by the time it opens. The
    /// watcher outlives this menu or the menu stops following first (a second call replaces
    /// the first).
    void followActivations(const WorkspaceWatcher& workspace);
    /// The machine woke up (logind PrepareForSleep false).
    void systemDidWake() { syncPause(); }

    void toggleEnabled();
    void toggleCurrentAppPause();
    void toggleActionItem(const core::TopLevelActionItem& row);
    void pauseFor(double seconds);
    void pauseUntilTomorrow();
    void resumeFromPause();
    void syncPause();

    std::optional<double> scheduledPauseEnd() const { return scheduledPauseEnd_; }
    bool isValidTargetApp(const std::optional<core::RunningApplication>& application) const;

    /// "Resume Velloq (N m left)" for a remaining pause in seconds; N is the ceiling of the
    /// minutes, at least 1.
    static std::string resumeTitle(double remainingSeconds);
    /// The start of the next local day after `now`.
    static std::chrono::system_clock::time_point startOfNextDay(std::chrono::system_clock::time_point now);

private:
    void schedulePauseTask(double end);
    void notifyIcon();
    void handleStateChanged(std::optional<bool> enabled);
    void handleMenuBarVisibilityChanged(std::optional<bool> visible);
    double nowSeconds() const;

    Collaborators c_;
    bool iconVisible_ = true;
    std::optional<core::RunningApplication> lastActiveApp_;
    std::unique_ptr<core::TimerHandle> pauseTask_;
    std::optional<double> scheduledPauseEnd_;
    core::Subject<StatusIconState> iconChanged_;
    std::vector<core::Subscription> subscriptions_;
    core::Subscription activations_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
