#include "QuorinAction/Platform/Linux/Input/AtspiTextlessProcesses.hpp"

namespace app {

AtspiTextlessProcesses::AtspiTextlessProcesses(StartTime startTime) : startTime_(std::move(startTime)) {}

AtspiTextlessProcesses::Entry* AtspiTextlessProcesses::current(
    pid_t pid, const std::optional<core::processtree::ProcessStartTime>& started) const {
    const auto it = entries_.find(pid);
    if (it == entries_.end()) return nullptr;
    // The number now names another process (or none): what was learnt of the old one is void.
    if (!started || it->second.started != *started) {
        entries_.erase(it);
        return nullptr;
    }
    return &it->second;
}

bool AtspiTextlessProcesses::isTextless(pid_t pid) const {
    if (pid <= 0) return false;
    const auto started = startTime_(pid);
    const std::scoped_lock lock(mutex_);
    const Entry* entry = current(pid, started);
    return entry && entry->misses >= missesToRemember;
}

void AtspiTextlessProcesses::noteMiss(pid_t pid) {
    if (pid <= 0) return;
    const auto started = startTime_(pid);
    if (!started) return;
    const std::scoped_lock lock(mutex_);
    // What was learnt of processes that have ended goes with them.
    std::erase_if(entries_, [&](const auto& other) {
        return other.first != pid && startTime_(other.first) != std::optional(other.second.started);
    });
    Entry* entry = current(pid, started);
    if (!entry) entry = &(entries_[pid] = Entry{*started, 0});
    ++entry->misses;
}

void AtspiTextlessProcesses::noteText(pid_t pid) {
    const std::scoped_lock lock(mutex_);
    entries_.erase(pid);
}

}  // namespace app
