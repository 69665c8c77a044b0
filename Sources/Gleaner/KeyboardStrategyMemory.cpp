/*
 * Counts, per application, consecutive gestures read by the same learnable strategy, and hands
 * that strategy out once the count is full. noteFound raises or resets the count, learned consults
 * it and forget drops it, each holding the same mutex.
 */
#include "Gleaner/KeyboardStrategyMemory.hpp"

namespace gleaner {
namespace {

// What a gesture can go straight to: a read that needs no element. A menu copy presses the
// inspected application's item, and accessibility reads are the inspection's own.
bool isLearnable(SelectionStrategy strategy) {
    return strategy == SelectionStrategy::keyboardCopy || strategy == SelectionStrategy::primarySelection ||
           strategy == SelectionStrategy::officeScript;
}

}  // namespace

KeyboardStrategyMemory::KeyboardStrategyMemory(std::function<Clock::time_point()> now) : now_(std::move(now)) {
    if (!now_) now_ = &Clock::now;
}

std::shared_ptr<KeyboardStrategyMemory> KeyboardStrategyMemory::shared() {
    static const auto memory = std::make_shared<KeyboardStrategyMemory>();
    return memory;
}

std::optional<SelectionStrategy> KeyboardStrategyMemory::learned(const std::string& app) {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(app);
    if (found == entries_.end() || found->second.gestures < gesturesToLearn) return std::nullopt;
    if (now_() - found->second.learnt >= recheckInterval) {
        // One short of the threshold, 2 - 1 = 1: this gesture runs the cascade, and a single
        // matching noteFound brings the count back to 2 with a new time.
        found->second.gestures = gesturesToLearn - 1;
        return std::nullopt;
    }
    return found->second.strategy;
}

void KeyboardStrategyMemory::noteFound(const std::string& app, std::optional<SelectionStrategy> strategy) {
    const std::lock_guard lock(mutex_);
    if (!strategy || !isLearnable(*strategy)) {
        entries_.erase(app);
        return;
    }
    auto [entry, added] = entries_.try_emplace(app, Entry{*strategy, 0, {}});
    if (entry->second.strategy != *strategy) entry->second = Entry{*strategy, 0, {}};
    // A full count stops rising and keeps its time, so later successes do not postpone the
    // recheck.
    if (entry->second.gestures < gesturesToLearn && ++entry->second.gestures == gesturesToLearn)
        entry->second.learnt = now_();
}

void KeyboardStrategyMemory::forget(const std::string& app) {
    const std::lock_guard lock(mutex_);
    entries_.erase(app);
}

}  // namespace gleaner
