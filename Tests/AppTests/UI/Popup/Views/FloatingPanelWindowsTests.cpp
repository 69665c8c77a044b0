// The sub-bar's and the tooltip's windows under their controllers, offscreen: where the windows
// go, what drives the sub-bar's buttons, what a click reports, and how the tooltip fades.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/BarActions.hpp"
#include "AppTests/UI/Popup/Support/HoverFakes.hpp"
#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarPanelController.hpp"
#include "QuorinAction/UI/Popup/Controllers/TooltipPanelController.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"
#include "QuorinAction/UI/Popup/Views/PopupDesktopLook.hpp"
#include "QuorinAction/UI/Popup/Views/PopupFloatingWindow.hpp"
#include "QuorinAction/UI/Popup/Views/PopupTooltipView.hpp"
#include "QuorinAction/UI/Popup/Views/SubBarContentView.hpp"
#include "QuorinAction/UI/Popup/Views/SubBarPanelWindow.hpp"
#include "QuorinAction/UI/Popup/Views/TooltipPanelWindow.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/ManualClock.hpp"

namespace {

using app::PopupHoverTarget;
using Intent = core::ActionResultDelivery::ClickIntent;
using namespace std::chrono_literals;

// Fixes the desktop's answers so that what the sub-bar draws does not depend on the machine the
// test runs on. Only the sub-bar's view gets this look; the tooltip fixture passes its own
// reduceMotion switch to its window.
class LightLook final : public app::PopupDesktopLook {
public:
    bool isDark() const override { return false; }
    bool reduceMotion() const override { return true; }
    bool reduceTransparency() const override { return false; }
};

/// Runs Qt's events until `condition` holds or the time is up.
bool pumpWindowsUntil(const std::function<bool()>& condition) {
    // Qt's timers and animations on this thread advance only while events are processed, so each
    // poll processes them first and then reads the condition. A fade would otherwise never end,
    // and the wait would use up its 5 seconds.
    return testsupport::DesktopSession::waitFor([&] {
        QCoreApplication::processEvents();
        return condition();
    }, 5s);
}

// Puts the real window and the real controller together with fakes around them: a clock that moves
// only when told, fake screens, a tooltip that records its calls, and a pointer the test owns.
// What the callbacks report collects in `journal`, so a test can compare the order of calls and
// not only their presence.
class SubBarWindowTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::qtApplication(); }

    // Builds a showing for a group button at `button`, in screen coordinates with y growing
    // downwards. The request holds a pointer to `store` and callbacks that capture the fixture, so
    // it must not outlive the test.
    app::SubBarShowRequest request(core::ActionList members, core::Rect button) {
        app::SubBarShowRequest r;
        // The ids are read here, before `members` is moved into `subActions` two lines below;
        // swapped, the group would be built from a moved-from list.
        r.group = bartest::group("g", bartest::ids(members));
        r.parentIndex = 1;
        r.subActions = std::move(members);
        r.parentButtonScreenFrame = button;
        // Places the main bar around the button with the 28-point transparent margin: a button at
        // (300, 400) gives a bar at (250, 372) that is 500 wide and 85 high, which is the button's
        // 29 plus 28 above and 28 below.
        r.mainBarScreenFrame = core::Rect{{button.origin.x - 50, button.origin.y - 28}, {500, 85}};
        r.mainBarAbove = true;
        r.effectiveTheme = "light";
        r.modeStore = &store;
        r.callbacks.onRunAction = [this](const core::ActionPtr& a, Intent) { journal.push_back("run " + a->id()); };
        r.callbacks.onWillPerformAction = [this](const core::ActionPtr& a, Intent) {
            journal.push_back("willPerform " + a->id());
        };
        return r;
    }
    /// The screen point over a drawn element of the sub-bar.
    core::Point over(const PopupHoverTarget& target) const {
        // A target that is not drawn gives an empty rectangle with its centre at (0, 0). The
        // result is then the panel's own corner, which lies in the margin and hits no button, so a
        // wrong target shows up as a failed hover check and not as an exception.
        const auto frame = window->view()->frameOf(target).value_or(QRectF());
        const auto panel = controller->panelFrame();
        // Element frames are relative to the view and the controller works in screen points, so
        // the panel's origin is added to the centre.
        return {panel.origin.x + frame.center().x(), panel.origin.y + frame.center().y()};
    }

    // Declared first, so it is in place before the other members are built and goes only after all
    // of them are destroyed.
    core::ScopedMainQueue mainQueue;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    bartest::PlainPresenter presenter;
    app::PopupModeStore store;
    app::PopupHoverState hover;
    std::shared_ptr<popuptest::FakeScreens> screens = std::make_shared<popuptest::FakeScreens>();
    std::shared_ptr<popuptest::RecordingTooltip> tooltip = std::make_shared<popuptest::RecordingTooltip>();
    // The controller's answer when it asks where the pointer is. It stays at (0, 0) here, because
    // the test hands positions to `updateHoverLocation` itself.
    core::Point pointer{0, 0};
    std::vector<std::string> journal;
    // The window and the controller below are given the same `hover` object, so a change the test
    // makes to it reaches both. The references and captured `this` rely on the declaration order:
    // everything used here is declared above and destroyed later.
    std::shared_ptr<app::SubBarPanelWindow> window =
        std::make_shared<app::SubBarPanelWindow>(app::SubBarPanelWindow::Environment{
            .view = [this] {
                return app::PopupBarWidget::Environment{.presenter = &presenter,
                                                        .measurer = nullptr,
                                                        .look = std::make_shared<LightLook>(),
                                                        .customIconsDirectory = {},
                                                        .accent = {}};
            },
            .settings = settings,
            .screens = [this] { return screens->screenSpace(); },
            .clock = clock,
            .layer = nullptr,
            .hover = &hover,
        });
    std::shared_ptr<app::SubBarPanelController> controller =
        std::make_shared<app::SubBarPanelController>(app::SubBarPanelController::Collaborators{
            window, tooltip, clock, screens, [this] { return pointer; }, &hover});
};

// Follows one showing through its whole life, and each part builds on the state the last one left:
// open, hover a button, leave it, click, hide.
TEST_F(SubBarWindowTest, TheWindowOpensBesideItsButtonFollowsTheHoverStateAndReportsClicks) {
    const core::ActionList members{bartest::plain("m.copy"), bartest::plain("m.cut"), bartest::plain("m.paste")};
    const core::Rect button{{300, 400}, {34, 29}};
    EXPECT_TRUE(controller->show(request(members, button)));
    ASSERT_TRUE(window->window());
    EXPECT_TRUE(window->isVisible());
    const auto frame = controller->panelFrame();
    const auto hint = window->view()->sizeHint();
    // The panel takes exactly the size the view asks for, so nothing is cut off and no spare area
    // is left around the drawn margin.
    EXPECT_EQ(frame.size, (core::Size{static_cast<double>(hint.width()), static_cast<double>(hint.height())}));
    // Above the button by the gap, starting at the button's left edge (less the margin).
    EXPECT_DOUBLE_EQ(app::rect::maxY(frame) - 28, button.origin.y - 6);
    // With the button at (300, 400) the frame starts at x 272, because the 28-point margin lies
    // outside the visible edge. In the same way its bottom edge is at 422: the visible part ends
    // at 394, which is 6 above the button.
    EXPECT_DOUBLE_EQ(frame.origin.x + 28, button.origin.x);
    EXPECT_EQ(window->window()->geometry(), QRect(300 - 28, static_cast<int>(frame.origin.y), hint.width(), hint.height()));

    // The monitors' pointer drives the buttons; the tooltip follows the presenter's delay.
    hover.usesGlobalMouseMonitoring.set(true);
    // Sub-action indices start at 0, so 1 is the second member, "m.cut".
    const auto second = PopupHoverTarget::subAction(1);
    controller->updateHoverLocation(over(second));
    EXPECT_EQ(window->view()->hoveredTarget(), second);
    EXPECT_TRUE(tooltip->shown.empty()) << "a cold tooltip waits";
    // No real time passes: the delayed tooltip is due on the manual clock, so it must be there as
    // soon as this call returns.
    clock->advance(0.35);
    ASSERT_EQ(tooltip->shown.size(), 1u);
    EXPECT_EQ(tooltip->shown[0].text, "m.cut");
    const auto element = window->view()->frameOf(second).value();
    EXPECT_EQ(tooltip->shown[0].targetScreenFrame,
              (core::Rect{{frame.origin.x + element.x(), frame.origin.y + element.y()}, {element.width(), element.height()}}));
    // Two points in from the panel's corner is well inside the 28-point margin, so the pointer is
    // over the window but over no button.
    controller->updateHoverLocation(core::Point{frame.origin.x + 2, frame.origin.y + 2});  // in the margin
    EXPECT_FALSE(window->view()->hoveredTarget());
    // At least one, because it matters only that leaving the button hides the tooltip, not how
    // often the steps before also asked for it.
    EXPECT_GE(tooltip->hides, 1);

    // The click names its target directly, so it works although the hover was just cleared. The
    // journal then shows that the controller is told before the action runs.
    window->view()->click(second);
    EXPECT_EQ(journal, (std::vector<std::string>{"willPerform m.cut", "run m.cut"}));

    controller->hide();
    EXPECT_FALSE(window->isVisible());
    // Hiding also empties the view, so no button of the old showing is left to hover or click.
    EXPECT_TRUE(window->view()->elements().empty());
}

// Paging must not move the edge the chevron stands at: the window gets narrower from the left
// while its right edge stays.
TEST_F(SubBarWindowTest, ANarrowerLastPageKeepsTheRightEdge) {
    core::ActionList members;
    for (int i = 0; i < 24; ++i) members.push_back(bartest::plain("m" + std::to_string(i)));
    controller->show(request(members, {{300, 400}, {34, 29}}));
    // Taken before the click, since paging resizes the panel and the old right edge could not be
    // read afterwards.
    const auto before = controller->panelFrame();
    ASSERT_EQ(window->view()->totalPages(), 2);
    window->view()->click(PopupHoverTarget::chevron("chevron.right.sub"));
    ASSERT_EQ(window->view()->currentPage(), 1);
    const auto after = controller->panelFrame();
    // Checked first because the edge check below means something only if the width really changed;
    // with equal widths any anchor would pass.
    EXPECT_LT(after.size.width, before.size.width);
    EXPECT_DOUBLE_EQ(app::rect::maxX(after), app::rect::maxX(before));
    // QRect::right() is left + width - 1, so a rectangle at 10 with width 5 answers 14 while its
    // edge is at 15. The added 1 makes it comparable with `maxX`.
    EXPECT_EQ(window->window()->geometry().right() + 1, static_cast<int>(app::rect::maxX(before)));
}

// Runs the real tooltip window under its controller. No manual clock is involved here: the fade
// runs in real time, so the tests wait for it by pumping Qt's events.
class TooltipWindowTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::qtApplication(); }

    void show(const std::string& text) {
        // The arguments are positional: the text comes first, then the button's frame on the
        // screen, and the pointer at (310, 410) lies inside that frame.
        controller.show({text, {{300, 400}, {34, 29}}, {}, core::Point{310, 410}, "glass", true, std::nullopt});
    }

    core::ScopedMainQueue mainQueue;
    bool reduceMotion = false;
    // The window gets a function and not a value, so `reduceMotion` can be switched in the middle
    // of a test and counts for the next hide.
    std::shared_ptr<app::TooltipPanelWindow> window =
        std::make_shared<app::TooltipPanelWindow>(nullptr, [this] { return reduceMotion; });
    app::TooltipPanelController controller{window, std::make_shared<popuptest::FakeScreens>(), [] { return core::Point{}; }};
};

// Goes through the three ways a tooltip can leave: a fade that ends, a fade broken off by a new
// tooltip, and going at once when motion is reduced.
TEST_F(TooltipWindowTest, TheBubbleSitsInsideTheShadowMarginAndFadesOut) {
    show("Copy");
    ASSERT_TRUE(window->window());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->view()->text(), "Copy");
    const auto bubble = window->view()->sizeHint();
    const auto frame = window->window()->geometry();
    // The shadow takes 6 on each side, so the window is 12 wider and 12 higher than the bubble,
    // and the bubble starts at (6, 6).
    EXPECT_EQ(frame.size(), bubble + QSize(12, 12));
    EXPECT_EQ(window->view()->geometry(), QRect(QPoint(6, 6), bubble));

    controller.hide();
    // No events were processed since `hide`, so the fade cannot have ended yet; a window already
    // gone here would mean it was not faded at all.
    EXPECT_TRUE(window->isVisible()) << "fading";
    EXPECT_TRUE(pumpWindowsUntil([&] { return !window->isVisible(); }));
    // The fade ended at 0, so alpha has to be put back once the window is hidden, or the next
    // tooltip would open invisible.
    EXPECT_DOUBLE_EQ(window->alpha(), 1) << "ready for the next tooltip";

    // A tooltip asked for while the last one fades comes back instead of going.
    show("Copy");
    controller.hide();
    // `alpha()` jumps to the value the fade is heading for, while `opacity()`, read below, is what
    // the window shows at the moment.
    EXPECT_DOUBLE_EQ(window->alpha(), 0) << "the fade's target, as the controller reads it";
    show("Cut");
    EXPECT_DOUBLE_EQ(window->alpha(), 1);
    // The way back is animated too, so the opacity is waited for. The window must still be visible
    // afterwards: the broken-off fade may not hide it late.
    EXPECT_TRUE(pumpWindowsUntil([&] { return window->opacity() == 1; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->view()->text(), "Cut");

    reduceMotion = true;
    controller.hide();
    EXPECT_FALSE(window->isVisible()) << "without motion it goes at once";
}

}  // namespace
