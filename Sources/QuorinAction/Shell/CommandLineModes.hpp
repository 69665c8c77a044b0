#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/SystemPaths.hpp"
#include "QuorinAction/Logging/DebugLogCommand.hpp"

namespace app {

/// The launch of the executable up to the command-line check, and the command-line modes.
/// Nothing here creates a GUI object: every mode but the normal run works without a display
/// or a session bus.
class CommandLineModes final {
public:
    CommandLineModes() = delete;

    /// Where the command line writes and what it reads; the process's own by default.
    struct Environment {
        std::ostream& out;
        std::ostream& err;
        core::SettingsStore& settings;
        const core::SystemPaths& paths;
        std::shared_ptr<core::Clock> clock = core::Clock::system();
        /// Waits the collect window of the log dump.
        std::function<void(double seconds)> wait;
        /// Removes the calendar event files earlier runs left in the temporary folder; runs
        /// after the log file starts, before the command line is read. A slot, empty until the
        /// result handler exists.
        std::function<void()> purgeStaleCalendarFiles = {};
    };

    /// The launch steps that every mode runs: the one-time copy of the old log folder, the
    /// log file and the in-memory log, in this order. Idempotent within a process.
    static void startLogging(core::SettingsStore& settings, const core::SystemPaths& paths);

    /// Parses the arguments and carries out a command-line mode. Answers the exit status when
    /// the mode ends the process, nothing for a normal run.
    static std::optional<int> runCommandLine(const std::vector<std::string>& arguments, Environment& environment);

    static int runDumpLogsCommand(const DebugLogCommand::DumpOptions& options, Environment& environment);
    /// Velloq's recent records for the log dump, newest first: from the journal, leaving out
    /// this process's own, or from the log file when the journal holds none of Velloq's.
    static std::vector<DebugLogEntry> recentLogEntries(const DebugLogFilter& filter, const core::SystemPaths& paths);
    /// The snapshot of every known setting once the catalogue has loaded. Writes no file: from
    /// here on the process's defaults keep their changes in memory.
    static int runDumpSettingsCommand(Environment& environment);

    /// Installs the application's collaborators into Core and loads the process's action
    /// catalogue (`ActionCatalogue::shared()`). Asynchronous, main thread: `completion` gets
    /// the ids of the actions that can carry a hotkey, in catalogue order, once it has loaded.
    static void loadActions(std::function<void(std::vector<std::string>)> completion = {});

    /// The running version and build ("1" when the build sets no number).
    static std::pair<std::string, std::string> runningVersion();

    /// The arguments after the program path that name links of the application's scheme (the
    /// desktop entry passes a link as an argument).
    static std::vector<std::string> linkArguments(const std::vector<std::string>& arguments);
};

}  // namespace app
