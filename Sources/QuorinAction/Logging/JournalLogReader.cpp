/*
 * Reads log records back from the systemd journal and turns them into DebugLogEntry values.
 * entries loads the libsystemd functions, opens the local journal, narrows it by identifier and
 * user, then steps backwards from the end while it applies the filter. A failure to load, open,
 * match or seek gives nothing, as does a journal without usable records; a filter that matches
 * none of the records found gives an empty list instead.
 */
#include "QuorinAction/Logging/JournalLogReader.hpp"

#include <systemd/sd-journal.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>

#include "Core/System/SharedLibrary.hpp"

namespace app {

namespace {

// The journal reading half of libsystemd, loaded only by the log dump.
struct JournalFunctions {
    // decltype takes each signature from the systemd header without calling the function, so the
    // program needs no link to the library and the pointers still have the right types.
    decltype(&sd_journal_open) open = nullptr;
    decltype(&sd_journal_close) close = nullptr;
    decltype(&sd_journal_add_match) addMatch = nullptr;
    decltype(&sd_journal_set_data_threshold) setDataThreshold = nullptr;
    decltype(&sd_journal_seek_tail) seekTail = nullptr;
    decltype(&sd_journal_previous) previous = nullptr;
    decltype(&sd_journal_get_data) getData = nullptr;
    decltype(&sd_journal_get_realtime_usec) getRealtimeUsec = nullptr;
};

const JournalFunctions& functions() {
    // The static table is shared by later calls, and references to it stay valid, which
    // OpenJournal relies on.
    static const core::LoadedOnce<JournalFunctions> table([] {
        core::SharedLibrary library("libsystemd.so.0", "Velloq.Journal", "The journal cannot be read: ");
        JournalFunctions f;
        library.lookUp(f.open, "sd_journal_open");
        library.lookUp(f.close, "sd_journal_close");
        library.lookUp(f.addMatch, "sd_journal_add_match");
        library.lookUp(f.setDataThreshold, "sd_journal_set_data_threshold");
        library.lookUp(f.seekTail, "sd_journal_seek_tail");
        library.lookUp(f.previous, "sd_journal_previous");
        library.lookUp(f.getData, "sd_journal_get_data");
        library.lookUp(f.getRealtimeUsec, "sd_journal_get_realtime_usec");
        library.keep();
        return f;
    });
    return table.get();
}

// Owns one journal handle and closes it on leaving the scope, whichever return is taken. It cannot
// be copied, as two owners would close the same handle. After a failed open get() is null, and the
// other methods must not be used.
class OpenJournal {
public:
    explicit OpenJournal(const JournalFunctions& f) : f_(f) {
        if (f_.open(&journal_, SD_JOURNAL_LOCAL_ONLY) < 0) journal_ = nullptr;
    }
    ~OpenJournal() {
        if (journal_) f_.close(journal_);
    }
    OpenJournal(const OpenJournal&) = delete;
    OpenJournal& operator=(const OpenJournal&) = delete;

    sd_journal* get() const { return journal_; }

    bool addMatch(const std::string& field) const { return f_.addMatch(journal_, field.data(), field.size()) >= 0; }

    /// The value of `name` in the current record; nothing when the record has no such field.
    std::optional<std::string> field(std::string_view name) const {
        // The library hands out the whole "NAME=value" text in memory that it owns and may reuse
        // at the next call, so the value is copied. For "PRIORITY=6" the name has 8 characters,
        // the '=' is at index 8 and the value "6" starts at 9. A field with an empty value gives
        // an empty string, not nothing.
        const void* data = nullptr;
        std::size_t length = 0;
        if (f_.getData(journal_, std::string(name).c_str(), &data, &length) < 0) return std::nullopt;
        std::string_view text(static_cast<const char*>(data), length);
        if (text.size() <= name.size() || text[name.size()] != '=') return std::nullopt;
        return std::string(text.substr(name.size() + 1));
    }

private:
    const JournalFunctions& f_;
    sd_journal* journal_ = nullptr;
};

std::optional<int> parseInt(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be a number; "6x" gives nothing rather than 6.
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace

core::LogLevel JournalLogReader::levelForPriority(int priority) {
    // Takes 0 to 2 and also anything negative; values above 6 end as debug.
    if (priority <= 2) return core::LogLevel::fault;
    switch (priority) {
        case 3: return core::LogLevel::error;
        case 4: return core::LogLevel::warning;
        case 5: return core::LogLevel::notice;
        case 6: return core::LogLevel::info;
        default: return core::LogLevel::debug;
    }
}

std::optional<std::vector<DebugLogEntry>> JournalLogReader::entries(const DebugLogFilter& filter,
                                                                    int excludedProcess) {
    const JournalFunctions* f = nullptr;
    try {
        f = &functions();
    } catch (const core::Error&) {
        return std::nullopt;
    }
    OpenJournal journal(*f);
    if (!journal.get()) return std::nullopt;
    // Fields of different names must all match; the category is filtered below so that a
    // journal with other categories still counts as holding Velloq's records.
    if (!journal.addMatch("SYSLOG_IDENTIFIER=velloq") || !journal.addMatch("_UID=" + std::to_string(::getuid()))) {
        return std::nullopt;
    }
    f->setDataThreshold(journal.get(), 0);  // whole messages, however long
    // This only sets the position after the last record; the first call of previous in the loop
    // steps onto it.
    if (f->seekTail(journal.get()) < 0) return std::nullopt;

    const std::string ownProcess = std::to_string(excludedProcess);
    const bool limited = filter.count && *filter.count > 0;
    bool found = false;
    std::vector<DebugLogEntry> entries;
    // Zero means the start of the journal and a negative value an error. Both end the loop, and
    // what was read so far is kept.
    while (f->previous(journal.get()) > 0) {
        auto category = journal.field("VELLOQ_CATEGORY");
        if (!category) continue;  // not one of ours, though it carries our name
        // A record without a process field does not compare equal, so it is kept.
        if (journal.field("_PID") == ownProcess) continue;
        // Set before the category and level filters but after the skip of the dump's own process.
        // The caller can thus tell "records exist, none match" from "no records", and the dump's
        // own lines do not count as a find.
        found = true;
        if (filter.category && *category != *filter.category) continue;
        std::optional<core::LogLevel> level;
        if (const auto raw = journal.field("VELLOQ_LEVEL")) level = core::fromRaw<core::LogLevel>(*raw);
        // Used when the exact level is absent or unknown; without a readable priority 7 stands in,
        // which maps to debug.
        if (!level) level = levelForPriority(parseInt(journal.field("PRIORITY")).value_or(7));
        if (filter.level && *level != *filter.level) continue;
        std::uint64_t microseconds = 0;
        f->getRealtimeUsec(journal.get(), &microseconds);
        DebugLogEntry entry;
        // The journal counts microseconds since 1970; the cast converts them to the system clock's
        // own unit. The id stays 0, since only the memory buffer numbers its entries.
        entry.date = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::microseconds(microseconds)));
        entry.category = std::move(*category);
        entry.level = *level;
        entry.message = journal.field("MESSAGE").value_or("");
        entries.push_back(std::move(entry));
        // Reading goes from new to old, so stopping at the count leaves the newest matches and
        // spares reading the rest.
        if (limited && entries.size() >= static_cast<std::size_t>(*filter.count)) break;
    }
    if (!found) return std::nullopt;
    return entries;
}

}  // namespace app
