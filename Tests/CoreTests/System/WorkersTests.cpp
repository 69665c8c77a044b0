#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Core/System/Error.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Workers.hpp"
#include "Support/Eventually.hpp"
#include "Support/ManualWorkerLauncher.hpp"

namespace {

using namespace std::chrono_literals;

using testsupport::eventually;

// A gate the test opens; the worker waits on it and, when asked, also wakes on cancellation.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    /// Answers whether the gate opened (false: the run was cancelled first).
    bool waitOrCancel() {
        std::unique_lock lock(mutex_);
        return changed_.wait(lock, core::Task::current(), [this] { return open_; });
    }
    /// Ignores cancellation: a worker blocked in a call that cannot be woken.
    void waitRegardless() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
};

class WorkersTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Every test leaves no worker behind; a leak would show up in the next one.
        EXPECT_TRUE(eventually([] { return core::Workers::running() == 0; }));
    }

    core::ScopedMainQueue queue;
};

TEST_F(WorkersTest, RunsNamedCancellableWorkAndDeliversOnTheMainQueue) {
    core::Workers workers("tests");
    std::string threadName;
    bool cancellable = false;
    std::optional<int> delivered;
    workers.start<int>(
        "Count words",
        [&] {
            char name[16] = {};
            ::pthread_getname_np(::pthread_self(), name, sizeof name);
            threadName = name;
            cancellable = core::Task::current().stop_possible();
            EXPECT_FALSE(queue.queue().isMainThread());
            return 42;
        },
        [&](int value) {
            EXPECT_TRUE(core::MainQueue::isMainThread());
            delivered = value;
        });
    ASSERT_TRUE(eventually([&] { return queue.drain() > 0 || delivered; }));
    EXPECT_EQ(delivered, 42);
    EXPECT_EQ(threadName, "Count words");
    EXPECT_TRUE(cancellable);
}

// The command line's scope: runs of owners without a launcher wait on the main queue and are
// done there; an owner's own launcher is still used, and after the scope runs get threads again.
TEST_F(WorkersTest, WhileScopedRunsAreDoneOnTheMainQueue) {
    const auto mainThread = std::this_thread::get_id();
    core::Workers workers("tests");
    auto launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    core::Workers withLauncher("tests", launcher);
    std::optional<std::thread::id> ranOn;
    std::optional<int> delivered;
    {
        const core::Workers::RunsOnMainQueue scope;
        workers.start<int>(
            "Count words",
            [&] {
                ranOn = std::this_thread::get_id();
                return 42;
            },
            [&](int value) { delivered = value; });
        withLauncher.start("Own launcher", [] {});
        EXPECT_FALSE(ranOn) << "started, not yet run";
        EXPECT_EQ(queue.drain(), 2u) << "the run, then its delivery";
    }
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_EQ(delivered, 42);
    EXPECT_EQ(launcher->pendingNames(), std::vector<std::string>{"Own launcher"});
    launcher->runAll();

    std::mutex mutex;
    std::optional<std::thread::id> afterwards;
    workers.start("Count words", [&] {
        std::lock_guard lock(mutex);
        afterwards = std::this_thread::get_id();
    });
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return afterwards.has_value();
    }));
    EXPECT_NE(afterwards, mainThread);
}

TEST_F(WorkersTest, ResultsOfStaleRunsAreDropped) {
    auto launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    core::Workers workers("tests", launcher);
    std::vector<std::string> delivered;
    const auto start = [&](const std::string& name) {
        return workers.start<std::string>(name, [name] { return name; },
                                          [&](std::string value) { delivered.push_back(std::move(value)); });
    };

    // Superseded while running: cancelled and stale.
    const auto first = start("first");
    workers.newSession();
    EXPECT_TRUE(launcher->nextIsCancelled());
    const auto second = start("second");
    EXPECT_FALSE(workers.isCurrent(first));
    EXPECT_TRUE(workers.isCurrent(second));

    // Cancelled on its own; its neighbour is untouched.
    const auto third = start("third");
    const auto fourth = start("fourth");
    workers.cancel(third);
    EXPECT_EQ(launcher->runAll(), 4u);
    EXPECT_TRUE(workers.isCurrent(fourth));
    queue.drain();
    EXPECT_EQ(delivered, (std::vector<std::string>{"second", "fourth"}));
    EXPECT_FALSE(workers.isCurrent(fourth)) << "a delivered run is no longer known";

    // Finished, its result already queued, then superseded before the queue ran it.
    start("fifth");
    launcher->runAll();
    workers.newSession();
    start("sixth");
    launcher->runAll();
    queue.drain();
    EXPECT_EQ(delivered, (std::vector<std::string>{"second", "fourth", "sixth"}));
}

TEST_F(WorkersTest, NothingReachesTheMainQueueOnceTheOwnerIsGone) {
    auto launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    bool delivered = false;
    bool sawCancellation = false;
    {
        core::Workers workers("tests", launcher);
        workers.start<int>("queued", [&] {
            sawCancellation = core::Task::isCancelled();
            return 1;
        }, [&](int) { delivered = true; });
        workers.start<int>("finished", [] { return 2; }, [&](int) { delivered = true; });
        launcher->runNext();
        launcher->runNext();
        // The results are on the queue, and then the owner goes.
        EXPECT_EQ(queue.queue().pending(), 2u);
    }
    queue.drain();
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(sawCancellation) << "the run started before the owner went";

    // Work started and destroyed before it ran sees its cancellation.
    {
        core::Workers workers("tests", launcher);
        workers.start("late", [&] { sawCancellation = core::Task::isCancelled(); });
    }
    launcher->runAll();
    EXPECT_TRUE(sawCancellation);
}

TEST_F(WorkersTest, CancellingWakesABlockedWorker) {
    core::Workers workers("tests");
    Gate gate;
    std::optional<bool> opened;
    const auto run = workers.start<bool>("blocked", [&] { return gate.waitOrCancel(); },
                                         [&](bool value) { opened = value; });
    workers.cancel(run);
    ASSERT_TRUE(eventually([] { return core::Workers::running() == 0; }));
    queue.drain();
    EXPECT_FALSE(opened) << "a cancelled run delivers nothing";
}

TEST_F(WorkersTest, FailingWorkDeliversNothingAndTheWorkerIsJoined) {
    core::Workers workers("tests");
    int delivered = 0;
    workers.start<int>("throws", []() -> int { throw std::runtime_error("no disk"); }, [&](int) { ++delivered; });
    workers.start<int>("cancelled", []() -> int { throw core::CancellationError{}; }, [&](int) { ++delivered; });
    ASSERT_TRUE(eventually([] { return core::Workers::running() == 0; }));
    queue.drain();
    EXPECT_EQ(delivered, 0);
}

// Fault pinned: an owner going away must neither wait for a hung worker nor lose track of it.
TEST_F(WorkersTest, AnAbandonedWorkerIsJoinedWhenItReturns) {
    Gate gate;
    bool delivered = false;
    {
        core::Workers workers("tests");
        workers.start<int>("hung", [&] {
            gate.waitRegardless();
            return 1;
        }, [&](int) { delivered = true; });
        ASSERT_TRUE(eventually([] { return core::Workers::running() == 1; }));
    }
    // The owner is gone and did not wait; the worker is still counted.
    EXPECT_EQ(core::Workers::running(), 1u);
    gate.open();
    ASSERT_TRUE(eventually([] { return core::Workers::running() == 0; }));
    queue.drain();
    EXPECT_FALSE(delivered);
}

TEST_F(WorkersTest, AtExitWorkersAreCancelledAndTheBlockedOnesNamed) {
    core::Workers first("first owner");
    core::Workers second("second owner");
    // A cooperative worker that the machine did not run within the shutdown's wait is named
    // too: such an attempt is made again once it has ended, as only cancellation ends it.
    for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 10) << "the cancelled worker never returned within the wait";
        Gate cooperative;
        Gate stuck;
        first.start("cooperative", [&] { cooperative.waitOrCancel(); });
        second.start("stuck", [&] { stuck.waitRegardless(); });
        ASSERT_TRUE(eventually([] { return core::Workers::running() == 2; }));

        const auto blocked = core::Workers::shutdown(200ms);
        const bool late = blocked == std::vector<std::string>{"cooperative", "stuck"};
        if (!late) {
            EXPECT_EQ(blocked, std::vector<std::string>{"stuck"});
            EXPECT_EQ(core::Workers::running(), 1u);
        }
        stuck.open();
        ASSERT_TRUE(eventually([] { return core::Workers::running() == 0; }));
        if (!late) break;
    }
    EXPECT_TRUE(core::Workers::shutdown(0ms).empty());
    // Work started after a shutdown still runs (tests and command-line modes reuse the process).
    bool ran = false;
    first.start("after", [&] { ran = true; });
    ASSERT_TRUE(eventually([] { return core::Workers::running() == 0; }));
    EXPECT_TRUE(core::Workers::shutdown(0ms).empty());
    EXPECT_TRUE(ran);
}

}  // namespace
