#pragma once

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Timers.hpp"

namespace app {

/// The application's main queue: jobs run on the Qt GUI thread's event loop.
class QtMainQueue final : public core::MainQueue::Backend {
public:
    void post(core::MainQueue::Job job) override;
    bool isMainThread() const override;
};

/// Main-thread timers over QTimer; a coarse timer type where the tolerance allows it.
class QtTimers final : public Timers {
public:
    std::unique_ptr<TimerHandle> schedule(Duration delay, Duration tolerance, bool repeating,
                                          std::function<void()> fire) override;
};

}  // namespace app
