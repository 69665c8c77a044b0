/*
 * Tests a timed fade between an old look and a new one, with a manual clock in place of real time.
 * The two curves are checked first as plain functions; the fixture then makes fades, and the tests
 * start them, move the clock and read the progress, the running state and the frame count.
 * Progress is 1 when nothing runs, and a start in the middle of a run goes back from the mix on
 * show.
 */
#include <gtest/gtest.h>

#include <memory>

#include "QuorinAction/UI/Popup/Model/PaletteFade.hpp"
#include "Support/ManualClock.hpp"

namespace {

using app::PaletteFade;

TEST(PaletteFade, EaseInOutCurve) {
    const struct {
        double t;
        double expected;
    } cases[] = {{0, 0}, {0.1, 0.01972}, {0.25, 0.12916}, {0.5, 0.5}, {0.75, 0.87084}, {0.9, 0.98028}, {1, 1}, {-1, 0}, {2, 1}};
    // Times outside 0 to 1 are clamped, so -1 gives 0 and 2 gives 1. This curve is symmetric: the
    // values at 0.25 and 0.75 add up to 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(PaletteFade::easeInOut(c.t), c.expected, 1e-4);
    }
}

TEST(PaletteFade, EaseOutCurve) {
    const struct {
        double t;
        double expected;
    } cases[] = {{0, 0}, {0.25, 0.37814}, {0.5, 0.68464}, {0.75, 0.90654}, {1, 1}, {-1, 0}, {2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(PaletteFade::easeOut(c.t), c.expected, 1e-4);
    }
}

class PaletteFadeTest : public ::testing::Test {
protected:
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    bool reduce = false;
    int frames = 0;

    std::unique_ptr<PaletteFade> make(double seconds,
                                      PaletteFade::Curve curve = PaletteFade::Curve::easeInOut) {
        // Both callbacks use the fixture: reduce is read when the fade asks, so a test can change
        // it after make(), and the fade must not outlive the fixture.
        auto fade = std::make_unique<PaletteFade>(
            clock, seconds, [this] { return reduce; }, curve);
        fade->setOnFrame([this] { ++frames; });
        return fade;
    }
};

TEST_F(PaletteFadeTest, RunsOverItsTimeAndStopsItsTimer) {
    auto fade = make(PaletteFade::commandSwapSeconds);
    EXPECT_FALSE(fade->isRunning());
    EXPECT_EQ(fade->progress(), 1) << "no fade shows the new look whole";

    fade->start();
    EXPECT_TRUE(fade->isRunning());
    EXPECT_EQ(fade->progress(), 0);
    clock->advance(0.11);
    EXPECT_TRUE(fade->isRunning());
    EXPECT_NEAR(fade->progress(), 0.5, 0.05);
    const int framesHalfway = frames;
    EXPECT_GE(framesHalfway, 5) << "stepped by the frame timer";

    // Brings the total to 0.215 s, still running; the next step, to 0.225 s, ends the fade, so the
    // two checks bracket its duration.
    clock->advance(0.105);
    EXPECT_TRUE(fade->isRunning());
    clock->advance(0.01);
    EXPECT_FALSE(fade->isRunning());
    EXPECT_EQ(fade->progress(), 1);
    clock->advance(1.0 / 60);
    EXPECT_EQ(clock->pendingTimers(), 0u) << "the frame timer stops at its first step after the end";
    const int framesAtEnd = frames;
    clock->advance(1.0);
    EXPECT_EQ(frames, framesAtEnd) << "nothing steps after the end";
}

TEST_F(PaletteFadeTest, StartedAgainWhileRunningReversesFromWhereItStands) {
    auto fade = make(0.2);
    fade->start();
    clock->advance(0.05);  // a quarter of the way
    const double shown = fade->progress();
    EXPECT_NEAR(shown, 0.12916, 0.01);

    fade->start();  // back to the old look: it has 1 - shown of the way to go
    EXPECT_TRUE(fade->isRunning());
    EXPECT_NEAR(fade->progress(), 1 - shown, 1e-6);
    // The way out took 0.05 s, so 0.049 s is just short of the end and 0.051 s just past it.
    clock->advance(0.049);
    EXPECT_TRUE(fade->isRunning()) << "the way back is as long as the way came";
    clock->advance(0.002);
    EXPECT_FALSE(fade->isRunning());
    EXPECT_EQ(fade->progress(), 1);
}

TEST_F(PaletteFadeTest, AnEaseOutFadeReversedGoesBackFromTheMixItShows) {
    auto fade = make(0.2, PaletteFade::Curve::easeOut);
    fade->start();
    clock->advance(0.1);
    const double shown = fade->progress();
    EXPECT_NEAR(shown, PaletteFade::easeOut(0.5), 1e-6) << "ahead of a straight line at half time";
    EXPECT_GT(shown, 0.6);

    // Half time shows about 0.68464 on this curve, so the reversed fade must begin at about
    // 0.31536 and not at 0.
    fade->start();
    EXPECT_NEAR(fade->progress(), 1 - shown, 1e-6) << "the curve is not symmetric, yet nothing jumps";
    clock->advance(1.0 / 60);
    EXPECT_GT(fade->progress(), 1 - shown);
    clock->advance(0.2);
    EXPECT_FALSE(fade->isRunning());
    EXPECT_EQ(fade->progress(), 1);
}

TEST_F(PaletteFadeTest, ReducedMotionChangesAtOnce) {
    reduce = true;
    auto fade = make(PaletteFade::footerSeconds);
    fade->start();
    EXPECT_FALSE(fade->isRunning());
    EXPECT_EQ(fade->progress(), 1);
    EXPECT_EQ(frames, 1) << "one repaint shows the new look";
    EXPECT_EQ(clock->pendingTimers(), 0u);

    reduce = false;  // read at every start
    // No new fade is made: the same object follows the setting in force at this start.
    fade->start();
    EXPECT_TRUE(fade->isRunning());
}

}  // namespace
