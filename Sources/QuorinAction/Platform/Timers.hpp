#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace app {

/// A pending timer; destroying the handle cancels it.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

/// Main-thread timers: `fire` runs on the main thread after `delay`, and again every `delay`
/// when repeating, until the handle is destroyed. `tolerance` lets the system coalesce
/// wake-ups. The application uses Qt timers; tests use a manual clock.
class Timers {
public:
    using Duration = std::chrono::milliseconds;

    virtual ~Timers() = default;
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> schedule(Duration delay, Duration tolerance, bool repeating,
                                                                std::function<void()> fire) = 0;
};

}  // namespace app
