/*
 * Drives a spring on a hand-advanced clock and checks its path against the closed formula for a
 * damped oscillator, then its behaviour on retargeting and under reduced motion. The fixture holds
 * the clock, a reduced-motion flag and a frame counter that the spring reaches through callbacks,
 * so a test steers it by changing the flag and advancing the clock. Time is simulated, which lets
 * the peak be checked to within 1e-6.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "QuorinAction/UI/Popup/Model/PopupSpring.hpp"
#include "Support/ManualClock.hpp"

namespace {

using app::PopupSpring;

class PopupSpringTest : public ::testing::Test {
  protected:
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    bool reduce = false;
    int frames = 0;

    // Both callbacks capture the fixture, so a later change to reduce reaches a spring that
    // already exists, and frames keeps adding up over the springs of one test.
    std::unique_ptr<PopupSpring> make(double response, double damping) {
        auto spring = std::make_unique<PopupSpring>(clock, response, damping, [this] { return reduce; });
        spring->setOnFrame([this] { ++frames; });
        return spring;
    }
};

// The response is the undamped period and the damping a share of critical: a spring under
// critical damping peaks once, half a damped period in, by the overshoot those two give.
TEST_F(PopupSpringTest, PeaksWhereItsResponseAndDampingSayThenSettlesAndStopsItsTimer) {
    const struct {
        double response;
        double damping;
    } cases[] = {{PopupSpring::followUpRowResponse, PopupSpring::followUpRowDamping},
                 {PopupSpring::footerResponse, PopupSpring::footerDamping},
                 {0.5, 0.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.response);
        auto spring = make(c.response, c.damping);
        EXPECT_EQ(spring->value(), 0);
        spring->setTarget(1);
        EXPECT_TRUE(spring->isRunning());
        EXPECT_EQ(spring->value(), 0) << "nothing jumps";

        // For response 0.5 and damping 0.3, omega is about 12.57, the peak comes after about 0.262
        // s and the overshoot is about 0.372, so the value tops out near 1.372.
        const double omega = 2 * std::numbers::pi / c.response;
        const double peakTime = std::numbers::pi / (omega * std::sqrt(1 - c.damping * c.damping));
        const double overshoot =
            std::exp(-c.damping * std::numbers::pi / std::sqrt(1 - c.damping * c.damping));
        clock->advance(peakTime / 2);
        EXPECT_GT(spring->value(), 0.3);
        EXPECT_LT(spring->value(), 1);
        EXPECT_GT(spring->velocity(), 0);
        clock->advance(peakTime / 2);
        EXPECT_NEAR(spring->value(), 1 + overshoot, 1e-6);
        EXPECT_NEAR(spring->velocity(), 0, 1e-6);
        EXPECT_GT(frames, int(peakTime * 60) - 2) << "stepped once a frame";

        clock->advance(3.0);
        EXPECT_FALSE(spring->isRunning());
        EXPECT_EQ(spring->value(), 1) << "settled on the target exactly";
        EXPECT_EQ(clock->pendingTimers(), 0u);
        // Compared with a snapshot, since the count carries over from the earlier cases of the
        // loop.
        const int settled = frames;
        clock->advance(1.0);
        EXPECT_EQ(frames, settled);
    }
}

TEST_F(PopupSpringTest, ANewTargetTakesTheMotionOnFromWhereItIs) {
    auto spring = make(PopupSpring::footerResponse, PopupSpring::footerDamping);
    spring->setTarget(1);
    clock->advance(0.06);
    const double value = spring->value(), velocity = spring->velocity();
    ASSERT_GT(velocity, 1);

    // Retargeted while it is still rising, so a spring that started again from rest would fail the
    // velocity check.
    spring->setTarget(0);
    EXPECT_NEAR(spring->value(), value, 1e-9);
    EXPECT_NEAR(spring->velocity(), velocity, 1e-9) << "it keeps its speed, then turns";
    clock->advance(1.0 / 60);
    EXPECT_GT(spring->value(), value) << "still going up for a moment";
    clock->advance(2.0);
    EXPECT_EQ(spring->value(), 0);
    EXPECT_FALSE(spring->isRunning());

    spring->setTarget(0);  // already there: no timer
    EXPECT_FALSE(spring->isRunning());
}

TEST_F(PopupSpringTest, ReducedMotionMovesAtOnce) {
    reduce = true;
    auto spring = make(PopupSpring::followUpRowResponse, PopupSpring::followUpRowDamping);
    spring->setTarget(1);
    EXPECT_FALSE(spring->isRunning());
    EXPECT_EQ(spring->value(), 1);
    EXPECT_EQ(frames, 1) << "one repaint shows the new place";
    EXPECT_EQ(clock->pendingTimers(), 0u);

    reduce = false;  // read at every new target
    spring->setTarget(0);
    EXPECT_TRUE(spring->isRunning());
}

}  // namespace
