/*
 * Counts running evaluations under a mutex and refuses at once when the cap is reached, so no
 * caller waits: with capacity 4, a fifth `tryEnter` returns false until a `leave`.
 */
#include "QuorinAction/Runtimes/JavaScript/SyncEvaluationGate.hpp"

namespace app {

SyncEvaluationGate& SyncEvaluationGate::shared() {
    static SyncEvaluationGate gate(4);
    return gate;
}

bool SyncEvaluationGate::tryEnter() {
    std::lock_guard guard(lock_);
    if (inFlight_ >= capacity_) return false;
    ++inFlight_;
    return true;
}

void SyncEvaluationGate::leave() {
    std::lock_guard guard(lock_);
    if (inFlight_ > 0) --inFlight_;
}

std::size_t SyncEvaluationGate::inFlightCount() const {
    std::lock_guard guard(lock_);
    return inFlight_;
}

}  // namespace app
