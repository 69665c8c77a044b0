#pragma once

#include <chrono>
#include <functional>

#include "Core/Extensions/AtomicFlag.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptCoreLibrary.hpp"

namespace app {

/// What the engine's time-limit callback decides on: the run's deadline on the steady clock and
/// its two flags. Not changed after it is made; the flags have locks of their own.
class JSExecutionGuard {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    /// The longest and the shortest slice of execution between two callbacks.
    static constexpr double maximumSlice = 0.1;
    static constexpr double minimumSlice = 0.001;

    /// Deadline = now + `timeout` seconds. `cancellationFlag` may be null. `now` is the steady
    /// clock unless a test gives its own.
    JSExecutionGuard(double timeout, core::AtomicFlag& timeoutFlag, const core::AtomicFlag* cancellationFlag,
                     Now now = {});

    /// True when the run is cancelled, or the deadline has passed (then the time-out flag is
    /// set; a cancelled run leaves it alone).
    bool shouldTerminate(Clock::time_point now) const;
    /// The seconds left until the deadline, clamped to [minimumSlice, maximumSlice].
    double sliceDuration(Clock::time_point now) const;
    Clock::time_point now() const { return now_(); }
    Clock::time_point deadline() const { return deadline_; }

    /// The library re-arming the limit; null leaves the limit as it is (tests).
    const JavaScriptCoreLibrary* library = nullptr;

  private:
    Now now_;
    Clock::time_point deadline_;
    core::AtomicFlag& timeoutFlag_;
    const core::AtomicFlag* cancellationFlag_;
};

/// The engine's should-terminate callback; `data` is the run's `JSExecutionGuard`. Stops the
/// script when the run is cancelled or past its deadline, else re-arms the group's limit for the
/// next slice and lets it continue.
bool terminateTimedOutScript(JSContextRef context, void* data);

}  // namespace app
