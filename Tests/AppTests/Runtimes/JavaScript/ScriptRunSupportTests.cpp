/*
 * Tests the pieces that bound and settle a script run, apart from one another: the guard that
 * stops a script at its deadline or on cancellation, the record of a promise, the box of running
 * fetches, the gate that limits evaluations in flight, and the choice of thread. The guard tests
 * use a clock moved by hand, so even limits of centuries are checked without waiting. The thread
 * test uses real threads and short sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Runtimes/JavaScript/FetchTaskBox.hpp"
#include "QuorinAction/Runtimes/JavaScript/JSExecutionGuard.hpp"
#include "QuorinAction/Runtimes/JavaScript/PromiseState.hpp"
#include "QuorinAction/Runtimes/JavaScript/ScriptRunThread.hpp"
#include "QuorinAction/Runtimes/JavaScript/SyncEvaluationGate.hpp"

namespace {

using app::JSExecutionGuard;
using namespace std::chrono_literals;

// A steady clock that moves only when the test says so.
struct FakeSteadyClock {
    JSExecutionGuard::Clock::time_point now = JSExecutionGuard::Clock::time_point(1000s);
    JSExecutionGuard::Now function() {
        // The function keeps a pointer to this object, so guards already built see each change of
        // now. The clock must therefore outlive them and stay where it is.
        return [this] { return now; };
    }
};

TEST(JSExecutionGuard, SlicesAreTheTimeLeftBetweenAMillisecondAndATenthOfASecond) {
    FakeSteadyClock clock;
    core::AtomicFlag timedOut;
    const JSExecutionGuard guard(1.0, timedOut, nullptr, clock.function());
    // The slice is the time left, held between 0.001 and 0.1 s: 0.35 is cut to 0.1, 0.05 passes
    // unchanged, and both 0.0005 and a deadline already passed are raised to 0.001, so a slice is
    // never zero or negative.
    const struct {
        const char* name;
        double secondsLeft;
        double slice;
    } cases[] = {{"0.35 s left", 0.35, 0.1},
                 {"0.05 s left", 0.05, 0.05},
                 {"0.0005 s left", 0.0005, 0.001},
                 {"past the deadline", -1, 0.001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Works back from the deadline: with the limit of 1 s, 0.35 s left is the moment 0.65 s
        // after the start, and -1 lies one second past the deadline.
        const auto at = guard.deadline() - std::chrono::duration_cast<JSExecutionGuard::Clock::duration>(
                                               std::chrono::duration<double>(c.secondsLeft));
        EXPECT_NEAR(guard.sliceDuration(at), c.slice, 1e-9);
    }
    // Asking for a slice marks no timeout, not even for the moment past the deadline.
    EXPECT_FALSE(timedOut.isSet());
}

TEST(JSExecutionGuard, TheCallbackStopsAtTheDeadlineOrOnCancellation) {
    FakeSteadyClock clock;
    core::AtomicFlag timedOut;
    core::AtomicFlag cancelled;
    JSExecutionGuard guard(0.5, timedOut, &cancelled, clock.function());
    // Without a context nothing is re-armed; the script goes on.
    clock.now += 350ms;
    // 350 of the 500 ms are used, so the script may go on.
    EXPECT_FALSE(app::terminateTimedOutScript(nullptr, &guard));
    EXPECT_FALSE(timedOut.isSet());
    clock.now += 150ms;
    // 350 + 150 ms is exactly the limit; reaching the deadline is enough to stop.
    EXPECT_TRUE(app::terminateTimedOutScript(nullptr, &guard));
    EXPECT_TRUE(timedOut.isSet());

    core::AtomicFlag otherTimeout;
    JSExecutionGuard cancelledGuard(10, otherTimeout, &cancelled, clock.function());
    cancelled.markCancelled();
    // The 10 s limit is still far off, so cancellation alone causes this stop. The timeout flag
    // stays unset, which keeps the two causes apart.
    EXPECT_TRUE(app::terminateTimedOutScript(nullptr, &cancelledGuard));
    EXPECT_FALSE(otherTimeout.isSet());
    // With no guard at all the answer is to stop.
    EXPECT_TRUE(app::terminateTimedOutScript(nullptr, nullptr));
}

TEST(JSExecutionGuard, ALimitPastTheClocksRangeMeansNoPracticalLimit) {
    using Clock = JSExecutionGuard::Clock;
    FakeSteadyClock clock;
    const auto start = clock.now;
    // Zero, negative and not-a-number limits put the deadline at the start. A limit of 9.2e9 s is
    // 9.2e18 ns; with the 1000 s of the start it still fits below the 64-bit maximum of about
    // 9.22e18. A limit of 1e10 s would need 1e19 ns, so the deadline becomes the largest time
    // point instead of overflowing.
    const struct {
        const char* name;
        double limit;
        Clock::time_point deadline;
        bool endsAtOnce;
    } cases[] = {
        {"none", 0, start, true},
        {"negative", -5, start, true},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), start, true},
        {"half a second", 0.5, start + 500ms, false},
        {"291 years, which still fit", 9.2e9, start + Clock::duration(9'200'000'000'000'000'000), false},
        {"past the clock's range", 1e10, Clock::time_point::max(), false},
        {"the largest double", std::numeric_limits<double>::max(), Clock::time_point::max(), false},
        {"infinite", std::numeric_limits<double>::infinity(), Clock::time_point::max(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::AtomicFlag timedOut;
        const JSExecutionGuard guard(c.limit, timedOut, nullptr, clock.function());
        EXPECT_EQ(guard.deadline(), c.deadline);
        // A yes from shouldTerminate also sets the flag, so this call has to come before the flag
        // is read.
        EXPECT_EQ(guard.shouldTerminate(start), c.endsAtOnce);
        EXPECT_EQ(timedOut.isSet(), c.endsAtOnce);
        if (c.endsAtOnce) continue;
        // A century on, a limit that did not fit still holds; the next slice is a full one.
        const auto later = start + std::chrono::hours(24 * 365 * 100);
        // A century is about 3.15e18 ns. The half-second limit has run out by then, while the one
        // of 291 years and those held at the maximum have not.
        EXPECT_EQ(guard.shouldTerminate(later), c.deadline <= later);
        // The shortest limit that gets here is 0.5 s, above the largest slice, so the expected
        // value is maximumSlice each time, for infinity too.
        EXPECT_NEAR(guard.sliceDuration(start), std::min(c.limit, JSExecutionGuard::maximumSlice), 1e-9);
    }
}

TEST(PromiseState, TheFirstSettlementWins) {
    // Any distinct non-null pointers stand for script values here.
    int a = 0, b = 0;
    // The pointers are only compared and never reach an engine, so the address of an int will do.
    const auto first = reinterpret_cast<JSValueRef>(&a);
    const auto second = reinterpret_cast<JSValueRef>(&b);
    app::PromiseState resolved;
    EXPECT_FALSE(resolved.isSettled());
    EXPECT_TRUE(resolved.resolve(first));
    // The return value tells whether the call settled the promise. A later call of either kind
    // returns false and leaves the first value in place.
    EXPECT_FALSE(resolved.reject(second));
    EXPECT_FALSE(resolved.resolve(second));
    EXPECT_EQ(resolved.resolvedValue(), first);
    EXPECT_EQ(resolved.rejectedValue(), nullptr);
    EXPECT_FALSE(resolved.isRejected());

    app::PromiseState rejected;
    EXPECT_TRUE(rejected.reject(first));
    EXPECT_FALSE(rejected.resolve(second));
    EXPECT_TRUE(rejected.isRejected());
    EXPECT_EQ(rejected.resolvedValue(), nullptr);
}

class CountingTask : public app::FetchTask {
  public:
    explicit CountingTask(std::int64_t identifier) : identifier_(identifier) {}
    std::int64_t taskIdentifier() const override { return identifier_; }
    void cancel() override { ++cancelled; }
    // A count rather than a flag, so that a second cancellation of the same task would show.
    std::atomic<int> cancelled = 0;

  private:
    std::int64_t identifier_;
};

TEST(FetchTaskBox, EndedBoxesCancelLateTasksAndCancelAllEmptiesTheList) {
    app::FetchTaskBox box;
    auto kept = std::make_shared<CountingTask>(1);
    auto removed = std::make_shared<CountingTask>(2);
    box.add(kept);
    box.add(removed);
    // Removing a task takes it out without cancelling it. The identifier 99 was never added, and
    // removing it changes nothing.
    box.remove(2);
    box.remove(99);
    EXPECT_FALSE(box.isEnded());
    box.cancelAll();
    EXPECT_TRUE(box.isEnded());
    EXPECT_EQ(kept->cancelled, 1);
    EXPECT_EQ(removed->cancelled, 0);
    // The first call emptied the list, so a second one finds nothing to cancel and the count stays
    // at 1.
    box.cancelAll();
    EXPECT_EQ(kept->cancelled, 1);

    auto late = std::make_shared<CountingTask>(3);
    // The box has ended, so a task that arrives now is cancelled as it is added and does not run
    // on unnoticed.
    box.add(late);
    EXPECT_EQ(late->cancelled, 1);

    app::FetchTaskBox finished;
    auto running = std::make_shared<CountingTask>(4);
    finished.add(running);
    // finish() ends the box as cancelAll() does, but leaves the running task alone. Tasks added
    // afterwards are cancelled all the same.
    finished.finish();
    EXPECT_TRUE(finished.isEnded());
    EXPECT_EQ(running->cancelled, 0);
    auto afterFinish = std::make_shared<CountingTask>(5);
    finished.add(afterFinish);
    EXPECT_EQ(afterFinish->cancelled, 1);
}

TEST(SyncEvaluationGate, RefusesBeyondItsCapacityUntilASlotIsGivenBack) {
    app::SyncEvaluationGate gate(2);
    EXPECT_TRUE(gate.tryEnter());
    {
        // The Slot takes no place of its own; it gives back one already taken when its scope ends.
        // The count is 1 here, 2 after the next tryEnter(), 1 after leave() and 0 after the scope.
        const app::SyncEvaluationGate::Slot slot(gate);
        EXPECT_TRUE(gate.tryEnter());
        // A refused entry takes no place, so it must not be matched by a leave().
        EXPECT_FALSE(gate.tryEnter());
        EXPECT_EQ(gate.inFlightCount(), 2u);
        gate.leave();
    }
    EXPECT_EQ(gate.inFlightCount(), 0u);
    EXPECT_EQ(app::SyncEvaluationGate::shared().capacity(), 4u);
}

TEST(ScriptRunThread, TheMainThreadHandsTheWorkToAWorkerAndAWorkerRunsItItself) {
    // While this object lives, the thread of the test counts as the main thread, which is what
    // sends the work to a worker.
    const core::ScopedMainQueue mainQueue;
    // On the main thread: the work runs on a worker, and the call returns after it has ended.
    {
        bool ended = false;
        std::thread::id worker;
        // The work writes to plain local variables by reference, which works only because
        // runAndWait returns after the work has ended. The sleep makes an early return show, as
        // ended would still be false.
        app::ScriptRunThread::runAndWait([&] {
            worker = std::this_thread::get_id();
            std::this_thread::sleep_for(5ms);
            ended = true;
        });
        EXPECT_TRUE(ended);
        EXPECT_NE(worker, std::this_thread::get_id()) << "a script never evaluates on the main thread";
        // The exception has to be carried from the worker to the caller; one that escapes a
        // std::thread ends the process.
        EXPECT_THROW(app::ScriptRunThread::runAndWait([] { throw std::runtime_error("script host"); }),
                     std::runtime_error);
    }

    // Four callers at once off the main thread, as the gate allows: each runs its own work on
    // its own thread, and a failure reaches its caller.
    std::vector<std::thread> callers;
    // The callers only count what went wrong, and the count is checked once they have all been
    // joined.
    std::atomic<int> wrong{0};
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&wrong] {
            const auto caller = std::this_thread::get_id();
            bool ended = false;
            std::thread::id worker;
            app::ScriptRunThread::runAndWait([&] {
                worker = std::this_thread::get_id();
                std::this_thread::sleep_for(5ms);
                ended = true;
            });
            if (!ended || worker != caller) ++wrong;
            try {
                app::ScriptRunThread::runAndWait([] { throw std::runtime_error("script host"); });
                // Reached only when the exception did not come through.
                ++wrong;
            } catch (const std::runtime_error&) {
            }
        });
    }
    // The threads hold a reference to wrong, and destroying a std::thread that is still joinable
    // ends the process, so the joins must come first.
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
