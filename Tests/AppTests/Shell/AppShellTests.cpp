/*
 * Drives the application shell through launch, selection handling and permission changes with
 * fakes in place of the popup, monitor, first-run windows and accessibility query. The fakes and
 * the factory callbacks append to one shared log, so a test can check order across components and
 * not just that something happened. A test stores the last-run state first, then calls launch,
 * then acts through the shell, the notification hub or a callback captured by a fake. Work queued
 * on the main queue waits until the test drains it.
 */
#include "QuorinAction/Shell/AppShell.hpp"

#include <gtest/gtest.h>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Support/ManualClock.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using K = core::SettingKeys;

struct ShellFakeTrust final : app::AccessibilityTrust {
    app::AccessibilityStatus status;
    app::AccessibilityStatus query() override { return status; }
    std::string request() override { return {}; }
};

struct FakeMonitor final : core::SelectionMonitoring {
    // Kept so that a test can deliver a selection by calling it directly; start and stop only flip
    // the flag and produce no selections.
    SelectionCallback callback;
    bool running = false;
    SelectionCallback onSelection() const override { return callback; }
    void setOnSelection(SelectionCallback c) override { callback = std::move(c); }
    std::optional<core::RememberedSelection> latestSelection() const override { return std::nullopt; }
    std::optional<core::RememberedSelection> currentSelection(const std::optional<std::string>&) override {
        return std::nullopt;
    }
    void clearSelection() override {}
    void start() override { running = true; }
    void stop() override { running = false; }
};

// The popup window controller is one object behind both interfaces; the hotkeys' side is not
// driven here.
struct FakePopup final : app::PopupPresenting, app::PopupControlling {
    // Borrowed from the fixture and not initialised here, so launch must set it before anything
    // can call show or setOnboardingVisible.
    std::vector<std::string>* log;
    bool modal = false;
    std::optional<core::SelectionContext> current;
    void show(const core::SelectionContext& context, std::optional<bool> paste) override {
        // The optional has three outcomes in the log: true is "paste", false is "no paste" and
        // nullopt is "unknown".
        log->push_back("popup " + context.text + (paste ? (*paste ? " paste" : " no paste") : " unknown"));
    }
    bool isCardModal() const override { return modal; }
    std::optional<core::SelectionContext> currentContext() const override { return current; }
    std::optional<std::filesystem::path> presentedFile() const override { return std::nullopt; }
    void setOnboardingVisible(bool visible) override { log->push_back(visible ? "onboarding visible" : "onboarding hidden"); }

    bool isVisible() const override { return false; }
    app::PopupMode mode() const override { return app::PopupMode::actions; }
    void toggleMode() override {}
    void enterSearch() override {}
    void show(const core::SelectionContext&, std::optional<bool>, app::PopupMode) override {}
    bool runPaletteRow(int) override { return false; }
    std::optional<core::ActionContext> currentActionContext() const override { return std::nullopt; }
    void runBoundAction(const core::ActionPtr&, const core::ActionContext&, std::optional<bool>) override {}
    std::optional<PasteProbe> preparePasteProbe(const gleaner::RunningApplication&,
                                                const core::AppPolicyContext&) override {
        return std::nullopt;
    }
};

struct FakeFirstRun final : app::FirstRunPresenting {
    std::vector<std::string>* log;
    bool visible = false;
    // Holds the latest completion callback from either onboarding or recovery; a later call
    // replaces the earlier one. Calling it stands in for the user finishing the window, but it
    // does not reset visible.
    std::function<void()> complete;
    bool isOnboardingVisible() const override { return visible; }
    void showOnboarding(std::function<void()> onComplete) override {
        log->push_back("onboarding");
        visible = true;
        complete = std::move(onComplete);
    }
    void showPermissionRecovery(bool isUpdate, std::function<void()> onDone) override {
        log->push_back(isUpdate ? "recovery update" : "recovery");
        complete = std::move(onDone);
    }
    void showCoachMark(bool granted, std::function<void()>) override {
        log->push_back(granted ? "coach granted" : "coach missing");
    }
    void dismissCoachMark() override { log->push_back("coach dismissed"); }
};

class AppShellTest : public testing::Test {
protected:
    // Declared first and so destroyed last, after the shell that may have queued work on it.
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    core::SystemPaths paths = core::SystemPaths::under(testsupport::home());
    app::NotificationHub hub;
    std::shared_ptr<testsupport::ManualClock> clock =
        std::make_shared<testsupport::ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));
    std::shared_ptr<ShellFakeTrust> trust = std::make_shared<ShellFakeTrust>();
    std::vector<std::string> log;
    // Observer pointer that stays null until the shell calls the monitor factory during launch.
    // Ownership goes to the shell with the returned shared pointer, so it must not be used once
    // the shell is gone.
    FakeMonitor* monitor = nullptr;
    FakePopup* popup = nullptr;
    std::shared_ptr<FakeFirstRun> firstRun = std::make_shared<FakeFirstRun>();
    // Declared last so that it is destroyed first, while the settings, hub and log it refers to
    // still exist.
    std::unique_ptr<app::AppShell> shell;

    // Anything the launch decision depends on, such as the stored version, has to be in place
    // before this call. The trust status is set before the permission manager is created from it.
    void launch(bool granted) {
        trust->status = {granted, granted ? "" : "accessibility (AT-SPI) is off for this session"};
        auto permissions = app::PermissionManager::create(trust, clock, nullptr, hub);
        auto ownedPopup = std::make_shared<FakePopup>();
        popup = ownedPopup.get();
        popup->log = &log;
        firstRun->log = &log;
        // Services is filled by position, so the order of the entries matters. The running version
        // is 1.2.0 build 7, which the tests compare with the stored one. The hotkeys callback
        // reads the shell member, so it can only run from launch, after make_unique has returned
        // and the member is assigned. It logs "with both" only if it receives the same popup
        // object the shell exposes and a non-null monitor.
        shell = std::make_unique<app::AppShell>(app::AppShell::Services{
            settings, paths, hub, clock, permissions, {"1.2.0", "7"},
            [this] { log.push_back("result handler"); },
            [this, ownedPopup] {
                log.push_back("popup made");
                return app::PopupSlot(ownedPopup);
            },
            [this] {
                auto made = std::make_shared<FakeMonitor>();
                monitor = made.get();
                return made;
            },
            [this](std::weak_ptr<app::PopupControlling> p, const std::shared_ptr<core::SelectionMonitoring>& m) {
                log.push_back(std::string("hotkeys") + (p.lock() == shell->popup().controlling && m ? " with both" : ""));
            },
            firstRun, [this] { log.push_back("settings"); }, [this] { log.push_back("start-up task"); }, nullptr});
        shell->launch();
    }
    // Call before launch. Leaving it out gives the state of a first install.
    void storeLastRun(const std::string& version, const std::string& build, bool onboarded) {
        settings.set(K::lastRunVersion(), version);
        settings.set(K::lastRunBuild(), build);
        settings.set(K::hasCompletedOnboarding(), onboarded);
    }
    core::SelectionContext context(const std::string& text, std::optional<std::string> app = std::nullopt) {
        core::SelectionContext c;
        c.text = text;
        c.sourceApp.bundleIdentifier = std::move(app);
        return c;
    }
};

TEST_F(AppShellTest, NormalLaunchStartsTheMonitorBeforeTheStartUpTaskRuns) {
    storeLastRun("1.2.0", "7", true);
    launch(true);
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->running);
    // The exact list also proves that the start-up task has not run by the time launch returns,
    // since it would add an entry.
    EXPECT_EQ(log, (std::vector<std::string>{"result handler", "popup made", "hotkeys with both", "coach granted"}));
    EXPECT_EQ(shell->popup().presenting.get(), static_cast<app::PopupPresenting*>(popup));
    EXPECT_EQ(shell->popup().controlling.get(), static_cast<app::PopupControlling*>(popup))
        << "one object behind both interfaces";
    EXPECT_FALSE(shell->hasStartedUpTask()) << "the start-up task waits for the launch to return";

    // Goes through the callback the shell installed on the monitor, the same path a real selection
    // takes, and not through onSelection directly.
    monitor->callback(context("hello"), true);
    EXPECT_EQ(log.back(), "popup hello paste") << "a selection can show before the catalogue loaded";
    // Runs the queued start-up task, which is what changes hasStartedUpTask from false to true.
    mainQueue.drain();
    EXPECT_TRUE(shell->hasStartedUpTask());
    EXPECT_NE(std::find(log.begin(), log.end(), "start-up task"), log.end());
}

TEST_F(AppShellTest, UpdateWithoutThePermissionRecordsTheVersionAndOpensRecovery) {
    storeLastRun("1.1.0", "6", true);
    // Both the version and the build differ from the stored pair, so this launch counts as an
    // update. The new pair is recorded even though the permission is missing and the monitor stays
    // stopped.
    launch(false);
    EXPECT_EQ(settings.get(K::lastRunVersion()), "1.2.0");
    EXPECT_EQ(settings.get(K::lastRunBuild()), "7");
    EXPECT_EQ(log.back(), "recovery update");
    EXPECT_FALSE(monitor->running);
}

TEST_F(AppShellTest, FirstInstallShowsOnboardingAndRecordsNothing) {
    launch(true);
    EXPECT_EQ(log, (std::vector<std::string>{"result handler", "popup made", "hotkeys with both", "onboarding visible", "onboarding"}));
    EXPECT_EQ(settings.get(K::lastRunVersion()), "");
    // The permission is granted, yet the monitor waits for onboarding to finish.
    EXPECT_FALSE(monitor->running);
    hub.showOnboarding.post();
    EXPECT_EQ(log.back(), "onboarding") << "a visible onboarding is not shown twice";
    EXPECT_EQ(std::count(log.begin(), log.end(), "onboarding"), 1);
    // Finishing onboarding resumes the launch: the monitor starts and the coach mark follows.
    firstRun->complete();
    EXPECT_TRUE(monitor->running);
    EXPECT_EQ(log.back(), "coach granted");
}

TEST_F(AppShellTest, PermissionNotificationStartsAndStopsTheMonitor) {
    storeLastRun("1.2.0", "7", true);
    launch(true);
    // The manager still reports the permission as granted, so a stop here can only come from the
    // posted value. The empty post below falls back to the manager and starts the monitor again.
    hub.accessibilityChanged.post(false);
    EXPECT_FALSE(monitor->running) << "the object wins over the manager's state";
    hub.accessibilityChanged.post(std::nullopt);
    EXPECT_TRUE(monitor->running) << "no object reads the manager";
}

TEST_F(AppShellTest, PauseIsStrictAndSandboxSelectionsShowTheBar) {
    storeLastRun("1.2.0", "7", true);
    launch(true);
    // The pause setting is in seconds since the epoch, so the clock is converted to the same unit.
    // With the clock at 1800000000, a pause until 1800000001 blocks the selection, while a pause
    // until 1800000000 has already ended.
    const double now = std::chrono::duration<double>(clock->now().time_since_epoch()).count();
    settings.set(K::pauseUntilTimestamp(), now + 1);
    shell->onSelection(context("paused"), std::nullopt);
    EXPECT_NE(log.back(), "popup paused unknown");
    settings.set(K::pauseUntilTimestamp(), now);
    shell->onSelection(context("equal"), std::nullopt);
    EXPECT_EQ(log.back(), "popup equal unknown");
    // The coach mark is dismissed just before the popup shows, so it is the last entry but one.
    EXPECT_EQ(log[log.size() - 2], "coach dismissed");
    hub.showSandboxPopup.post(context("sample"));
    EXPECT_EQ(log.back(), "popup sample no paste");
}

TEST_F(AppShellTest, SuppressionNeedsAMovedCardOfTheSameApplication) {
    storeLastRun("1.2.0", "7", true);
    launch(true);
    // Suppression needs a modal card and a current context whose application matches the one asked
    // about. The checks below take away one condition at a time, including a missing application
    // name and a popup without a context.
    popup->current = context("x", "org.gnome.TextEditor");
    EXPECT_FALSE(shell->isSuppressedForApp("org.gnome.TextEditor")) << "card not moved";
    popup->modal = true;
    EXPECT_TRUE(shell->isSuppressedForApp("org.gnome.TextEditor"));
    EXPECT_FALSE(shell->isSuppressedForApp("firefox-esr"));
    EXPECT_FALSE(shell->isSuppressedForApp(std::nullopt));
    popup->current.reset();
    EXPECT_FALSE(shell->isSuppressedForApp("org.gnome.TextEditor"));
}

TEST_F(AppShellTest, RecordingAnUnchangedVersionWritesNothing) {
    storeLastRun("1.2.0", "7", true);
    int writes = 0;
    // Subscribed after storeLastRun so that the setup writes are not counted.
    auto versions = settings.publisher(K::lastRunVersion()).subscribe([&](const std::string&) { ++writes; });
    auto builds = settings.publisher(K::lastRunBuild()).subscribe([&](const std::string&) { ++writes; });
    launch(true);
    shell->recordRunningVersion();
    EXPECT_EQ(writes, 0);
    settings.set(K::lastRunBuild(), "6");
    // Changing the build above notifies the subscriber too, so the count starts again before the
    // call under test.
    writes = 0;
    shell->recordRunningVersion();
    // The version is still 1.2.0 but is written again along with the build, and the publisher
    // reports that write although the value is the same.
    EXPECT_EQ(writes, 2) << "a changed build writes the version, then the build";
}

}  // namespace
