// The first-run guidance without a display: the onboarding's steps and its one ending, the
// panel's and the coach mark's places, the recovery window's one outcome and the coach mark's
// once-only showing.
#include <gtest/gtest.h>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/FirstRun/Controllers/CoachMarkController.hpp"
#include "QuorinAction/UI/FirstRun/Controllers/PermissionRecoveryController.hpp"
#include "QuorinAction/UI/FirstRun/Model/FirstRunPlacement.hpp"
#include "QuorinAction/QuorinKit/QuorinOnboardingState.hpp"
#include "QuorinAction/UI/FirstRun/Model/OnboardingFlow.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Support/ManualClock.hpp"

namespace {

using K = core::SettingKeys;
using app::OnboardingEdge;
using app::OnboardingFlow;
using app::OnboardingStep;

struct FirstRunStore {
    // Declared first, so the queue is in place before the settings store is built and is still
    // there while the store is destroyed.
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
};

/// A flow whose writes and ending land in one log, in order.
struct RecordedFlow : FirstRunStore {
    // Members are destroyed in reverse, so the flow and the subscriptions are gone before the log
    // their callbacks write to.
    std::vector<std::string> log;
    std::vector<core::Subscription> watches;
    std::unique_ptr<OnboardingFlow> flow;

    explicit RecordedFlow(OnboardingFlow::BundleInfo info = {{"CFBundleShortVersionString", "2.4.0"},
                                                             {"CFBundleVersion", "31"}}) {
        // Subscribed before the flow exists, so none of its writes is missed. The callbacks hold
        // this, so a RecordedFlow must stay where it was built. Subscribing must not deliver the
        // stored value, or the tests that expect an empty log before the ending would fail.
        watches.push_back(settings.publisher(K::lastRunVersion()).subscribe([this](const std::string& v) {
            log.push_back("version " + v);
        }));
        watches.push_back(settings.publisher(K::lastRunBuild()).subscribe([this](const std::string& v) {
            log.push_back("build " + v);
        }));
        watches.push_back(settings.publisher(K::hasCompletedOnboarding()).subscribe([this](bool v) {
            log.push_back(std::string("completed ") + (v ? "true" : "false"));
        }));
        flow = std::make_unique<OnboardingFlow>(settings, std::move(info), OnboardingStep::welcome,
                                                [this] { log.push_back("finished"); });
    }
};

// The completed flag follows the version and the build, and the ending comes last, so whoever is
// told of the ending finds all three values stored.
const std::vector<std::string> completedLog = {"version 2.4.0", "build 31", "completed true", "finished"};

TEST(OnboardingFlowTest, AdvancingThroughThePagesFinishesOnceOnTheLast) {
    RecordedFlow f;
    std::vector<std::pair<OnboardingStep, OnboardingEdge>> published;
    // The direction is read inside the callback, so each pair holds what a page would see at the
    // moment the step changes. The welcome step is not in the list: only changes are published.
    auto watch = f.flow->stepPublisher().subscribe([&](OnboardingStep s) { published.emplace_back(s, f.flow->direction()); });
    EXPECT_TRUE(f.flow->canSkip());
    EXPECT_FALSE(f.flow->canGoBack());

    f.flow->advance();
    f.flow->advance();
    EXPECT_EQ(published, (std::vector<std::pair<OnboardingStep, OnboardingEdge>>{
                             {OnboardingStep::permission, OnboardingEdge::trailing},
                             {OnboardingStep::done, OnboardingEdge::trailing}}));
    EXPECT_TRUE(f.flow->isLastStep());
    EXPECT_FALSE(f.flow->canSkip());
    EXPECT_TRUE(f.log.empty());

    // The first two calls moved from welcome to permission to done; a third on the last page ends
    // the flow instead of moving on.
    f.flow->advance();
    EXPECT_EQ(f.log, completedLog);
    EXPECT_TRUE(f.flow->isFinished());
    f.flow->advance();
    f.flow->skip();
    EXPECT_EQ(f.log, completedLog) << "a finished flow writes and calls nothing";
    EXPECT_EQ(f.flow->step(), OnboardingStep::done);
}

TEST(OnboardingFlowTest, BackStepsFromTheLeadingEdgeAndStopsAtTheWelcomePage) {
    RecordedFlow f;
    // Nothing lies before the welcome page, so the call must leave both the step and the direction
    // alone.
    f.flow->goBack();
    EXPECT_EQ(f.flow->step(), OnboardingStep::welcome);
    EXPECT_EQ(f.flow->direction(), OnboardingEdge::trailing) << "unchanged on the first page";
    f.flow->advance();
    f.flow->advance();
    f.flow->goBack();
    EXPECT_EQ(f.flow->step(), OnboardingStep::permission);
    EXPECT_EQ(f.flow->direction(), OnboardingEdge::leading);
    EXPECT_TRUE(f.flow->canSkip());
    EXPECT_TRUE(f.log.empty());
}

TEST(OnboardingFlowTest, SkipFinishesFromTheFirstTwoPages) {
    for (int forward : {0, 1}) {
        RecordedFlow f;
        // With 0 the skip comes from the welcome page, with 1 from the permission page. Both must
        // leave the same log as walking through to the end.
        for (int i = 0; i < forward; ++i) f.flow->advance();
        f.flow->skip();
        EXPECT_EQ(f.log, completedLog) << forward;
    }
}

TEST(OnboardingFlowTest, AMissingOrNonTextVersionIsRecordedAsTheFirstRelease) {
    // The fallback is chosen for each key by itself: with only a version of "3.0", that is kept
    // and the build becomes 1. Numbers are not turned into text, so a version of 2 is recorded as
    // 1.0.0.
    const std::vector<std::pair<OnboardingFlow::BundleInfo, std::vector<std::string>>> cases = {
        {{}, {"version 1.0.0", "build 1", "completed true", "finished"}},
        {{{"CFBundleShortVersionString", 2}, {"CFBundleVersion", 7.5}},
         {"version 1.0.0", "build 1", "completed true", "finished"}},
        {{{"CFBundleShortVersionString", "3.0"}}, {"version 3.0", "build 1", "completed true", "finished"}},
    };
    for (const auto& [info, expected] : cases) {
        RecordedFlow f(info);
        f.flow->skip();
        EXPECT_EQ(f.log, expected);
    }
}

TEST(OnboardingFlowTest, ThePrimaryTitleSaysGetStartedOnlyOnTheLastPage) {
    RecordedFlow f;
    EXPECT_EQ(f.flow->primaryTitle(app::QuorinLanguage::en), "Continue");
    f.flow->advance();
    EXPECT_EQ(f.flow->primaryTitle(app::QuorinLanguage::en), "Continue");
    f.flow->advance();
    EXPECT_EQ(f.flow->primaryTitle(app::QuorinLanguage::en), "Get Started");
    // Checks only that the title is translated, so its wording can change without breaking this
    // test.
    EXPECT_NE(f.flow->primaryTitle(app::QuorinLanguage::pt), "Get Started");
    // Raw values run from 0 to 2, so 3 and -1 are the nearest ones outside and must give no step.
    EXPECT_EQ(app::OnboardingSteps::fromRaw(3), std::nullopt);
    EXPECT_EQ(app::OnboardingSteps::fromRaw(-1), std::nullopt);
    EXPECT_EQ(app::OnboardingSteps::fromRaw(2), OnboardingStep::done);
}

TEST(FirstRunPlacementTest, TheOnboardingPanelHangsFromTheTopOfItsScreen) {
    using P = app::FirstRunPlacement;
    // Centred across the screen: (1512 - 600) / 2 = 456, with the top edge at the screen's own.
    EXPECT_EQ(P::onboardingPanelFrame({600, 452}, core::Rect{{0, 0}, {1512, 982}}), (core::Rect{{456, 0}, {600, 452}}));
    // The screen's origin counts too: 1920 + (1280 - 600) / 2 = 2260.
    EXPECT_EQ(P::onboardingPanelFrame({600, 452}, core::Rect{{1920, 0}, {1280, 1024}}),
              (core::Rect{{2260, 0}, {600, 452}}));
    // With no screen known, 420 is the place a screen 1440 wide would give.
    EXPECT_EQ(P::onboardingPanelFrame({600, 452}, std::nullopt), (core::Rect{{420, 0}, {600, 452}}));
}

TEST(FirstRunPlacementTest, TheCoachMarkGoesUnderTheTrayIconInsideTheWorkArea) {
    using P = app::FirstRunPlacement;
    // A 1512 x 982 screen whose top 25 pixels are the panel the tray sits in.
    const std::vector<P::Screen> screen = {{{{0, 0}, {1512, 982}}, {{0, 25}, {1512, 957}}}};
    const core::Size card{300, 50};
    // Under the icon at x 1400: pushed left until its right edge meets the screen's.
    EXPECT_EQ(P::coachMarkFrame(card, core::Rect{{1400, 0}, {40, 25}}, screen), (core::Rect{{1212, 31}, card}));
    // Centred under the icon, whose middle is at 720: 720 - 150 = 570. The top is 6 below the
    // icon's bottom edge, 25 + 6 = 31.
    EXPECT_EQ(P::coachMarkFrame(card, core::Rect{{700, 0}, {40, 25}}, screen), (core::Rect{{570, 31}, card}));
    // Without an icon the card is centred in the work area, 756 - 150 = 606, and sits 8 below its
    // top, 25 + 8 = 33.
    EXPECT_EQ(P::coachMarkFrame(card, std::nullopt, screen), (core::Rect{{606, 33}, card}));
    // An icon on the second screen; one off every screen is placed under within the primary's
    // work area.
    const std::vector<P::Screen> two = {screen.front(), {{{1512, 0}, {1000, 800}}, {{1512, 0}, {1000, 780}}}};
    // Both directions are limited by the second screen's work area. Across, 2410 - 150 = 2260 is
    // pulled back to 2512 - 300 = 2212; down, 800 + 6 = 806 is pulled up to 780 - 50 = 730.
    EXPECT_EQ(P::coachMarkFrame(card, core::Rect{{2400, 780}, {20, 20}}, two), (core::Rect{{2212, 730}, card}));
    // Across, 5010 - 150 = 4860 is pulled back to 1212. Down, 20 + 6 = 26 already lies inside the
    // work area, which starts at 25.
    EXPECT_EQ(P::coachMarkFrame(card, core::Rect{{5000, 0}, {20, 20}}, two), (core::Rect{{1212, 26}, card}));
    // With no screens at all, 250 is the centred place in a width of 800: 400 - 150.
    EXPECT_EQ(P::coachMarkFrame(card, std::nullopt, {}), (core::Rect{{250, 8}, card}));
    // Wider than the work area: held at its left edge.
    EXPECT_EQ(P::coachMarkFrame({900, 50}, std::nullopt, {}).origin.x, 0);
}

/// A recovery controller over a manual clock, its handlers and window in one log.
struct RecoveryFixture : FirstRunStore, app::PermissionRecoveryController::Window {
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::vector<std::string> log;
    app::PermissionRecoveryController controller{clock, [this] { log.push_back("complete"); },
                                                  [this] { log.push_back("dismiss"); }};
    RecoveryFixture() { controller.attach(this); }
    // Reports the closing back, as a real window would, while the controller is still inside its
    // own call. An unresolved controller takes that report as a dismissal, so it must settle its
    // outcome before it closes the window; otherwise "dismiss" would turn up in the log as well.
    void closeWindow() override {
        log.push_back("close");
        controller.windowWillClose();
    }
};

TEST(PermissionRecoveryControllerTest, TheGrantCompletesOnceHalfASecondLater) {
    RecoveryFixture f;
    f.controller.permissionChanged(true);
    // The two steps stand on either side of the half second, at 0.49 and 0.51.
    f.clock->advance(0.49);
    EXPECT_TRUE(f.log.empty());
    f.clock->advance(0.02);
    EXPECT_EQ(f.log, (std::vector<std::string>{"close", "complete"}));
    // The outcome is settled, so a new grant, a dismissal, a close and more time must all add
    // nothing.
    f.controller.permissionChanged(true);
    f.controller.handleDismiss();
    f.controller.windowWillClose();
    f.clock->advance(5);
    EXPECT_EQ(f.log, (std::vector<std::string>{"close", "complete"}));
}

TEST(PermissionRecoveryControllerTest, ARevokeInsideTheHalfSecondStillCompletesOnce) {
    RecoveryFixture f;
    f.controller.permissionChanged(true);
    f.controller.permissionChanged(false);
    f.clock->advance(0.3);
    f.controller.permissionChanged(true);
    // This is 0.6 seconds after the first grant and 0.3 after the second. Completion is expected
    // already, so the second grant must not start the wait afresh, which would put it at 0.8.
    f.clock->advance(0.3);
    EXPECT_EQ(f.log, (std::vector<std::string>{"close", "complete"}));
    // Runs past 0.8 as well, to show that the second grant left no completion of its own behind.
    f.clock->advance(1);
    EXPECT_EQ(f.log.size(), 2u);
}

TEST(PermissionRecoveryControllerTest, LaterOrAnyCloseDismissesOnceAndCancelsThePendingCompletion) {
    {
        RecoveryFixture f;
        // Closing the window calls windowWillClose from inside this call, and two more attempts
        // follow; still one "dismiss" is logged.
        f.controller.handleDismiss();
        f.controller.windowWillClose();
        f.controller.handleDismiss();
        EXPECT_EQ(f.log, (std::vector<std::string>{"close", "dismiss"}));
    }
    {
        RecoveryFixture f;
        f.controller.permissionChanged(true);
        f.controller.windowWillClose();  // the title bar's close button
        f.clock->advance(1);
        f.controller.handleComplete();
        // There is no "close" because the window was already going by itself. Neither the elapsed
        // half second nor the direct handleComplete may turn the dismissal into a completion.
        EXPECT_EQ(f.log, (std::vector<std::string>{"dismiss"}));
    }
    {
        RecoveryFixture f;
        f.controller.permissionChanged(false);
        f.clock->advance(1);
        EXPECT_TRUE(f.log.empty()) << "only a change to granted completes";
        EXPECT_FALSE(f.controller.hasResolved());
    }
}

TEST(PermissionRecoveryControllerTest, AReleasedControllerCompletesNothing) {
    FirstRunStore store;
    auto clock = std::make_shared<testsupport::ManualClock>();
    int calls = 0;
    auto controller = std::make_unique<app::PermissionRecoveryController>(clock, [&] { ++calls; }, [&] { ++calls; });
    controller->permissionChanged(true);
    // Released while the completion is pending. The clock lives on and is advanced past the due
    // time, so a callback still firing would be counted; both handlers share the counter.
    controller.reset();
    clock->advance(1);
    EXPECT_EQ(calls, 0);
}

struct FakeCoachPanel final : app::CoachMarkController::Panel {
    // Not owned: it points at the fixture's log, which has to outlive the panel.
    std::vector<std::string>* log;
    std::optional<core::Rect> frame;
    explicit FakeCoachPanel(std::vector<std::string>* l) : log(l) {}
    // The same size as the card in the placement tests, so the frames expected below follow from
    // the same sums.
    core::Size fittingSize() override { return {300, 50}; }
    void orderFront(const core::Rect& f) override {
        frame = f;
        log->push_back("front");
    }
    void orderOut() override { log->push_back("out"); }
};

struct CoachFixture : FirstRunStore {
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::vector<std::string> log;
    // Takes the address of the log, so it must be declared after it. Each controller the fixture
    // makes shares this one panel.
    std::shared_ptr<FakeCoachPanel> panel = std::make_shared<FakeCoachPanel>(&log);
    const std::vector<app::FirstRunPlacement::Screen> screens = {{{{0, 0}, {1512, 982}}, {{0, 25}, {1512, 957}}}};

    std::unique_ptr<app::CoachMarkController> make(bool granted = true) {
        // The setup callback reads the setting at the moment it runs, so its log entry tells
        // whether the dismissal had been recorded by then.
        return std::make_unique<app::CoachMarkController>(settings, granted, [this] {
            log.push_back(std::string("setup, recorded ") +
                          (settings.get(K::hasDismissedPostOnboardingCoachMark()) ? "yes" : "no"));
        }, clock, panel);
    }
    bool recorded() { return settings.get(K::hasDismissedPostOnboardingCoachMark()); }
};

TEST(CoachMarkControllerTest, ShownOnceUnderTheIconAndGoneForGoodAfterTwelveSeconds) {
    CoachFixture f;
    auto coach = f.make();
    coach->show(core::Rect{{1400, 0}, {40, 25}}, f.screens);
    // A second call while the card is up must neither bring it forward again nor start another
    // timer.
    coach->show(core::Rect{{1400, 0}, {40, 25}}, f.screens);
    EXPECT_EQ(f.log, (std::vector<std::string>{"front"})) << "one card, one timer";
    EXPECT_EQ(f.panel->frame, (core::Rect{{1212, 31}, {300, 50}}));
    f.clock->advance(11.9);
    EXPECT_TRUE(coach->isShowing());
    // Being shown is not enough to be recorded; the record is made when the card goes. The steps
    // of 11.9 and 0.2 seconds stand on either side of twelve.
    EXPECT_FALSE(f.recorded());
    f.clock->advance(0.2);
    EXPECT_FALSE(coach->isShowing());
    EXPECT_TRUE(f.recorded());
    EXPECT_EQ(f.log, (std::vector<std::string>{"front", "out"}));

    // A new controller over the same settings, as at a later launch. It must find the record and
    // never touch the panel, so the log keeps its two entries.
    auto next = f.make();
    next->show(std::nullopt, f.screens);
    EXPECT_FALSE(next->isShowing()) << "never again";
    EXPECT_EQ(f.log.size(), 2u);
}

TEST(CoachMarkControllerTest, DismissalsRecordOnceAndSetupRunsAfterTheRecord) {
    CoachFixture f;
    auto coach = f.make(false);
    coach->dismiss();
    EXPECT_FALSE(f.recorded()) << "not showing: nothing to dismiss";
    coach->show(std::nullopt, f.screens);
    EXPECT_EQ(f.panel->frame, (core::Rect{{606, 33}, {300, 50}}));
    // The card goes out and the dismissal is recorded before the callback runs. The dismiss that
    // follows finds nothing showing and adds nothing.
    coach->handleSetupTapped();
    coach->dismiss();
    EXPECT_EQ(f.log, (std::vector<std::string>{"front", "out", "setup, recorded yes"}));
    // Well past the twelve seconds, so a timer left running would have added another entry.
    f.clock->advance(20);
    EXPECT_EQ(f.log.size(), 3u) << "the timer went with the dismissal";
}

}  // namespace

namespace {

TEST(QuorinOnboardingStateTest, TheFlagIsReadAndWrittenInTheChosenDefaultsEveryTime) {
    const app::QuorinOnboardingState standard{"kit.onboarded", std::nullopt};
    // The same key as the standard one but in another file, so a mix-up of files would show as one
    // state changing the other.
    const app::QuorinOnboardingState suite{"kit.onboarded", "com.example.kit"};
    EXPECT_FALSE(standard.isCompleted()) << "a fresh key";
    EXPECT_TRUE(standard.shouldShow());
    // Callable on a const object because the flag lives in the defaults file, not in the object.
    suite.markCompleted();
    EXPECT_TRUE(suite.isCompleted());
    EXPECT_FALSE(suite.shouldShow());
    EXPECT_FALSE(standard.isCompleted()) << "another file";
    EXPECT_EQ(suite.defaultsFile().filename(), "com.example.kit.json");
    suite.reset();
    EXPECT_FALSE(suite.isCompleted());
    // Looks into the file's defaults directly: a reset takes the key away, leaving no stored value
    // behind.
    EXPECT_FALSE(core::UserDefaults(suite.defaultsFile()).object("kit.onboarded"));
    // A name that is no plain file name cannot point elsewhere: the standard defaults.
    for (const char* refused : {"", "../elsewhere", ".hidden", "a/b"}) {
        // The outer parentheses are needed because the macro would otherwise split its arguments
        // at the comma inside the braces.
        EXPECT_EQ((app::QuorinOnboardingState{"k", refused}.defaultsFile()), core::UserDefaults::standardFile()) << refused;
    }
}

}  // namespace
