#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/System/Clock.hpp"
#include "Core/System/MainQueue.hpp"
#include "Support/ManualClock.hpp"

namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class SystemClockTest : public ::testing::Test {
protected:
    core::ScopedMainQueue queue;
    std::shared_ptr<core::Clock> clock = core::Clock::system();
    std::vector<std::string> fired;
};

TEST_F(SystemClockTest, TimersRunOnTheMainQueueInDeadlineOrderAndCancelledOnesNever) {
    const auto wallBefore = clock->now();
    const auto steadyBefore = clock->steadyNow();
    // The later timer is set first. Had this thread stalled between the two calls for most of the
    // gap between their delays, the stall, not the clock, would decide the order: such an attempt
    // is cancelled and made again.
    for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 20) << "this thread never set two timers within 100 ms";
        const auto callsStart = std::chrono::steady_clock::now();
        const auto cancelled = clock->after(0.01, [&] { fired.push_back("cancelled"); });
        const auto later = clock->after(0.2, [&] {
            EXPECT_TRUE(core::MainQueue::isMainThread());
            fired.push_back("later");
        });
        const auto sooner = clock->after(0.02, [&] { fired.push_back("sooner"); });
        clock->cancel(cancelled);
        if (std::chrono::steady_clock::now() - callsStart < 100ms) break;
        clock->cancel(later);
        clock->cancel(sooner);
    }
    clock->cancel(12345);  // unknown: ignored
    ASSERT_TRUE(eventually([&] {
        queue.drain();
        return fired.size() == 2;
    }));
    EXPECT_EQ(fired, (std::vector<std::string>{"sooner", "later"}));
    EXPECT_GE(clock->steadyNow() - steadyBefore, 200ms);
    EXPECT_GE(clock->now(), wallBefore);
}

// Fault pinned: a timer cancelled after its job was already on the main queue still ran.
TEST_F(SystemClockTest, ATimerCancelledWhileItsJobWaitsOnTheQueueDoesNotRun) {
    const auto timer = clock->after(0, [&] { fired.push_back("ran"); });
    ASSERT_TRUE(eventually([&] { return queue.queue().pending() > 0; }));
    clock->cancel(timer);
    queue.drain();
    EXPECT_TRUE(fired.empty());
}

TEST_F(SystemClockTest, RepeatingTimersRunUntilTheirHandleGoes) {
    int runs = 0;
    auto handle = clock->schedule(5ms, 0ms, true, [&] { ++runs; });
    ASSERT_TRUE(eventually([&] {
        queue.drain();
        return runs >= 3;
    }));
    handle.reset();
    const int atCancel = runs;
    // A later one-shot timer proves the waiting thread moved past the cancelled one's due times.
    bool marker = false;
    clock->after(0.03, [&] { marker = true; });
    ASSERT_TRUE(eventually([&] {
        queue.drain();
        return marker;
    }));
    EXPECT_EQ(runs, atCancel);
}

TEST(ClockTest, TheInstalledClockIsTheSystemOne) {
    const auto builtIn = core::Clock::system();
    auto manual = std::make_shared<testsupport::ManualClock>();
    core::Clock::install(manual);
    EXPECT_EQ(core::Clock::system(), manual);
    core::Clock::install(nullptr);
    EXPECT_NE(core::Clock::system(), manual);
    EXPECT_NE(core::Clock::system(), nullptr);
}

TEST(ManualClockTest, AdvancesFiresInOrderRepeatsAndSleepsWithoutFiring) {
    auto clock = std::make_shared<testsupport::ManualClock>();
    std::vector<std::string> fired;
    const auto start = clock->now();
    const auto steadyStart = clock->steadyNow();
    clock->after(0.3, [&] {
        fired.push_back("0.3");
        // Added by a job and due within the same advance: it runs too.
        clock->after(0.1, [&] { fired.push_back("0.4"); });
    });
    clock->after(0.1, [&] { fired.push_back("0.1"); });
    const auto cancelled = clock->after(0.2, [&] { fired.push_back("cancelled"); });
    clock->cancel(cancelled);
    core::Clock::TimerID repeating = 0;
    int repeats = 0;
    repeating = clock->after(0.25, [&] {
        if (++repeats == 3) clock->cancel(repeating);
    }, {.repeating = true});

    clock->advance(0.5);
    EXPECT_EQ(fired, (std::vector<std::string>{"0.1", "0.3", "0.4"}));
    EXPECT_EQ(repeats, 2);
    EXPECT_EQ(clock->now() - start, 500ms);
    clock->advance(1s);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(clock->pendingTimers(), 0u);

    // The machine sleeps: wall time moves, monotonic time and timers do not.
    bool fires = false;
    clock->after(1, [&] { fires = true; });
    clock->jump(2h);
    EXPECT_FALSE(fires);
    EXPECT_EQ(clock->now() - start, 2h + 1500ms);
    EXPECT_EQ(clock->steadyNow() - steadyStart, 1500ms);
    clock->advance(1);
    EXPECT_TRUE(fires);

    // A handle cancels when it goes.
    bool handled = false;
    auto handle = clock->schedule(100ms, 0ms, false, [&] { handled = true; });
    handle.reset();
    clock->advance(1);
    EXPECT_FALSE(handled);
}

}  // namespace
