/*
 * Checks a launcher that keeps threads standing between runs and lends them to Workers. Results
 * travel from the run's thread to the main queue and arrive when the test drains it. The tests
 * cover reuse of an idle thread, a blocked run that holds up no other, and the end of the owner.
 * Promises and a gate fix the order of events, so that each check starts from a known state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "Core/System/MainQueue.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Workers.hpp"
#include "Core/System/StandingWorkerLauncher.hpp"
#include "Support/Eventually.hpp"

namespace {

using core::StandingWorkerLauncher;
using testsupport::eventually;

// Opened by the test; a run waiting on it also wakes when its token is cancelled.
class LauncherGate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Returns true once the gate is open and false if the current task's stop token fires first.
    // The predicate is checked under the lock, so an open() that came before the wait is not
    // missed.
    bool waitOrCancel() {
        std::unique_lock lock(mutex_);
        return changed_.wait(lock, core::Task::current(), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    // The plain condition_variable has no wait that takes a stop token; this type does.
    std::condition_variable_any changed_;
    bool open_ = false;
};

class StandingWorkerLauncherTest : public ::testing::Test {
protected:
    /// Starts a run answering its thread and waits for the answer on the main queue.
    std::optional<std::thread::id> runAndDeliver(core::Workers& workers) {
        std::optional<std::thread::id> delivered;
        workers.start<std::thread::id>(
            "Job", [] { return std::this_thread::get_id(); }, [&](std::thread::id id) { delivered = id; });
        // Draining inside the poll is what runs the delivery, here on the test's own thread, so
        // `delivered` needs no lock.
        eventually([&] {
            queue.drain();
            return delivered.has_value();
        });
        return delivered;
    }

    core::ScopedMainQueue queue;
    std::shared_ptr<core::StandingWorkerLauncher> launcher = std::make_shared<core::StandingWorkerLauncher>("Launcher test", "Standing run");
};

TEST_F(StandingWorkerLauncherTest, RunsDeliverOnTheMainQueueAndOneThreadServesOneAfterAnother) {
    core::Workers workers("Launcher test", launcher);
    const auto first = runAndDeliver(workers);
    ASSERT_TRUE(first);
    EXPECT_NE(*first, std::this_thread::get_id());
    // Delivery can come before the thread has gone back to waiting. Without this step the second
    // run might find no idle thread and start on a new one.
    ASSERT_TRUE(eventually([&] { return launcher->threads().idleCount() == 1; }));
    EXPECT_EQ(runAndDeliver(workers), first) << "the waiting thread takes the next run";
    EXPECT_EQ(launcher->threads().threadCount(), 1u);
}

TEST_F(StandingWorkerLauncherTest, ABlockedRunDelaysNoOtherAndItsCancelStillReachesIt) {
    core::Workers workers("Launcher test", launcher);
    LauncherGate gate;
    std::promise<void> started;
    std::promise<bool> woke;
    auto cancelled = woke.get_future();
    bool blockedDelivered = false;
    const auto blocked = workers.start<bool>(
        "Blocked",
        [&] {
            started.set_value();
            const bool opened = gate.waitOrCancel();
            woke.set_value(!opened && core::Task::isCancelled());
            return opened;
        },
        [&](bool) { blockedDelivered = true; });
    // Waits until the run holds its thread; otherwise the next run might be the one to take it,
    // and the count of 2 would prove nothing.
    started.get_future().wait();

    EXPECT_TRUE(runAndDeliver(workers)) << "the next run waits for no blocked one";
    EXPECT_EQ(launcher->threads().threadCount(), 2u);

    workers.cancel(blocked);
    ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(cancelled.get()) << "the run's own token is cancelled on its standing thread";
    // The queue is drained on each poll so that a result wrongly posted by the cancelled run would
    // be delivered and caught below. The thread count must also fall from 2 back to 1.
    EXPECT_TRUE(eventually([&] {
        queue.drain();
        return launcher->threads().idleCount() == 1 && launcher->threads().threadCount() == 1;
    }));
    EXPECT_FALSE(blockedDelivered) << "a cancelled run's result is dropped";
}

TEST_F(StandingWorkerLauncherTest, TheOwnersEndCancelsTheRunInHandAndEndsItsThreads) {
    const auto before = core::Workers::running();
    LauncherGate gate;
    std::promise<void> started;
    std::promise<bool> woke;
    auto cancelled = woke.get_future();
    {
        // The exchange empties the fixture's pointer, so the launcher is not kept alive by the
        // fixture when `workers` ends with this block.
        core::Workers workers("Launcher test", std::exchange(launcher, nullptr));
        workers.start("Blocked", [&] {
            started.set_value();
            woke.set_value(!gate.waitOrCancel());
        });
        // The run must be under way before the block ends, since the test is about cancelling a
        // run in hand. The gate is never opened, which leaves cancellation as its way out.
        started.get_future().wait();
    }
    ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(cancelled.get());
    // Compared with the count taken at the start rather than with zero, so threads that were
    // already running do not matter.
    EXPECT_TRUE(eventually([&] { return core::Workers::running() == before; }))
        << "every standing thread returned";
}

}  // namespace
