#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <utility>

#include "Gleaner/Platform/MonitorClock.hpp"

namespace testsupport {

/// A clock that moves only when the test says so; due timers run on the calling thread, in
/// deadline order, while it advances.
class ManualClock final : public gleaner::MonitorClock {
public:
    using Duration = TimePoint::duration;

    TimePoint now() const override { return now_; }

    TimerID after(double seconds, std::function<void()> job) override {
        const auto id = nextID_++;
        timers_.emplace(std::make_pair(now_ + toDuration(seconds), id), std::move(job));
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

    void advance(double seconds) {
        const auto end = now_ + toDuration(seconds);
        while (!timers_.empty() && timers_.begin()->first.first <= end) {
            auto node = timers_.extract(timers_.begin());
            now_ = node.key().first;
            node.mapped()();
        }
        now_ = end;
    }

    std::size_t pendingTimers() const { return timers_.size(); }

private:
    static Duration toDuration(double seconds) {
        return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
    }
    TimePoint now_ = TimePoint(std::chrono::hours(24 * 365 * 50));
    TimerID nextID_ = 1;
    std::map<std::pair<TimePoint, TimerID>, std::function<void()>> timers_;
};

}  // namespace testsupport
