/*
 * Runs delayed jobs on the main thread with the help of a single waiting thread. A new timer is
 * filed under its deadline and wakes the thread, which sleeps until the earliest one is due and
 * posts it to the main queue. An ID stays in the live set until the timer is cancelled or its job
 * is about to run. The mutex guards all of this shared state.
 */
#include "Gleaner/Platform/MonitorClock.hpp"

#include "Core/System/MainQueue.hpp"

namespace gleaner {

struct MainQueueClock::Shared {
    std::mutex mutex;
    std::condition_variable_any wake;
    TimerID nextID = 1;
    // Waiting timers by deadline; the cancelled set is read again on the main thread, so a
    // timer cancelled after it was posted still does not run.
    std::multimap<std::chrono::steady_clock::time_point, std::pair<TimerID, std::function<void()>>> waiting;
    std::set<TimerID> live;
};

MainQueueClock::MainQueueClock()
    : shared_(std::make_shared<Shared>()), thread_([this](std::stop_token stop) { run(stop); }) {}

// thread_ is declared after shared_, so it is joined before this object lets go of the state.
MainQueueClock::~MainQueueClock() {
    thread_.request_stop();
    shared_->wake.notify_all();
}

MonitorClock::TimerID MainQueueClock::after(double seconds, std::function<void()> job) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
    TimerID id = 0;
    {
        std::lock_guard lock(shared_->mutex);
        id = shared_->nextID++;
        shared_->live.insert(id);
        shared_->waiting.emplace(deadline, std::make_pair(id, std::move(job)));
    }
    shared_->wake.notify_all();
    return id;
}

void MainQueueClock::cancel(TimerID timer) {
    std::lock_guard lock(shared_->mutex);
    // The job itself stays in waiting until its deadline, when the missing ID gets it dropped.
    shared_->live.erase(timer);
}

void MainQueueClock::run(std::stop_token stop) {
    std::unique_lock lock(shared_->mutex);
    while (!stop.stop_requested()) {
        if (shared_->waiting.empty()) {
            shared_->wake.wait(lock, stop, [&] { return !shared_->waiting.empty(); });
            continue;
        }
        const auto deadline = shared_->waiting.begin()->first;
        if (std::chrono::steady_clock::now() < deadline) {
            // An earlier timer ends this wait, so the loop starts over with the new first
            // deadline.
            shared_->wake.wait_until(lock, stop, deadline, [&] {
                return !shared_->waiting.empty() && shared_->waiting.begin()->first < deadline;
            });
            continue;
        }
        auto node = shared_->waiting.extract(shared_->waiting.begin());
        auto [id, job] = std::move(node.mapped());
        if (!shared_->live.contains(id)) continue;
        std::weak_ptr<Shared> weak = shared_;
        core::MainQueue::post([weak, id, job = std::move(job)] {
            auto shared = weak.lock();
            if (!shared) return;
            {
                std::lock_guard guard(shared->mutex);
                if (shared->live.erase(id) == 0) return;
            }
            // The lock has ended by now, so the job may itself call after or cancel.
            job();
        });
    }
}

}  // namespace gleaner
