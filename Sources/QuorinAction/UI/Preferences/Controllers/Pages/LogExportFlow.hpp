#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Core/System/Subject.hpp"

namespace app {

/// The About page's "Export…": the log archive is made, the user picks where it goes, and it is
/// put there. The archive is first written next to the target and then renamed over it, so a
/// failed write never loses a file it would replace; the temporary archive is removed on every
/// path, Cancel included. Main thread; the save dialog is modal.
class LogExportFlow final {
public:
    struct Ports {
        /// Makes the archive and answers its path (a temporary file); throws core::Error.
        std::function<std::filesystem::path()> makeArchive;
        /// Asks where to save the archive, proposing its file name; none when cancelled.
        std::function<std::optional<std::filesystem::path>(const std::string& proposedName)> chooseDestination;
        /// Copies a file; throws std::filesystem::filesystem_error (copy_file by default).
        std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> copy;
    };

    struct Outcome {
        enum class Kind { saved, cancelled, failed };
        Kind kind = Kind::cancelled;
        std::filesystem::path destination;  // saved
        std::string message;                // failed: the error in the user's words
    };

    /// The error notice's title.
    static constexpr const char* failureTitle = "Export Logs Failed";

    explicit LogExportFlow(Ports ports);

    /// True from the start of `run` until it has returned.
    const core::Published<bool>& isExporting() const { return isExporting_; }
    /// Runs one export to its end; a call while one runs does nothing (cancelled).
    Outcome run();

private:
    Outcome place(const std::filesystem::path& archive, const std::filesystem::path& destination);

    Ports ports_;
    core::Published<bool> isExporting_{false};
};

}  // namespace app
