/*
 * Sends each log message to the systemd journal and to a list of registered sinks. A `LogChannel`
 * builds the journal fields first and then passes the same text to `Log::record`, so sinks receive
 * it even where no journal runs. The sink list is shared by all threads behind one mutex; the
 * journal function is looked up once and cached for the life of the process.
 */
#include "Core/Log.hpp"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>

#include <mutex>
#include <vector>

#include <systemd/sd-journal.h>

namespace core {

std::string_view toRaw(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::notice: return "notice";
        case LogLevel::warning: return "warning";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    // Reached only by a value outside the enumeration. The switch has no default case, so
    // compilers can warn when a new level is not handled.
    return "debug";
}

template <>
std::optional<LogLevel> fromRaw<LogLevel>(std::string_view raw) {
    return findRaw(kAllLogLevels, raw);
}

OSLogType osLogType(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return OSLogType::debug;
        case LogLevel::info: return OSLogType::info;
        // Two levels share one type here, so the mapping cannot be reversed.
        case LogLevel::notice:
        case LogLevel::warning: return OSLogType::defaultType;
        case LogLevel::error: return OSLogType::error;
        case LogLevel::fault: return OSLogType::fault;
    }
    return OSLogType::defaultType;
}

namespace {

struct SinkRegistry {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
};

SinkRegistry& registry() {
    // A function-local static, so a sink can be registered while other global objects are still
    // being initialized.
    static SinkRegistry r;
    return r;
}

int syslogPriority(OSLogType type) {
    switch (type) {
        case OSLogType::debug: return LOG_DEBUG;
        case OSLogType::info: return LOG_INFO;
        case OSLogType::defaultType: return LOG_NOTICE;
        case OSLogType::error: return LOG_ERR;
        case OSLogType::fault: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

bool journalRuns() {
    // Without a journal socket a send fails; skip the attempt entirely then.
    struct stat st{};
    return ::stat("/run/systemd/journal/socket", &st) == 0;
}

// libsystemd, and the compression and crypto libraries it brings, are loaded on the first
// record for a running journal: a process that logs nothing, or runs where no journal does,
// never maps them (the command line and the tray start noticeably faster for it).
decltype(&sd_journal_sendv) journalSend() {
    // The outcome is fixed by the first call, null included: a journal that starts later is not
    // picked up by this process.
    static const auto send = []() -> decltype(&sd_journal_sendv) {
        if (!journalRuns()) return nullptr;
        // The handle is never closed, because the cached function pointer is valid only while the
        // library stays mapped.
        void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        return reinterpret_cast<decltype(&sd_journal_sendv)>(::dlsym(library, "sd_journal_sendv"));
    }();
    return send;
}

void writeChannelRecord(const std::string& category, LogLevel level, const std::string& message) {
    // Returns before any field string is built when there is nowhere to send it. For a warning the
    // fields below hold PRIORITY=5 but VELLOQ_LEVEL=warning.
    if (!journalSend()) return;
    // The level's own name beside the priority, which folds notice and warning into one: the
    // log dump reads it back.
    Log::writeToJournal({"MESSAGE=" + message, "PRIORITY=" + std::to_string(syslogPriority(osLogType(level))),
                         "SYSLOG_IDENTIFIER=velloq", std::string("VELLOQ_SUBSYSTEM=") + Log::subsystem,
                         "VELLOQ_CATEGORY=" + category, "VELLOQ_LEVEL=" + std::string(toRaw(level))});
}

}  // namespace

void LogChannel::log(LogLevel level, const LogMessage& message) const {
    writeChannelRecord(category_, level, message.stringValue());
    Log::record(std::chrono::system_clock::now(), category_, level, message.stringValue());
}

// Each channel is created on its first use and lives until exit, so callers may keep the
// reference.
#define VELLOQ_CHANNEL(name, category)   \
    const LogChannel& Log::name() {      \
        static const LogChannel channel{category}; \
        return channel;                  \
    }
VELLOQ_CHANNEL(settings, "settings")
VELLOQ_CHANNEL(presentation, "presentation")
VELLOQ_CHANNEL(chrome, "chrome")
VELLOQ_CHANNEL(factory, "factory")
VELLOQ_CHANNEL(coordinator, "coordinator")
VELLOQ_CHANNEL(resultHandler, "result-handler")
VELLOQ_CHANNEL(shell, "shell")
VELLOQ_CHANNEL(js, "js")
VELLOQ_CHANNEL(selection, "selection")
VELLOQ_CHANNEL(extensions, "extensions")
VELLOQ_CHANNEL(ai, "ai")
VELLOQ_CHANNEL(permissions, "permissions")
VELLOQ_CHANNEL(icons, "icons")
VELLOQ_CHANNEL(updates, "updates")
#undef VELLOQ_CHANNEL

void Log::addSink(std::shared_ptr<LogSink> sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sinks.push_back(std::move(sink));
}

void Log::removeAllSinks() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sinks.clear();
}

void Log::writeToJournal(const std::vector<std::string>& fields) {
    const auto send = journalSend();
    if (!send || fields.empty()) return;
    std::vector<iovec> vectors;
    vectors.reserve(fields.size());
    // The vectors point into the strings of `fields` without copying them, so `fields` must stay
    // unchanged until the send returns. The cast is needed only because `iovec` has no const form;
    // the journal call just reads.
    for (const auto& field : fields) vectors.push_back(iovec{const_cast<char*>(field.data()), field.size()});
    send(vectors.data(), static_cast<int>(vectors.size()));
}

void Log::record(std::chrono::system_clock::time_point date, const std::string& category, LogLevel level,
                 const std::string& message) {
    // Copying the list under the lock and calling the sinks after releasing it lets a sink log or
    // register another sink without deadlock. The shared pointers keep a sink alive if
    // `removeAllSinks` runs meanwhile, so it may still receive this record.
    std::vector<std::shared_ptr<LogSink>> sinks;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        sinks = r.sinks;
    }
    for (const auto& sink : sinks) sink->record(date, category, level, message);
}

}  // namespace core
