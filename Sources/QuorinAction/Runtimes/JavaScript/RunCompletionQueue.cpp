/*
 * Hands jobs from posting threads to one pumping thread: the deque counts under the lock, and the
 * atomic flag lets `runOne` spin without taking it.
 */
#include "QuorinAction/Runtimes/JavaScript/RunCompletionQueue.hpp"

#include <algorithm>
#include <thread>

namespace app {

void RunCompletionQueue::post(Job job) {
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        jobs_.push_back(std::move(job));
        pending_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

void RunCompletionQueue::wake() {
    {
        std::lock_guard guard(lock_);
        woken_ = true;
        pending_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

bool RunCompletionQueue::runOne(std::chrono::steady_clock::duration timeout) {
    const auto start = std::chrono::steady_clock::now();
    const auto spinUntil = start + std::min<std::chrono::steady_clock::duration>(timeout, spin);
    while (!pending_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spinUntil) {
        std::this_thread::yield();
    }
    Job job;
    {
        std::unique_lock guard(lock_);
        changed_.wait_until(guard, start + timeout, [&] { return woken_ || !jobs_.empty(); });
        // One wait uses up a wake, so a wake with no job queued makes `runOne` return false once.
        woken_ = false;
        if (jobs_.empty()) {
            pending_.store(false, std::memory_order_relaxed);
            return false;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
        pending_.store(!jobs_.empty(), std::memory_order_relaxed);
    }
    // Run outside the lock, so a job may itself call `post` or `wake`.
    job();
    return true;
}

void RunCompletionQueue::close() {
    // Declared outside the locked block, so the dropped jobs' captures are destroyed after the
    // lock is released.
    std::deque<Job> dropped;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        dropped.swap(jobs_);
    }
}

}  // namespace app
