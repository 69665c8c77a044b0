#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "Core/System/Error.hpp"

namespace app {

class URLOpening;

/// The errors of a log export. Also `core::Error`s in the domain "Velloq.LogExporter"
/// (code 1 export failed, 2 no log files), so callers can show `what()` as it stands.
class LogExporterError final : public core::Error {
public:
    enum class Kind { exportFailed, noLogFilesFound };

    static LogExporterError exportFailed(std::string message);
    static LogExporterError noLogFilesFound();

    Kind kind() const { return kind_; }

private:
    LogExporterError(Kind kind, std::string description);
    Kind kind_;
};

/// Packs the log files into one zip archive the user can keep or send. Runs on the caller's
/// thread (the work is local file copying).
struct LogExporter {
    LogExporter() = delete;

    static constexpr const char* errorDomain = "Velloq.LogExporter";

    /// Flushes the application's log file, then writes "Velloq-Logs-<yyyy-MM-dd-HHmmss>.zip"
    /// (local time of `date`) into a fresh 0700 folder inside `temporaryDirectory` (the
    /// private temporary folder of the system's paths), created
    /// exclusively with mode 0600. The archive holds the regular files of `folder` whose names
    /// start with "velloq" and end with ".log" (not hidden ones, not symbolic links), sorted by
    /// name, at its top level. Throws LogExporterError, or core::Error when the folder cannot be
    /// listed.
    static std::filesystem::path exportLogs(const std::filesystem::path& folder,
                                            std::chrono::system_clock::time_point date,
                                            const std::filesystem::path& temporaryDirectory);

    /// The archive name's date text: "yyyy-MM-dd-HHmmss" in local time, ASCII digits.
    static std::string dateText(std::chrono::system_clock::time_point date);

    /// Creates the folder (0700) when missing, then asks the opener to show it.
    static void showLogsInFileManager(const std::filesystem::path& directory, URLOpening& opener);
};

}  // namespace app
