#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Core/System/Clock.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/Extensions/ExtensionsSnapshot.hpp"

namespace app {

/// Notices that anything in the extensions folder was added, removed, replaced or edited and has
/// the catalogue reloaded, without a file-system event stream: every interval a worker takes the
/// folder's snapshot; a change is acted upon once the same changed snapshot is seen on two polls
/// in a row (so a copy still in progress causes one reload, after it). Reloads never overlap; a
/// change confirmed during one causes exactly one more after it.
///
/// Main thread only; the snapshots are taken on workers. No stop: destroying the watcher stops it.
class ExtensionsDirectoryWatcher final {
public:
    /// Reloads the catalogue; called on the main thread, calls `done` on the main thread when the
    /// reload has finished.
    using Reload = std::function<void(std::function<void()> done)>;

    /// `launcher` runs the polls (the default: a thread per poll).
    ExtensionsDirectoryWatcher(Reload reload, std::shared_ptr<core::Clock> clock,
                               std::shared_ptr<core::Workers::Launcher> launcher = nullptr);
    ~ExtensionsDirectoryWatcher();
    ExtensionsDirectoryWatcher(const ExtensionsDirectoryWatcher&) = delete;
    ExtensionsDirectoryWatcher& operator=(const ExtensionsDirectoryWatcher&) = delete;

    /// Takes the first snapshot of `folder` and polls it every `interval` seconds. A second call
    /// is ignored.
    void start(const std::filesystem::path& folder, double interval);

    /// How late a poll may be, so wake-ups coalesce: 250 ms per second of interval, at least 10 ms.
    static double leeway(double interval);

private:
    void tick();
    void poll(std::optional<ExtensionsSnapshot> snapshot);
    void dispatchReload();
    void reloadCompleted();

    Reload reload_;
    std::shared_ptr<core::Clock> clock_;
    std::unique_ptr<core::TimerHandle> timer_;
    std::filesystem::path root_;
    bool hasFirstSnapshot_ = false;
    std::optional<ExtensionsSnapshot> lastSeen_;
    std::optional<ExtensionsSnapshot> pending_;
    bool pollInFlight_ = false;
    bool reloadInFlight_ = false;
    bool needsReload_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last: its deliveries stop before anything they touch goes.
    core::Workers workers_;
};

}  // namespace app
