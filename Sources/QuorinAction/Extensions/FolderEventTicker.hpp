#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "Core/System/Workers.hpp"
#include "QuorinAction/Extensions/ExtensionsDirectoryWatcher.hpp"

namespace app {

/// Paces the extensions folder's polls by the kernel's file events (inotify) instead of a clock:
/// one poll at start, then none until something under the folder changes. After a change, one
/// poll an interval after the last event and one more an interval later (the watcher acts on a
/// change seen by two polls in a row), then none again: an idle folder never wakes the thread.
/// A folder that does not exist yet is waited for through its nearest existing parent.
///
/// `make` answers nothing where the kernel cannot report every change: inotify unavailable, or
/// the folder on a network or user-space file system (changes made by another machine are not
/// reported). Should watches run out later, the ticker polls every interval from then on.
class FolderEventTicker final : public ExtensionsDirectoryWatcher::Ticker {
public:
    static std::unique_ptr<FolderEventTicker> make(std::filesystem::path folder);
    FolderEventTicker(const FolderEventTicker&) = delete;
    FolderEventTicker& operator=(const FolderEventTicker&) = delete;

    void start(std::chrono::milliseconds interval, std::chrono::milliseconds leeway,
               std::function<void()> poll) override;

private:
    // Shared with the worker, which may still be returning when the ticker has gone.
    struct Descriptors {
        Descriptors(int inotify, int eventfd) : events(inotify), wake(eventfd) {}
        ~Descriptors();
        Descriptors(const Descriptors&) = delete;
        Descriptors& operator=(const Descriptors&) = delete;
        const int events;  // the inotify descriptor, read by the worker only
        const int wake;    // an eventfd written when the worker is cancelled
    };

    FolderEventTicker(std::filesystem::path folder, std::shared_ptr<Descriptors> descriptors);

    std::filesystem::path folder_;
    std::shared_ptr<Descriptors> descriptors_;
    core::Workers workers_{"Extensions watch"};  // last: cancels the worker first
};

}  // namespace app
