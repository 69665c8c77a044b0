#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace gleaner {

/// Time and one-shot timers for the gesture state machines. Timer jobs run on the main thread;
/// a cancelled timer never runs.
class MonitorClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using TimerID = std::uint64_t;

    virtual ~MonitorClock() = default;
    virtual TimePoint now() const = 0;
    virtual TimerID after(double seconds, std::function<void()> job) = 0;
    virtual void cancel(TimerID timer) = 0;
};

/// The real clock: one waiting thread that posts due jobs to the main queue.
class MainQueueClock final : public MonitorClock {
public:
    MainQueueClock();
    ~MainQueueClock() override;
    MainQueueClock(const MainQueueClock&) = delete;
    MainQueueClock& operator=(const MainQueueClock&) = delete;

    TimePoint now() const override { return std::chrono::system_clock::now(); }
    TimerID after(double seconds, std::function<void()> job) override;
    void cancel(TimerID timer) override;

private:
    struct Shared;
    void run(std::stop_token stop);

    std::shared_ptr<Shared> shared_;
    std::jthread thread_;
};

}  // namespace gleaner
