/*
 * Keeps two counters behind one mutex: slots in use and workers still blocked past their deadline.
 * They move independently, so releasing a slot does not clear an abandoned worker.
 */
#include "Gleaner/ConcurrencyGate.hpp"

namespace gleaner {

bool ConcurrencyGate::tryAcquire(std::int64_t limit) {
    const std::scoped_lock lock(mutex_);
    // Checked and incremented under the same lock, so two callers cannot both take the last slot.
    if (inFlight_ >= limit || abandoned_ >= maxAbandoned_) return false;
    ++inFlight_;
    return true;
}

void ConcurrencyGate::release() {
    const std::scoped_lock lock(mutex_);
    --inFlight_;
}

void ConcurrencyGate::workerAbandoned() {
    const std::scoped_lock lock(mutex_);
    ++abandoned_;
}

void ConcurrencyGate::abandonedWorkerReturned() {
    const std::scoped_lock lock(mutex_);
    --abandoned_;
}

std::int64_t ConcurrencyGate::inFlight() const {
    const std::scoped_lock lock(mutex_);
    return inFlight_;
}

std::int64_t ConcurrencyGate::abandoned() const {
    const std::scoped_lock lock(mutex_);
    return abandoned_;
}

const std::shared_ptr<ConcurrencyGate>& ConcurrencyGate::inspectGate() {
    static const auto gate = std::make_shared<ConcurrencyGate>();
    return gate;
}

}  // namespace gleaner
