#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Log.hpp"
#include "QuorinAction/Logging/DebugLogStore.hpp"

namespace app {

/// The executable's command line: the parser, the version and usage texts and the line format
/// of the log dump. Pure; parsing never prints and never exits, reporting is the caller's.
struct DebugLogCommand {
    DebugLogCommand() = delete;

    struct DumpOptions {
        std::optional<std::string> category;
        std::optional<core::LogLevel> level;
        std::optional<std::int64_t> count = 500;
        double collectSeconds = 4;

        bool operator==(const DumpOptions&) const = default;
        DebugLogFilter filter() const { return DebugLogFilter{category, level, count}; }
    };

    struct DumpLogs {
        DumpOptions options;
        bool operator==(const DumpLogs&) const = default;
    };
    struct UsageError {
        std::string message;
        bool operator==(const UsageError&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    struct DumpSettings {
        bool operator==(const DumpSettings&) const = default;
    };
    struct ShowHelp {
        bool operator==(const ShowHelp&) const = default;
    };
    struct ShowVersion {
        bool operator==(const ShowVersion&) const = default;
    };
    using Mode = std::variant<DumpLogs, UsageError, None, DumpSettings, ShowHelp, ShowVersion>;

    /// The longest collect window accepted; longer, infinite or not-a-number values are an
    /// argument error rather than a process that never ends.
    static constexpr double maxCollectSeconds = 86400;

    /// The arguments as the process received them, program path first.
    static Mode parse(const std::vector<std::string>& arguments);

    /// "Velloq " + version, then " (" + build + ")" when the build is not empty.
    static std::string version();
    static std::string version(std::string_view shortVersion, std::string_view build);
    /// The help text, without a final line feed.
    static const std::string& usage();
    /// One dump line: local date "yyyy-MM-dd HH:mm:ss.SSS", level, category, message.
    static std::string formattedLine(const DebugLogEntry& entry);
    /// "Velloq log dump (N entries)", singular for one.
    static std::string dumpHeader(std::size_t count);
};

/// "yyyy-MM-dd HH:mm:ss.SSS" in local time, independent of the process locale.
std::string formatLocalTimestamp(std::chrono::system_clock::time_point date);

}  // namespace app
