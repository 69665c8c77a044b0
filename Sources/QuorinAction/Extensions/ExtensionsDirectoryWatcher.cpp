#include "QuorinAction/Extensions/ExtensionsDirectoryWatcher.hpp"

#include <cmath>
#include <system_error>

#include "Core/Log.hpp"
#include "Core/System/MainQueue.hpp"

namespace app {

ExtensionsDirectoryWatcher::ExtensionsDirectoryWatcher(Reload reload, std::shared_ptr<core::Clock> clock,
                                                       std::shared_ptr<core::Workers::Launcher> launcher)
    : reload_(std::move(reload)), clock_(std::move(clock)), workers_("Extensions watch", std::move(launcher)) {}

ExtensionsDirectoryWatcher::~ExtensionsDirectoryWatcher() = default;

double ExtensionsDirectoryWatcher::leeway(double interval) {
    const auto milliseconds = std::max(10.0, std::trunc(250.0 * interval));
    return milliseconds / 1000.0;
}

void ExtensionsDirectoryWatcher::start(const std::filesystem::path& folder, double interval) {
    core::MainQueue::assertMainThread("ExtensionsDirectoryWatcher");
    if (timer_) return;
    root_ = folder;
    pending_.reset();
    timer_ = clock_->schedule(std::chrono::milliseconds(static_cast<std::int64_t>(interval * 1000)),
                              std::chrono::milliseconds(static_cast<std::int64_t>(leeway(interval) * 1000)), true,
                              [this] { tick(); });
    // The first snapshot is the one later polls are compared with.
    tick();
}

void ExtensionsDirectoryWatcher::tick() {
    // A walk still running (a slow disk) is not doubled up; the next tick tries again.
    if (pollInFlight_) return;
    pollInFlight_ = true;
    try {
        workers_.start<std::optional<ExtensionsSnapshot>>(
            "Extensions poll", [root = root_] { return ExtensionsSnapshot::build(root); },
            [this](std::optional<ExtensionsSnapshot> snapshot) {
                pollInFlight_ = false;
                poll(std::move(snapshot));
            });
    } catch (const std::system_error&) {
        pollInFlight_ = false;  // no thread to spare: the next tick tries again
    }
}

void ExtensionsDirectoryWatcher::poll(std::optional<ExtensionsSnapshot> snapshot) {
    if (!hasFirstSnapshot_) {
        hasFirstSnapshot_ = true;
        lastSeen_ = std::move(snapshot);
        return;
    }
    // A missing or unreadable folder changes nothing: the same folder coming back unchanged
    // causes no reload.
    if (!snapshot) return;
    if (snapshot == lastSeen_) {
        pending_.reset();
        return;
    }
    if (snapshot == pending_) {
        lastSeen_ = std::move(snapshot);
        pending_.reset();
        if (reloadInFlight_) {
            needsReload_ = true;
            return;
        }
        core::Log::extensions().notice("Extensions directory changed; reloading extensions");
        dispatchReload();
        return;
    }
    pending_ = std::move(snapshot);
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
