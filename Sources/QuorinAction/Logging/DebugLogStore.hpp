#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Log.hpp"

namespace app {

/// One log record kept in memory.
struct DebugLogEntry {
    std::int64_t id = 0;  // sequence number given by the buffer
    std::chrono::system_clock::time_point date;
    std::string category;
    core::LogLevel level = core::LogLevel::debug;
    std::string message;  // as logged: private values already "<private>"

    bool operator==(const DebugLogEntry&) const = default;
};

/// Which entries a dump shows; a missing field does not filter.
struct DebugLogFilter {
    std::optional<std::string> category;
    std::optional<core::LogLevel> level;  // equality, not "at least"
    std::optional<std::int64_t> count;    // 0 or less keeps every entry

    bool operator==(const DebugLogFilter&) const = default;

    /// From an oldest-first list: the matching entries, newest first, at most `count`.
    std::vector<DebugLogEntry> apply(const std::vector<DebugLogEntry>& entries) const;
};

/// A first-in, first-out window over the last `capacity` records. Safe to use from any thread:
/// every operation holds the buffer's lock and calls nothing out while holding it.
class DebugLogBuffer final : public core::LogSink {
public:
    /// A capacity below 1 is taken as 1.
    explicit DebugLogBuffer(std::int64_t capacity);
    DebugLogBuffer(const DebugLogBuffer&) = delete;
    DebugLogBuffer& operator=(const DebugLogBuffer&) = delete;

    std::vector<DebugLogEntry> snapshot() const;
    std::size_t count() const;

    void record(std::chrono::system_clock::time_point date, const std::string& category, core::LogLevel level,
                const std::string& message) override;
    /// Stores a copy with the next sequence number as its id and returns it.
    DebugLogEntry append(DebugLogEntry entry);
    void append(const std::vector<DebugLogEntry>& entries);
    /// Removes every entry; sequence numbers go on from where they were.
    void clear();

private:
    mutable std::mutex lock_;
    std::deque<DebugLogEntry> storage_;
    std::int64_t nextID_ = 0;
    std::size_t capacity_;
};

/// The recent records of this process, for the command line's log dump.
class DebugLogStore final {
public:
    static constexpr std::int64_t sharedCapacity = 500;

    /// A store over the given buffer; registers nothing.
    explicit DebugLogStore(std::shared_ptr<DebugLogBuffer> buffer);
    DebugLogStore(const DebugLogStore&) = delete;
    DebugLogStore& operator=(const DebugLogStore&) = delete;

    /// Created once, on first use, with a buffer of 500 entries that it registers as a sink
    /// of Core's log at that moment.
    static DebugLogStore& shared();

    /// Nothing to do: the store records from its creation on.
    void start() {}
    void stop() {}

    std::vector<DebugLogEntry> snapshot() const { return buffer_->snapshot(); }
    void clear() { buffer_->clear(); }
    std::vector<DebugLogEntry> entries(const DebugLogFilter& filter) const { return filter.apply(snapshot()); }

private:
    std::shared_ptr<DebugLogBuffer> buffer_;
};

}  // namespace app
