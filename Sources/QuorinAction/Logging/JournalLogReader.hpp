#pragma once

#include <optional>
#include <vector>

#include "QuorinAction/Logging/DebugLogStore.hpp"

namespace app {

/// Reads Velloq's own records back from the local systemd journal: those with the identifier
/// "velloq" and a category field, of the current user. libsystemd is loaded on first use.
struct JournalLogReader {
    JournalLogReader() = delete;

    /// The matching records, newest first, at most the filter's count, leaving out those of the
    /// process `excludedProcess` (the dump's own). Nothing when no journal can be read or it
    /// holds no record of Velloq at all, so the caller can turn to the log file.
    static std::optional<std::vector<DebugLogEntry>> entries(const DebugLogFilter& filter, int excludedProcess);

    /// A journal priority (0-7) as a level: critical and worse are faults, notice and warning
    /// keep their own names. Records written by Velloq carry their exact level beside it.
    static core::LogLevel levelForPriority(int priority);
};

}  // namespace app
