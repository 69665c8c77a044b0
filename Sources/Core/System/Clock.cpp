#include "Core/System/Clock.hpp"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "Core/System/MainQueue.hpp"

namespace core {
namespace {

std::chrono::steady_clock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
}

// The clock until the application installs its own (and the clock of tools and tests that use
// real time): one waiting thread that posts due jobs to the main queue. The thread starts with
// the first timer, so a process that only reads the time (the command line) never has it.
class ThreadClock final : public Clock {
public:
    ThreadClock() : shared_(std::make_shared<Shared>()) {}
    ~ThreadClock() override {
        thread_.request_stop();
        shared_->wake.notify_all();
    }

    TimePoint now() const override { return std::chrono::system_clock::now(); }
    SteadyTimePoint steadyNow() const override { return std::chrono::steady_clock::now(); }

    TimerID after(double seconds, std::function<void()> job, TimerOptions options) override {
        TimerID id = 0;
        {
            std::lock_guard lock(shared_->mutex);
            id = shared_->nextID++;
            // A repeating timer of no interval would keep the waiting thread busy.
            const auto interval = options.repeating ? std::max(toDuration(seconds), Interval(std::chrono::milliseconds(1)))
                                                    : toDuration(seconds);
            shared_->live.insert(id);
            shared_->waiting.emplace(std::chrono::steady_clock::now() + interval,
                                     Timer{id, options.repeating ? interval : Interval{}, options.repeating,
                                           std::make_shared<std::function<void()>>(std::move(job))});
            if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
        }
        shared_->wake.notify_all();
        return id;
    }

    void cancel(TimerID timer) override {
        std::lock_guard lock(shared_->mutex);
        shared_->live.erase(timer);
    }

private:
    using Interval = std::chrono::steady_clock::duration;
    struct Timer {
        TimerID id;
        Interval interval;
        bool repeating;
        std::shared_ptr<std::function<void()>> job;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable_any wake;
        TimerID nextID = 1;
        // Waiting timers by deadline; the live set is read again on the main thread, so a timer
        // cancelled after it was posted still does not run.
        std::multimap<std::chrono::steady_clock::time_point, Timer> waiting;
        std::set<TimerID> live;
    };

    void run(std::stop_token stop) {
        std::unique_lock lock(shared_->mutex);
        while (!stop.stop_requested()) {
            if (shared_->waiting.empty()) {
                shared_->wake.wait(lock, stop, [&] { return !shared_->waiting.empty(); });
                continue;
            }
            const auto deadline = shared_->waiting.begin()->first;
            if (std::chrono::steady_clock::now() < deadline) {
                shared_->wake.wait_until(lock, stop, deadline, [&] {
                    return !shared_->waiting.empty() && shared_->waiting.begin()->first < deadline;
                });
                continue;
            }
            auto node = shared_->waiting.extract(shared_->waiting.begin());
            Timer timer = std::move(node.mapped());
            if (!shared_->live.contains(timer.id)) continue;
            // A repeating timer waits from its due time, so late wake-ups do not add up.
            if (timer.repeating) shared_->waiting.emplace(deadline + timer.interval, timer);
            std::weak_ptr<Shared> weak = shared_;
            MainQueue::post([weak, id = timer.id, repeating = timer.repeating, job = timer.job] {
                auto shared = weak.lock();
                if (!shared) return;
                {
                    std::lock_guard guard(shared->mutex);
                    if (!shared->live.contains(id)) return;
                    if (!repeating) shared->live.erase(id);
                }
                (*job)();
            });
        }
    }

    std::shared_ptr<Shared> shared_;
    // Started under the shared mutex by the first `after`.
    std::jthread thread_;
};

std::mutex clockInstallMutex;
std::shared_ptr<Clock> installedClock;

}  // namespace

std::shared_ptr<Clock> Clock::system() {
    std::lock_guard lock(clockInstallMutex);
    if (!installedClock) installedClock = std::make_shared<ThreadClock>();
    return installedClock;
}

void Clock::install(std::shared_ptr<Clock> clock) {
    std::shared_ptr<Clock> previous;
    std::lock_guard lock(clockInstallMutex);
    previous = std::exchange(installedClock, std::move(clock));
}

}  // namespace core
