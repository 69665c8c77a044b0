#include "QuorinAction/Selection/StandingWorkers.hpp"

#include <exception>

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Task.hpp"

namespace app {

StandingWorkers::StandingWorkers(std::string owner, std::string threadName, std::size_t keepIdle)
    : owner_(owner),
      threadName_(std::move(threadName)),
      keepIdle_(keepIdle),
      state_(std::make_shared<State>()),
      workers_(std::move(owner)) {}

StandingWorkers::~StandingWorkers() = default;

void StandingWorkers::run(std::function<void()> job) {
    std::unique_lock lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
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
        workers_.start(threadName_, [state = state_, keepIdle = keepIdle_, owner = owner_] {
            serve(*state, keepIdle, owner);
        });
    } catch (...) {
        --state_->idle;
        --state_->threads;
        state_->jobs.pop_back();
        throw;
    }
}

void StandingWorkers::serve(State& state, std::size_t keepIdle, const std::string& owner) {
    // The run's own token: the owner's end stops the wait and cancels the job in hand.
    const auto stop = core::Task::current();
    std::unique_lock lock(state.mutex);
    for (;;) {
        const bool hasJob = state.changed.wait(lock, stop, [&] { return !state.jobs.empty(); });
        --state.idle;
        if (!hasJob) break;
        auto job = std::move(state.jobs.front());
        state.jobs.pop_front();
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

}  // namespace app
