#include "QuorinAction/Extensions/ExtensionsDirectoryWatcher.hpp"

#include <sys/prctl.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "Core/Log.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/Extensions/FolderEventTicker.hpp"

namespace app {

namespace {

/// One worker for the watcher's life: it polls, then sleeps until the next poll or until the
/// worker is cancelled (the ticker destroyed, or the process ending).
class WorkerTicker final : public ExtensionsDirectoryWatcher::Ticker {
public:
    void start(std::chrono::milliseconds interval, std::chrono::milliseconds leeway,
               std::function<void()> poll) override {
        workers_.start("Extensions poll", [interval, leeway, poll = std::move(poll)] {
            // The kernel may end the sleep up to the leeway late, to wake with other timers.
            ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(leeway.count()) * 1'000'000UL, 0, 0, 0);
            const auto stop = core::Task::current();
            std::mutex mutex;
            std::condition_variable_any never;
            for (;;) {
                poll();
                std::unique_lock lock(mutex);
                never.wait_for(lock, stop, interval, [] { return false; });
                if (stop.stop_requested()) return;
            }
        });
    }

private:
    core::Workers workers_{"Extensions watch"};
};

}  // namespace

ExtensionsDirectoryWatcher::ExtensionsDirectoryWatcher(Reload reload, std::unique_ptr<Ticker> ticker)
    : reload_(std::move(reload)), ticker_(std::move(ticker)) {}

ExtensionsDirectoryWatcher::~ExtensionsDirectoryWatcher() = default;

double ExtensionsDirectoryWatcher::leeway(double interval) {
    const auto milliseconds = std::max(10.0, std::trunc(250.0 * interval));
    return milliseconds / 1000.0;
}

void ExtensionsDirectoryWatcher::start(const std::filesystem::path& folder, double interval) {
    core::MainQueue::assertMainThread("ExtensionsDirectoryWatcher");
    if (started_) return;
    started_ = true;
    auto poller = std::make_shared<Poller>();
    poller->root = folder;
    poller->confirmed = [alive = std::weak_ptr<bool>(alive_), this] {
        core::MainQueue::post([alive, this] {
            if (alive.lock()) changeConfirmed();
        });
    };
    // The kernel's file events pace the polls where it reports every change; a clock elsewhere.
    if (!ticker_) ticker_ = FolderEventTicker::make(folder);
    if (!ticker_) ticker_ = std::make_unique<WorkerTicker>();
    try {
        ticker_->start(std::chrono::milliseconds(static_cast<std::int64_t>(interval * 1000)),
                       std::chrono::milliseconds(static_cast<std::int64_t>(leeway(interval) * 1000)),
                       [poller] { poller->poll(); });
    } catch (const std::system_error& failure) {
        // No thread to spare: the folder is not watched; a restart of the application watches it.
        core::Log::extensions().error("The extensions folder is not watched: {}", core::pub(std::string(failure.what())));
    }
}

void ExtensionsDirectoryWatcher::Poller::poll() {
    auto snapshot = ExtensionsSnapshot::build(root);
    // The first snapshot is the one later polls are compared with.
    if (!hasFirstSnapshot) {
        hasFirstSnapshot = true;
        lastSeen = std::move(snapshot);
        return;
    }
    // A missing or unreadable folder changes nothing: the same folder coming back unchanged
    // causes no reload.
    if (!snapshot) return;
    if (snapshot == lastSeen) {
        pending.reset();
        return;
    }
    if (snapshot == pending) {
        lastSeen = std::move(snapshot);
        pending.reset();
        confirmed();
        return;
    }
    pending = std::move(snapshot);
}

void ExtensionsDirectoryWatcher::changeConfirmed() {
    if (reloadInFlight_) {
        needsReload_ = true;
        return;
    }
    core::Log::extensions().notice("Extensions directory changed; reloading extensions");
    dispatchReload();
}

void ExtensionsDirectoryWatcher::dispatchReload() {
    reloadInFlight_ = true;
    reload_([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) reloadCompleted();
    });
}

void ExtensionsDirectoryWatcher::reloadCompleted() {
    reloadInFlight_ = false;
    if (!needsReload_) return;
    needsReload_ = false;
    core::Log::extensions().notice("Extensions directory changed while reloading; reloading again");
    dispatchReload();
}

}  // namespace app
