#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "QuorinAction/Extensions/ExtensionsSnapshot.hpp"

namespace app {

/// Notices that anything in the extensions folder was added, removed, replaced or edited and has
/// the catalogue reloaded: the watcher's own thread takes the folder's snapshot at each poll; a
/// change is acted upon once the same changed snapshot is seen on two polls in a row (so a copy
/// still in progress causes one reload, after it). The polls follow the kernel's file events
/// (`FolderEventTicker`), so an idle folder wakes no thread; every interval where the file system
/// does not report changes. Only a confirmed change reaches the main thread. Reloads never
/// overlap; a change confirmed during one causes exactly one more after it.
///
/// Main thread only; the polls run on the ticker's thread. No stop: destroying the watcher stops it.
class ExtensionsDirectoryWatcher final {
public:
    /// Reloads the catalogue; called on the main thread, calls `done` on the main thread when the
    /// reload has finished.
    using Reload = std::function<void(std::function<void()> done)>;

    /// What paces the polls: calls `poll` at once, then every `interval` (up to `leeway` late),
    /// on one thread of its own and never twice at once, until the ticker is destroyed.
    class Ticker {
    public:
        virtual ~Ticker() = default;
        virtual void start(std::chrono::milliseconds interval, std::chrono::milliseconds leeway,
                           std::function<void()> poll) = 0;
    };

    /// `ticker` paces the polls (the default: the folder's file events, else a worker thread that
    /// sleeps between them).
    explicit ExtensionsDirectoryWatcher(Reload reload, std::unique_ptr<Ticker> ticker = nullptr);
    ~ExtensionsDirectoryWatcher();
    ExtensionsDirectoryWatcher(const ExtensionsDirectoryWatcher&) = delete;
    ExtensionsDirectoryWatcher& operator=(const ExtensionsDirectoryWatcher&) = delete;

    /// Takes the first snapshot of `folder` and polls it every `interval` seconds. A second call
    /// is ignored.
    void start(const std::filesystem::path& folder, double interval);

    /// How late a poll may be, so wake-ups coalesce: 250 ms per second of interval, at least 10 ms.
    static double leeway(double interval);

private:
    // What the polls compare, touched only by the ticker's thread; shared with it, so a poll
    // still running when the watcher goes touches nothing of the watcher.
    struct Poller {
        std::filesystem::path root;
        bool hasFirstSnapshot = false;
        std::optional<ExtensionsSnapshot> lastSeen;
        std::optional<ExtensionsSnapshot> pending;
        std::function<void()> confirmed;  // posts the change to the main thread

        void poll();
    };

    void changeConfirmed();
    void dispatchReload();
    void reloadCompleted();

    Reload reload_;
    std::unique_ptr<Ticker> ticker_;
    bool started_ = false;
    bool reloadInFlight_ = false;
    bool needsReload_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
