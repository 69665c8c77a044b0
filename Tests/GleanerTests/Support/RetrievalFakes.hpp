#pragma once

// Doubles of the platform seams a retrieval uses, and a capture of the library's log lines.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Gleaner/GleanerLogging.hpp"
#include "Gleaner/RetrievalServices.hpp"
#include "Gleaner/SelectionConfiguration.hpp"

namespace gleaner::testing {

/// Polls a condition until a generous limit; never a fixed sleep.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::yield();
    }
    return condition();
}

/// The defaults, with room for a loaded machine in the deadlines that race a double: a fake
/// answers at once, but on a guarded call's own thread, which a busy machine may not run before
/// a half-second deadline. Tests of a deadline firing set their own short one.
inline SelectionConfiguration patientConfiguration(SelectionConfiguration configuration = {}) {
    configuration.axReadTimeout = 30;
    configuration.pasteProbeTimeout = 30;
    configuration.officeScriptTimeout = 30;
    return configuration;
}

/// Collects the library's log lines while alive.
class LogCapture {
public:
    LogCapture() {
        GleanerLogging::setLogger([this](const std::string& line) {
            const std::scoped_lock lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { GleanerLogging::setLogger({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        const std::scoped_lock lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& line) const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    std::size_t count(const std::string& line) const {
        const auto all = lines();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

/// An accessibility element whose answers a test sets; a marker range is its own text.
class FakeElement final : public AXElement {
public:
    std::optional<std::string> selected;
    std::optional<std::string> markerText;  // exposed as a marker range when set
    std::optional<core::Rect> markerBounds;
    std::atomic<int> reads{0};

    std::optional<std::string> selectedText() override {
        ++reads;
        return selected;
    }
    std::optional<TextMarkerRange> selectedTextMarkerRange() override {
        ++reads;
        if (!markerText) return std::nullopt;
        return TextMarkerRange{std::make_shared<std::string>(*markerText)};
    }
    std::optional<std::string> string(const TextMarkerRange& range) override {
        ++reads;
        return *static_cast<const std::string*>(range.token.get());
    }
    std::optional<core::Rect> bounds(const TextMarkerRange&) override {
        ++reads;
        return markerBounds;
    }
};

inline TextMarkerRange markerRange(const std::string& text) { return {std::make_shared<std::string>(text)}; }

/// Services over doubles: inspections answer the queued targets in turn (the last one again when
/// the queue runs dry), the copy runs its trigger and answers `copied`, sleeps are recorded.
struct FakeServices {
    std::mutex mutex;
    std::deque<AXElementInspector::Target> targets;
    std::optional<SelectionResult> copied;
    int inspections = 0;
    int captures = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;
    std::vector<double> sleeps;
    // Shared with the detached press thread, which may outlive the fakes.
    std::shared_ptr<std::atomic<int>> presses = std::make_shared<std::atomic<int>>(0);
    std::function<std::string(const std::string&)> scriptRunner;
    std::optional<PrimarySelection> primary;
    bool withPrimary = false;
    std::shared_ptr<ConcurrencyGate> gate = std::make_shared<ConcurrencyGate>();
    // Each test's own: what keyboard gestures learn must not reach another test.
    std::shared_ptr<KeyboardStrategyMemory> keyboardStrategies = std::make_shared<KeyboardStrategyMemory>();

    RetrievalServices services() {
        RetrievalServices s;
        s.inspect = [this] {
            const std::scoped_lock lock(mutex);
            ++inspections;
            AXElementInspector::Target t = targets.empty() ? AXElementInspector::Target{} : targets.front();
            if (targets.size() > 1) targets.pop_front();
            return t;
        };
        s.copyCapture = [this](const std::function<void()>& trigger) {
            trigger();
            const std::scoped_lock lock(mutex);
            ++captures;
            return copied;
        };
        s.postKey = [this](std::uint32_t keysym, std::uint32_t modifiers) {
            const std::scoped_lock lock(mutex);
            keys.emplace_back(keysym, modifiers);
        };
        s.menuPress = [presses = presses](const AXElementRef&) { ++*presses; };
        s.sleep = [this](double seconds) {
            const std::scoped_lock lock(mutex);
            sleeps.push_back(seconds);
        };
        s.scriptRunner = scriptRunner;
        if (withPrimary) s.readPrimary = [this] { return primary; };
        s.inspectGate = gate;
        s.keyboardStrategies = keyboardStrategies;
        return s;
    }
};

}  // namespace gleaner::testing
