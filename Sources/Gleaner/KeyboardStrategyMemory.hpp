#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Gleaner/SelectionStrategy.hpp"

namespace gleaner {

/// Per application, the strategy that found its last keyboard selections when accessibility
/// gave nothing for them (an editor whose text is not accessible: the copy); only strategies
/// that need no inspected element (the copy chord, PRIMARY, an office script) are learnt. After
/// `gesturesToLearn` such gestures in a row with the same strategy, a keyboard gesture in that
/// application goes straight to it and skips the inspection, which there only runs to its
/// deadline. Accessibility that finds the text, another strategy or no text at all starts
/// the count again. A strategy learnt `recheckInterval` ago gives one gesture back to the
/// cascade: an application whose accessibility was only slow for a moment is asked again, and
/// one gesture of the cascade that finds the same learns it again. Thread-safe.
class KeyboardStrategyMemory {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int gesturesToLearn = 2;
    static constexpr std::chrono::seconds recheckInterval{300};

    explicit KeyboardStrategyMemory(std::function<Clock::time_point()> now = &Clock::now);

    /// The process-wide memory every coordinator shares unless it is given its own.
    static std::shared_ptr<KeyboardStrategyMemory> shared();

    /// The strategy to go straight to for `app`'s next keyboard gesture; nothing to run the
    /// cascade.
    std::optional<SelectionStrategy> learned(const std::string& app);

    /// A keyboard gesture in `app` was read by `strategy` (nothing: no text was found).
    void noteFound(const std::string& app, std::optional<SelectionStrategy> strategy);

    /// The learned strategy failed: back to the cascade, which learns again.
    void forget(const std::string& app);

private:
    struct Entry {
        SelectionStrategy strategy;
        int gestures = 0;
        Clock::time_point learnt;
    };
    std::function<Clock::time_point()> now_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace gleaner
