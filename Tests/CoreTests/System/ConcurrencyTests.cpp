#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "Core/Rules/RuleEngine.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Subject.hpp"
#include "Core/System/Task.hpp"

TEST(TaskTest, TokenIsCurrentOnlyInsideRun) {
    core::CancellationToken token;
    token.cancel();
    EXPECT_FALSE(core::Task::isCancelled());
    core::Task::run(token, [] {
        EXPECT_TRUE(core::Task::isCancelled());
        EXPECT_THROW(core::Task::checkCancellation(), core::CancellationError);
        core::Task::run(core::CancellationToken{}, [] { EXPECT_FALSE(core::Task::isCancelled()); });
        EXPECT_TRUE(core::Task::isCancelled());
    });
    EXPECT_FALSE(core::Task::isCancelled());
}

TEST(MainQueueTest, ManualQueueRunsJobsWhenDrained) {
    auto queue = std::make_shared<core::ManualMainQueue>();
    core::MainQueue::install(queue);
    std::vector<int> ran;
    std::thread worker([&] { core::MainQueue::post([&] { ran.push_back(1); }); });
    worker.join();
    core::MainQueue::post([&] {
        ran.push_back(2);
        core::MainQueue::post([&] { ran.push_back(3); });
    });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queue->drain(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    core::MainQueue::install(nullptr);
}

// Fault: with no queue installed, post ran the job at once on the calling (worker) thread and
// every thread counted as the main thread.
TEST(MainQueueTest, PostingWithoutAQueueIsReportedAndNeverRunsTheJob) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(core::MainQueue::installed(), nullptr);
    EXPECT_FALSE(core::MainQueue::isMainThread());
#ifdef NDEBUG
    bool ran = false;
    core::MainQueue::post([&] { ran = true; });
    EXPECT_FALSE(ran);
#else
    EXPECT_DEATH(core::MainQueue::post([] { std::fputs("ran inline\n", stderr); }),
                 "no main queue is installed");
#endif
}

TEST(MainQueueTest, OnlyTheQueuesOwnThreadIsMain) {
    core::ScopedMainQueue mainQueue;
    EXPECT_TRUE(core::MainQueue::isMainThread());
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = core::MainQueue::isMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}

#ifndef NDEBUG
TEST(MainQueueTest, MainThreadOnlyTypesReportUseFromAWorker) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            core::ScopedMainQueue mainQueue;
            core::RuleEngine engine;
            std::thread([&] { (void)engine.resolvePolicies("org.example.Editor"); }).join();
        },
        "RuleEngine was used off the main thread");
}
#endif

TEST(SubjectTest, SubscriptionEndsWithItsObject) {
    core::Subject<int> subject;
    std::vector<int> seen;
    {
        auto subscription = subject.subscribe([&](const int& v) { seen.push_back(v); });
        subject.send(1);
        subject.send(1);
    }
    subject.send(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 1}));

    core::Published<std::string> published("a");
    std::vector<std::string> values;
    auto s = published.subscribeWithCurrent([&](const std::string& v) { values.push_back(v); });
    published.set("b");
    EXPECT_EQ(values, (std::vector<std::string>{"a", "b"}));
}
