/*
 * Checks where a sub-bar panel opens next to its button, and how it is resized afterwards. The
 * panel carries a transparent margin of 28 on each side, so the expected frames are offset from
 * what the user sees: the visible part lines up with the button, while the whole panel is held
 * inside the area. Placement takes either a plain area or a ScreenSpace from which the button's
 * screen is found. Resizing works from the current frame alone and keeps its bottom-left corner.
 */
#include <gtest/gtest.h>

#include "QuorinAction/UI/Popup/Model/SubBarPlacement.hpp"
#include "AppTests/UI/Popup/Model/PopupModelSupport.hpp"

namespace {

using app::SubBarPlacement;
using apptest::flipped;
using apptest::H;
using apptest::rect;
using apptest::screen1440;

TEST(SubBarPlacement, SideOvershootAndClamp) {
    struct Case {
        const char* name;
        core::Rect button;
        std::optional<core::Rect> bar;
        core::Size fitting;
        bool preferAbove;
        core::Rect area;
        SubBarPlacement::Result expected;
    };
    // Above, the panel's y is the button's top - 6 + 28 - height: 428 - 6 + 28 - 86 = 364. Below,
    // it is the button's bottom + 6 - 28: 457 + 6 - 28 = 435. The limits outrank the 0.55 shift:
    // in the second row the excess of 452 would move the visible left edge from 280 to 31.4, but
    // the bar's content edge holds it at 128, so the panel starts at 100. The edge clamp counts
    // the margin too: 1440 - 8 - 284 = 1148. With room on neither side the preferred side stays
    // and y is not clamped, hence -24.
    const Case cases[] = {
        // The visible sub-bar (228 wide) would end 100 past the bar's right content edge (728):
        // it moves 55 left; the panel starts 28 further left for its margin. Its visible bottom
        // is 6 above the button.
        {"overshoot moves it left by 0.55 of the excess", rect(600, 428, 34, 29), rect(100, 400, 656, 86), {284, 86},
         true, screen1440, {rect(517, 364, 284, 86), true}},
        {"not past the bar's left content edge", rect(280, 428, 34, 29), rect(100, 400, 256, 86), {556, 86}, true,
         screen1440, {rect(100, 364, 556, 86), true}},
        // A button reaching past the bar's content edge: its right edge holds the sub-bar.
        {"not so far that its right edge is left of the button's", rect(720, 428, 40, 29), rect(100, 400, 656, 86),
         {86, 86}, true, screen1440, {rect(702, 364, 86, 86), true}},
        {"without a bar frame it starts at the button", rect(600, 428, 34, 29), std::nullopt, {284, 86}, true,
         screen1440, {rect(572, 364, 284, 86), true}},
        {"below: its visible top 6 under the button", rect(600, 428, 34, 29), std::nullopt, {284, 86}, false, screen1440,
         {rect(572, 435, 284, 86), false}},
        {"near the right edge it keeps 8 inside", rect(1400, 428, 34, 29), std::nullopt, {284, 86}, true, screen1440,
         {rect(1148, 364, 284, 86), true}},
        {"no room above opens below", rect(600, 10, 34, 29), std::nullopt, {284, 86}, true, screen1440,
         {rect(572, 17, 284, 86), false}},
        {"no room below opens above", rect(600, 860, 34, 29), std::nullopt, {284, 86}, false, screen1440,
         {rect(572, 796, 284, 86), true}},
        {"room on neither side stays above", rect(600, 40, 34, 29), std::nullopt, {284, 86}, true, rect(0, 0, 1440, 100),
         {rect(572, -24, 284, 86), true}},
        {"room on neither side stays below", rect(600, 40, 34, 29), std::nullopt, {284, 86}, false, rect(0, 0, 1440, 100),
         {rect(572, 47, 284, 86), false}},
        {"never smaller than 34 x 30", rect(600, 428, 34, 29), std::nullopt, {10, 0}, false, screen1440,
         {rect(572, 435, 34, 30), false}},
        {"no screens: the fallback area", rect(900, 300, 34, 29), std::nullopt, {284, 86}, true,
         app::ScreenSpace::fallbackArea, {rect(508, 236, 284, 86), true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SubBarPlacement::place(c.button, c.bar, c.fitting, c.preferAbove, c.area), c.expected);
    }
}

TEST(SubBarPlacement, AcrossMonitorsItStaysOnTheButtonsScreen) {
    struct Case {
        const char* name;
        app::ScreenSpace space;
        core::Rect button;
        bool preferAbove;
        SubBarPlacement::Result expected;
    };
    // The clamp uses the logical work area of one screen: at the right of the scale-2 screen 1920
    // + 1280 - 8 - 284 = 2908. The side is decided there as well: above the button at 1115 the
    // panel would start at 1051, over the strip that ends at 1110, so it opens below at 1122.
    const Case cases[] = {
        {"right edge of the scale-2 screen", apptest::sideBySide(), rect(3150, 300, 34, 29), true,
         {rect(2908, 236, 284, 86), true}},
        {"left edge of the scale-2 screen, at the seam", apptest::sideBySide(), rect(1921, 300, 34, 29), true,
         {rect(1928, 236, 284, 86), true}},
        {"right edge of the first screen, at the seam", apptest::sideBySide(), rect(1880, 300, 34, 29), true,
         {rect(1628, 236, 284, 86), true}},
        {"under the lower screen's top strip it opens below", apptest::stacked(), rect(500, 1115, 34, 29), true,
         {rect(472, 1122, 284, 86), false}},
        {"bottom of the scale-1.25 screen opens above", apptest::stacked(), rect(500, 830, 34, 29), false,
         {rect(472, 766, 284, 86), true}},
        {"mixed scales, second screen", apptest::mixedWithGap(), rect(2570, 20, 34, 29), true,
         {rect(2568, 27, 284, 86), false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = SubBarPlacement::place(c.button, std::nullopt, {284, 86}, c.preferAbove, c.space);
        EXPECT_EQ(result, c.expected);
        // A frame that spilled over a seam could still match a wrongly written row, so the frame
        // is also tested against the work areas themselves.
        EXPECT_TRUE(apptest::inOneWorkArea(result.frame, c.space)) << result.frame;
    }
}

TEST(SubBarPlacement, AContentSizeChangeKeepsTheBottomLeftCorner) {
    // Rows in bottom-left-origin numbers on the 900-high screen, turned once into top-left.
    const auto topLeft = [](const core::Rect& r) { return flipped(r, H); };
    const auto current = rect(100, 100, 200, 80);
    struct Case {
        const char* name;
        core::Size size;
        std::optional<core::Rect> expected;
    };
    // A change counts once either dimension differs by more than 0.5; exactly 0.5 gives no new
    // frame. The minimum height of 30 applies here as it does in place().
    const Case cases[] = {
        {"0.4 in both dimensions: no change", {200.4, 80.4}, std::nullopt},
        {"0.5 in both: no change", {200.5, 79.5}, std::nullopt},
        {"0.6 wider", {200.6, 80}, rect(100, 100, 200.6, 80)},
        {"taller: it grows upward", {200, 120}, rect(100, 100, 200, 120)},
        {"lower: the top comes down", {240, 50}, rect(100, 100, 240, 50)},
        {"below the minimum: 30 high", {150, 10}, rect(100, 100, 150, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = c.expected ? std::optional(topLeft(*c.expected)) : std::nullopt;
        EXPECT_EQ(SubBarPlacement::resizedFrame(topLeft(current), c.size), expected);
    }
}

}  // namespace
