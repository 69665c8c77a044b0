#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "QuorinAction/Logging/DebugLogStore.hpp"

namespace app {

/// Reads the records back from the log files that `RotatingFileLogSink` writes, for the log
/// dump where no journal holds them.
struct LogFileReader {
    LogFileReader() = delete;

    /// The records of the file and its numbered backups in `folder` (oldest backup first),
    /// passed through `filter`: newest first, at most its count. Files that are missing or
    /// cannot be read contribute nothing.
    static std::vector<DebugLogEntry> entries(const std::filesystem::path& folder, const DebugLogFilter& filter);

    /// The records of one file's text, oldest first. A line that does not start with a time
    /// stamp and a level continues the message before it (messages may hold line breaks);
    /// lines before the first record are skipped.
    static std::vector<DebugLogEntry> parse(const std::string& text);
};

}  // namespace app
