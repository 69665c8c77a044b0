#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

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
        // A run inside cancelled work is cancelled from its start.
        core::Task::run(core::CancellationToken{}, [] { EXPECT_TRUE(core::Task::isCancelled()); });
        EXPECT_TRUE(core::Task::isCancelled());
    });
    EXPECT_FALSE(core::Task::isCancelled());
}

// Fault: asking for the current token outside a run stored one in the thread's slot, so the
// thread stayed cancelled for good once someone cancelled it.
TEST(TaskTest, OutsideARunNothingIsStoredAndNothingStaysCancelled) {
    EXPECT_FALSE(core::Task::current().stop_possible());
    core::CancellationToken owner;
    core::Task::run(owner, [&] {
        owner.cancel();
        EXPECT_TRUE(core::Task::isCancelled());
    });
    EXPECT_FALSE(core::Task::isCancelled());
    EXPECT_NO_THROW(core::Task::checkCancellation());
}

TEST(TaskTest, EachRunHasItsOwnTokenFollowingTheGivenOne) {
    std::stop_source given;
    std::stop_token first;
    core::Task::run(given.get_token(), [&] { first = core::Task::current(); });
    core::Task::run(given.get_token(), [&] {
        EXPECT_NE(core::Task::current(), first);
        EXPECT_NE(core::Task::current(), given.get_token());
        given.request_stop();
        EXPECT_TRUE(core::Task::isCancelled());
    });
    // The token of a finished run is no longer linked to anything.
    EXPECT_FALSE(first.stop_requested());
}

// Fault: a nested run replaced the outer token, so cancelling the outer work did not reach it.
TEST(TaskTest, ANestedRunFollowsItsOuterRunButNotTheOtherWay) {
    core::CancellationToken outer;
    core::CancellationToken inner;
    core::Task::run(outer, [&] {
        core::Task::run(inner, [&] {
            inner.cancel();
            EXPECT_TRUE(core::Task::isCancelled());
        });
        EXPECT_FALSE(core::Task::isCancelled());
        core::Task::run(core::CancellationToken{}, [&] {
            EXPECT_FALSE(core::Task::isCancelled());
            outer.cancel();
            EXPECT_TRUE(core::Task::isCancelled());
        });
    });
}

TEST(TaskTest, OnCancelWakesBlockingWorkFromTheCancellingThread) {
    core::CancellationToken token;
    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false;
    bool woken = false;
    std::thread worker([&] {
        core::Task::run(token, [&] {
            const auto wake = core::Task::onCancel([&] {
                std::lock_guard lock(mutex);
                woken = true;
                changed.notify_all();
            });
            std::unique_lock lock(mutex);
            waiting = true;
            changed.notify_all();
            changed.wait(lock, [&] { return woken; });
        });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting; });
    }
    token.cancel();
    worker.join();
    EXPECT_TRUE(woken);

    // Registered after the cancellation: called at once, on the registering thread.
    bool calledAtOnce = false;
    core::Task::run(token, [&] { const auto wake = core::Task::onCancel([&] { calledAtOnce = true; }); });
    EXPECT_TRUE(calledAtOnce);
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

// A drain of an empty queue takes no lock; what threads post while the owner drains in a loop
// must still all run, in the order each thread posted it.
TEST(MainQueueTest, JobsPostedWhileTheOwnerDrainsInALoopAllRunInOrder) {
    core::ScopedMainQueue scoped;
    constexpr int perThread = 2000;
    std::vector<int> first;
    std::vector<int> second;
    const auto poster = [](std::vector<int>& into) {
        return std::thread([&into] {
            for (int i = 0; i < perThread; ++i) core::MainQueue::post([&into, i] { into.push_back(i); });
        });
    };
    auto a = poster(first);
    auto b = poster(second);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((first.size() < perThread || second.size() < perThread) && std::chrono::steady_clock::now() < deadline) {
        scoped.drain();
    }
    a.join();
    b.join();
    scoped.drain();
    ASSERT_EQ(first.size(), std::size_t{perThread});
    ASSERT_EQ(second.size(), std::size_t{perThread});
    for (int i = 0; i < perThread; ++i) {
        ASSERT_EQ(first[i], i);
        ASSERT_EQ(second[i], i);
    }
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

    core::ScopedMainQueue mainQueue;
    core::Published<std::string> published("a");
    std::vector<std::string> values;
    auto s = published.subscribeWithCurrent([&](const std::string& v) { values.push_back(v); });
    published.set("b");
    EXPECT_EQ(values, (std::vector<std::string>{"a", "b"}));
}

// Fault: send called a copy of every handler, so one whose subscription ended earlier in the same
// send (here by destroying its owner) still ran, on freed memory.
TEST(SubjectTest, AHandlerEndedEarlierInTheSameSendIsNotCalled) {
    struct Owner {
        std::vector<std::string>& calls;
        core::Subscription subscription;
    };
    core::Subject<int> subject;
    std::vector<std::string> calls;
    auto owner = std::make_unique<Owner>(Owner{calls, {}});
    auto first = subject.subscribe([&](const int&) {
        calls.push_back("first");
        owner.reset();
    });
    owner->subscription = subject.subscribe([o = owner.get()](const int&) { o->calls.push_back("second"); });
    subject.send(1);
    subject.send(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first"}));
    EXPECT_EQ(subject.subscriberCount(), 1u);
}

TEST(SubjectTest, AHandlerMayEndItsOwnSubscription) {
    core::Subject<int> subject;
    int calls = 0;
    core::Subscription subscription;
    subscription = subject.subscribe([&](const int&) {
        ++calls;
        subscription.cancel();
    });
    subject.send(1);
    subject.send(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(subject.subscriberCount(), 0u);
}

// Fault: ending a subscription did not wait for a call in progress on another thread, so the
// handler went on using what its owner had already destroyed.
TEST(SubjectTest, EndingASubscriptionWaitsForACallOnAnotherThread) {
    core::Subject<int> subject;
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> ending{false};
    std::atomic<bool> finished{false};
    auto subscription = std::make_unique<core::Subscription>(subject.subscribe([&](const int&) {
        ++calls;
        inside = true;
        // Holds the call open until the main thread has started to end the subscription.
        while (!ending) std::this_thread::yield();
        for (int i = 0; i < 1000; ++i) std::this_thread::yield();
        finished = true;
    }));
    std::thread sender([&] { subject.send(1); });
    while (!inside) std::this_thread::yield();
    ending = true;
    subscription.reset();
    EXPECT_TRUE(finished);
    sender.join();
    subject.send(2);
    EXPECT_EQ(calls, 1);
}

TEST(SubjectTest, SendsAndEndsFromSeveralThreadsAtOnce) {
    core::Subject<int> subject;
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int i = 0; i < 3; ++i) {
        senders.emplace_back([&] {
            while (!stop) subject.send(1);
        });
    }
    for (int round = 0; round < 200; ++round) {
        auto counter = std::make_unique<std::atomic<int>>(0);
        auto subscription = subject.subscribe([c = counter.get()](const int&) { ++*c; });
        subscription.cancel();
        // After the cancel returned, the counter may go: no call can still reach it.
        counter.reset();
    }
    stop = true;
    for (auto& sender : senders) sender.join();
    EXPECT_EQ(subject.subscriberCount(), 0u);
}

#ifndef NDEBUG
// Fault: a published value had neither a lock nor a thread check, so a worker could change it
// while the main thread read it.
TEST(PublishedTest, SettingFromAWorkerIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            core::ScopedMainQueue mainQueue;
            core::Published<int> value(1);
            std::thread([&] { value.set(2); }).join();
        },
        "Published was used off the main thread");
}
#endif
