/*
 * Checks how a ScreenSpace converts between native pixels and logical units and how it picks a
 * screen for a point. A logical frame keeps its screen's native top-left corner and divides only
 * the size by the scale, so a scaled screen can leave a logical gap before its neighbour. Native
 * and logical lookups are therefore tested apart, and a screen index goes along whenever a logical
 * position is turned back into a native one.
 */
#include <gtest/gtest.h>

#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"
#include "AppTests/UI/Popup/Model/PopupModelSupport.hpp"

namespace {

using app::ScreenSpace;
using apptest::rect;

TEST(ScreenSpace, LogicalFramesKeepTheNativeTopLeft) {
    struct Case {
        const char* name;
        ScreenSpace space;
        std::vector<core::Rect> frames;
        std::vector<core::Rect> workAreas;
    };
    // In the scaled work area row the panel takes 100 native pixels, which become 50: the left
    // edge is 1920 + 100 / 2 = 1970 and the width 2460 / 2 = 1230. Dividing the whole coordinate
    // would give 1010, left of the screen itself.
    const Case cases[] = {
        {"side by side", apptest::sideBySide(), {rect(0, 0, 1920, 1080), rect(1920, 0, 1280, 720)},
         {rect(0, 0, 1920, 1040), rect(1920, 0, 1280, 720)}},
        {"stacked", apptest::stacked(), {rect(0, 0, 1536, 864), rect(0, 1080, 1920, 1080)},
         {rect(0, 0, 1536, 864), rect(0, 1110, 1920, 1050)}},
        {"mixed with a gap", apptest::mixedWithGap(), {rect(0, 0, 1280, 720), rect(2560, 0, 1536, 864)},
         {rect(0, 0, 1280, 720), rect(2560, 0, 1536, 864)}},
        // A panel on the scale-2 screen's left edge: the work area scales from the screen's corner.
        {"work area of a scaled screen", ScreenSpace({apptest::screen(rect(1920, 0, 2560, 1440), rect(2020, 0, 2460, 1440), 2)}),
         {rect(1920, 0, 1280, 720)}, {rect(1970, 0, 1230, 720)}},
        {"a ratio that is not positive reads as 1", ScreenSpace({apptest::screen(rect(10, 20, 300, 200), 0)}),
         {rect(10, 20, 300, 200)}, {rect(10, 20, 300, 200)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must stop the test on a mismatch, because the loop below indexes screens() by the number
        // of expected frames.
        ASSERT_EQ(c.space.screens().size(), c.frames.size());
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(c.space.screens()[i].frame(), c.frames[i]);
            EXPECT_EQ(c.space.screens()[i].workArea(), c.workAreas[i]);
        }
    }
}

TEST(ScreenSpace, NativePointsPickTheirScreenNativelyAndConvertInIt) {
    struct Case {
        const char* name;
        ScreenSpace space;
        core::Point native;
        std::optional<std::size_t> screen;
        core::Point logical;
    };
    // Only the offset from the screen's corner is divided: native x 3810 at scale 1.25 becomes
    // 2560 + 1250 / 1.25 = 3560. A point off every screen still uses the first screen's scale, so
    // 5000 becomes 2500.
    const Case cases[] = {
        {"first screen", apptest::sideBySide(), {100, 100}, 0, {100, 100}},
        {"scale 2 beside it", apptest::sideBySide(), {2400, 1000}, 1, {2160, 500}},
        {"the seam belongs to the first screen within 2 pixels", apptest::sideBySide(), {1921, 10}, 0, {1921, 10}},
        {"past the slop", apptest::sideBySide(), {1922, 10}, 1, {1921, 5}},
        {"stacked, scale 1.25", apptest::stacked(), {1000, 500}, 0, {800, 400}},
        {"stacked, lower screen", apptest::stacked(), {1000, 1500}, 1, {1000, 1500}},
        {"inside the logical gap when read as logical", apptest::mixedWithGap(), {2000, 600}, 0, {1000, 300}},
        {"scale 1.25 at native x 2560", apptest::mixedWithGap(), {3810, 1000}, 1, {3560, 800}},
        {"off every screen: the first", apptest::mixedWithGap(), {5000, 5000}, 0, {2500, 2500}},
        {"no screens: unchanged", ScreenSpace(), {5000, 5000}, std::nullopt, {5000, 5000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.space.screenAtNative(c.native), c.screen);
        EXPECT_EQ(c.space.toLogical(c.native), c.logical);
        if (c.screen) {
            // The way back needs the index, since a logical point alone can be ambiguous: (1921,
            // 10) came from the first screen's slop but also lies in the second one's logical
            // frame, where it would turn into (1922, 20).
            EXPECT_EQ(c.space.toNative(c.logical, *c.screen), c.native);
            EXPECT_EQ(c.space.toNative(c.space.toLogical(rect(c.native.x, c.native.y, 40, 20), *c.screen), *c.screen),
                      rect(c.native.x, c.native.y, 40, 20));
        }
    }
}

TEST(ScreenSpace, LogicalPointsPickTheScreenHoldingThemOrTheNearest) {
    const auto space = apptest::mixedWithGap();
    EXPECT_EQ(space.screenAtLogical({100, 100}), 0u);
    EXPECT_EQ(space.screenAtLogical({2600, 100}), 1u);
    // The gap runs from 1280 to 2560, so 1400 is 120 from the first screen and 1160 from the
    // second.
    EXPECT_EQ(space.screenAtLogical({1400, 100}), 0u);  // in the gap, nearer the first
    EXPECT_EQ(space.screenAtLogical({2500, 100}), 1u);  // in the gap, nearer the second
    EXPECT_EQ(ScreenSpace().screenAtLogical({0, 0}), std::nullopt);
    EXPECT_EQ(space.workArea(std::nullopt), rect(0, 0, 800, 600));
    // An index past the last screen gives the fallback area, just as a missing index does,
    // although this space has screens.
    EXPECT_EQ(space.workArea(7), rect(0, 0, 800, 600));
}

}  // namespace
