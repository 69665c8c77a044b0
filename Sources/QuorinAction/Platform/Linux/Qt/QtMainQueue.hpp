#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Core/System/Clock.hpp"
#include "Core/System/MainQueue.hpp"

namespace app {

/// The application's main queue: jobs run on the Qt GUI thread's event loop.
class QtMainQueue final : public core::MainQueue::Backend {
public:
    void post(core::MainQueue::Job job) override;
    bool isMainThread() const override;
};

/// The application's clock: timers are QTimers on the GUI thread, with a coarse timer type
/// where the tolerance allows it. Installed as `core::Clock::system()` at start-up.
class QtClock final : public core::Clock {
public:
    QtClock();

    TimePoint now() const override { return std::chrono::system_clock::now(); }
    SteadyTimePoint steadyNow() const override { return std::chrono::steady_clock::now(); }
    TimerID after(double seconds, std::function<void()> job, TimerOptions options = {}) override;
    void cancel(TimerID timer) override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace app
