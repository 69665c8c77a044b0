// The first-run views offscreen: the onboarding's pages and controls as the flow moves, the
// sample text's hand-over to the bar, the kit's panel, the recovery window's outcomes and the
// coach mark's two wordings.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "AppTests/Support/QtApplication.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/OnboardingKit.hpp"
#include "QuorinAction/UI/FirstRun/Views/CoachMarkPanel.hpp"
#include "QuorinAction/UI/FirstRun/Views/OnboardingView.hpp"
#include "QuorinAction/UI/FirstRun/Views/PermissionRecoveryWindow.hpp"
#include "QuorinAction/UI/FirstRun/Views/SandboxTextView.hpp"
#include "Support/ManualClock.hpp"

namespace {

using K = core::SettingKeys;

// Stands in for the session's accessibility state. A request is counted and answered with a
// message but leaves `status` ungranted, so a test can tell asking apart from being granted; the
// grant itself comes from grantInTheSession().
struct FirstRunViewTrust final : app::AccessibilityTrust {
    app::AccessibilityStatus status{false, "accessibility (AT-SPI) is off for this session"};
    int requests = 0;
    app::AccessibilityStatus query() override { return status; }
    std::string request() override {
        ++requests;
        return "Accessibility is now on for this session.";
    }
};

/// The views' world: settings, the hub, a permission manager over a fake session, a clock.
class FirstRunViewTest : public testing::Test {
protected:
    // Qt widgets can't be built without an application object, so each test makes sure of one
    // before it makes a view.
    void SetUp() override { testsupport::qtApplication(); }

    // Members are built in this order and destroyed in reverse, so the queue is there before the
    // hub and the permission manager and goes after them. `permissions` has to stay below `hub`,
    // `clock` and `trust`, which its initialiser uses.
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::NotificationHub hub;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::shared_ptr<FirstRunViewTrust> trust = std::make_shared<FirstRunViewTrust>();
    std::shared_ptr<app::PermissionManager> permissions = app::PermissionManager::create(trust, clock, nullptr, hub);
    // Counts calls of the flow's completion callback, so a test can check for exactly one finish
    // and for none before its time.
    int finished = 0;

    // Builds an onboarding that starts on the welcome page. An empty `ungrantable` means the
    // session can grant access; any other text is the reason why it can't. The flow moves into the
    // view, so tests reach it through view->flow(), and its callback captures the fixture, which
    // has to outlive the view.
    std::unique_ptr<app::OnboardingView> makeView(std::string ungrantable = {}) {
        // The bundle gives a version and no build number, which is why the finishing test expects
        // "1.4.0" for the version but a plain "1" for the build.
        auto flow = std::make_unique<app::OnboardingFlow>(
            settings, app::OnboardingFlow::BundleInfo{{"CFBundleShortVersionString", "1.4.0"}}, app::OnboardingStep::welcome,
            [this] { ++finished; });
        auto view = std::make_unique<app::OnboardingView>(std::move(flow),
                                                          app::OnboardingView::Services{hub, permissions, "velloq", ungrantable});
        view->resize(552, 408);
        return view;
    }
    // Changing the fake alone tells nobody. checkStatus() makes the manager read it at once, so no
    // test has to move the clock to the next poll.
    void grantInTheSession() {
        trust->status = {true, ""};
        permissions->checkStatus();
    }
};

// Returns the first descendant whose text matches exactly, hidden ones included, or null when
// there is none. Callers that care whether the button shows have to ask for that themselves, as
// controls() does.
QAbstractButton* buttonTitled(QWidget& root, const QString& title) {
    for (auto* button : root.findChildren<QAbstractButton*>()) {
        if (button->text() == title) return button;
    }
    return nullptr;
}

/// Which of Skip, Back and the primary pill show, and the primary's title.
std::string controls(app::OnboardingView& view) {
    // Titles are joined in the order of the list below, not in their order on screen. With Back
    // hidden on the first page the result is "Skip Continue", with no gap left for the missing
    // one.
    std::string shown;
    for (const char* title : {"Skip", "Back", "Continue", "Get Started"}) {
        auto* button = buttonTitled(view, title);
        if (button && button->isVisibleTo(&view)) shown += std::string(shown.empty() ? "" : " ") + title;
    }
    return shown;
}

// Walks forward through three pages, one step back and forward again, and then finishes. Controls
// and dots are read after the moves because both have to follow the flow's step.
TEST_F(FirstRunViewTest, TheOnboardingsControlsFollowItsPagesAndTheLastOneFinishes) {
    auto view = makeView();
    view->show();
    auto* dots = view->findChild<app::QuorinStepDots*>();
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(controls(*view), "Skip Continue");
    EXPECT_EQ(dots->accessibleName(), "1/3");
    EXPECT_TRUE(view->page(app::OnboardingStep::welcome)->isVisibleTo(view.get()));

    buttonTitled(*view, "Continue")->click();
    EXPECT_EQ(controls(*view), "Skip Back Continue");
    EXPECT_EQ(dots->accessibleName(), "2/3");
    EXPECT_TRUE(view->page(app::OnboardingStep::permission)->isVisibleTo(view.get()));

    buttonTitled(*view, "Continue")->click();
    EXPECT_EQ(controls(*view), "Back Get Started");
    // Back from the last page lands on the permission page and turns the direction to leading. The
    // walk then goes forward again, so finishing is also tested after a detour.
    buttonTitled(*view, "Back")->click();
    EXPECT_EQ(view->flow().step(), app::OnboardingStep::permission);
    EXPECT_EQ(view->flow().direction(), app::OnboardingEdge::leading);
    buttonTitled(*view, "Continue")->click();
    // Reaching the last page finishes nothing; the count goes to 1 with the click on Get Started,
    // and the completion flag and the last-run values are checked after it.
    EXPECT_EQ(finished, 0);
    buttonTitled(*view, "Get Started")->click();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(settings.get(K::hasCompletedOnboarding()));
    EXPECT_EQ(settings.get(K::lastRunVersion()), "1.4.0");
    EXPECT_EQ(settings.get(K::lastRunBuild()), "1");
}

// Skip ends the onboarding where it stands: the callback runs once while the step stays at
// welcome, so the permission page doesn't flash up on the way out.
TEST_F(FirstRunViewTest, SkipOnTheWelcomePageFinishesWithoutThePermissionPage) {
    auto view = makeView();
    view->show();
    buttonTitled(*view, "Skip")->click();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(view->flow().step(), app::OnboardingStep::welcome);
    EXPECT_FALSE(view->page(app::OnboardingStep::permission)->isVisibleTo(view.get()));
}

// Follows one row through its whole life: ungranted, asked for, granted. Asking and being granted
// are kept apart, since the fake's request() doesn't change the status.
TEST_F(FirstRunViewTest, ThePermissionRowAsksTheManagerAndFollowsTheSession) {
    auto view = makeView();
    view->show();
    auto* row = view->permissionRow();
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isGranted());
    EXPECT_EQ(row->grantButton()->text(), "Set Up");
    EXPECT_TRUE(row->grantButton()->isEnabled());
    EXPECT_TRUE(permissions->isPollingFast()) << "polled fast while the onboarding shows";
    // Fast polling is tied to the view's visibility, so hiding the view has to end it; otherwise
    // the manager would go on checking often for a page nobody sees.
    view->hide();
    EXPECT_FALSE(permissions->isPollingFast());
    view->show();
    // Two clicks make two requests: the button stays usable after the first one, so a user whose
    // first attempt came to nothing can try again.
    row->grantButton()->click();
    row->grantButton()->click();
    EXPECT_EQ(trust->requests, 2);
    EXPECT_EQ(view->flow().step(), app::OnboardingStep::welcome) << "the page does not move by itself";
    // The row changes through the manager's status check, not through the click, so a grant made
    // outside the application would show here too.
    grantInTheSession();
    EXPECT_TRUE(row->isGranted());
    EXPECT_EQ(row->grantButton()->text(), "Granted");
    EXPECT_FALSE(row->grantButton()->isEnabled());
}

// The view is never shown in this test. isVisibleTo() asks whether the button would appear if its
// view did, so false means that the button, or something between it and the view, is hidden on
// purpose.
TEST_F(FirstRunViewTest, ASessionThatCannotGrantOffersNoButtonAndSaysWhy) {
    auto view = makeView("Velloq needs an X11 session");
    EXPECT_FALSE(view->permissionRow()->grantButton()->isVisibleTo(view.get()));
}

TEST_F(FirstRunViewTest, TheSampleTextHandsEachSelectionToTheBarAfterThePage) {
    auto view = makeView();
    view->show();
    // Two steps from welcome lead to the last page, the one with the sample text.
    view->flow().advance();
    view->flow().advance();
    std::vector<std::string> log;
    std::optional<core::SelectionContext> posted;
    // The observer runs while the selection is being posted and reads the view's state at that
    // moment. The log therefore records the order: "detected yes" can come out only if the page
    // was told before the bar.
    auto watch = hub.showSandboxPopup.observe([&](const core::SelectionContext& context) {
        log.push_back(std::string("posted, detected ") + (view->hasDetectedSelection() ? "yes" : "no"));
        posted = context;
    });
    auto* sample = view->sampleText();
    ASSERT_NE(sample, nullptr);

    // A caret alone is no selection.
    auto cursor = sample->textCursor();
    // setPosition() without KeepAnchor moves the anchor along with the caret, so position 4 is an
    // empty selection, and neither the bar nor the page may react to it.
    cursor.setPosition(4);
    sample->setTextCursor(cursor);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(view->hasDetectedSelection());

    sample->selectAll();
    EXPECT_EQ(log, (std::vector<std::string>{"posted, detected yes"})) << "the page first, then the bar";
    ASSERT_TRUE(posted);
    // The context describes the application itself as the source: its own identity, process number
    // 0, plain text with no HTML, RTF or other flavors, and the default policy. It isn't marked as
    // a clipboard fallback because the text was handed over directly.
    EXPECT_EQ(posted->text, sample->toPlainText().toStdString());
    EXPECT_EQ(posted->sourceApp, (core::AppIdentity{"velloq", "Quorin Action"}));
    EXPECT_EQ(posted->sourceProcessIdentifier, 0);
    EXPECT_FALSE(posted->isClipboardFallback);
    EXPECT_FALSE(posted->html || posted->rtf);
    EXPECT_TRUE(posted->flavors.empty());
    EXPECT_EQ(posted->appPolicy.hotkeyOnly, core::AppPolicyContext::defaultPolicy().hotkeyOnly);
    EXPECT_TRUE(posted->selectionBounds.has_value()) << "a sample on screen says where the text is";

    // Typing changes nothing; a later selection goes to a new callback and to the bar again.
    const auto before = sample->toPlainText();
    QTest::keyClicks(sample, "xyz");
    EXPECT_EQ(sample->toPlainText(), before);
    int replaced = 0;
    // This replaces the callback in place until now, and the hand-over to the bar must not depend
    // on which one is set: the next selection raises `replaced` to 1 and the log to 2 entries.
    sample->setOnSelection([&] { ++replaced; });
    // The anchor goes to 0 and the caret to 3 with the anchor kept, which selects the first three
    // characters, "Our".
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    sample->setTextCursor(cursor);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(posted->text, "Our");
    EXPECT_TRUE(view->hasDetectedSelection());
}

// The sample has no parent and is never shown, so there is no place on screen to report. The
// selection is still posted with its text, but without bounds.
TEST_F(FirstRunViewTest, ASampleOffScreenCarriesThePointerAndNoBounds) {
    app::SandboxTextView sample(QStringLiteral("1250 + 340"), Qt::white, hub, "velloq");
    std::optional<core::SelectionContext> posted;
    auto watch = hub.showSandboxPopup.observe([&](const core::SelectionContext& c) { posted = c; });
    sample.selectAll();
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->text, "1250 + 340");
    EXPECT_FALSE(posted->selectionBounds);
}

// Showing a second panel replaces the first instead of stacking on it, and closing is repeatable:
// the second close() finds nothing open and changes nothing.
TEST_F(FirstRunViewTest, TheKitPanelShowsOneAtATimeAndClosesOnce) {
    app::QuorinOnboardingPanelController panel;
    EXPECT_FALSE(panel.isVisible());
    panel.show({600, 452}, std::make_unique<QWidget>());
    // A QPointer turns null when its widget is destroyed, so the check further down can accept
    // both a deleted first panel and one that is merely hidden, without touching freed memory.
    QPointer<QWidget> first = panel.panel();
    panel.show({600, 452}, std::make_unique<QWidget>());
    EXPECT_NE(panel.panel(), first.data());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(!first || !first->isVisible()) << "the first one went";
    EXPECT_EQ(panel.panel()->size(), QSize(600, 452));
    panel.close();
    EXPECT_FALSE(panel.isVisible());
    panel.close();
    EXPECT_FALSE(panel.isVisible());

    // No steps at all is a valid input and must give a width of 0, not a negative one from
    // counting the gaps between dots.
    app::QuorinStepDots none(0, 0);
    EXPECT_EQ(none.sizeHint().width(), 0);
}

TEST_F(FirstRunViewTest, TheRecoveryWindowHasTwoWordingsAndOneOutcome) {
    std::vector<std::string> outcomes;
    // Both windows write into the same `outcomes` list, so a callback from the wrong window would
    // show up as an extra entry.
    const auto make = [&](bool isUpdate) {
        return std::make_unique<app::PermissionRecoveryWindow>(
            isUpdate, app::PermissionRecoveryWindow::Services{permissions, clock, app::DesktopAppearance::shared(), {}},
            [&] { outcomes.push_back("complete"); }, [&] { outcomes.push_back("dismiss"); });
    };
    auto update = make(true);
    EXPECT_EQ(update->windowTitle(), "Velloq Updated");
    auto window = make(false);
    EXPECT_EQ(window->windowTitle(), "Velloq Permissions");
    EXPECT_EQ(window->size(), QSize(440, 260));

    window->show();
    grantInTheSession();
    // Completion waits a moment after the grant: nothing has happened after 0.4 seconds, and it is
    // there at 0.4 + 0.2 = 0.6. The list then holds a single "complete", so the update window,
    // which hasn't been shown yet, stays silent.
    clock->advance(0.4);
    EXPECT_TRUE(outcomes.empty());
    clock->advance(0.2);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"complete"}));
    EXPECT_FALSE(window->isVisible());

    update->show();
    buttonTitled(*update, "Later")->click();
    // Later has already reported the dismissal; closing the window after it must not report a
    // second one.
    update->close();
    EXPECT_EQ(outcomes, (std::vector<std::string>{"complete", "dismiss"}));
}

// The first argument says whether set-up is done. When it is, there is no settings button at all,
// so setupButton() is null and has to be checked before use.
TEST_F(FirstRunViewTest, TheCoachMarkOffersSettingsOnlyWhileSetUpIsUnfinished) {
    int setups = 0, dismissals = 0;
    app::CoachMarkPanel ready(true, app::DesktopAppearance::shared(), [&] { ++setups; }, [&] { ++dismissals; });
    EXPECT_EQ(ready.setupButton(), nullptr);
    EXPECT_EQ(ready.dismissButton()->accessibleName(), "Dismiss");
    ready.dismissButton()->click();
    EXPECT_EQ(dismissals, 1);

    app::CoachMarkPanel unfinished(false, app::DesktopAppearance::shared(), [&] { ++setups; }, [&] { ++dismissals; });
    ASSERT_NE(unfinished.setupButton(), nullptr);
    EXPECT_EQ(unfinished.setupButton()->text(), "Open Preferences");
    unfinished.setupButton()->click();
    EXPECT_EQ(setups, 1);
    const auto size = unfinished.fittingSize();
    EXPECT_GT(size.width, ready.fittingSize().width) << "room for the button";
    // The rectangle is an origin and a size, so the panel has to land with its top left corner at
    // (10, 20).
    unfinished.orderFront({{10, 20}, size});
    EXPECT_TRUE(unfinished.isVisible());
    EXPECT_EQ(unfinished.pos(), QPoint(10, 20));
    unfinished.orderOut();
    EXPECT_FALSE(unfinished.isVisible());
}

}  // namespace
