#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace app {

/// The jobs delivered to one run's evaluating thread (answers of its fetch requests), which only
/// that thread's pump runs. `post` and `wake` are safe from any thread.
class RunCompletionQueue {
  public:
    using Job = std::function<void()>;

    void post(Job job);
    /// Ends a wait in progress (or the next one) without a job: the pump then checks its flags.
    void wake();
    /// Waits at most `timeout` for one job and runs it; answers whether one ran. The first
    /// `spin` of the wait polls instead of sleeping: an answer from loopback or a fast server
    /// comes sooner than the thread would wake.
    bool runOne(std::chrono::steady_clock::duration timeout);

    /// Whether a job or a wake waits to be taken.
    bool hasPending() const { return pending_.load(std::memory_order_acquire); }

    static constexpr std::chrono::microseconds spin{250};
    /// Drops the jobs still queued without running them; later posts are dropped too.
    void close();

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool woken_ = false;
    bool closed_ = false;
    // Mirrors `woken_ || !jobs_.empty()` for the polling part of a wait, which takes no lock.
    std::atomic<bool> pending_{false};
};

}  // namespace app
