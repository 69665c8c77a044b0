/*
 * Checks which side of a button a tooltip opens on and where it ends up. The placer builds a
 * candidate above and one below, compares what each loses to the screen edge, the avoided
 * rectangles and the pointer, and then clamps the winner to 8 inside the bounds. The caller
 * supplies those bounds, which screenBounds() derives from the target's screen. The result holds
 * the edge, origin and size, from which the frame and the larger panel frame follow.
 */
#include <gtest/gtest.h>

#include "QuorinAction/UI/Popup/Model/TooltipPlacer.hpp"
#include "AppTests/UI/Popup/Model/PopupModelSupport.hpp"

namespace {

using app::TooltipPlacementEdge;
using app::TooltipPlacer;
using apptest::flipped;
using apptest::rect;
using apptest::H;
using apptest::screen1440;

TEST(TooltipPlacer, ScoringAndTie) {
    struct Case {
        const char* name;
        core::Rect target;
        std::vector<core::Rect> avoid;
        std::optional<core::Point> cursor;
        TooltipPlacementEdge edge;
        core::Point origin;
    };
    // Candidates are centred on the button, 4 away from it: x = 617 - 40 = 577, above y = 440 - 4
    // - 22 = 414, below y = 460 + 4 = 464. Leaving the screen outweighs being covered: at 878 the
    // lower candidate would start at 902 on a screen 900 high, so the upper one wins although the
    // sub-bar overlaps it. The upper candidate's left edge is 577, so a pointer at 576 still
    // counts against it and one at 574 does not. A shared edge at 414 is no overlap.
    const Case cases[] = {
        {"a button at the top of the screen: above sticks out and loses", flipped(600, 880, 34, 20, H), {},
         std::nullopt, TooltipPlacementEdge::below, {577, 24}},
        {"a button in the middle: a tie goes above", rect(600, 440, 34, 20), {}, std::nullopt,
         TooltipPlacementEdge::above, {577, 414}},
        {"an open sub-bar covering the space above", rect(600, 440, 34, 20), {rect(500, 380, 300, 60)}, std::nullopt,
         TooltipPlacementEdge::below, {577, 464}},
        {"covered above but off the screen below: above, clamped", rect(600, 878, 34, 20), {rect(500, 800, 300, 70)},
         std::nullopt, TooltipPlacementEdge::above, {577, 852}},
        {"the pointer 1 outside the above candidate still counts", rect(600, 440, 34, 20), {}, core::Point{576, 420},
         TooltipPlacementEdge::below, {577, 464}},
        {"the pointer 3 outside does not", rect(600, 440, 34, 20), {}, core::Point{574, 420},
         TooltipPlacementEdge::above, {577, 414}},
        {"near the left edge it keeps 8 inside", rect(0, 440, 20, 20), {}, std::nullopt, TooltipPlacementEdge::above,
         {8, 414}},
        {"an avoidance rectangle that only touches costs nothing", rect(600, 440, 34, 20), {rect(500, 300, 300, 114)},
         std::nullopt, TooltipPlacementEdge::above, {577, 414}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = TooltipPlacer::place(c.target, {80, 22}, screen1440, c.avoid, c.cursor);
        EXPECT_EQ(placement.edge, c.edge);
        EXPECT_EQ(placement.origin, c.origin);
        EXPECT_EQ(placement.size, (core::Size{80, 22}));
    }
}

TEST(TooltipPlacer, ATooltipTallerThanTheBoundsKeepsItsLowerEdgeInside) {
    // Rows in bottom-left-origin numbers: bounds leaving a 70-pixel dock below and a 25-pixel
    // menu bar above a 1440 x 900 screen, turned once into top-left.
    const core::Rect bounds = flipped(0, 70, 1440, 805, H);
    struct Case {
        const char* name;
        core::Rect target;
        core::Size size;
        TooltipPlacementEdge edge;
        core::Rect expected;
    };
    // In these numbers the bounds run from 70 to 875 and, with 8 of padding, from 78 to 867, which
    // is 789 high. The 700-high tooltip would start at 464 and is moved down to 867 - 700 = 167. A
    // taller one keeps its lower edge at 78. The edge names the candidate that won, not the final
    // position: after clamping, these frames reach across the button.
    const Case cases[] = {
        {"taller, a button in the middle: above, its lower edge 8 above the dock", rect(600, 440, 34, 20),
         {80, 900}, TooltipPlacementEdge::above, rect(577, 78, 80, 900)},
        {"taller, a button near the top: below, the same lower edge", rect(600, 850, 34, 20), {80, 900},
         TooltipPlacementEdge::below, rect(577, 78, 80, 900)},
        {"exactly the padded height", rect(600, 440, 34, 20), {80, 789}, TooltipPlacementEdge::above,
         rect(577, 78, 80, 789)},
        {"fitting but reaching past the top: moved down 8 under the menu bar", rect(600, 440, 34, 20), {80, 700},
         TooltipPlacementEdge::above, rect(577, 167, 80, 700)},
    };
    const auto topLeft = [](const core::Rect& r) { return flipped(r, H); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = TooltipPlacer::place(topLeft(c.target), c.size, bounds, {}, std::nullopt);
        EXPECT_EQ(placement.edge, c.edge);
        EXPECT_EQ(placement.frame(), topLeft(c.expected));
    }
}

TEST(TooltipPlacer, AcrossMonitorsItStaysOnTheScreenOfTheButtonsCentre) {
    struct Case {
        const char* name;
        app::ScreenSpace space;
        core::Rect target;
        core::Rect expected;
    };
    // In the straddling row the centre is 1900 + 17 = 1917, still on the first screen, so x is
    // held at 1920 - 8 - 80 = 1832. In the gap row the centre 2557 is on no screen, and the
    // overlap from 2560 on decides for the second, where x becomes 2568.
    const Case cases[] = {
        {"on the scale-2 screen", apptest::sideBySide(), rect(2000, 100, 34, 20), rect(1977, 74, 80, 22)},
        {"straddling the seam, centre on the first", apptest::sideBySide(), rect(1900, 100, 34, 20),
         rect(1832, 74, 80, 22)},
        {"top of the lower stacked screen, under its strip", apptest::stacked(), rect(400, 1112, 34, 20),
         rect(377, 1136, 80, 22)},
        {"in a logical gap: the screen it overlaps", apptest::mixedWithGap(), rect(2540, 100, 34, 20),
         rect(2568, 74, 80, 22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bounds = TooltipPlacer::screenBounds(c.target, c.space);
        const auto placement = TooltipPlacer::place(c.target, {80, 22}, bounds, {}, std::nullopt);
        EXPECT_EQ(placement.frame(), c.expected);
        EXPECT_TRUE(apptest::inOneWorkArea(placement.frame(), c.space));
    }
    // Without screens the bounds are the same 800 x 600 fallback area the other popups use.
    EXPECT_EQ(TooltipPlacer::screenBounds(rect(0, 0, 10, 10), app::ScreenSpace()), rect(0, 0, 800, 600));
}

TEST(TooltipPlacer, WidthLimitAndPanelMargin) {
    // A limit below 40 is raised to 40, while a missing limit stays missing.
    EXPECT_EQ(TooltipPlacer::textWidthLimit(20), 40);
    EXPECT_EQ(TooltipPlacer::textWidthLimit(252), 252);
    EXPECT_EQ(TooltipPlacer::textWidthLimit(std::nullopt), std::nullopt);
    // The panel adds 6 on each side of the tooltip: 577 - 6 = 571 and 80 + 12 = 92.
    EXPECT_EQ(TooltipPlacer::panelFrame({TooltipPlacementEdge::above, {577, 414}, {80, 22}}), rect(571, 408, 92, 34));
    EXPECT_EQ(app::toRaw(TooltipPlacementEdge::below), "below");
}

}  // namespace
