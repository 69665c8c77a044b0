#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "Core/System/Workers.hpp"
#include "Gleaner/ConcurrencyGate.hpp"

namespace gleaner {

/// Holds the first of several answers; later ones are dropped. The answer is decided under the
/// lock, and waiters are woken outside it.
template <class T>
class OnceResume {
public:
    /// True when this was the first answer.
    bool resume(T value) {
        {
            const std::scoped_lock lock(mutex_);
            if (value_) return false;
            value_.emplace(std::move(value));
        }
        condition_.notify_all();
        return true;
    }

    /// Waits at most `timeout` for an answer; nothing when none came.
    std::optional<T> waitFor(std::chrono::duration<double> timeout) {
        std::unique_lock lock(mutex_);
        condition_.wait_for(lock, timeout, [this] { return value_.has_value(); });
        return value_;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    std::optional<T> value_;
};

/// A time-out as a wait can take it: not negative, not NaN, at most a day.
inline double boundedSeconds(double seconds) {
    if (!(seconds > 0)) return 0;
    return seconds < 86400 ? seconds : 86400;
}

/// The texts a guarded call logs.
struct GuardedCallMessages {
    std::function<void()> capReached;       // no slot was free; the call answered at once
    std::function<void()> deadlineMissed;   // the deadline answered; the slot was released then
};

/// Runs blocking `work` on a worker thread of its own and waits for the first of two answers:
/// the work's result, or `fallback` at `timeout` seconds. Whichever answers first releases the
/// gate's slot, exactly once; a result that arrives after the deadline is dropped, and its
/// worker counts as abandoned on the gate until it returns. With no slot free (or too many
/// abandoned workers) the call answers `fallback` at once and starts nothing. Never throws
/// through: work that throws counts as answering the fallback.
/// The workers of every guarded call; an abandoned one is joined when it returns.
core::Workers& guardedCallWorkers();

template <class T>
T guardedCall(const std::shared_ptr<ConcurrencyGate>& gate, std::int64_t limit, double timeout, std::function<T()> work, T fallback,
              const GuardedCallMessages& messages) {
    if (!gate->tryAcquire(limit)) {
        if (messages.capReached) messages.capReached();
        return fallback;
    }
    // Worker-side outcome: the first resume wins; the loser's value is dropped.
    struct Race {
        OnceResume<std::pair<bool, T>> answer;  // (answered by the work, value)
    };
    auto race = std::make_shared<Race>();
    try {
        guardedCallWorkers().start("Guarded call", [race, work, fallback, gate]() mutable {
            T value = fallback;
            try {
                value = work();
            } catch (...) {
                // A failing read answers nothing, like an absent one.
            }
            if (race->answer.resume({true, std::move(value)})) {
                gate->release();
            } else {
                gate->abandonedWorkerReturned();
            }
        });
    } catch (const std::system_error&) {
        gate->release();
        if (messages.capReached) messages.capReached();
        return fallback;
    }
    if (auto answered = race->answer.waitFor(std::chrono::duration<double>(boundedSeconds(timeout)))) {
        return std::move(answered->second);
    }
    if (race->answer.resume({false, fallback})) {
        // Counted before the release so the worker can never be seen as neither.
        gate->workerAbandoned();
        gate->release();
        if (messages.deadlineMissed) messages.deadlineMissed();
        return fallback;
    }
    // The work answered in the instant between the wait and the deadline's own answer.
    return std::move(race->answer.waitFor(std::chrono::duration<double>(0))->second);
}

}  // namespace gleaner
