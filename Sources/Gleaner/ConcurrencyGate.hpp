#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace gleaner {

/// Caps how many deadline-guarded calls of one kind are outstanding. A call holds a slot from a
/// successful `tryAcquire` until whichever side of its race answered first releases it, so a
/// call abandoned at its deadline gives its slot back although its worker may still be blocked.
/// Those abandoned workers are counted too: a target that never answers must not pile up
/// threads, so once `maxAbandoned` of them are still blocked, new calls are refused at once as if
/// the slots were taken, until one of them returns. Any thread.
class ConcurrencyGate {
public:
    static constexpr std::int64_t defaultMaxAbandoned = 8;

    explicit ConcurrencyGate(std::int64_t maxAbandoned = defaultMaxAbandoned) : maxAbandoned_(maxAbandoned) {}

    /// Takes a slot when fewer than `limit` are taken and fewer than `maxAbandoned` workers are
    /// still blocked past their deadline; otherwise answers false and changes nothing.
    bool tryAcquire(std::int64_t limit);
    /// Gives one slot back; paired with exactly one successful `tryAcquire`.
    void release();

    /// A worker whose call was answered by its deadline is still running.
    void workerAbandoned();
    /// Such a worker has returned at last.
    void abandonedWorkerReturned();

    std::int64_t inFlight() const;
    std::int64_t abandoned() const;

    /// The gate shared by the retrieval's element inspections and Copy presses.
    static const std::shared_ptr<ConcurrencyGate>& inspectGate();

private:
    mutable std::mutex mutex_;
    std::int64_t inFlight_ = 0;
    std::int64_t abandoned_ = 0;
    std::int64_t maxAbandoned_;
};

}  // namespace gleaner
