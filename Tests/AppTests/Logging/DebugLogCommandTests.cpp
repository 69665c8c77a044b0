/*
 * Pins the command line handling of DebugLogCommand: which Mode a list of arguments parses to, and
 * the wording of the version, dump header, usage and log line texts. Small helpers build the
 * expected Mode values, so a table row states a whole result, error text included, in one
 * expression. The calls are to static functions that need no set-up, except for the formatted
 * line, which depends on the time zone of the process and so sets it first.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "QuorinAction/Logging/DebugLogCommand.hpp"

namespace {

using app::DebugLogCommand;
using Mode = DebugLogCommand::Mode;
using Options = DebugLogCommand::DumpOptions;

// The defaults are what a bare --dump-logs must give: no category, no level, 500 entries and 4
// seconds of collecting. They are repeated here and not read from DumpOptions, so a changed
// default in the parser fails the table.
Options options(std::optional<std::string> category = std::nullopt, std::optional<core::LogLevel> level = std::nullopt,
                std::optional<std::int64_t> count = 500, double collect = 4) {
    return Options{std::move(category), level, count, collect};
}

Mode usageError(std::string message) { return DebugLogCommand::UsageError{std::move(message)}; }
// Takes the argument as typed, with any "=value" part: "--colour=red" is reported whole, not as
// "--colour".
Mode unknownFlag(const std::string& argument) { return usageError("Unknown flag '" + argument + "'"); }
Mode invalidCount(const std::string& value) {
    return usageError("Invalid count '" + value + "'. Expected a non-negative integer");
}
// Takes only the part after the first "=", unlike unknownFlag, so "--collect=soon" is reported as
// 'soon'.
Mode invalidCollect(const std::string& value) {
    return usageError("Invalid collect '" + value + "'. Expected a number of seconds");
}

// The first decisive argument wins among help, version and errors: "--bogus --help" is an error,
// "--help --bogus" shows the help. The two dump flags differ, as --dump-settings beats --dump-logs
// in either order. Option flags alone, such as "--count=20", select no mode.
TEST(DebugLogCommandTest, ParsesEveryMode) {
    const Mode none = DebugLogCommand::None{};
    const Mode dumpSettings = DebugLogCommand::DumpSettings{};
    const Mode help = DebugLogCommand::ShowHelp{};
    const Mode version = DebugLogCommand::ShowVersion{};
    const auto dump = [](Options o) -> Mode { return DebugLogCommand::DumpLogs{o}; };
    // Values are split off at the first "=", so "--category=a=b" filters on "a=b", and
    // "--category=" gives an empty string, which is not the same as no category. A repeated option
    // keeps its last value: 5 then 7 gives 7. Numbers must fill the whole value, so "1 " is
    // refused while "+20" passes. For --collect, 1e400 does not fit a double, and 1e300 is refused
    // although it does.
    const struct {
        std::vector<std::string> arguments;
        Mode expected;
    } cases[] = {
        {{"velloq"}, none},
        {{}, none},
        {{"velloq", "-psn_0_1234", "value"}, none},
        {{"velloq", "--dump-logs", "--dump-settings"}, dumpSettings},
        {{"velloq", "--dump-settings", "--dump-logs"}, dumpSettings},
        {{"velloq", "--bogus", "--help"}, unknownFlag("--bogus")},
        {{"velloq", "--help", "--bogus"}, help},
        {{"velloq", "-h"}, help},
        {{"velloq", "-v", "--bogus"}, version},
        {{"velloq", "--version"}, version},
        {{"velloq", "--count"}, unknownFlag("--count")},
        {{"velloq", "--=5"}, unknownFlag("--=5")},
        {{"velloq", "--colour=red"}, unknownFlag("--colour=red")},
        {{"velloq", "--Dump-Logs"}, unknownFlag("--Dump-Logs")},
        {{"velloq", "--level=Error"}, usageError("Unknown level 'Error'. Valid: debug, info, notice, warning, error, fault")},
        {{"velloq", "--level="}, usageError("Unknown level ''. Valid: debug, info, notice, warning, error, fault")},
        {{"velloq", "--count=-1"}, invalidCount("-1")},
        {{"velloq", "--count=abc"}, invalidCount("abc")},
        {{"velloq", "--count="}, invalidCount("")},
        {{"velloq", "--count=1 "}, invalidCount("1 ")},
        {{"velloq", "--count=99999999999999999999"}, invalidCount("99999999999999999999")},
        {{"velloq", "--collect=-1"}, invalidCollect("-1")},
        {{"velloq", "--collect=soon"}, invalidCollect("soon")},
        {{"velloq", "--collect=nan"}, invalidCollect("nan")},
        {{"velloq", "--collect=inf"}, invalidCollect("inf")},
        {{"velloq", "--collect=1e400"}, invalidCollect("1e400")},
        {{"velloq", "--collect=1e300"}, invalidCollect("1e300")},
        {{"velloq", "--dump-logs"}, dump(options())},
        {{"velloq", "--dump-logs", "--count=+20"}, dump(options(std::nullopt, std::nullopt, 20))},
        {{"velloq", "--dump-logs", "--count=0", "--collect=0"}, dump(options(std::nullopt, std::nullopt, 0, 0))},
        {{"velloq", "--dump-logs", "--collect=0.5"}, dump(options(std::nullopt, std::nullopt, 500, 0.5))},
        {{"velloq", "--dump-logs", "--collect=+2"}, dump(options(std::nullopt, std::nullopt, 500, 2))},
        {{"velloq", "--dump-logs", "--category=a=b"}, dump(options("a=b"))},
        {{"velloq", "--dump-logs", "--category="}, dump(options(""))},
        {{"velloq", "--category=extensions", "--level=error", "--dump-logs"},
         dump(options("extensions", core::LogLevel::error))},
        {{"velloq", "--dump-logs", "--count=5", "--count=7"}, dump(options(std::nullopt, std::nullopt, 7))},
        {{"velloq", "--count=20"}, none},
    };
    for (const auto& c : cases) {
        std::string joined;
        // Names the failing row by its arguments, since the rows carry no name of their own.
        for (const auto& a : c.arguments) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(DebugLogCommand::parse(c.arguments), c.expected);
    }
}

TEST(DebugLogCommandTest, VersionAndDumpTexts) {
    EXPECT_EQ(DebugLogCommand::version("2.4.1", "812"), "Velloq 2.4.1 (812)");
    EXPECT_EQ(DebugLogCommand::version("2.4.1", ""), "Velloq 2.4.1");
    // An empty version becomes "unknown", while an empty build number just drops the parentheses.
    EXPECT_EQ(DebugLogCommand::version("", ""), "Velloq unknown");
    EXPECT_EQ(DebugLogCommand::dumpHeader(0), "Velloq log dump (0 entries)");
    EXPECT_EQ(DebugLogCommand::dumpHeader(1), "Velloq log dump (1 entry)");
    EXPECT_EQ(DebugLogCommand::dumpHeader(2), "Velloq log dump (2 entries)");
}

TEST(DebugLogCommandTest, UsageLinesAreAlignedAndUnterminated) {
    const auto& usage = DebugLogCommand::usage();
    // The executable as the user types it, and the Linux log places.
    EXPECT_TRUE(usage.starts_with("Usage: velloq [--version | --help] [--dump-logs [options] | --dump-settings]\n\n"));
    // The line breaks at both ends of the searched text pin the whole line, so a change in the
    // column spacing or a trailing addition fails.
    EXPECT_NE(usage.find("\n  --collect=<seconds>    Collect window before dumping (default 4)\n"), std::string::npos);
    EXPECT_NE(usage.find("journalctl -t velloq"), std::string::npos);
    EXPECT_NE(usage.find("~/.local/state/QuorinAction/velloq.log"), std::string::npos);
    EXPECT_TRUE(usage.ends_with("  velloq --dump-settings"));
    // The search is case-sensitive: "Velloq --" rules out the capitalised name as a command, while
    // "velloq --dump-settings" stays allowed.
    for (const char* stale : {"Velloq --", "dev_run.sh", "com.velloq", "Library/Logs"}) {
        EXPECT_EQ(usage.find(stale), std::string::npos) << stale;
    }
}

// The time zone must be set before the first formatting, or the expected hours would depend on the
// machine. It stays set for tests that run later in the same process.
TEST(DebugLogCommandTest, FormattedLineUsesLocalTimeAndKeepsTheMessage) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 2024-03-05 07:08:09.045 UTC.
    const auto date = std::chrono::system_clock::time_point(std::chrono::milliseconds(1709622489045));
    // The milliseconds are padded to three digits, so 45 prints as 045. The id is not printed, and
    // the line break in the message is kept.
    const app::DebugLogEntry entry{0, date, "extensions", core::LogLevel::warning, "two\nlines"};
    EXPECT_EQ(DebugLogCommand::formattedLine(entry), "2024-03-05 07:08:09.045 warning extensions two\nlines");
    // One millisecond before the epoch must round down to the second 23:59:59 plus 999 ms;
    // rounding towards zero would give second 0 and -1 ms. The empty category and message still
    // leave their separators, hence the two spaces at the end.
    const app::DebugLogEntry beforeEpoch{0, std::chrono::system_clock::time_point(std::chrono::milliseconds(-1)), "", core::LogLevel::fault, ""};
    EXPECT_EQ(DebugLogCommand::formattedLine(beforeEpoch), "1969-12-31 23:59:59.999 fault  ");
}

}  // namespace
