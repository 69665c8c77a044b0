#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <utility>

#include "Core/System/Clock.hpp"

namespace testsupport {

/// A clock that moves only when the test says so; due timers run on the calling thread, in
/// deadline order, while it advances (also timers their jobs add). Not thread-safe: one test
/// thread drives it.
class ManualClock final : public core::Clock {
public:
    explicit ManualClock(TimePoint start = TimePoint(std::chrono::hours(24 * 365 * 50))) : now_(start) {}

    TimePoint now() const override { return now_; }
    SteadyTimePoint steadyNow() const override { return steady_; }

    TimerID after(double seconds, std::function<void()> job, TimerOptions options = {}) override {
        const auto id = nextID_++;
        const auto interval = toDuration(seconds);
        timers_.emplace(std::make_pair(steady_ + interval, id),
                        Timer{options.repeating ? std::max(interval, Interval(1)) : interval, options.repeating,
                              std::move(job)});
        return id;
    }

    void cancel(TimerID timer) override {
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->first.second == timer) {
                timers_.erase(it);
                return;
            }
        }
    }

    void advance(double seconds) { advance(toDuration(seconds)); }
    template <class Rep, class Period>
    void advance(std::chrono::duration<Rep, Period> by) {
        const auto end = steady_ + std::chrono::duration_cast<Interval>(by);
        while (!timers_.empty() && timers_.begin()->first.first <= end) {
            auto node = timers_.extract(timers_.begin());
            moveTo(node.key().first);
            auto job = node.mapped().job;
            if (node.mapped().repeating) {
                node.key().first += node.mapped().interval;
                timers_.insert(std::move(node));
            }
            job();
        }
        moveTo(end);
    }

    /// Moves wall time only, as when the machine sleeps: nothing fires, and timers (on steady
    /// time) are as far away as before.
    template <class Rep, class Period>
    void jump(std::chrono::duration<Rep, Period> by) {
        now_ += std::chrono::duration_cast<TimePoint::duration>(by);
    }

    std::size_t pendingTimers() const { return timers_.size(); }

private:
    using Interval = SteadyTimePoint::duration;
    struct Timer {
        Interval interval;
        bool repeating;
        std::function<void()> job;
    };

    static Interval toDuration(double seconds) {
        return std::chrono::duration_cast<Interval>(std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
    }
    void moveTo(SteadyTimePoint point) {
        now_ += std::chrono::duration_cast<TimePoint::duration>(point - steady_);
        steady_ = point;
    }

    TimePoint now_;
    SteadyTimePoint steady_ = SteadyTimePoint(std::chrono::hours(1));
    TimerID nextID_ = 1;
    std::map<std::pair<SteadyTimePoint, TimerID>, Timer> timers_;
};

}  // namespace testsupport
