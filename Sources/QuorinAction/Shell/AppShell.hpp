#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Selection/SelectionContext.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/SystemPaths.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/Permissions/PermissionManager.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupControlling.hpp"
#include "QuorinAction/Shell/FirstRunPresenting.hpp"
#include "QuorinAction/Shell/PopupSlot.hpp"
#include "Core/System/Clock.hpp"

namespace app {

/// The normal run of the application after its tray item and link router exist: the popup and
/// the selection monitor, the hotkeys, the start-up task, the launch scenario, the outputs
/// housekeeping, background permission detection and the in-process observers. Everything is
/// injected; a subsystem that this build lacks is absent (null) and its step is skipped.
/// Main thread only. Callbacks handed out hold the shell weakly.
class AppShell final {
public:

    struct Version {
        std::string version;
        std::string build;
    };

    struct Services {
        core::SettingsStore& settings;
        const core::SystemPaths& paths;
        NotificationHub& hub;
        std::shared_ptr<core::Clock> clock;
        std::shared_ptr<PermissionManager> permissions;
        Version runningVersion;
        /// The one result handler, which the popup carries results out through (pasteboard, key
        /// poster, 0.8 s pasteboard restore, 20 s calendar-file clean-up); a slot, empty until
        /// the result handler exists.
        std::function<void()> makeResultHandler;
        /// The popup window controller, made once after the result handler; none, or an empty
        /// slot, until the popup exists.
        std::function<PopupSlot()> makePopup;
        /// Built stopped; none or null: selections are not watched.
        std::function<std::shared_ptr<core::SelectionMonitoring>()> makeSelectionMonitor;
        /// Sets up the global hotkeys with the popup and the monitor (either may be empty); the
        /// hotkeys hold both weakly.
        std::function<void(std::weak_ptr<PopupControlling>, const std::shared_ptr<core::SelectionMonitoring>&)>
            setupHotkeys;
        std::shared_ptr<FirstRunPresenting> firstRun;
        /// Opens the Settings window on its current page.
        std::function<void()> showPreferences;
        /// The start-up task (`StartUpTask`), queued on the main thread after `launch` returns.
        std::function<void()> startUpTask;
        /// Runs the purge of the outputs folder off the main thread.
        std::function<void(std::function<void()>)> runInBackground;
    };

    static constexpr std::chrono::hours outputCachePurgeInterval{24};

    explicit AppShell(Services services);
    ~AppShell();
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    /// The launch steps from the popup on, in order; the start-up task runs from the main queue
    /// after this returns.
    void launch();

    void finishSetup();
    void recordRunningVersion();
    void showOnboarding();
    void showPermissionRecovery(bool isUpdate);
    void showPostOnboardingCoachMark();
    void purgeOutputCache();

    /// The selection monitor's callbacks.
    void onSelection(const core::SelectionContext& context, std::optional<bool> canPaste);
    bool isSuppressedForApp(const std::optional<std::string>& bundleIdentifier) const;

    core::SelectionMonitoring* selectionMonitor() const { return selectionMonitor_.get(); }
    const PopupSlot& popup() const { return popup_; }
    bool hasStartedUpTask() const { return startUpTaskRan_; }

private:
    void runStartUpTask();
    void carryOutLaunchScenario();
    template <typename Body>
    std::function<void()> weakly(Body body);

    Services s_;
    PopupSlot popup_;
    std::shared_ptr<core::SelectionMonitoring> selectionMonitor_;
    std::unique_ptr<core::TimerHandle> outputCacheTimer_;
    std::vector<core::Subscription> observers_;
    bool startUpTaskRan_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
