/*
 * Pins the numbers behind the popup's size, its dismissal distance and its animations. The
 * functions under test are static and keep no state between calls here, so the tables can be read
 * row by row.
 */
#include <gtest/gtest.h>

#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "AppTests/UI/Popup/Model/PopupModelSupport.hpp"

namespace {

using app::PopupAnimation;
using app::PopupMetrics;

TEST(PopupMetrics, WidthAndScaleLevelsWithOutOfRangeLevelsReadingAsDefault) {
    struct Case {
        int level;
        double width;
        double scale;
    };
    // Levels 1 to 5 are valid; others, negative ones included, read as level 3 instead of being
    // clamped to the nearest end, so 6 gives 540 and not 780.
    const Case cases[] = {{1, 340, 0.85}, {2, 440, 0.925}, {3, 540, 1.0}, {4, 650, 1.1}, {5, 780, 1.22},
                          {0, 540, 1.0},  {6, 540, 1.0},   {-1, 540, 1.0}, {100, 540, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(PopupMetrics::barWidth(c.level), c.width);
        EXPECT_EQ(PopupMetrics::scaleMultiplier(c.level), c.scale);
    }
    // The default budget: width level 3 at size level 3.
    EXPECT_EQ(PopupMetrics::barWidth(3) * PopupMetrics::scaleMultiplier(3), 540);
}

TEST(PopupMetrics, DismissalDistanceIsTwelvePercentOfTheScreenWidthBetween180And280) {
    struct Case {
        double width;
        double expected;
    };
    // 2333.25 x 0.12 = 279.99 falls just under the upper limit, and 1500 x 0.12 = 180 meets the
    // lower one exactly. A zero width still gives 180.
    const Case cases[] = {{1000, 180}, {1500, 180}, {2000, 240}, {2333.25, 279.99}, {3000, 280}, {0, 180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_NEAR(PopupMetrics::dismissalDistance(apptest::rect(1920, 0, c.width, 900)), c.expected, 1e-9);
    }
}

TEST(PopupMetrics, ReduceMotionTurnsEverySpringIntoAShortLinearAnimation) {
    const auto spring = PopupMetrics::inlineSpring(false);
    EXPECT_EQ(spring.curve, PopupAnimation::Curve::spring);
    EXPECT_EQ(spring.response, 0.22);
    EXPECT_EQ(spring.dampingFraction, 0.72);
    EXPECT_EQ(spring.blendDuration, 0);

    // Whole values are compared below, so the requested response and damping must not leak into
    // the reduced animation.
    const PopupAnimation linear{.curve = PopupAnimation::Curve::linear, .duration = 0.05};
    EXPECT_EQ(PopupMetrics::inlineSpring(true), linear);
    EXPECT_EQ(PopupMetrics::springOrImmediate(0.4, 0.9, true), linear);
    const auto custom = PopupMetrics::springOrImmediate(0.4, 0.9, false);
    EXPECT_EQ(custom.curve, PopupAnimation::Curve::spring);
    EXPECT_EQ(custom.response, 0.4);
    EXPECT_EQ(custom.dampingFraction, 0.9);
}

}  // namespace
