#pragma once

#include <deque>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Core/System/Workers.hpp"

namespace testsupport {

/// Runs the work of a `core::Workers` on demand, on the test's thread, in the order it was
/// started; what it holds is inspectable. For a test that decides when background work returns.
class ManualWorkerLauncher final : public core::Workers::Launcher {
public:
    void launch(std::string name, std::stop_source stop, std::function<void()> body) override {
        runs_.push_back(Run{std::move(name), std::move(stop), std::move(body)});
    }

    std::size_t pending() const { return runs_.size(); }
    std::vector<std::string> pendingNames() const {
        std::vector<std::string> names;
        for (const auto& run : runs_) names.push_back(run.name);
        return names;
    }
    /// Whether the oldest waiting run was cancelled.
    bool nextIsCancelled() const { return !runs_.empty() && runs_.front().stop.stop_requested(); }

    /// Runs the oldest waiting work; false when none waits.
    bool runNext() {
        if (runs_.empty()) return false;
        auto run = std::move(runs_.front());
        runs_.pop_front();
        run.body();
        return true;
    }
    /// Runs work until none waits, including work started meanwhile; answers how much ran.
    std::size_t runAll() {
        std::size_t ran = 0;
        while (runNext()) ++ran;
        return ran;
    }

private:
    struct Run {
        std::string name;
        std::stop_source stop;
        std::function<void()> body;
    };
    std::deque<Run> runs_;
};

}  // namespace testsupport
