#include "Core/System/Workers.hpp"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <thread>

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Task.hpp"

namespace core {
namespace {

const LogChannel& threads() {
    static const LogChannel channel("Threads");
    return channel;
}

// Every worker thread of the process. A worker that returns hands its thread to the reaper,
// which joins it; so nothing is detached and `shutdown` sees every worker still running.
class Registry final : public Workers::Launcher {
public:
    void launch(std::string name, std::stop_source stop, std::function<void()> body) override {
        std::lock_guard lock(mutex_);
        if (!reaper_.joinable()) reaper_ = std::thread([this] { reap(); });
        const auto id = next_++;
        // Made under the lock: the thread's own end takes the lock, so it finds its entry.
        std::thread thread([this, id, name, body = std::move(body)] {
            ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
            body();
            std::lock_guard guard(mutex_);
            auto node = workers_.extract(id);
            finished_.push_back(std::move(node.mapped().thread));
            changed_.notify_all();
        });
        workers_.emplace(id, Worker{std::move(name), std::move(stop), std::move(thread)});
    }

    std::size_t running() {
        std::lock_guard lock(mutex_);
        return workers_.size();
    }

    std::vector<std::string> shutdown(std::chrono::milliseconds grace) {
        std::vector<std::stop_source> stops;
        {
            std::lock_guard lock(mutex_);
            for (auto& [id, worker] : workers_) stops.push_back(worker.stop);
        }
        // Outside the lock: cancelling runs the workers' wake-up callbacks.
        for (auto& stop : stops) stop.request_stop();
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, grace, [this] { return workers_.empty() && finished_.empty() && joining_ == 0; });
        std::vector<std::string> blocked;
        for (const auto& [id, worker] : workers_) blocked.push_back(worker.name);
        lock.unlock();
        for (const auto& name : blocked) {
            threads().error("The worker \"{}\" did not return at exit; it is left to the process's end", pub(name));
        }
        return blocked;
    }

private:
    struct Worker {
        std::string name;
        std::stop_source stop;
        std::thread thread;
    };

    void reap() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !finished_.empty(); });
            auto done = std::move(finished_);
            finished_.clear();
            joining_ = done.size();
            lock.unlock();
            for (auto& thread : done) thread.join();
            lock.lock();
            joining_ = 0;
            // Woken when the list is empty again, `shutdown` knows every returned worker is joined.
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, Worker> workers_;
    std::vector<std::thread> finished_;
    std::size_t joining_ = 0;
    std::thread reaper_;
};

// How many `RunsOnMainQueue` scopes are open.
std::atomic<int> mainQueueScopes{0};

// Lives until the process ends: workers still blocked at exit keep running into it, and the
// reaper keeps waiting; neither may meet a destroyed registry.
Registry& registry() {
    static auto* shared = new Registry;
    return *shared;
}

}  // namespace

Workers::RunsOnMainQueue::RunsOnMainQueue() { ++mainQueueScopes; }

Workers::RunsOnMainQueue::~RunsOnMainQueue() { --mainQueueScopes; }

Workers::Workers(std::string owner, std::shared_ptr<Launcher> launcher)
    : owner_(std::move(owner)), launcher_(std::move(launcher)), state_(std::make_shared<State>()) {}

Workers::~Workers() {
    std::vector<std::stop_source> stops;
    {
        std::lock_guard lock(state_->mutex);
        state_->alive = false;
        for (auto& [run, entry] : state_->runs) stops.push_back(entry.second);
    }
    for (auto& stop : stops) stop.request_stop();
}

bool Workers::isCurrent(RunID run) const { return isCurrent(*state_, run); }

Workers::RunID Workers::start(std::string name, std::function<void()> work) {
    return launch(std::move(name), std::move(work), nullptr);
}

void Workers::cancel(RunID run) {
    std::stop_source stop;
    {
        std::lock_guard lock(state_->mutex);
        const auto found = state_->runs.find(run);
        if (found == state_->runs.end()) return;
        stop = found->second.second;
    }
    stop.request_stop();
}

void Workers::newSession() {
    std::vector<std::stop_source> stops;
    {
        std::lock_guard lock(state_->mutex);
        ++state_->session;
        for (auto& [run, entry] : state_->runs) stops.push_back(entry.second);
    }
    for (auto& stop : stops) stop.request_stop();
}

std::size_t Workers::running() { return registry().running(); }

std::vector<std::string> Workers::shutdown(std::chrono::milliseconds grace) { return registry().shutdown(grace); }

Workers::RunID Workers::launch(std::string name, Job work, Job deliver) {
    std::stop_source stop;
    RunID run = 0;
    {
        std::lock_guard lock(state_->mutex);
        run = ++state_->next;
        state_->runs.emplace(run, std::make_pair(state_->session, stop));
    }
    auto body = [state = state_, owner = owner_, name, run, token = stop.get_token(), work = std::move(work),
                 deliver = std::move(deliver)] {
        bool returned = false;
        try {
            Task::run(token, work);
            returned = true;
        } catch (const CancellationError&) {
        } catch (const std::exception& failure) {
            threads().error("The worker \"{}\" of {} failed: {}", pub(name), pub(owner), pub(std::string(failure.what())));
        } catch (...) {
            threads().error("The worker \"{}\" of {} failed", pub(name), pub(owner));
        }
        // A run whose owner went, or that was cancelled, has nothing to deliver.
        if (!returned || !deliver || !isCurrent(*state, run)) return finish(*state, run);
        // The run's record ends with the job, whether the queue runs it or drops it.
        auto record = std::shared_ptr<void>(nullptr, [state, run](void*) { finish(*state, run); });
        MainQueue::post([state, run, record, deliver] {
            if (isCurrent(*state, run)) deliver();
        });
    };
    try {
        if (launcher_) {
            launcher_->launch(std::move(name), std::move(stop), std::move(body));
        } else if (mainQueueScopes.load() > 0) {
            MainQueue::post(std::move(body));
        } else {
            registry().launch(std::move(name), std::move(stop), std::move(body));
        }
    } catch (...) {
        finish(*state_, run);
        throw;
    }
    return run;
}

bool Workers::isCurrent(State& state, RunID run) {
    std::lock_guard lock(state.mutex);
    const auto found = state.runs.find(run);
    return state.alive && found != state.runs.end() && found->second.first == state.session &&
           !found->second.second.stop_requested();
}

void Workers::finish(State& state, RunID run) {
    std::lock_guard lock(state.mutex);
    state.runs.erase(run);
}

}  // namespace core
