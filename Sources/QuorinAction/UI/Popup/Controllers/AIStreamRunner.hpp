#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "Core/System/Task.hpp"
#include "Core/System/Workers.hpp"

namespace app {

class AIServiceManager;

/// The popup's AI streams, one current run per runner: the provider is read once per run, its
/// blocking stream runs on a worker under the run's token, and pieces reach the main queue in
/// batches (pieces that arrive while the previous batch still waits are joined to it).
/// Everything a superseded run posts, or a run whose runner has gone, is dropped. Main thread.
class AIStreamRunner final {
public:
    struct Outcome {
        enum class Kind { finished, cancelled, failed };
        Kind kind = Kind::finished;
        std::exception_ptr error;
        std::string description;
    };
    using RunID = std::uint64_t;

    /// `launcher` none: standing threads named for `name`, one more while all are busy.
    AIStreamRunner(AIServiceManager& ai, const std::string& name, std::shared_ptr<core::Workers::Launcher> launcher);
    ~AIStreamRunner();
    AIStreamRunner(const AIStreamRunner&) = delete;
    AIStreamRunner& operator=(const AIStreamRunner&) = delete;

    /// Starts a run that supersedes the current one; `onBatch` and then `onEnd` on the main queue.
    RunID start(core::CancellationToken token, std::string prompt, std::string text,
                std::function<void(std::string)> onBatch, std::function<void(Outcome)> onEnd);

private:
    AIServiceManager& ai_;
    RunID currentRun_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    core::Workers workers_;  // last: its runs are cancelled first on destruction
};

}  // namespace app
