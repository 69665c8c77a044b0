#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/System/Clock.hpp"
#include "Core/System/MainQueue.hpp"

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
    const auto cancelled = clock->after(0.01, [&] { fired.push_back("cancelled"); });
    clock->after(0.03, [&] {
        EXPECT_TRUE(core::MainQueue::isMainThread());
        fired.push_back("later");
    });
    clock->after(0.02, [&] { fired.push_back("sooner"); });
    clock->cancel(cancelled);
    clock->cancel(12345);  // unknown: ignored
    ASSERT_TRUE(eventually([&] {
        queue.drain();
        return fired.size() == 2;
    }));
    EXPECT_EQ(fired, (std::vector<std::string>{"sooner", "later"}));
    EXPECT_GE(clock->steadyNow() - steadyBefore, 30ms);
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

}  // namespace
