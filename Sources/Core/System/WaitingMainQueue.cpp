/*
 * Passes jobs from posting threads to the one inside `runUntil`, which runs them in posting order.
 */
#include "Core/System/WaitingMainQueue.hpp"

namespace core {

void WaitingMainQueue::post(MainQueue::Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    arrived_.notify_one();
}

void WaitingMainQueue::runUntil(const std::function<bool()>& done) {
    // Checked only between jobs, so whatever makes `done` true must happen in a job or be followed
    // by a post.
    while (!done()) {
        MainQueue::Job job;
        {
            std::unique_lock lock(mutex_);
            arrived_.wait(lock, [&] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so a job may itself call `post`.
        job();
    }
}

}  // namespace core
