/*
 * Starts the application's subsystems, then routes selections to the popup. launch() builds the
 * popup and the monitor, queues the start-up task, and lets the stored version, the onboarding
 * flag and the accessibility permission choose between normal setup, onboarding and recovery.
 * Those paths meet in finishSetup, which starts the monitor only with permission; a later
 * permission change starts or stops it. Selections then reach onSelection, which drops them during
 * a pause. Purges of old output files run beside this, at launch and on a timer.
 */
#include "QuorinAction/Shell/AppShell.hpp"

#include "Core/Lifecycle/AppLaunchClassifier.hpp"
#include "Core/Lifecycle/OutputCacheJanitor.hpp"
#include "Core/Log.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/Settings/AppPause.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Overloaded.hpp"

namespace app {

namespace {
using K = core::SettingKeys;
}

AppShell::AppShell(Services services) : s_(std::move(services)) {}

AppShell::~AppShell() = default;

template <typename Body>
std::function<void()> AppShell::weakly(Body body) {
    // The weak copy of alive_ expires with the shell, so a callback that outlives it does nothing
    // instead of using a dangling `this`. The check holds no lock during body(), which is enough
    // because callbacks and destruction share the main thread.
    return [weak = std::weak_ptr<bool>(alive_), this, body = std::move(body)] {
        if (weak.lock()) body();
    };
}

// Meant to be called once: a second call would build another popup and monitor and append a second
// set of observers.
void AppShell::launch() {
    core::MainQueue::assertMainThread("AppShell");
    if (s_.makeResultHandler) s_.makeResultHandler();
    if (s_.makePopup) popup_ = s_.makePopup();
    if (s_.makeSelectionMonitor) selectionMonitor_ = s_.makeSelectionMonitor();
    if (selectionMonitor_) {
        // The same guard as weakly(), written out because this callback takes arguments.
        std::weak_ptr<bool> alive = alive_;
        selectionMonitor_->setOnSelection([this, alive](const core::SelectionContext& context, std::optional<bool> paste) {
            if (alive.lock()) onSelection(context, paste);
        });
    } else {
        core::Log::shell().notice("Selection monitor is not part of this build; selections are not watched");
    }
    // Comes after both factories because it passes on what they made; either may still be empty
    // here.
    if (s_.setupHotkeys) s_.setupHotkeys(popup_.controlling, selectionMonitor_);

    // Queued, so the launch scenario and the observers below come first and the monitor can
    // report selections before the catalogue has loaded.
    core::MainQueue::post(weakly([this] { runStartUpTask(); }));

    carryOutLaunchScenario();

    purgeOutputCache();
    outputCacheTimer_ = s_.clock->schedule(std::chrono::duration_cast<core::Clock::Duration>(outputCachePurgeInterval),
                                            std::chrono::hours(1), true, weakly([this] { purgeOutputCache(); }));

    if (s_.permissions) s_.permissions->setBackgroundDetection(true);

    observers_.push_back(s_.hub.showOnboarding.observe([this](const NoObject&) { showOnboarding(); }));
    observers_.push_back(s_.hub.showSandboxPopup.observe([this](const core::SelectionContext& context) {
        if (popup_) popup_.presenting->show(context, false);
    }));
    observers_.push_back(s_.hub.accessibilityChanged.observe([this](const std::optional<bool>& object) {
        // A notification without a value means "ask the permission manager"; without a manager the
        // answer is false, which stops the monitor.
        const bool granted = object.value_or(s_.permissions && s_.permissions->isAccessibilityGranted());
        if (!selectionMonitor_) return;
        if (granted) {
            selectionMonitor_->start();
        } else {
            selectionMonitor_->stop();
        }
    }));
}

void AppShell::runStartUpTask() {
    // Set before the task runs, so hasStartedUpTask() is already true during it, and also when no
    // task was injected.
    startUpTaskRan_ = true;
    if (s_.startUpTask) s_.startUpTask();
}

void AppShell::carryOutLaunchScenario() {
    // Read once, so the classification and the update branch below act on the same answer;
    // finishSetup asks again for itself.
    const bool granted = s_.permissions && s_.permissions->isAccessibilityGranted();
    const auto scenario = core::AppLaunchClassifier::classify(
        s_.settings.get(K::lastRunVersion()), s_.runningVersion.version, s_.settings.get(K::lastRunBuild()),
        s_.runningVersion.build, s_.settings.get(K::hasCompletedOnboarding()), granted);
    std::visit(core::Overloaded{
                   [&](const core::AppLaunchScenario::FirstInstall&) { showOnboarding(); },
                   [&](const core::AppLaunchScenario::PermissionRecovery&) { showPermissionRecovery(false); },
                   [&](const core::AppLaunchScenario::NormalLaunch&) {
                       recordRunningVersion();
                       finishSetup();
                       showPostOnboardingCoachMark();
                   },
                   [&](const core::AppLaunchScenario::AppUpdate& update) {
                       core::Log::permissions().info(
                           "Velloq updated from {} ({}) to {} ({})", core::pub(update.previousVersion),
                           core::pub(update.previousBuild), core::pub(update.currentVersion), core::pub(update.currentBuild));
                       // Recorded before any recovery window opens. If the process ends with that
                       // window still up, the next launch compares equal versions instead of
                       // meeting the same update again.
                       recordRunningVersion();
                       if (granted) {
                           finishSetup();
                           showPostOnboardingCoachMark();
                       } else {
                           showPermissionRecovery(true);
                       }
                   },
               },
               scenario.kind);
}

// Can run after the accessibility observer has already started the monitor, for instance when
// permission is granted during onboarding, so start() may be called on a running monitor. Without
// permission it does nothing and leaves the start to that observer.
void AppShell::finishSetup() {
    if (s_.permissions && s_.permissions->isAccessibilityGranted() && selectionMonitor_) selectionMonitor_->start();
}

// Writes both values when either differs: going from 2.1 (40) to 2.1 (41) stores the version again
// with the new build, while an unchanged pair causes no write.
void AppShell::recordRunningVersion() {
    if (s_.settings.get(K::lastRunVersion()) == s_.runningVersion.version &&
        s_.settings.get(K::lastRunBuild()) == s_.runningVersion.build) {
        return;
    }
    s_.settings.set(K::lastRunVersion(), s_.runningVersion.version);
    s_.settings.set(K::lastRunBuild(), s_.runningVersion.build);
}

void AppShell::showOnboarding() {
    if (!s_.firstRun) {
        core::Log::shell().notice("No first-run guidance in this process (a test host); setting up directly");
        finishSetup();
        return;
    }
    // A repeated request while the flow is open is dropped, which keeps the popup's visible flag
    // paired with a single completion.
    if (s_.firstRun->isOnboardingVisible()) return;
    if (popup_) popup_.presenting->setOnboardingVisible(true);
    s_.firstRun->showOnboarding(weakly([this] {
        if (popup_) popup_.presenting->setOnboardingVisible(false);
        finishSetup();
        showPostOnboardingCoachMark();
    }));
}

void AppShell::showPermissionRecovery(bool isUpdate) {
    // After an update the version is already stored and the first step changes nothing; after a
    // plain permission recovery this is where it gets recorded.
    const auto done = weakly([this] {
        recordRunningVersion();
        finishSetup();
        showPostOnboardingCoachMark();
    });
    if (!s_.firstRun) {
        core::Log::shell().notice("No permission-recovery window in this process (a test host): {}",
                                  core::pub(s_.permissions ? s_.permissions->reason() : std::string()));
        done();
        return;
    }
    s_.firstRun->showPermissionRecovery(isUpdate, done);
}

void AppShell::showPostOnboardingCoachMark() {
    if (!s_.firstRun) return;
    const bool granted = s_.permissions && s_.permissions->isAccessibilityGranted();
    s_.firstRun->showCoachMark(granted, weakly([this] {
        if (s_.showPreferences) s_.showPreferences();
    }));
}

void AppShell::purgeOutputCache() {
    // The paths to spare are gathered here on the main thread, since the popup must not be queried
    // from the background. The file the popup presents is added so that it survives even when past
    // the retention age.
    auto inUse = core::OutputCacheJanitor::copiedFilePaths();
    if (popup_) {
        if (const auto presented = popup_.presenting->presentedFile()) inUse.insert(presented->string());
    }
    // Owns copies of the folder and the set and never touches the shell, so it may outlive it.
    // File ages are measured from the moment the work runs, not from when it was queued.
    auto work = [folder = s_.paths.outputsDirectory, inUse = std::move(inUse)] {
        const auto removed = core::OutputCacheJanitor::purge(folder, core::Constants::outputCacheRetention,
                                                             std::chrono::system_clock::now(), inUse);
        if (!removed.empty()) {
            core::Log::settings().info("Output cache: removed {} file(s) older than 7 days", core::pub(removed.size()));
        }
    };
    if (s_.runInBackground) {
        s_.runInBackground(std::move(work));
    } else {
        work();
    }
}

void AppShell::onSelection(const core::SelectionContext& context, std::optional<bool> canPaste) {
    // Comes first, so a selection made during a pause leaves the coach mark up as well.
    if (core::AppPause::isActive(s_.settings, s_.clock->now())) return;
    if (s_.firstRun) s_.firstRun->dismissCoachMark();
    if (popup_) {
        popup_.presenting->show(context, canPaste);
    } else {
        // Where the bar would show; the text itself stays out of the log.
        core::Log::shell().info(
            "A selection ({} bytes) from {} (process {}, window {}); the action bar is not part of this build",
            core::pub(context.text.size()),
            core::pub(context.sourceApp.bundleIdentifier.value_or("an unknown application")),
            core::pub(context.sourceProcessIdentifier), core::pub(context.sourceWindow));
    }
}

// True only while a modal card is open for the same application. With a card opened from "org.a",
// "org.a" is suppressed and "org.b" is not; an unknown identifier on either side gives false.
bool AppShell::isSuppressedForApp(const std::optional<std::string>& bundleIdentifier) const {
    if (!popup_ || !bundleIdentifier || !popup_.presenting->isCardModal()) return false;
    const auto current = popup_.presenting->currentContext();
    if (!current || !current->sourceApp.bundleIdentifier) return false;
    return *current->sourceApp.bundleIdentifier == *bundleIdentifier;
}

}  // namespace app
