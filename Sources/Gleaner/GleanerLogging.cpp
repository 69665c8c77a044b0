/*
 * Sends each diagnostic message to the installed hook or, without one, to the journal. The hook
 * sits in one mutex-guarded cell, and log calls a copy of it with the lock free, so a hook may
 * itself log or install another hook without deadlock.
 */
#include "Gleaner/GleanerLogging.hpp"

#include <syslog.h>

#include <mutex>
#include <utility>

#include "Core/Log.hpp"

namespace gleaner {

namespace {

struct HookCell {
    std::mutex lock;
    GleanerLogging::Hook hook;
};

// Built on first use, so logging also works from the initialiser of another static object.
HookCell& hookCell() {
    static HookCell cell;
    return cell;
}

}  // namespace

std::vector<std::string> GleanerLogging::journalFields(const std::string& message) {
    return {"MESSAGE=" + message, "PRIORITY=" + std::to_string(LOG_DEBUG), "SYSLOG_IDENTIFIER=velloq",
            std::string("VELLOQ_SUBSYSTEM=") + subsystem, std::string("VELLOQ_CATEGORY=") + category};
}

void GleanerLogging::log(const std::string& message) {
    // A hook removed after this copy was taken can still receive this message.
    const Hook hook = logger();
    if (hook) {
        hook(message);
        return;
    }
    core::Log::writeToJournal(journalFields(message));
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
