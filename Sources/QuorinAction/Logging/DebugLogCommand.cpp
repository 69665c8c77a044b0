/*
 * Turns the process arguments into one Mode value and builds the texts that the command line
 * prints. parse walks the arguments once, collecting the dump options and leaving at the first
 * help, version or error; the caller acts on the Mode it gets back. The remaining functions only
 * build strings: the version, the usage text, and the header and lines of a log dump. They share
 * no changing state.
 */
#include "QuorinAction/Logging/DebugLogCommand.hpp"

#include <time.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "QuorinAction/Logging/CommandLineText.hpp"

namespace app {

namespace {

struct SplitFlag {
    std::string name;
    std::string value;
};

// Splits at the first '=', so "--category=a=b" gives the name "category" and the value "a=b". An
// argument without '=' gives nothing, which makes parse report a bare "--category" as an unknown
// flag.
std::optional<SplitFlag> splitFlag(std::string_view argument) {
    if (!argument.starts_with("--")) return std::nullopt;
    argument.remove_prefix(2);
    const auto equals = argument.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return SplitFlag{std::string(argument.substr(0, equals)), std::string(argument.substr(equals + 1))};
}

// An optional sign, then decimal digits only, within the 64-bit range.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    // This check also refuses a second sign, as in "+-5", because only one was removed above.
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // from_chars takes a leading minus but no plus, so "+20" is read as "20" and "-5" gets its
    // sign back. The minus is put back before the conversion, not applied after it, so that the
    // lowest 64-bit value fits too.
    std::string signedText = negative ? "-" + std::string(digits) : std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (error != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

// A decimal floating-point number read without the process locale; an optional "+".
std::optional<double> parseDouble(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, so "4s" is refused although from_chars reads the 4.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// The order of arguments matters: "--help --level=x" shows the help, while "--level=x --help" is a
// usage error, since the first of them to be reached returns.
DebugLogCommand::Mode DebugLogCommand::parse(const std::vector<std::string>& arguments) {
    if (arguments.size() <= 1) return None{};
    bool dumpLogs = false;
    bool dumpSettings = false;
    DumpOptions options;

    // Starts at 1 to skip the program path. Arguments that match no branch and lack the two dashes
    // are passed over without an error.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--dump-logs") {
            dumpLogs = true;
        } else if (argument == "--dump-settings") {
            dumpSettings = true;
        } else if (argument == "--help" || argument == "-h") {
            return ShowHelp{};
        } else if (argument == "--version" || argument == "-v") {
            return ShowVersion{};
        } else if (const auto flag = splitFlag(argument)) {
            if (flag->name == "category") {
                options.category = flag->value;
            } else if (flag->name == "level") {
                const auto level = core::fromRaw<core::LogLevel>(flag->value);
                if (!level) {
                    return UsageError{"Unknown level '" + flag->value +
                                      "'. Valid: debug, info, notice, warning, error, fault"};
                }
                options.level = level;
            } else if (flag->name == "count") {
                const auto count = parseInteger(flag->value);
                if (!count || *count < 0) {
                    return UsageError{"Invalid count '" + flag->value + "'. Expected a non-negative integer"};
                }
                // Zero passes the check above and means no limit once it reaches DebugLogFilter.
                options.count = count;
            } else if (flag->name == "collect") {
                // from_chars also reads "inf" and "nan" as numbers, so a successful parse is not
                // enough and the range is checked next.
                const auto seconds = parseDouble(flag->value);
                // Not-a-number fails the comparison too.
                if (!seconds || !(*seconds >= 0) || !std::isfinite(*seconds) || *seconds > maxCollectSeconds) {
                    return UsageError{"Invalid collect '" + flag->value + "'. Expected a number of seconds"};
                }
                options.collectSeconds = *seconds;
            } else {
                return UsageError{"Unknown flag '" + argument + "'"};
            }
        } else if (argument.starts_with("--")) {
            return UsageError{"Unknown flag '" + argument + "'"};
        }
    }
    // Settings win when both dumps are asked for. Options without a dump flag are still checked
    // above but end as None.
    if (dumpSettings) return DumpSettings{};
    if (dumpLogs) return DumpLogs{options};
    return None{};
}

std::string DebugLogCommand::version(std::string_view shortVersion, std::string_view build) {
    std::string text;
    commandlinetext::writeVersion(shortVersion, build, [&](std::string_view piece) { text += piece; });
    return text;
}

std::string DebugLogCommand::version() { return version(VELLOQ_APP_VERSION, VELLOQ_APP_BUILD); }

const std::string& DebugLogCommand::usage() {
    static const std::string text(commandlinetext::usage);
    return text;
}

std::string formatLocalTimestamp(std::chrono::system_clock::time_point date) {
    using namespace std::chrono;
    const auto sinceEpoch = date.time_since_epoch();
    auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
    auto millis = duration_cast<milliseconds>(sinceEpoch - seconds).count();
    // The casts round toward zero, so a time before 1970 gives negative milliseconds. At -0.25 s
    // they give 0 s and -250 ms, which become -1 s and 750 ms, the same moment with a fraction
    // that can be printed.
    if (millis < 0) {
        millis += 1000;
        seconds -= std::chrono::seconds(1);
    }
    const time_t time = static_cast<time_t>(seconds.count());
    struct tm local {};
    // localtime_r fills the caller's own struct, so threads that format at once do not share a
    // result.
    localtime_r(&time, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return buffer;
}

// The message goes in as it is, so one that holds line feeds makes the entry span several lines.
std::string DebugLogCommand::formattedLine(const DebugLogEntry& entry) {
    std::string line = formatLocalTimestamp(entry.date);
    line += ' ';
    line += core::displayName(entry.level);
    line += ' ';
    line += entry.category;
    line += ' ';
    line += entry.message;
    return line;
}

std::string DebugLogCommand::dumpHeader(std::size_t count) {
    return "Velloq log dump (" + std::to_string(count) + (count == 1 ? " entry)" : " entries)");
}

}  // namespace app
