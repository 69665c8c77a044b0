/*
 * Turns the text of rotated log files back into structured records. `entries` reads the backups
 * and then the current file, hands each text to `parse`, joins the results oldest first and lets
 * the filter choose what is returned. `parse` splits a text into lines and tries each as a record;
 * a line that fails the test becomes part of the preceding message. The line format is the
 * contract with the sink, so a change to the stamp or the field order there has to be matched
 * here.
 */
#include "QuorinAction/Logging/LogFileReader.hpp"

#include <time.h>

#include <iterator>
#include <optional>
#include <string_view>

#include "Core/System/Error.hpp"
#include "Core/System/Files.hpp"
#include "QuorinAction/Logging/RotatingFileLogSink.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;

// The length of "yyyy-MM-dd HH:mm:ss.SSS".
constexpr std::size_t stampLength = 23;

// Does no bounds check: the caller must ensure that `at + count` lies within the text. For
// "2024-03-09", `digits(text, 5, 2)` goes from 0 to 0 to 3 and gives 3.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The local time stamp the sink writes, back to a point in time.
std::optional<std::chrono::system_clock::time_point> parseStamp(std::string_view line) {
    if (line.size() < stampLength) return std::nullopt;
    static constexpr std::string_view shape = "0000-00-00 00:00:00.000";
    // Checking the whole shape first means that none of the `digits` calls below can yield an
    // empty optional, so they are dereferenced without a test.
    for (std::size_t i = 0; i < stampLength; ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == '0' ? !digit : line[i] != shape[i]) return std::nullopt;
    }
    struct tm local {};
    local.tm_year = *digits(line, 0, 4) - 1900;
    local.tm_mon = *digits(line, 5, 2) - 1;
    local.tm_mday = *digits(line, 8, 2);
    local.tm_hour = *digits(line, 11, 2);
    local.tm_min = *digits(line, 14, 2);
    local.tm_sec = *digits(line, 17, 2);
    // A negative value lets `mktime` work out whether daylight saving time applied at that local
    // time.
    local.tm_isdst = -1;
    const time_t seconds = ::mktime(&local);
    if (seconds == static_cast<time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(*digits(line, 20, 3));
}

// "stamp level category message"; the message may be empty.
std::optional<DebugLogEntry> parseRecordLine(std::string_view line) {
    const auto date = parseStamp(line);
    if (!date || line.size() <= stampLength || line[stampLength] != ' ') return std::nullopt;
    std::string_view rest = line.substr(stampLength + 1);
    const auto levelEnd = rest.find(' ');
    if (levelEnd == std::string_view::npos) return std::nullopt;
    const auto level = core::fromRaw<core::LogLevel>(rest.substr(0, levelEnd));
    if (!level) return std::nullopt;
    rest.remove_prefix(levelEnd + 1);
    const auto categoryEnd = rest.find(' ');
    // The space after the category is required even when the message is empty; a line that ends
    // right after the category is not a record.
    if (categoryEnd == std::string_view::npos) return std::nullopt;
    DebugLogEntry entry;
    entry.date = *date;
    entry.level = *level;
    entry.category = std::string(rest.substr(0, categoryEnd));
    entry.message = std::string(rest.substr(categoryEnd + 1));
    return entry;
}

}  // namespace

std::vector<DebugLogEntry> LogFileReader::parse(const std::string& text) {
    std::vector<DebugLogEntry> entries;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // The last line may lack a line break; then everything left is consumed, which ends the
        // loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (auto entry = parseRecordLine(line)) {
            entries.push_back(std::move(*entry));
        } else if (!entries.empty()) {
            // Splitting took the line break away, so it is put back to restore the message as it
            // was logged.
            entries.back().message += '\n';
            entries.back().message += line;
        }
    }
    return entries;
}

std::vector<DebugLogEntry> LogFileReader::entries(const fs::path& folder, const DebugLogFilter& filter) {
    // The sink's own names: "velloq.log", then "velloq.1.log" (newest) to the oldest backup.
    std::vector<fs::path> files{folder / "velloq.log"};
    for (std::int64_t n = 1; n <= RotatingFileLogSink::defaultMaxBackups; ++n) {
        files.push_back(folder / ("velloq." + std::to_string(n) + ".log"));
    }
    std::vector<DebugLogEntry> all;
    // The list runs from newest to oldest, so walking it backwards gives "velloq.3.log",
    // "velloq.2.log", "velloq.1.log", "velloq.log" and keeps the records in time order.
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        std::optional<std::string> text;
        try {
            text = core::files::readExistingFile(*file);
        } catch (const core::Error&) {
        }
        if (!text) continue;
        auto records = parse(*text);
        all.insert(all.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
    }
    return filter.apply(all);
}

}  // namespace app
