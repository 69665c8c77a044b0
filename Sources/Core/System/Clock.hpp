#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace core {

class TimerHandle;

/// How a `Clock` timer runs.
struct TimerOptions {
    bool repeating = false;
    /// Seconds by which a wake-up may be late, so the system can coalesce it with others.
    double tolerance = 0;
};

/// Time and main-queue timers. Objects that read the time or wait take a clock through their
/// constructor; the application's is `Clock::system()` (over Qt timers once the application
/// installs them), tests pass `testsupport::ManualClock`.
class Clock : public std::enable_shared_from_this<Clock> {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using SteadyTimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::milliseconds;
    using TimerID = std::uint64_t;

    using TimerOptions = core::TimerOptions;

    virtual ~Clock() = default;

    /// Wall time, for what is shown or stored.
    virtual TimePoint now() const = 0;
    /// Monotonic time, for intervals; it stands still while the machine sleeps.
    virtual SteadyTimePoint steadyNow() const = 0;

    /// Runs `job` on the main thread after `seconds` (negative counts as 0), and every
    /// `seconds` after that when repeating, until cancelled. Callable from any thread. A timer
    /// cancelled before its job starts never runs (again); IDs are never 0.
    virtual TimerID after(double seconds, std::function<void()> job, TimerOptions options = {}) = 0;
    /// Unknown or finished timers are ignored.
    virtual void cancel(TimerID timer) = 0;

    /// `after` with a handle that cancels the timer when destroyed. The clock must be owned by
    /// a `shared_ptr`; the handle keeps it.
    [[nodiscard]] std::unique_ptr<TimerHandle> schedule(Duration delay, Duration tolerance, bool repeating,
                                                        std::function<void()> fire);

    /// The process's clock: the installed one, else one whose timers wait on a thread of its
    /// own and post to the main queue.
    static std::shared_ptr<Clock> system();
    /// Installs the process's clock (nullptr goes back to the built-in one). The application
    /// installs its Qt-backed clock at start-up, before anything asks for `system()`.
    static void install(std::shared_ptr<Clock> clock);
};

/// A pending timer of a `Clock`; destroying the handle cancels it.
class TimerHandle final {
public:
    TimerHandle(std::shared_ptr<Clock> clock, Clock::TimerID timer) : clock_(std::move(clock)), timer_(timer) {}
    ~TimerHandle() { clock_->cancel(timer_); }
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;

private:
    std::shared_ptr<Clock> clock_;
    Clock::TimerID timer_;
};

inline std::unique_ptr<TimerHandle> Clock::schedule(Duration delay, Duration tolerance, bool repeating,
                                                    std::function<void()> fire) {
    const auto seconds = [](Duration d) { return std::chrono::duration<double>(d).count(); };
    const auto timer = after(seconds(delay), std::move(fire), TimerOptions{repeating, seconds(tolerance)});
    return std::make_unique<TimerHandle>(shared_from_this(), timer);
}

}  // namespace core
