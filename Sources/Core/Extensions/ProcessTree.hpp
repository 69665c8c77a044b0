#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

/// What the kernel tells about other processes (from /proc): children, descendants and start
/// times, and signals that reach a process only while its number still names the same process.
namespace core::processtree {

/// The moment a process started, as the kernel reports it. Together with the process id it
/// identifies a process beyond its number, which the system reuses.
struct ProcessStartTime {
    std::uint64_t sec = 0;
    std::uint64_t usec = 0;

    bool operator==(const ProcessStartTime&) const = default;
};

/// One process found below a child.
struct DescendantSnapshot {
    pid_t pid = 0;
    ProcessStartTime startTime;

    bool operator==(const DescendantSnapshot&) const = default;
};

/// Nothing when the process is gone or cannot be inspected.
std::optional<ProcessStartTime> processStartTime(pid_t pid);

/// Signal 0 succeeds, or fails only because the process belongs to another user.
bool isProcessPresent(pid_t pid);

/// The direct children of `pid`, in ascending id order.
std::vector<pid_t> childProcessIDs(pid_t pid);

/// Every descendant of `root` once, parents before their children, breadth-first; never the
/// root, ids below 2 or this process itself.
std::vector<pid_t> descendantProcessIDs(pid_t root);

/// The descendants of `root` with their start times; those whose start time cannot be read
/// are left out.
std::vector<DescendantSnapshot> descendantSnapshots(pid_t root);

/// Sends `signal` when the process is still present with the snapshot's start time. Where the
/// kernel offers process descriptors, the test and the signal refer to one process, so a number
/// reused in between is never signalled.
bool signalIfUnchanged(const DescendantSnapshot& snapshot, int signal);

}  // namespace core::processtree
