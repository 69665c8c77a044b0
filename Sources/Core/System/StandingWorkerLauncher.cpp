#include "Core/System/StandingWorkerLauncher.hpp"

#include <utility>

namespace core {

StandingWorkerLauncher::StandingWorkerLauncher(std::string owner, std::string threadName, std::size_t keepIdle,
                                               std::chrono::microseconds spin)
    : threads_(std::move(owner), std::move(threadName), keepIdle, spin) {}

void StandingWorkerLauncher::launch(std::string, std::stop_source, std::function<void()> body) {
    // The body runs its work under the run's own token, nested in the standing thread's: the
    // run is cancelled by its owner as before, and by the launcher's end or the process's exit
    // through the thread's.
    threads_.run(std::move(body));
}

}  // namespace core
