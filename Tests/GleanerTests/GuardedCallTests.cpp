#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "Gleaner/GuardedCall.hpp"
#include "GleanerTests/Support/RetrievalFakes.hpp"

namespace gleaner {
namespace {

using namespace std::chrono_literals;

using testing::eventually;

struct Counters {
    std::atomic<int> cap{0};
    std::atomic<int> deadline{0};
    GuardedCallMessages messages() {
        return {[this] { ++cap; }, [this] { ++deadline; }};
    }
};

TEST(GuardedCall, WorkThatAnswersInTimeIsReturnedAndFreesItsSlot) {
    auto gate = std::make_shared<ConcurrencyGate>();
    Counters log;
    const int answer = guardedCall<int>(gate, 4, 5.0, [] { return 7; }, -1, log.messages());
    EXPECT_EQ(answer, 7);
    EXPECT_TRUE(eventually([&] { return gate->inFlight() == 0; }));
    EXPECT_EQ(log.deadline, 0);
    EXPECT_EQ(log.cap, 0);
    EXPECT_EQ(gate->abandoned(), 0);
}

TEST(GuardedCall, LateWorkAnswersTheFallbackAtTheDeadlineAndItsResultIsDropped) {
    auto gate = std::make_shared<ConcurrencyGate>();
    Counters log;
    std::promise<void> unblock;
    std::shared_future<void> released = unblock.get_future().share();
    std::atomic<bool> workReturned{false};
    const auto start = std::chrono::steady_clock::now();
    const int answer = guardedCall<int>(
        gate, 4, 0.05,
        [released, &workReturned] {
            released.wait();
            workReturned = true;
            return 7;
        },
        -1, log.messages());
    EXPECT_EQ(answer, -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_EQ(log.deadline, 1);
    EXPECT_EQ(gate->inFlight(), 0);  // released at the deadline, while the work still blocks
    EXPECT_EQ(gate->abandoned(), 1);
    unblock.set_value();
    EXPECT_TRUE(eventually([&] { return workReturned && gate->abandoned() == 0; }));
    EXPECT_EQ(gate->inFlight(), 0);  // no second release
    EXPECT_EQ(log.deadline, 1);
}

TEST(GuardedCall, TheCapRefusesAtOnceUntilADeadlineFreesASlot) {
    const auto deadline = std::chrono::milliseconds(300);
    // One attempt: four hung calls fill the gate and a fifth comes while all four still wait.
    // Answers whether it was conclusive: had a thread of this test stalled past the deadline, a
    // deadline could have freed a slot first, and the attempt is made again.
    const auto attempt = [&] {
        auto gate = std::make_shared<ConcurrencyGate>();
        Counters log;
        std::promise<void> unblock;
        std::shared_future<void> released = unblock.get_future().share();
        const auto hung = [released] {
            released.wait();
            return 1;
        };
        // Every deadline runs from a call that starts after this.
        const auto start = std::chrono::steady_clock::now();
        const auto inTime = [&] { return std::chrono::steady_clock::now() - start < deadline; };
        std::vector<std::future<int>> outstanding;
        for (int i = 0; i < 4; ++i)
            outstanding.push_back(std::async(std::launch::async, [&] { return guardedCall<int>(gate, 4, 0.3, hung, 0, log.messages()); }));
        while (gate->inFlight() != 4 && inTime()) std::this_thread::yield();
        const int fifth = guardedCall<int>(gate, 4, 0.3, [] { return 5; }, 0, log.messages());
        const bool conclusive = inTime();

        for (auto& call : outstanding) EXPECT_EQ(call.get(), 0);
        if (conclusive) {
            EXPECT_EQ(log.deadline, 4);
            // Before any deadline all four held their slots: the fifth was refused, without waiting.
            EXPECT_EQ(fifth, 0);
            EXPECT_EQ(log.cap, 1);
            // The deadlines freed the slots while the work still blocks.
            EXPECT_EQ(guardedCall<int>(gate, 4, 5.0, [] { return 5; }, 0, log.messages()), 5);
        }
        unblock.set_value();
        EXPECT_TRUE(eventually([&] { return gate->abandoned() == 0 && gate->inFlight() == 0; }));
        return conclusive;
    };
    for (int tries = 0; !attempt(); ++tries) ASSERT_LT(tries, 20) << "no attempt answered its fifth call within the deadline";
}

TEST(GuardedCall, AbandonedWorkersAreCappedSoAHungTargetCannotPileUpThreads) {
    auto gate = std::make_shared<ConcurrencyGate>(2);
    Counters log;
    std::promise<void> unblock;
    std::shared_future<void> released = unblock.get_future().share();
    std::atomic<int> started{0};
    const auto hung = [released, &started] {
        ++started;
        released.wait();
        return 1;
    };
    for (int i = 0; i < 2; ++i) EXPECT_EQ(guardedCall<int>(gate, 4, 0.02, hung, 0, log.messages()), 0);
    EXPECT_EQ(gate->abandoned(), 2);
    EXPECT_EQ(guardedCall<int>(gate, 4, 0.02, hung, 0, log.messages()), 0);
    EXPECT_EQ(log.cap, 1);
    EXPECT_TRUE(eventually([&] { return started == 2; }));
    unblock.set_value();
    EXPECT_TRUE(eventually([&] { return gate->abandoned() == 0; }));
    EXPECT_EQ(guardedCall<int>(gate, 4, 5.0, [] { return 3; }, 0, log.messages()), 3);
    EXPECT_EQ(started, 2);  // the refused call started no worker
}

}  // namespace
}  // namespace gleaner
