#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Core/System/Workers.hpp"

namespace core {

/// Worker threads that stay between jobs, for work that comes at every gesture and must start at
/// once: starting a thread per job costs more than the job itself. A job goes to an idle thread
/// when one waits, else to a new thread, so a job that blocks (an application that does not
/// answer) never holds up the next. After its job a thread stays while fewer than `keepIdle`
/// others wait; the rest return.
///
/// Each thread is a run of the owner's `core::Workers`: destroying the owner cancels the jobs in
/// flight (through `core::Task`) and ends the waiting threads, without waiting for either, and
/// the process joins them. Jobs queued but not started then are dropped. Thread-safe.
class StandingWorkers final {
public:
    /// `owner` names the owner in the log, `threadName` its threads. A thread that has finished
    /// a job polls for the next one for `spin` before it sleeps: for jobs that come in quick
    /// succession (a script's requests one after another) waking a sleeping thread costs more
    /// than the job.
    StandingWorkers(std::string owner, std::string threadName, std::size_t keepIdle = 1,
                    std::chrono::microseconds spin = {});
    ~StandingWorkers();
    StandingWorkers(const StandingWorkers&) = delete;
    StandingWorkers& operator=(const StandingWorkers&) = delete;

    /// Runs `job` on a standing thread. Throws `std::system_error` when a thread was needed and
    /// none could be started.
    void run(std::function<void()> job);

    /// Says a job is about to come: an idle thread wakes now and polls for it for up to
    /// `within` before it sleeps again, so the job does not wait for a sleeping thread to wake.
    /// Nothing when no thread is idle: the job will start one.
    void expect(std::chrono::microseconds within);

    /// Threads started and not yet returned.
    std::size_t threadCount() const;
    /// Threads waiting for a job.
    std::size_t idleCount() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable_any changed;
        std::deque<std::function<void()>> jobs;
        std::size_t idle = 0;
        std::size_t threads = 0;
        // Mirrors `!jobs.empty()` for the polling part of a wait, which takes no lock.
        std::atomic<bool> hasJobs{false};
        // A job announced by `expect`, and how long an idle thread polls for it.
        bool expected = false;
        std::chrono::microseconds expectedWithin{};
    };
    static void serve(State& state, std::size_t keepIdle, std::chrono::microseconds spin, const std::string& owner);

    std::string owner_;
    std::string threadName_;
    std::size_t keepIdle_;
    std::chrono::microseconds spin_;
    std::shared_ptr<State> state_;
    // Declared last: its destruction stops the threads first.
    core::Workers workers_;
};

}  // namespace core
