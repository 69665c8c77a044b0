#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "Core/System/MainQueue.hpp"

namespace core {

/// A main queue for a process without an event loop (the command line, benchmarks): the thread
/// that made it is the main thread and runs what is posted when it asks to. Work comes back from
/// worker threads, so the queue sleeps until a job arrives rather than ending when it runs dry.
class WaitingMainQueue final : public MainQueue::Backend {
public:
    void post(MainQueue::Job job) override;
    bool isMainThread() const override { return std::this_thread::get_id() == owner_; }

    /// Runs jobs as they come until `done` holds.
    void runUntil(const std::function<bool()>& done);

private:
    std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<MainQueue::Job> jobs_;
};

}  // namespace core
