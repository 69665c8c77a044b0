/*
 * Checks where the popup bar goes relative to the point where the mouse was released, and which
 * sizes a resize drag may produce. placeNearReleasePoint works in logical coordinates on one work
 * area; calculateFrame takes native points and a whole screen space, chooses the screen and
 * returns the logical frame with the screen index and work area it used. Further tests cover
 * decisions about a placed bar: whether it lies above the pointer, which way its content opens and
 * where the palette is centred. The resize part goes from the raw drag size to the limits set by a
 * corner or by the whole screen.
 */
#include <gtest/gtest.h>

#include "QuorinAction/UI/Popup/Model/PopupPositioner.hpp"
#include "QuorinAction/UI/Popup/Model/PopupResizeGeometry.hpp"
#include "AppTests/UI/Popup/Model/PopupModelSupport.hpp"

namespace {

using app::PopupPositioner;
using app::PopupResizeEdge;
using app::PopupResizeGeometry;
using apptest::flipped;
using apptest::rect;
using apptest::H;
using apptest::screen1440;
using Alignment = core::PopupBarAlignment;
using Vertical = core::PopupVerticalPosition;

// A left-aligned bar starts 45 left of the release point, a right-aligned one ends 45 right of it:
// 500 - 45 = 455 and 1000 + 45 - 600 = 445. Centred, it is 500 - 300 = 200. The result is then
// held 8 inside the screen: 1400 - 45 = 1355 becomes 1440 - 8 - 600 = 832, and 500 + 45 - 600 =
// -55 becomes 8.
TEST(PopupPositioner, BarPlacementOnOneScreen) {
    struct Case {
        const char* name;
        core::Point release;
        // Empty when there is no drag to judge by; automatic placement then starts from above.
        std::optional<core::Point> mouseDown;
        core::Size size;
        Alignment alignment;
        // The gap to the release point is 6. In bottom-left terms, a release at 400 puts the bar's
        // bottom at 406 above, or at 400 - 6 - 50 = 344 below. Automatic goes below after a
        // downward drag of more than 10, so 420 to 400 counts and 410 to 400 does not. A side
        // without room gives way to the other: a release at 30 would put the bar at -26, so it
        // goes above at 36.
        Vertical vertical;
        core::Rect expected;
    };
    // Release points, mouse-down points and frames are written bottom-left and flipped.
    const Case cases[] = {
        {"auto without a drag goes above", flipped(500, 400, H), std::nullopt, {600, 50}, Alignment::left,
         Vertical::automatic, flipped(455, 406, 600, 50, H)},
        {"auto after a downward drag goes below", flipped(500, 400, H), flipped(300, 420, H), {600, 50},
         Alignment::left, Vertical::automatic, flipped(455, 344, 600, 50, H)},
        {"a drag of 10 or less is no downward drag", flipped(500, 400, H), flipped(300, 410, H), {600, 50},
         Alignment::left, Vertical::automatic, flipped(455, 406, 600, 50, H)},
        {"an upward drag goes above", flipped(500, 400, H), flipped(300, 380, H), {600, 50}, Alignment::left,
         Vertical::automatic, flipped(455, 406, 600, 50, H)},
        {"no room above near the top right corner", flipped(1400, 880, H), std::nullopt, {600, 50}, Alignment::left,
         Vertical::automatic, flipped(832, 824, 600, 50, H)},
        {"wider than the screen", flipped(500, 400, H), std::nullopt, {2000, 50}, Alignment::left, Vertical::automatic,
         flipped(8, 406, 1424, 50, H)},
        {"centre alignment", flipped(500, 400, H), std::nullopt, {600, 50}, Alignment::center, Vertical::automatic,
         flipped(200, 406, 600, 50, H)},
        {"right alignment", flipped(1000, 400, H), std::nullopt, {600, 50}, Alignment::right, Vertical::automatic,
         flipped(445, 406, 600, 50, H)},
        {"right alignment clamped at the left inset", flipped(500, 400, H), std::nullopt, {600, 50}, Alignment::right,
         Vertical::automatic, flipped(8, 406, 600, 50, H)},
        {"below preferred", flipped(500, 400, H), std::nullopt, {600, 50}, Alignment::left, Vertical::below,
         flipped(455, 344, 600, 50, H)},
        {"below preferred without room below", flipped(500, 30, H), std::nullopt, {600, 50}, Alignment::left,
         Vertical::below, flipped(455, 36, 600, 50, H)},
        {"above preferred over a downward drag", flipped(500, 400, H), flipped(300, 480, H), {600, 50},
         Alignment::left, Vertical::above, flipped(455, 406, 600, 50, H)},
        {"above preferred without room anywhere pins under the top", flipped(500, 400, H), std::nullopt, {600, 880},
         Alignment::left, Vertical::above, flipped(455, 12, 600, 880, H)},
        {"below preferred without room anywhere pins over the bottom", flipped(500, 400, H), std::nullopt, {600, 880},
         Alignment::left, Vertical::below, flipped(455, 8, 600, 880, H)},
    };
    // The bar 880 high fits on neither side of the release point, so the preference decides which
    // end is held: above puts its top at 900 - 8 = 892 and thus its bottom at 12, below puts its
    // bottom at 8.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupPositioner::placeNearReleasePoint(c.release, c.mouseDown, c.size, screen1440, c.alignment,
                                                         c.vertical),
                  c.expected);
    }
}

// The release point is converted with the scale of its own screen before the bar is placed. Native
// 1922, 500 on the scale-2 screen becomes x 1920 + 2 / 2 = 1921 and y 250; the bar's x of 1876 is
// pulled to 1928 and its y is 250 - 6 - 50 = 194.
TEST(PopupPositioner, BarPlacementAcrossMonitorsStaysInTheScreenOfTheReleasePoint) {
    struct Case {
        const char* name;
        app::ScreenSpace space;
        core::Point release;  // native
        // Native like the release point: 300 to 400 on the scale-2 screen is 50 logical units,
        // still more than the 10 a downward drag needs.
        std::optional<core::Point> mouseDown;
        std::optional<std::size_t> screen;
        core::Rect expected;  // logical
    };
    // Room is judged by the work area, not the full screen. Below a release at 1030 the bar would
    // end at 1086, past the work area's end at 1040, so it goes above at 974 despite the downward
    // drag. With mixed scales the first screen ends at logical 1280 and the second starts at 2560,
    // so native 2000 has to be scaled to 1000 before it is compared with logical frames.
    const Case cases[] = {
        {"side by side: left of the seam", apptest::sideBySide(), {1919, 500}, std::nullopt, 0,
         rect(1312, 444, 600, 50)},
        {"side by side: within 2 pixels of the seam counts for the first screen", apptest::sideBySide(), {1920, 500},
         std::nullopt, 0, rect(1312, 444, 600, 50)},
        {"side by side: on the scale-2 screen", apptest::sideBySide(), {1922, 500}, std::nullopt, 1,
         rect(1928, 194, 600, 50)},
        {"side by side: bottom right of the scale-2 screen", apptest::sideBySide(), {4400, 1420}, std::nullopt, 1,
         rect(2592, 654, 600, 50)},
        {"side by side: a downward drag above the panel strip goes above", apptest::sideBySide(), {800, 1030},
         core::Point{800, 1000}, 0, rect(755, 974, 600, 50)},
        {"side by side: a downward drag on the scale-2 screen", apptest::sideBySide(), {3000, 400},
         core::Point{3000, 300}, 1, rect(2415, 206, 600, 50)},
        {"stacked: under the seam, below the lower screen's top strip", apptest::stacked(), {1000, 1120}, std::nullopt,
         1, rect(955, 1126, 600, 50)},
        {"stacked: the scale-1.25 screen's bottom row", apptest::stacked(), {1000, 1077}, std::nullopt, 0,
         rect(755, 805.6, 600, 50)},
        {"mixed scales: a native point inside the logical gap", apptest::mixedWithGap(), {2000, 600}, std::nullopt, 0,
         rect(672, 244, 600, 50)},
        {"mixed scales: the scale-1.25 screen", apptest::mixedWithGap(), {2600, 100}, std::nullopt, 1,
         rect(2568, 24, 600, 50)},
        {"mixed scales: the scale-2 screen's last pixel", apptest::mixedWithGap(), {2559, 1439}, std::nullopt, 0,
         rect(672, 663.5, 600, 50)},
        {"mixed scales: a point off every screen takes the first", apptest::mixedWithGap(), {3000, 1200}, std::nullopt,
         0, rect(672, 544, 600, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::SelectionContext context;
        context.cursorPosition = c.release;
        context.mouseDownLocation = c.mouseDown;
        const auto placement =
            PopupPositioner::calculateFrame(context, {600, 50}, c.space, Alignment::left, Vertical::automatic);
        EXPECT_EQ(placement.screen, c.screen);
        // The origin gets a tolerance because division by 1.25 is not exact in binary: 1077 / 1.25
        // - 56 should be 805.6. The size is not scaled and is compared exactly.
        EXPECT_NEAR(placement.frame.origin.x, c.expected.origin.x, 1e-9);
        EXPECT_NEAR(placement.frame.origin.y, c.expected.origin.y, 1e-9);
        EXPECT_EQ(placement.frame.size, c.expected.size);
        // The returned work area has to be the chosen screen's own, since the containment check
        // below is only as good as that rectangle.
        EXPECT_EQ(placement.workArea, c.space.screens()[*placement.screen].workArea());
        EXPECT_TRUE(apptest::inOneWorkArea(placement.frame, c.space)) << placement.frame;
        EXPECT_TRUE(app::rect::containsRect(placement.workArea, placement.frame)) << placement.frame;
    }
}

// An area of 800 by 600 at the origin replaces the missing screen: x 455 is pulled to 800 - 8 -
// 600 = 192, and y is 400 - 56 = 344. The screen index stays empty, so it must be tested before it
// is used as an index.
TEST(PopupPositioner, WithoutScreensTheFallbackAreaServes) {
    core::SelectionContext context;
    context.cursorPosition = {500, 400};
    const auto placement =
        PopupPositioner::calculateFrame(context, {600, 50}, app::ScreenSpace(), Alignment::left, Vertical::automatic);
    EXPECT_EQ(placement.screen, std::nullopt);
    EXPECT_EQ(placement.workArea, rect(0, 0, 800, 600));
    EXPECT_EQ(placement.frame, rect(192, 344, 600, 50));
}

// A bar counts as above when its bottom edge does not pass the point: 450 + 50 = 500 still counts,
// 500.5 does not.
TEST(PopupPositioner, PlacedAboveAndContentAbove) {
    EXPECT_TRUE(PopupPositioner::isPlacedAbove(rect(455, 444, 600, 50), {500, 500}));
    EXPECT_TRUE(PopupPositioner::isPlacedAbove(rect(455, 450, 600, 50), {500, 500}));
    EXPECT_FALSE(PopupPositioner::isPlacedAbove(rect(455, 450.5, 600, 50), {500, 500}));
    EXPECT_FALSE(PopupPositioner::isPlacedAbove(rect(455, 506, 600, 50), {500, 500}));
    // 280 pixels of the work area below the bar are enough room for the card below.
    EXPECT_FALSE(PopupPositioner::opensContentAbove(rect(0, 570, 600, 50), screen1440));
    // 571 + 50 = 621 leaves 279 below the bar, one short of the 280 needed.
    EXPECT_TRUE(PopupPositioner::opensContentAbove(rect(0, 571, 600, 50), screen1440));
    // Room is measured to the area's bottom edge, 1110 + 1050 = 2160. Measured against the height
    // alone it would be 1050 - 1050 = 0, and the answer would flip.
    EXPECT_FALSE(PopupPositioner::opensContentAbove(rect(1000, 1000, 600, 50), rect(0, 1110, 1920, 1050)));
}

// The result is a centre, not an origin, for a palette 396 wide, which reaches 198 to each side.
// The bar's right edge gives 700 - 198 = 502, the left inset 8 + 198 = 206, the right inset 1440 -
// 8 - 198 = 1234, and on the second screen the left inset is 1920 + 206 = 2126.
TEST(PopupPositioner, PaletteCentre) {
    struct Case {
        const char* name;
        double button;
        double barMaxX;
        core::Rect screen;
        double expected;
    };
    // On the screen 300 wide the right limit, 300 - 8 - 198 = 94, lies left of the left limit,
    // 206. The left limit has to win, so it must have the last word in the clamp.
    const Case cases[] = {
        {"under its button", 300, 700, screen1440, 300},
        {"not past the bar's right edge", 690, 700, screen1440, 502},
        {"8 inside the left edge", 100, 700, screen1440, 206},
        {"8 inside the right edge", 1400, 1500, screen1440, 1234},
        {"a screen narrower than the palette holds it at the left", 100, 700, rect(0, 0, 300, 900), 206},
        {"on a second screen", 1950, 2600, rect(1920, 0, 1280, 720), 2126},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupPositioner::searchPaletteMidX(c.button, 396, c.barMaxX, c.screen), c.expected);
    }
}

// A frame also accepts points less than 2 outside its edges, and the earlier frame wins where two
// accept the same point: x 101 lies inside the second frame but still goes to the first, while 102
// goes to the second.
TEST(PopupPositioner, ScreenChoiceAmongFrames) {
    const std::vector<core::Rect> frames{rect(0, 0, 100, 100), rect(100, 0, 100, 100)};
    struct Case {
        core::Point point;
        std::optional<std::size_t> expected;
    };
    // A point that no frame accepts goes to the first frame, not to the nearest one: 500, 500 is
    // closer to the second but yields 0.
    const Case cases[] = {{{50, 50}, 0}, {{101, 50}, 0}, {{102, 50}, 1}, {{150, 50}, 1}, {{-2.5, 50}, 0},
                          {{201, 101}, 1}, {{500, 500}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point);
        EXPECT_EQ(PopupPositioner::screen(c.point, frames), c.expected);
    }
    EXPECT_EQ(PopupPositioner::screen({0, 0}, {}), std::nullopt);
}

TEST(PopupResizeGeometry, DragSizeClampAndFit) {
    // Dragging down makes the surface taller (bottom-left: the anchor above the pointer).
    struct SizeCase {
        const char* name;
        PopupResizeEdge edge;
        core::Point mouse;
        core::Size expected;
    };
    const core::Point anchor = flipped(100, 100, H);
    // From the anchor the pointer travels 50 to the right and 60 down, which gives 300 + 50 and
    // 200 + 60. No minimum applies at this stage, so the last row may shrink to 150; the limits
    // come from clamp and fit.
    const SizeCase sizes[] = {
        {"right ignores vertical travel", PopupResizeEdge::right, flipped(150, 40, H), {350, 200}},
        {"bottom ignores horizontal travel", PopupResizeEdge::bottom, flipped(150, 40, H), {300, 260}},
        {"bottom right takes both", PopupResizeEdge::bottomRight, flipped(150, 40, H), {350, 260}},
        {"dragging up and left shrinks", PopupResizeEdge::bottomRight, flipped(80, 150, H), {280, 150}},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupResizeGeometry::size({300, 200}, c.edge, anchor, c.mouse), c.expected);
    }

    struct ClampCase {
        const char* name;
        core::Size size;
        // The top-left corner stays in place; the room is what lies to its right and below it.
        core::Point corner;
        core::Rect screen;
        core::Size expected;
    };
    // The room is the distance from the corner to the far screen edge less 8 + 56. At x 1200 that
    // is 1440 - 1200 - 64 = 176, less than the minimum, so 220 is used although it exceeds the
    // room. On the second screen it is 3200 - 2900 - 64 = 236 by 720 - 400 - 64 = 256.
    const ClampCase clamps[] = {
        {"within the room", {250, 300}, {100, 100}, screen1440, {250, 300}},
        {"less room than the minimum width gives the minimum", {300, 800}, {1200, 100}, screen1440, {220, 736}},
        {"below the minimum", {100, 100}, {100, 100}, screen1440, {220, 200}},
        // Bottom-left: a corner at y 800 leaves 800 - 8 - 56 below it.
        {"room below the corner", {300, 1000}, flipped(100, 800, H), screen1440, {300, 736}},
        {"on the scale-2 screen of two", {500, 500}, {2900, 400}, rect(1920, 0, 1280, 720), {236, 256}},
    };
    for (const auto& c : clamps) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupResizeGeometry::clamp(c.size, {220, 200}, c.corner, c.screen), c.expected);
    }
    // fit knows no corner and takes 72 off each screen dimension: 1440 - 72 = 1368 and 900 - 72 =
    // 828. The minimum is applied after that limit, which is why the 200 by 100 screen still
    // yields 220 by 200.
    EXPECT_EQ(PopupResizeGeometry::fit({2000, 1000}, {220, 200}, screen1440), (core::Size{1368, 828}));
    EXPECT_EQ(PopupResizeGeometry::fit({100, 100}, {220, 200}, screen1440), (core::Size{220, 200}));
    EXPECT_EQ(PopupResizeGeometry::fit({900, 900}, {220, 200}, rect(1920, 0, 1280, 720)), (core::Size{900, 648}));
    EXPECT_EQ(PopupResizeGeometry::fit({900, 900}, {220, 200}, rect(0, 0, 200, 100)), (core::Size{220, 200}));
}

}  // namespace
