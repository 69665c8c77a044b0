#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Core/System/MainQueue.hpp"

namespace core {

/// The one way to run blocking work off the caller's thread. Each owner holds a `Workers`; every
/// run gets a named thread of its own, executes under `Task::run` with a token that `cancel`,
/// `newSession` and the owner's destruction cancel, and is joined by the process once it
/// returns (never detached). A result reaches the main queue only while the owner lives and the
/// run is current (not cancelled, no `newSession` since it started).
///
///     core::Workers workers_{"Rules"};                     // a member, declared last
///     workers_.start<Rules>("Rules load", [file] { return readRules(file); },
///                           [this](Rules rules) { apply(std::move(rules)); });   // main queue
///
/// Thread-safe. Destroying the owner never waits for its workers; destroy it on the main thread
/// when it delivers results. At exit the application calls `Workers::shutdown`.
class Workers final {
public:
    using RunID = std::uint64_t;

    /// Where runs execute. The default starts a named thread per run; tests pass a
    /// `testsupport::ManualWorkerLauncher`, which runs them on demand.
    class Launcher {
    public:
        virtual ~Launcher() = default;
        /// Runs `body` once, later, on some thread; `stop` is the run's own token source, for
        /// whoever cancels everything at exit. Throws `std::system_error` when it cannot start.
        virtual void launch(std::string name, std::stop_source stop, std::function<void()> body) = 0;
    };

    /// While one lives, the runs of owners without a launcher of their own are posted to the
    /// main queue and done there in turn, instead of each on a thread of its own. For the command
    /// line, whose main thread only waits for the catalogue's loads: starting a thread and waking
    /// the waiting one cost more than those jobs. Only for jobs that never wait for the main
    /// queue. Make and destroy it on the main thread.
    class RunsOnMainQueue final {
    public:
        RunsOnMainQueue();
        ~RunsOnMainQueue();
        RunsOnMainQueue(const RunsOnMainQueue&) = delete;
        RunsOnMainQueue& operator=(const RunsOnMainQueue&) = delete;
    };

    /// `owner` names the owner in the log.
    explicit Workers(std::string owner, std::shared_ptr<Launcher> launcher = nullptr);
    /// Cancels every run of this owner; results still on the way are dropped.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    /// Whether `run`'s result would still be delivered.
    bool isCurrent(RunID run) const;

    /// Starts `work` on a worker named `name` (the first 15 bytes name the thread). An exception
    /// escaping `work` is logged, a `CancellationError` quietly. Throws `std::system_error` when
    /// no thread can be started.
    RunID start(std::string name, std::function<void()> work);
    /// As above; then `deliver(result)` runs on the main queue while the run is current.
    template <class T>
    RunID start(std::string name, std::function<T()> work, std::function<void(T)> deliver);

    /// Cancels one run; its result is dropped.
    void cancel(RunID run);
    /// Cancels every run started so far and makes their results stale.
    void newSession();

    /// Workers of every owner that have not returned yet.
    static std::size_t running();
    /// For the process's end: cancels every worker of every owner, waits up to `grace` for them
    /// to return and logs each one still blocked. Answers the names of those.
    static std::vector<std::string> shutdown(std::chrono::milliseconds grace);

private:
    using Job = std::function<void()>;
    struct State {
        std::mutex mutex;
        bool alive = true;
        std::uint64_t session = 0;
        RunID next = 0;
        // Runs not finished yet, or whose result is still on its way: (session, token source).
        std::map<RunID, std::pair<std::uint64_t, std::stop_source>> runs;
    };
    RunID launch(std::string name, Job work, Job deliver);
    static bool isCurrent(State& state, RunID run);
    static void finish(State& state, RunID run);

    std::string owner_;
    std::shared_ptr<Launcher> launcher_;
    std::shared_ptr<State> state_;
};

template <class T>
Workers::RunID Workers::start(std::string name, std::function<T()> work, std::function<void(T)> deliver) {
    auto result = std::make_shared<std::optional<T>>();
    return launch(
        std::move(name), [result, work = std::move(work)] { result->emplace(work()); },
        [result, deliver = std::move(deliver)] {
            if (*result && deliver) deliver(std::move(**result));
        });
}

}  // namespace core
