#include "Core/System/StandingWorkers.hpp"

#include <exception>
#include <thread>

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Task.hpp"

namespace core {

StandingWorkers::StandingWorkers(std::string owner, std::string threadName, std::size_t keepIdle,
                                 std::chrono::microseconds spin)
    : owner_(owner),
      threadName_(std::move(threadName)),
      keepIdle_(keepIdle),
      spin_(spin),
      state_(std::make_shared<State>()),
      workers_(std::move(owner)) {}

StandingWorkers::~StandingWorkers() = default;

void StandingWorkers::run(std::function<void()> job) {
    std::unique_lock lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    state_->hasJobs.store(true, std::memory_order_release);
    if (state_->jobs.size() <= state_->idle) {
        lock.unlock();
        state_->changed.notify_one();
        return;
    }
    // Counted as waiting from now on, so a job queued before the thread runs does not start
    // another one.
    ++state_->idle;
    ++state_->threads;
    try {
        workers_.start(threadName_, [state = state_, keepIdle = keepIdle_, spin = spin_, owner = owner_] {
            serve(*state, keepIdle, spin, owner);
        });
    } catch (...) {
        --state_->idle;
        --state_->threads;
        state_->jobs.pop_back();
        state_->hasJobs.store(!state_->jobs.empty(), std::memory_order_relaxed);
        throw;
    }
}

void StandingWorkers::expect(std::chrono::microseconds within) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->idle <= state_->jobs.size() || within.count() <= 0) return;
        state_->expected = true;
        state_->expectedWithin = within;
    }
    state_->changed.notify_one();
}

void StandingWorkers::serve(State& state, std::size_t keepIdle, std::chrono::microseconds spin,
                            const std::string& owner) {
    // The run's own token: the owner's end stops the wait and cancels the job in hand.
    const auto stop = core::Task::current();
    std::unique_lock lock(state.mutex);
    bool served = false;  // a new thread has a job waiting for it; only a thread that served one polls
    for (;;) {
        if (served && spin.count() > 0 && state.jobs.empty()) {
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + spin;
            while (!state.hasJobs.load(std::memory_order_acquire) && !stop.stop_requested() &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            lock.lock();
        }
        const bool woken =
            state.changed.wait(lock, stop, [&] { return !state.jobs.empty() || state.expected; });
        if (woken && state.jobs.empty()) {
            // Woken ahead of a job: it is polled for, still counted idle, so it comes here.
            const auto until = std::chrono::steady_clock::now() + state.expectedWithin;
            state.expected = false;
            lock.unlock();
            while (!state.hasJobs.load(std::memory_order_acquire) && !stop.stop_requested() &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            lock.lock();
            continue;
        }
        --state.idle;
        if (!woken) break;
        state.expected = false;  // the job it announced, or one before it
        auto job = std::move(state.jobs.front());
        state.jobs.pop_front();
        state.hasJobs.store(!state.jobs.empty(), std::memory_order_relaxed);
        served = true;
        lock.unlock();
        try {
            job();
        } catch (const core::CancellationError&) {
        } catch (const std::exception& failure) {
            core::Log::shell().error("A job of {} failed: {}", core::pub(owner), core::pub(std::string(failure.what())));
        } catch (...) {
            core::Log::shell().error("A job of {} failed", core::pub(owner));
        }
        job = nullptr;  // what it holds goes before the thread waits again
        lock.lock();
        if (state.idle >= keepIdle) break;
        ++state.idle;
    }
    --state.threads;
}

std::size_t StandingWorkers::threadCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->threads;
}

std::size_t StandingWorkers::idleCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->idle;
}

}  // namespace core
