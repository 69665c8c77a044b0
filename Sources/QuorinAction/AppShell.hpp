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
#include "QuorinAction/NotificationHub.hpp"
#include "QuorinAction/Platform/PermissionManager.hpp"
#include "Core/System/Clock.hpp"
#include "QuorinAction/ShellServices.hpp"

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
        /// The bar; null until the popup windows exist.
        std::unique_ptr<PopupPresenting> popup;
        /// Built stopped; none or null: selections are not watched.
        std::function<std::shared_ptr<core::SelectionMonitoring>()> makeSelectionMonitor;
        /// Sets up the global hotkeys with the popup and the monitor (either may be null); the
        /// hotkeys hold the monitor weakly.
        std::function<void(PopupPresenting*, const std::shared_ptr<core::SelectionMonitoring>&)> setupHotkeys;
        std::shared_ptr<FirstRunPresenting> firstRun;
        /// Opens the Settings window on its current page.
        std::function<void()> showPreferences;
        /// The start-up task's catalogue load.
        std::function<void()> loadActions;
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
    bool hasStartedUpTask() const { return startUpTaskRan_; }

private:
    void runStartUpTask();
    void carryOutLaunchScenario();
    template <typename Body>
    std::function<void()> weakly(Body body);

    Services s_;
    std::shared_ptr<core::SelectionMonitoring> selectionMonitor_;
    std::unique_ptr<core::TimerHandle> outputCacheTimer_;
    std::vector<core::Subscription> observers_;
    bool startUpTaskRan_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
