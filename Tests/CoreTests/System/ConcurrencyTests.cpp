#include <gtest/gtest.h>

#include <thread>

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
