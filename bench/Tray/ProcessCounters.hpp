#pragma once

// What the tray benchmarks read of a running process from /proc.
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

namespace benchtray {

/// Context switches of each thread of `pid` so far, by thread id: each one a wake-up, voluntary
/// or not.
inline std::map<std::string, long> wakeUpsByThread(pid_t pid) {
    std::map<std::string, long> counts;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        long total = 0;
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                total += std::stol(line.substr(line.find(':') + 1));
            }
        }
        counts[task.path().filename().string()] = total;
    }
    return counts;
}

/// The wake-ups of every thread of `pid` so far.
inline long wakeUps(pid_t pid) {
    long total = 0;
    for (const auto& [thread, count] : wakeUpsByThread(pid)) total += count;
    return total;
}

/// What a process did between two readings: the wake-ups of the threads alive at the second
/// (those it started in between counted from zero), and the threads that ended in between,
/// whose own wake-ups went with them.
struct IdleActivity {
    long wakeUps = 0;
    int threadsEnded = 0;
};

inline IdleActivity activityBetween(const std::map<std::string, long>& before, const std::map<std::string, long>& after) {
    IdleActivity activity;
    for (const auto& [thread, count] : after) {
        const auto earlier = before.find(thread);
        activity.wakeUps += count - (earlier == before.end() ? 0 : earlier->second);
    }
    for (const auto& [thread, count] : before) activity.threadsEnded += after.contains(thread) ? 0 : 1;
    return activity;
}

/// Names on standard error the threads of `pid` that woke between two readings, and how often:
/// where a wake-up left comes from.
inline void printWokenThreads(pid_t pid, const std::map<std::string, long>& before,
                              const std::map<std::string, long>& after) {
    for (const auto& [thread, count] : after) {
        const auto earlier = before.find(thread);
        const long woken = count - (earlier == before.end() ? 0 : earlier->second);
        if (woken <= 0) continue;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/task/" + thread + "/comm");
        std::string name;
        std::getline(comm, name);
        std::fprintf(stderr, "woke: thread %s (%s) %ld time(s)\n", thread.c_str(), name.c_str(), woken);
    }
}

}  // namespace benchtray
