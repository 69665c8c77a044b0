/*
 * Keeps recent log records in memory and picks out those that a dump asks for. The process-wide
 * store makes a buffer and registers it as a log sink; each record then enters through record and
 * append, which number it and push out the oldest. Reading copies the buffer under its lock and
 * filters the copy after the lock is released.
 */
#include "QuorinAction/Logging/DebugLogStore.hpp"

#include <algorithm>

namespace app {

std::vector<DebugLogEntry> DebugLogFilter::apply(const std::vector<DebugLogEntry>& entries) const {
    std::vector<DebugLogEntry> kept;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (category && it->category != *category) continue;
        if (level && it->level != *level) continue;
        kept.push_back(*it);
    }
    // The list is newest first by now, so cutting its tail drops the oldest: with five matches and
    // a count of 2, the last two recorded remain.
    if (count && *count > 0 && static_cast<std::uint64_t>(*count) < kept.size()) {
        kept.resize(static_cast<std::size_t>(*count));
    }
    return kept;
}

// The limit is applied before the cast, as a negative capacity would turn into a huge unsigned
// one.
DebugLogBuffer::DebugLogBuffer(std::int64_t capacity) : capacity_(static_cast<std::size_t>(std::max<std::int64_t>(capacity, 1))) {}

std::vector<DebugLogEntry> DebugLogBuffer::snapshot() const {
    std::lock_guard guard(lock_);
    return {storage_.begin(), storage_.end()};
}

std::size_t DebugLogBuffer::count() const {
    std::lock_guard guard(lock_);
    return storage_.size();
}

void DebugLogBuffer::record(std::chrono::system_clock::time_point date, const std::string& category,
                            core::LogLevel level, const std::string& message) {
    // The 0 is a placeholder; append sets the real id.
    append(DebugLogEntry{0, date, category, level, message});
}

DebugLogEntry DebugLogBuffer::append(DebugLogEntry entry) {
    // Numbering and storing share one lock, so ids rise from front to back even when several
    // threads record.
    std::lock_guard guard(lock_);
    entry.id = nextID_++;
    storage_.push_back(entry);
    while (storage_.size() > capacity_) storage_.pop_front();
    return entry;
}

void DebugLogBuffer::append(const std::vector<DebugLogEntry>& entries) {
    // The lock is taken anew for each entry, since std::mutex cannot be locked twice by one
    // thread. Records of other threads may land in between.
    for (const auto& entry : entries) append(entry);
}

void DebugLogBuffer::clear() {
    std::lock_guard guard(lock_);
    storage_.clear();
}

DebugLogStore::DebugLogStore(std::shared_ptr<DebugLogBuffer> buffer) : buffer_(std::move(buffer)) {}

DebugLogStore& DebugLogStore::shared() {
    // A function-local static: concurrent first uses create one store and register one sink.
    static DebugLogStore& store = [] () -> DebugLogStore& {
        auto buffer = std::make_shared<DebugLogBuffer>(sharedCapacity);
        core::Log::addSink(buffer);
        static DebugLogStore instance(buffer);
        return instance;
    }();
    return store;
}

}  // namespace app
