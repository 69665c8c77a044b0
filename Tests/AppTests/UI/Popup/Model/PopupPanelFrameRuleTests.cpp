/*
 * Checks the arithmetic that turns a requested popup panel frame into the one shown: cut it to
 * size, hold an edge or the centre of the current frame, then keep it inside the work area. The
 * main table drives apply, which takes the state as input and reports through its outcome whether
 * the bottom pin was cleared. setFrame also updates the state, so its test feeds the returned
 * frame into the next call. Drag, screen and sub-bar tests follow, then the clickable region.
 * Rectangles have their origin at the top left with y growing downwards; flipped converts from
 * bottom-left coordinates.
 */
#include <gtest/gtest.h>

#include "QuorinAction/UI/Popup/Model/PopupPanelFrameRule.hpp"
#include "AppTests/UI/Popup/Model/PopupModelSupport.hpp"

namespace {

using app::PopupHorizontalAnchor;
using app::PopupPanelFrameRule;
using app::PopupPanelState;
using apptest::flipped;
using apptest::rect;
using apptest::H;
using apptest::screen1440;

// The defaults describe an unpinned panel on the 1440-wide screen, so a row spells out only what
// it tests. Passing std::nullopt as the work area stands for having no screen.
PopupPanelState state(PopupHorizontalAnchor anchor, std::optional<core::Rect> workArea = screen1440,
                      bool pin = false, bool release = false) {
    PopupPanelState s;
    s.horizontalAnchor = anchor;
    s.workArea = workArea;
    s.pinBottomEdgeOnResize = pin;
    s.releasesBottomPinAfterGrowth = release;
    return s;
}

TEST(PopupPanelFrameRule, CapPinAnchorsAndClamp) {
    const auto B = apptest::sideBySide().screens()[1].workArea();  // logical (1920, 0, 1280, 720)
    struct Case {
        const char* name;
        core::Rect requested;
        // An empty current rectangle means the panel has not been shown yet: there is no edge to
        // hold, and the request supplies the position.
        core::Rect current;
        PopupPanelState state;
        core::Rect expected;
        // True just for growth with both pin flags set; shrinking with the same flags must leave
        // them alone.
        bool cleared;
    };
    // Width is limited to the work area less 16, height to 312. A pinned request from y 100 to 500
    // becomes y 500 - 312 = 188, an unpinned one stays at 100. Centre anchor: 350 + 150 = 500,
    // less half of 400, gives 300; near the right edge 1300 - 200 = 1100 is pulled back to 1440 -
    // 8 - 400 = 1032. A work area 16 wide leaves width 0 at 100 + 8. Once a panel is shown, a
    // change of height takes y from the current frame and drops the requested y.
    const Case cases[] = {
        {"taller than the cap keeps the requested top", rect(100, 100, 300, 400), {}, state(PopupHorizontalAnchor::none),
         rect(100, 100, 300, 312), false},
        {"taller than the cap while pinned keeps the requested bottom", rect(100, 100, 300, 400), {},
         state(PopupHorizontalAnchor::none, screen1440, true), rect(100, 188, 300, 312), false},
        {"wider than the work area is cut to it less 16", rect(0, 100, 1500, 50), {}, state(PopupHorizontalAnchor::none),
         rect(0, 100, 1424, 50), false},
        {"no anchor leaves a dragged panel where it is", rect(900, 40, 400, 50), rect(10, 10, 300, 50),
         state(PopupHorizontalAnchor::none), rect(900, 40, 400, 50), false},
        {"centre anchor keeps the centre", rect(0, 100, 400, 50), rect(350, 100, 300, 50),
         state(PopupHorizontalAnchor::center), rect(300, 100, 400, 50), false},
        {"centre anchor near the right edge keeps 8 inside", rect(0, 100, 400, 50), rect(1200, 100, 200, 50),
         state(PopupHorizontalAnchor::center), rect(1032, 100, 400, 50), false},
        {"left anchor keeps the left edge", rect(0, 100, 400, 50), rect(350, 100, 300, 50),
         state(PopupHorizontalAnchor::left), rect(350, 100, 400, 50), false},
        {"right anchor keeps the right edge", rect(0, 100, 200, 50), rect(350, 100, 300, 50),
         state(PopupHorizontalAnchor::right), rect(450, 100, 200, 50), false},
        {"right anchor near the left edge keeps 8 inside", rect(0, 100, 400, 50), rect(0, 100, 300, 50),
         state(PopupHorizontalAnchor::right), rect(8, 100, 400, 50), false},
        {"unchanged width leaves x as requested", rect(77, 0, 300, 50), rect(350, 100, 300, 50),
         state(PopupHorizontalAnchor::center), rect(77, 0, 300, 50), false},
        {"first showing (no current frame) takes the request", rect(77, 33, 300, 50), {},
         state(PopupHorizontalAnchor::center), rect(77, 33, 300, 50), false},
        {"no screen: no cut and no clamp", rect(0, 100, 3000, 50), rect(1200, 100, 200, 50),
         state(PopupHorizontalAnchor::center, std::nullopt), rect(-200, 100, 3000, 50), false},
        {"a work area narrower than the panel puts it at the left inset", rect(0, 0, 500, 50), rect(0, 0, 10, 50),
         state(PopupHorizontalAnchor::left, rect(100, 0, 16, 600)), rect(108, 0, 0, 50), false},
        // Bottom-left rows: current (100, 200, 300, 100) has its bottom at 200 and top at 300.
        {"growth keeps the top edge", rect(100, 0, 300, 150), flipped(100, 200, 300, 100, H),
         state(PopupHorizontalAnchor::left), flipped(100, 150, 300, 150, H), false},
        {"growth while pinned keeps the bottom edge", rect(100, 0, 300, 150), flipped(100, 200, 300, 100, H),
         state(PopupHorizontalAnchor::left, screen1440, true), flipped(100, 200, 300, 150, H), false},
        {"growth releasing the pin keeps the bottom and clears both flags", rect(100, 0, 300, 150),
         flipped(100, 200, 300, 100, H), state(PopupHorizontalAnchor::left, screen1440, true, true),
         flipped(100, 200, 300, 150, H), true},
        {"shrinking while releasing keeps the pin", rect(100, 0, 300, 60), flipped(100, 200, 300, 100, H),
         state(PopupHorizontalAnchor::left, screen1440, true, true), flipped(100, 200, 300, 60, H), false},
        {"a request over the cap at the cap's height still keeps the top", rect(100, 0, 300, 500),
         rect(100, 400, 300, 312), state(PopupHorizontalAnchor::center), rect(100, 400, 300, 312), false},
        // Two monitors: the panel clamps to the work area of the screen chosen at show time.
        {"centre anchor at the seam stays on the panel's screen", rect(0, 100, 400, 50), rect(1930, 100, 200, 50),
         state(PopupHorizontalAnchor::center, B), rect(1928, 100, 400, 50), false},
        {"right anchor wider than the scale-2 screen is cut to it", rect(0, 100, 1400, 50), rect(3000, 100, 150, 50),
         state(PopupHorizontalAnchor::right, B), rect(1928, 100, 1264, 50), false},
        {"right anchor on the scale-1 screen with a panel strip", rect(0, 900, 300, 50), rect(1700, 900, 200, 50),
         state(PopupHorizontalAnchor::right, apptest::sideBySide().screens()[0].workArea()), rect(1600, 900, 300, 50),
         false},
    };
    // The over-the-cap row asks for 500 while the panel already stands at 312. After the cut the
    // height is unchanged, yet y must stay at the current 400 and not jump to the requested 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = PopupPanelFrameRule::apply(c.requested, c.current, c.state);
        EXPECT_EQ(outcome.frame, c.expected);
        EXPECT_EQ(outcome.clearedBottomPin, c.cleared);
        // Containment is checked only where an anchored, already shown panel has a work area.
        // Without an anchor the panel may stay where it was put, and an empty work area must not
        // be dereferenced below.
        if (c.state.workArea && c.state.horizontalAnchor != PopupHorizontalAnchor::none && c.current.size.width > 0 &&
            c.expected.size.width > 0) {
            EXPECT_GE(app::rect::minX(outcome.frame), app::rect::minX(*c.state.workArea));
            EXPECT_LE(app::rect::maxX(outcome.frame), app::rect::maxX(*c.state.workArea));
        }
    }
}

// In bottom-left terms the panel starts with its bottom at 200 and its top at 300. Growth to 150
// holds the bottom, which moves the top to 350 and clears both flags; growth to 250 then holds
// that top, so the bottom drops to 100.
TEST(PopupPanelFrameRule, TheFirstGrowthReleasesTheBottomPinAndLaterGrowthKeepsTheTop) {
    auto s = state(PopupHorizontalAnchor::center, screen1440, true, true);
    core::Rect frame = flipped(100, 200, 300, 100, H);
    // The call changes s, and the frame it returns has to be the current frame of the next call;
    // an older frame would make the second growth hold the wrong top.
    frame = PopupPanelFrameRule::setFrame(rect(100, 0, 300, 150), frame, s);
    EXPECT_EQ(frame, flipped(100, 200, 300, 150, H));
    EXPECT_FALSE(s.pinBottomEdgeOnResize);
    EXPECT_FALSE(s.releasesBottomPinAfterGrowth);
    frame = PopupPanelFrameRule::setFrame(rect(100, 0, 300, 250), frame, s);
    EXPECT_EQ(frame, flipped(100, 100, 300, 250, H));
}

TEST(PopupPanelFrameRule, UserDragStopsAutomaticAdjustment) {
    auto s = state(PopupHorizontalAnchor::center);
    s.prepareForUserDrag();
    EXPECT_TRUE(s.isUserDragging);
    // With the centre anchor at work, x would be 350 + 150 - 200 = 300. During a drag the request
    // comes back unchanged.
    EXPECT_EQ(PopupPanelFrameRule::apply(rect(500, 40, 400, 50), rect(350, 100, 300, 50), s).frame,
              rect(500, 40, 400, 50));
    s.endUserDrag();
    EXPECT_FALSE(s.isUserDragging);
}

// The card spans x 1800 to 2200, so its centre is 2000, past the seam at 1920, although its left
// part is still on the first screen.
TEST(PopupPanelFrameRule, ADraggedCardTakesTheScreenUnderItsCentre) {
    const auto space = apptest::sideBySide();
    auto s = state(PopupHorizontalAnchor::none);
    s.setScreen(space, 0);
    EXPECT_EQ(s.workArea, rect(0, 0, 1920, 1040));
    s.prepareForUserDrag();
    // Dragged across the seam, its centre now on the scale-2 screen.
    s.endUserDrag(rect(1800, 100, 400, 300), space);
    EXPECT_FALSE(s.isUserDragging);
    EXPECT_EQ(s.screen, 1u);
    EXPECT_EQ(s.workArea, rect(1920, 0, 1280, 720));
    // Its later growth clamps to that screen, not the one it was shown on.
    s.horizontalAnchor = PopupHorizontalAnchor::center;
    EXPECT_EQ(PopupPanelFrameRule::apply(rect(1800, 100, 600, 300), rect(1800, 100, 400, 300), s).frame,
              rect(1928, 100, 600, 300));
    s.setScreen(app::ScreenSpace(), std::nullopt);
    EXPECT_EQ(s.workArea, std::nullopt);
    // An index past the last screen is turned into no screen instead of being kept.
    s.setScreen(space, 5);
    EXPECT_EQ(s.screen, std::nullopt);
}

// Unlike apply, applySubBar has no height limit of 312: the row without an anchor keeps its
// requested height of 400 and its requested y of 600.
TEST(PopupPanelFrameRule, SubBarRuleKeepsTheAnchoredEdgeAndTheRequestedHeight) {
    struct Case {
        const char* name;
        core::Rect requested;
        core::Rect current;
        PopupHorizontalAnchor anchor;
        std::optional<core::Rect> area;
        core::Rect expected;
    };
    // Right anchor: the edge at 1100 + 300 = 1400 less the new width 200 gives 1200. Left anchor:
    // 1100 would overrun the screen, so x becomes 1440 - 8 - 500 = 932. Centre: 250 - 50 = 200.
    // Without a screen there is no clamp, so x stays at -50.
    const Case cases[] = {
        {"no anchor: only the width cut", rect(5, 600, 1500, 400), rect(100, 100, 200, 80), PopupHorizontalAnchor::none,
         screen1440, rect(5, 600, 1424, 400)},
        {"a narrower page keeps the right edge", rect(0, 300, 200, 80), rect(1100, 300, 300, 80),
         PopupHorizontalAnchor::right, screen1440, rect(1200, 300, 200, 80)},
        {"a wider page anchored left near the edge is clamped 8 inside", rect(0, 300, 500, 80),
         rect(1100, 300, 332, 80), PopupHorizontalAnchor::left, screen1440, rect(932, 300, 500, 80)},
        {"centre", rect(0, 300, 100, 80), rect(100, 300, 300, 80), PopupHorizontalAnchor::center, screen1440,
         rect(200, 300, 100, 80)},
        {"no screen", rect(0, 300, 100, 80), rect(-50, 300, 300, 80), PopupHorizontalAnchor::left, std::nullopt,
         rect(-50, 300, 100, 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupPanelFrameRule::applySubBar(c.requested, c.current, c.anchor, c.area), c.expected);
    }
}

// The clickable region is the bounds less 28 on each side, here x 28 to 172 and y 28 to 72. The
// left and top edges belong to it, the right and bottom ones do not: 28 is inside, 172 and 72 are
// outside.
TEST(PopupPanelFrameRule, ClicksInTheShadowMarginFallThrough) {
    const auto bounds = rect(0, 0, 200, 100);
    struct Case {
        core::Point point;
        bool inside;
    };
    const Case cases[] = {{{28, 28}, true},  {{100, 50}, true},  {{171.5, 71.5}, true}, {{27.9, 50}, false},
                          {{172, 50}, false}, {{100, 72}, false}, {{-1, -1}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point);
        EXPECT_EQ(PopupPanelFrameRule::isInsideClickableRegion(c.point, bounds), c.inside);
    }
    // At 56 by 56 the margins use up the whole size, so even the point 28, 28 is outside.
    EXPECT_FALSE(PopupPanelFrameRule::isInsideClickableRegion({28, 28}, rect(0, 0, 56, 56)));
}

}  // namespace
