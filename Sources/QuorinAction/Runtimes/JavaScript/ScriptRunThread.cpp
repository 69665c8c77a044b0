#include "QuorinAction/Runtimes/JavaScript/ScriptRunThread.hpp"

#include <exception>
#include <future>
#include <memory>

#include "Core/System/Error.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/StandingWorkers.hpp"

namespace app {

namespace {

/// The workers of every script evaluation. At most four evaluations run at once (the host's
/// gate); one thread waits between runs so a run seldom pays for starting one.
core::StandingWorkers& scriptWorkers() {
    static core::StandingWorkers workers("JavaScript host", "JS evaluation", 1);
    return workers;
}

}  // namespace

void ScriptRunThread::runAndWait(const std::function<void()>& work) {
    if (!core::MainQueue::isMainThread()) {
        work();
        return;
    }
    // Shared with the job: the job may still hold it when the caller, woken, has returned.
    auto done = std::make_shared<std::promise<void>>();
    auto returned = done->get_future();
    scriptWorkers().run([&work, done] {
        try {
            work();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    try {
        returned.get();
    } catch (const std::future_error& error) {
        // The job was dropped unstarted: the workers are going with the process.
        if (error.code() == std::future_errc::broken_promise) throw core::CancellationError();
        throw;
    }
}

}  // namespace app
