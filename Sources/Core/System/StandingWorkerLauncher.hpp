#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>

#include "Core/System/Workers.hpp"
#include "Core/System/StandingWorkers.hpp"

namespace core {

/// Runs an owner's `core::Workers` runs on standing threads instead of a new thread per run, for
/// owners whose runs come at every click and must start at once. Each run keeps its own token
/// (cancel, new session and the owner's end work as before); a run that blocks holds its thread
/// and the next run gets another. Destroying the launcher, which its `core::Workers` does when
/// it goes, cancels the runs in hand and ends the waiting threads without waiting. Thread-safe.
class StandingWorkerLauncher final : public core::Workers::Launcher {
public:
    /// `owner` names the owner in the log, `threadName` its threads; `keepIdle` threads stay,
    /// each polling for `spin` after a run before it sleeps (see `StandingWorkers`).
    StandingWorkerLauncher(std::string owner, std::string threadName, std::size_t keepIdle = 1,
                           std::chrono::microseconds spin = {});

    void launch(std::string name, std::stop_source stop, std::function<void()> body) override;

    const StandingWorkers& threads() const { return threads_; }

private:
    StandingWorkers threads_;
};

}  // namespace core
