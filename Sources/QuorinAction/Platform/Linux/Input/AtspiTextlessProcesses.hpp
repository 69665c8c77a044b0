#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "Core/Extensions/ProcessTree.hpp"

namespace app {

/// Processes whose accessibility tree offers no text: a search of their tree for the focused
/// object found none, or nothing with text, twice in a row (Emacs, terminals that are not VTE
/// ones, an editor whose text object sends no focus events). Their searches cost hundreds of
/// milliseconds on every gesture and find nothing, so they are skipped until the process
/// ends; a process that shows text again is forgotten. Thread-safe.
class AtspiTextlessProcesses {
public:
    using StartTime = std::function<std::optional<core::processtree::ProcessStartTime>(pid_t)>;

    /// Misses in a row after which a process counts as textless: one miss may be a moment
    /// without focus (a window switch).
    static constexpr int missesToRemember = 2;

    explicit AtspiTextlessProcesses(StartTime startTime = &core::processtree::processStartTime);

    bool isTextless(pid_t pid) const;
    /// An inspection of the process found no text.
    void noteMiss(pid_t pid);
    /// An inspection of the process found text: any earlier misses are forgotten.
    void noteText(pid_t pid);

private:
    struct Entry {
        core::processtree::ProcessStartTime started;
        int misses = 0;
    };
    /// The entry of the process now running under `pid`; one of an ended process is dropped.
    Entry* current(pid_t pid, const std::optional<core::processtree::ProcessStartTime>& started) const;

    StartTime startTime_;
    mutable std::mutex mutex_;
    mutable std::map<pid_t, Entry> entries_;
};

}  // namespace app
