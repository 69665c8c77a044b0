/*
 * Keeps one process-wide set of platform services and hands out copies of it with some gaps
 * filled. Installing replaces the whole set, so copies handed out earlier keep the functions they
 * had. The default sleep blocks its thread on a condition variable that cancelling the current
 * task signals.
 */
#include "Gleaner/RetrievalServices.hpp"

#include <condition_variable>
#include <mutex>

#include "Core/System/Task.hpp"
#include "Gleaner/GuardedCall.hpp"

namespace gleaner {
namespace {

std::mutex installedMutex;
RetrievalServices& installed() {
    static RetrievalServices services;
    return services;
}

template <class F>
void fillFrom(F& member, const F& other) {
    if (!member) member = other;
}

}  // namespace

void RetrievalServices::cancellableSleep(double seconds) {
    std::mutex mutex;
    std::condition_variable condition;
    bool woken = false;
    // Registered before the mutex is locked below, so a callback that runs at once can still take
    // it.
    const auto wake = core::Task::onCancel([&] {
        {
            const std::scoped_lock lock(mutex);
            woken = true;
        }
        condition.notify_all();
    });
    std::unique_lock lock(mutex);
    // The predicate covers a cancel that comes before the wait starts as well as spurious wakeups.
    condition.wait_for(lock, std::chrono::duration<double>(boundedSeconds(seconds)), [&] { return woken; });
}

RetrievalServices RetrievalServices::platformDefault() {
    RetrievalServices services;
    {
        const std::scoped_lock lock(installedMutex);
        services = installed();
    }
    // Members not filled here, such as copyCapture and readPrimary, may stay empty, so callers
    // must test them.
    fillFrom(services.inspect, std::function<AXElementInspector::Target()>([] { return AXElementInspector::Target{}; }));
    // No script engine on this platform: every script answers nothing.
    fillFrom(services.scriptRunner, std::function<std::string(const std::string&)>([](const std::string&) { return std::string(); }));
    fillFrom(services.sleep, std::function<void(double)>(&RetrievalServices::cancellableSleep));
    if (!services.inspectGate) services.inspectGate = ConcurrencyGate::inspectGate();
    return services;
}

void RetrievalServices::installPlatformDefault(RetrievalServices services) {
    const std::scoped_lock lock(installedMutex);
    installed() = std::move(services);
}

}  // namespace gleaner
