#include "QuorinAction/Runtimes/JavaScript/RunCompletionQueue.hpp"

namespace app {

void RunCompletionQueue::post(Job job) {
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void RunCompletionQueue::wake() {
    {
        std::lock_guard guard(lock_);
        woken_ = true;
    }
    changed_.notify_all();
}

bool RunCompletionQueue::runOne(std::chrono::steady_clock::duration timeout) {
    Job job;
    {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, timeout, [&] { return woken_ || !jobs_.empty(); });
        woken_ = false;
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    job();
    return true;
}

void RunCompletionQueue::close() {
    std::deque<Job> dropped;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        dropped.swap(jobs_);
    }
}

}  // namespace app
