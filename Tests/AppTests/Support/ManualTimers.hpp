#pragma once

#include <chrono>
#include <map>
#include <memory>

#include "QuorinAction/Platform/Timers.hpp"

namespace apptest {

/// Timers on a clock that only `advance` moves; due timers fire in order of their due time.
/// `now()` is that clock as wall time, for code that reads both.
class ManualTimers final : public app::Timers {
public:
    using Clock = std::chrono::system_clock;

    explicit ManualTimers(Clock::time_point start = Clock::time_point(std::chrono::seconds(1'800'000'000)))
        : now_(start) {}

    std::unique_ptr<app::TimerHandle> schedule(Duration delay, Duration, bool repeating,
                                               std::function<void()> fire) override {
        const auto id = nextID_++;
        timers_[id] = Timer{now_ + delay, delay, repeating, std::move(fire)};
        return std::make_unique<Handle>(alive_, timers_, id);
    }

    Clock::time_point now() const { return now_; }
    std::size_t pending() const { return timers_.size(); }

    /// Moves the clock forward, firing what falls due on the way (also timers a callback adds).
    void advance(Duration by) {
        const auto end = now_ + by;
        for (;;) {
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
            }
            if (next == timers_.end()) break;
            now_ = std::max(now_, next->second.due);
            auto fire = next->second.fire;
            if (next->second.repeating) {
                next->second.due += next->second.interval;
            } else {
                timers_.erase(next);
            }
            fire();
        }
        now_ = end;
    }
    /// Moves the clock without firing anything (the machine slept).
    void jump(Duration by) {
        now_ += by;
        for (auto& [id, timer] : timers_) timer.due += by;
    }

private:
    struct Timer {
        Clock::time_point due;
        Duration interval;
        bool repeating;
        std::function<void()> fire;
    };
    class Handle final : public app::TimerHandle {
    public:
        Handle(std::weak_ptr<bool> alive, std::map<int, Timer>& timers, int id) : alive_(std::move(alive)), timers_(timers), id_(id) {}
        ~Handle() override {
            if (alive_.lock()) timers_.erase(id_);
        }

    private:
        std::weak_ptr<bool> alive_;
        std::map<int, Timer>& timers_;
        int id_;
    };

    Clock::time_point now_;
    std::map<int, Timer> timers_;
    int nextID_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace apptest
