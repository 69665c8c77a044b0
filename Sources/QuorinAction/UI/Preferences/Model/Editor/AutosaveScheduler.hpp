#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "Core/System/Clock.hpp"

namespace app {

/// When an editor saves: at once for a pick or a switch, 0.35 s after the last keystroke for
/// typing (a newer edit replaces the wait), and whatever is pending when the page goes away.
/// Calls `save` on the main thread; destroying the scheduler cancels the wait.
class AutosaveScheduler final {
public:
    static constexpr std::chrono::milliseconds typingDelay{350};

    AutosaveScheduler(std::shared_ptr<core::Clock> clock, std::function<void()> save);
    AutosaveScheduler(const AutosaveScheduler&) = delete;
    AutosaveScheduler& operator=(const AutosaveScheduler&) = delete;

    bool isPending() const { return pending_ != nullptr; }

    /// A keystroke: saves after the pause.
    void typed();
    /// A pick or a switch: saves now, the pending wait included.
    void changed();
    /// Runs the pending save now; nothing when none waits.
    void flush();
    /// Drops the pending save (the action is being deleted).
    void cancel();

private:
    std::shared_ptr<core::Clock> clock_;
    std::function<void()> save_;
    std::unique_ptr<core::TimerHandle> pending_;
};

}  // namespace app
