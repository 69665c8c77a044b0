/*
 * Checks the controller that opens a group's actions in a panel beside the main bar, without
 * windows or real time. The fixture wires it to fakes and a manual clock, and open() sends it a
 * show request. The tests then call the controller directly or fire the callbacks it left in the
 * panel's content. Results are read back from the fake panel, the recording tooltip and the shared
 * hover state. Time moves only through clock->advance, so both sides of a deadline can be tested
 * to the millisecond.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "AppTests/UI/Popup/Support/HoverFakes.hpp"
#include "Core/System/MainQueue.hpp"
#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarPanelController.hpp"
#include "QuorinAction/UI/Popup/Model/SubBarPlacement.hpp"
#include "Support/ManualClock.hpp"

namespace {

using namespace std::chrono_literals;
using app::SubBarPanelController;
using popuptest::FakeSubBarPanel;
using popuptest::RecordingTooltip;

// Minimal action whose title and result repeat its id, so a test can tell actions apart by id
// alone.
class SubBarStubAction final : public core::Action {
public:
    explicit SubBarStubAction(std::string id) : id_(std::move(id)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    core::ActionChrome chrome() const override { return core::ActionChrome(core::ActionChrome::Fields{}); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::ActionResult{core::result::Text{id_}}; }

private:
    std::string id_;
};

core::ActionPtr subBarAction(const std::string& id) { return std::make_shared<SubBarStubAction>(id); }

// Member order matters: the controller is declared last and so destroyed first, while the hover
// state it was given by address and the pointer its lambda reads are still alive.
class SubBarControllerTest : public ::testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::shared_ptr<FakeSubBarPanel> panel = std::make_shared<FakeSubBarPanel>();
    std::shared_ptr<RecordingTooltip> tooltip = std::make_shared<RecordingTooltip>();
    std::shared_ptr<popuptest::FakeScreens> screens = std::make_shared<popuptest::FakeScreens>();
    app::PopupHoverState hover;
    // The lambda handed to the controller reads this field on each call, so a test moves the
    // pointer by assigning to it.
    core::Point pointer{5, 5};
    int dismissals = 0;
    std::unique_ptr<SubBarPanelController> controller;

    void SetUp() override {
        controller = std::make_unique<SubBarPanelController>(SubBarPanelController::Collaborators{
            panel, tooltip, clock, screens, [this] { return pointer; }, &hover});
        controller->setOnDismiss([this] { ++dismissals; });
    }

    /// Opens the group "g" at index 2 for a button at (600, 428); the bar spans 100-756.
    bool open(core::ActionList members = {subBarAction("a"), subBarAction("b")}, bool pinned = false) {
        app::SubBarShowRequest request;
        request.group = subBarAction("g");
        request.parentIndex = 2;
        request.subActions = std::move(members);
        // The button spans x 600 to 634 and y 428 to 457. The grace test relies on these edges to
        // put the pointer just outside it.
        request.parentButtonScreenFrame = {{600, 428}, {34, 29}};
        request.mainBarScreenFrame = core::Rect{{100, 400}, {656, 86}};
        request.isPinned = pinned;
        request.mainBarAbove = true;
        return controller->show(request);
    }
};

TEST_F(SubBarControllerTest, ShowPlacesBesideTheButtonAndRecordsTheGroup) {
    EXPECT_TRUE(open());
    EXPECT_TRUE(controller->isShowing());
    // The expected frame comes from the placement rule itself, fed with the same rectangles and
    // panel size. This tests that the controller passes them on, not the geometry.
    EXPECT_EQ(panel->frame(),
              app::SubBarPlacement::place({{600, 428}, {34, 29}}, core::Rect{{100, 400}, {656, 86}}, panel->size, true,
                                          screens->screenSpace())
                  .frame);
    const auto state = controller->activeState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->groupID, "g");
    EXPECT_EQ(state->subActionIDs, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(panel->content);
    EXPECT_EQ(panel->content->subActions.size(), 2u);
}

TEST_F(SubBarControllerTest, HidingCallsOnDismissOnlyWhenSomethingWasOpen) {
    controller->hide();
    EXPECT_EQ(dismissals, 0);
    open();
    controller->hide();
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(panel->content);
    EXPECT_FALSE(controller->activeState());
    controller->hide();
    EXPECT_EQ(dismissals, 1);
    // An empty group closes an open sub-bar and reports it was not placed above.
    open();
    // No hide() is needed here: this call itself dismisses the sub-bar opened just before, which
    // takes the count from 1 to 2.
    EXPECT_FALSE(open({}));
    EXPECT_EQ(dismissals, 2);
    EXPECT_FALSE(controller->isShowing());
}

TEST_F(SubBarControllerTest, DwellOpensAfter150MillisecondsOrAtOnceWhenOpen) {
    // `wait` is counted from the cancel, or from the start of the dwell when there is none. The
    // cancelled case therefore runs to 100 + 200 = 300 ms, well past the 150 at which the action
    // would have run.
    struct Case {
        const char* name;
        bool openFirst;
        std::chrono::milliseconds cancelAt;  // 0: never
        std::chrono::milliseconds wait;
        int expectedRuns;
        bool stillPending;
    };
    const Case cases[] = {
        {"not before 150 ms", false, 0ms, 149ms, 0, true},
        {"at 150 ms", false, 0ms, 150ms, 1, false},
        {"a cancel before it wins", false, 100ms, 200ms, 0, false},
        {"switching from an open group is immediate", true, 0ms, 0ms, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->hide();
        if (c.openFirst) open();
        int runs = 0;
        // The action captures this round's `runs` by reference, so a dwell left pending by an
        // earlier case, as the 149 ms one is, must be dropped before the clock moves again.
        controller->startDwell([&] { ++runs; });
        if (c.cancelAt > 0ms) {
            clock->advance(c.cancelAt);
            controller->cancelDwell(false);
        }
        clock->advance(c.wait);
        EXPECT_EQ(runs, c.expectedRuns);
        EXPECT_EQ(controller->hasPendingDwell(), c.stillPending);
    }
}

TEST_F(SubBarControllerTest, GraceClosesAfter350MillisecondsUnlessThePointerIsNear) {
    // The panel's left edge, when open, is at `left`; its top at 364 and its bottom at 450.
    const double left = 563.2;
    // Both the panel and the group button count with a margin: 3 points from the panel is near, 5
    // is not. The point (637, 460) lies 3 right of and 3 below the button's corner at (634, 457),
    // but 10 below the panel's bottom, so it is the button that prevents the grace.
    struct Case {
        const char* name;
        core::Point pointer;
        bool pinned;
        bool startsGrace;
    };
    const Case cases[] = {
        {"far away", {50, 50}, false, true},
        {"3 points left of the panel", {left - 3, 400}, false, false},
        {"5 points left of the panel", {left - 5, 400}, false, true},
        {"within 4 of the group button", {637, 460}, false, false},
        {"pinned sub-bars have no grace", {50, 50}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({subBarAction("a"), subBarAction("b")}, c.pinned);
        // The pointer positions above are derived from `left`, so they mean nothing if the panel
        // opens elsewhere; hence the assertion.
        ASSERT_EQ(panel->frame(), (core::Rect{{left, 364}, {200, 86}}));
        pointer = c.pointer;
        controller->startGrace();
        EXPECT_EQ(controller->hasPendingGrace(), c.startsGrace);
        // One millisecond short of the limit, so the sub-bar still shows even where a grace is
        // running. The next millisecond decides.
        clock->advance(349ms);
        EXPECT_TRUE(controller->isShowing());
        clock->advance(1ms);
        EXPECT_EQ(controller->isShowing(), !c.startsGrace);
        controller->hide();
    }
}

TEST_F(SubBarControllerTest, APendingGraceIsNotRestartedAndAReturnKeepsTheSubBar) {
    open();
    pointer = {50, 50};
    controller->startGrace();
    clock->advance(200ms);
    // 200 ms and the 150 that follow make 350 from the first start. Had this call restarted the
    // count, the sub-bar would stay until 550 ms.
    controller->startGrace();  // counted from the first start
    clock->advance(150ms);
    EXPECT_FALSE(controller->isShowing());

    open();
    // The pointer is still at (50, 50) from above, away from the panel and the button; near them
    // no grace would start.
    controller->startGrace();
    clock->advance(300ms);
    controller->cancelGrace();  // back on the sub-bar in time
    clock->advance(1s);
    EXPECT_TRUE(controller->isShowing());

    // Leaving with the dwell cancelled starts the grace; a new dwell cancels it.
    controller->cancelDwell(true);
    EXPECT_TRUE(controller->hasPendingGrace());
    // With the sub-bar open this action has no dwell to wait for, yet the pending grace must go as
    // well, or it would close the group just switched to.
    controller->startDwell([] {});
    EXPECT_FALSE(controller->hasPendingGrace());
}

TEST_F(SubBarControllerTest, NeighboursOfTheOpenGroup) {
    // With nothing open no index is a neighbour, not even the one opened next.
    EXPECT_FALSE(controller->isImmediateNeighbor(2));
    open();  // index 2
    // The open index counts as its own neighbour, together with one on either side.
    const std::pair<int, bool> cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}};
    for (const auto& [index, expected] : cases) {
        SCOPED_TRACE(index);
        EXPECT_EQ(controller->isImmediateNeighbor(index), expected);
    }
}

TEST_F(SubBarControllerTest, ResizeIgnoresHalfAPixelAndFollowsTheAnchor) {
    open();
    const auto before = panel->frame();
    const int sets = panel->frameSets;
    struct Case {
        const char* name;
        core::Size size;
        bool resizes;
    };
    // Both sizes are relative to the first frame. The first case leaves that frame alone, so the
    // second differs from it by 0.6 in width only: one dimension over the threshold is enough.
    const Case cases[] = {
        {"0.4 in both dimensions", {before.size.width + 0.4, before.size.height - 0.4}, false},
        {"0.6 in one", {before.size.width + 0.6, before.size.height}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int start = panel->frameSets;
        panel->content->onContentSizeChange(c.size);
        EXPECT_EQ(panel->frameSets > start, c.resizes);
    }
    // One frame change for the two cases together, and the origin stays put, so the panel grows in
    // place.
    EXPECT_EQ(panel->frameSets, sets + 1);
    EXPECT_EQ(panel->frame().origin, before.origin);
    // Paging sets the anchor the panel's frame rule keeps.
    panel->content->onPaginationAnchor(app::PopupHorizontalAnchor::right);
    EXPECT_EQ(panel->anchor, app::PopupHorizontalAnchor::right);
    // Hiding resets the anchor, so the next opening does not start with the side kept from the
    // last paging.
    controller->hide();
    EXPECT_EQ(panel->anchor, app::PopupHorizontalAnchor::none);
}

TEST_F(SubBarControllerTest, HoverLocationAndTooltipsFollowThePanel) {
    open();
    const auto frame = panel->frame();
    // The stored location is relative to the panel's origin, so an offset of (40, 30) comes back
    // unchanged. A point outside the panel clears it.
    controller->updateHoverLocation(core::Point{frame.origin.x + 40, frame.origin.y + 30});
    EXPECT_EQ(hover.location.get(), (core::Point{40, 30}));
    controller->updateHoverLocation(core::Point{10, 10});
    EXPECT_EQ(hover.location.get(), std::nullopt);

    // The view's hover moves the grace: leaving starts it, coming back cancels it.
    pointer = {50, 50};
    panel->content->onHoverChange(false);
    EXPECT_TRUE(controller->hasPendingGrace());
    panel->content->onHoverChange(true);
    EXPECT_FALSE(controller->hasPendingGrace());

    // The view gives its target in panel coordinates. The controller adds the panel's origin,
    // passes the main bar as the area to avoid and limits the width to the panel's less 32, which
    // is 168 for a panel 200 wide.
    panel->content->onShowTooltip("Next page", {{30, 28}, {20, 20}}, "glass", true);
    ASSERT_EQ(tooltip->shown.size(), 1u);
    const auto& request = tooltip->shown[0];
    EXPECT_EQ(request.targetScreenFrame, (core::Rect{{frame.origin.x + 30, frame.origin.y + 28}, {20, 20}}));
    EXPECT_EQ(request.avoidanceRects, (std::vector<core::Rect>{{{100, 400}, {656, 86}}}));
    EXPECT_EQ(request.maxWidth, frame.size.width - 32);
    // A target without width is dropped, so the count stays at 1.
    panel->content->onShowTooltip("Empty", {{30, 28}, {0, 20}}, "glass", true);
    EXPECT_EQ(tooltip->shown.size(), 1u);
    panel->content->onHideTooltip();
    EXPECT_EQ(tooltip->hides, 1);

    controller->hide();
    EXPECT_EQ(hover.location.get(), std::nullopt);
}

}  // namespace
