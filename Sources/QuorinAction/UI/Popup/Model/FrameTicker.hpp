#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Core/System/Clock.hpp"

namespace app {

/// Calls a step once a frame (every 1/60 s) on a clock's repeating timer until stopped: what the
/// popup's fades and springs move by. Main thread.
class FrameTicker {
  public:
    /// None: the process's clock.
    explicit FrameTicker(std::shared_ptr<core::Clock> clock);
    ~FrameTicker();
    FrameTicker(const FrameTicker&) = delete;
    FrameTicker& operator=(const FrameTicker&) = delete;

    /// Starts calling `step` (a running ticker starts over with the new one).
    void start(std::function<void()> step);
    /// Safe from inside the step.
    void stop();
    bool isTicking() const { return timer_.has_value(); }
    core::Clock& clock() const { return *clock_; }

    static constexpr double frameSeconds = 1.0 / 60;

  private:
    std::shared_ptr<core::Clock> clock_;
    std::optional<core::Clock::TimerID> timer_;
};

}  // namespace app
