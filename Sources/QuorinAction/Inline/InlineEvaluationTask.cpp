/*
 * Lets one outcome settle a task once, then passes it to the waiters in the order they registered;
 * those arriving later get it immediately.
 */
#include "QuorinAction/Inline/InlineEvaluationTask.hpp"

#include <utility>

namespace app {

void InlineEvaluationTask::whenFinished(Continuation continuation) {
    if (finished_) {
        continuation(value_);
        return;
    }
    waiters_.push_back(std::move(continuation));
}

void InlineEvaluationTask::finish(std::optional<std::string> value) {
    if (finished_) return;
    finished_ = true;
    value_ = std::move(value);
    canceller_ = nullptr;
    // A waiter may add waiters or cancel other tasks: run from a copy.
    const auto waiters = std::exchange(waiters_, {});
    for (const auto& waiter : waiters) waiter(value_);
}

void InlineEvaluationTask::cancel() {
    if (cancelled_ || finished_) {
        cancelled_ = true;
        return;
    }
    // Marked before finish runs the waiters, so a waiter that checks isCancelled can tell this
    // from an ordinary empty outcome.
    cancelled_ = true;
    if (auto canceller = std::exchange(canceller_, nullptr)) canceller();
    finish(std::nullopt);
}

}  // namespace app
