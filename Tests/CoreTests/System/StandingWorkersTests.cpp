#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "Core/System/Task.hpp"
#include "Core/System/StandingWorkers.hpp"
#include "Support/Eventually.hpp"

namespace {

using core::StandingWorkers;
using testsupport::eventually;

std::thread::id runAndWait(core::StandingWorkers& workers) {
    std::promise<std::thread::id> ran;
    auto answer = ran.get_future();
    workers.run([&ran] { ran.set_value(std::this_thread::get_id()); });
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return answer.get();
}

TEST(StandingWorkersTest, AThreadStaysForTheNextJobAndABlockedJobHoldsNoOneUp) {
    core::StandingWorkers workers("Standing test", "Standing job");
    const auto first = runAndWait(workers);
    ASSERT_TRUE(eventually([&] { return workers.idleCount() == 1; }));
    EXPECT_EQ(runAndWait(workers), first) << "the idle thread takes the next job";
    EXPECT_NE(first, std::this_thread::get_id());

    // A job that blocks keeps its thread; the next one gets another.
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<std::thread::id> blockedOn;
    ASSERT_TRUE(eventually([&] { return workers.idleCount() == 1; }));
    workers.run([&blockedOn, released] {
        blockedOn.set_value(std::this_thread::get_id());
        released.wait();
    });
    const auto blocked = blockedOn.get_future().get();
    const auto other = runAndWait(workers);
    EXPECT_NE(other, blocked);
    EXPECT_EQ(workers.threadCount(), 2u);

    // Once the blocked job returns, only one thread stays.
    release.set_value();
    EXPECT_TRUE(eventually([&] { return workers.threadCount() == 1 && workers.idleCount() == 1; }));
}

TEST(StandingWorkersTest, TheOwnersEndCancelsTheJobInHandAndEndsTheWaitingThreads) {
    const auto before = core::Workers::running();
    std::promise<void> started;
    std::promise<bool> cancelled;
    auto answer = cancelled.get_future();
    {
        core::StandingWorkers workers("Standing test", "Standing job", 2);
        runAndWait(workers);
        workers.run([&started, &cancelled] {
            started.set_value();
            // Woken by the owner's end, as a blocking read registered with the task is.
            std::promise<void> woken;
            auto wake = core::Task::onCancel([&woken] { woken.set_value(); });
            woken.get_future().wait();
            cancelled.set_value(core::Task::isCancelled());
        });
        started.get_future().wait();
    }
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(answer.get());
    EXPECT_TRUE(eventually([&] { return core::Workers::running() == before; }))
        << "every thread returned";
}

TEST(StandingWorkersTest, JobsQueuedTogetherAllRunAndAFailingJobKeepsItsThread) {
    core::StandingWorkers workers("Standing test", "Standing job");
    std::atomic<int> done = 0;
    workers.run([] { throw std::runtime_error("broken job"); });
    for (int i = 0; i < 20; ++i) workers.run([&done] { ++done; });
    EXPECT_TRUE(eventually([&] { return done.load() == 20; }));
    EXPECT_TRUE(eventually([&] { return workers.threadCount() == 1 && workers.idleCount() == 1; }));
}

// A thread that polls for its next job before sleeping: a job queued during the poll runs on it,
// and the owner's end stops the poll at once (the poll here is far longer than any wait below).
TEST(StandingWorkersTest, APollingThreadTakesTheNextJobAndStopsWithItsOwner) {
    const auto before = core::Workers::running();
    {
        core::StandingWorkers workers("Standing test", "Standing job", 1, std::chrono::minutes(5));
        const auto first = runAndWait(workers);
        ASSERT_TRUE(eventually([&] { return workers.idleCount() == 1; }));
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(runAndWait(workers), first);
            ASSERT_TRUE(eventually([&] { return workers.idleCount() == 1; }));
        }
        EXPECT_EQ(workers.threadCount(), 1u);
    }
    EXPECT_TRUE(eventually([&] { return core::Workers::running() == before; }))
        << "the polling thread returned with its owner";
}

// A job announced ahead (the read after a release's checks): it runs on the idle thread woken
// for it, however long that thread would poll, and no other thread starts. An announcement with
// nothing idle does nothing, and the owner's end stops a poll no job ended.
TEST(StandingWorkersTest, AnAnnouncedJobRunsOnTheIdleThreadWokenForIt) {
    const auto before = core::Workers::running();
    {
        core::StandingWorkers workers("Standing test", "Standing job");
        workers.expect(std::chrono::minutes(5));
        EXPECT_EQ(workers.threadCount(), 0u);
        const auto first = runAndWait(workers);
        ASSERT_TRUE(eventually([&] { return workers.idleCount() == 1; }));
        for (int i = 0; i < 20; ++i) {
            workers.expect(std::chrono::minutes(5));
            EXPECT_EQ(runAndWait(workers), first);
            ASSERT_TRUE(eventually([&] { return workers.idleCount() == 1; }));
        }
        EXPECT_EQ(workers.threadCount(), 1u);
        workers.expect(std::chrono::minutes(5));
    }
    EXPECT_TRUE(eventually([&] { return core::Workers::running() == before; }))
        << "the thread polling for an announced job returned with its owner";
}

}  // namespace
