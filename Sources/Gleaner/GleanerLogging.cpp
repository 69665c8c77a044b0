#include "Gleaner/GleanerLogging.hpp"

#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

#include <mutex>
#include <utility>

namespace gleaner {

namespace {

struct HookCell {
    std::mutex lock;
    GleanerLogging::Hook hook;
};

HookCell& hookCell() {
    static HookCell cell;
    return cell;
}

void writeToJournal(const std::string& message) {
    // Without a journal socket the send fails; skip the attempt entirely then.
    static const bool available = [] {
        struct stat st {};
        return ::stat("/run/systemd/journal/socket", &st) == 0;
    }();
    if (!available) return;
    const auto fields = GleanerLogging::journalFields(message);
    std::vector<iovec> vectors;
    vectors.reserve(fields.size());
    for (const auto& field : fields) vectors.push_back(iovec{const_cast<char*>(field.data()), field.size()});
    sd_journal_sendv(vectors.data(), static_cast<int>(vectors.size()));
}

}  // namespace

std::vector<std::string> GleanerLogging::journalFields(const std::string& message) {
    return {"MESSAGE=" + message, "PRIORITY=" + std::to_string(LOG_DEBUG), "SYSLOG_IDENTIFIER=velloq",
            std::string("VELLOQ_SUBSYSTEM=") + subsystem, std::string("VELLOQ_CATEGORY=") + category};
}

void GleanerLogging::log(const std::string& message) {
    const Hook hook = logger();
    if (hook) {
        hook(message);
        return;
    }
    writeToJournal(message);
}

GleanerLogging::Hook GleanerLogging::logger() {
    auto& cell = hookCell();
    std::lock_guard guard(cell.lock);
    return cell.hook;
}

void GleanerLogging::setLogger(Hook hook) {
    auto& cell = hookCell();
    Hook previous;
    {
        std::lock_guard guard(cell.lock);
        previous = std::exchange(cell.hook, std::move(hook));
    }
    // `previous` is destroyed here, outside the lock: its captures may log.
}

}  // namespace gleaner
