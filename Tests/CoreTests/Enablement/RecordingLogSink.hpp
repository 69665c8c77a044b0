/*
 * Captures log messages in memory so that tests can compare them. Writers append under a mutex and
 * readers take a copy under the same mutex, so other threads may log during a check. Cleanup
 * removes all sinks from the process-wide log, so recordings do not nest: the end of an inner
 * scope also silences the outer one.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Log.hpp"

namespace testsupport {

/// Records every log message while installed; removes all sinks when destroyed.
class RecordingLogSink : public core::LogSink {
  public:
    struct Entry {
        std::string category;
        core::LogLevel level;
        std::string message;
    };

    // The sink stays registered until Log::removeAllSinks is called, which ScopedLogRecording does
    // at the end of its scope.
    static std::shared_ptr<RecordingLogSink> install() {
        auto sink = std::make_shared<RecordingLogSink>();
        core::Log::addSink(sink);
        return sink;
    }

    void record(std::chrono::system_clock::time_point, const std::string& category, core::LogLevel level,
                const std::string& message) override {
        std::lock_guard lock(mutex_);
        entries_.push_back({category, level, message});
    }

    std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    bool contains(const std::string& category, core::LogLevel level, const std::string& message) const {
        // Searches a copy, so the lock is not held while comparing. Taking mutex_ here as well
        // would deadlock, since entries() locks it itself.
        for (const auto& e : entries()) {
            if (e.category == category && e.level == level && e.message == message) return true;
        }
        return false;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

/// Installs a recording sink for one scope.
class ScopedLogRecording {
  public:
    ScopedLogRecording() : sink_(RecordingLogSink::install()) {}
    ~ScopedLogRecording() { core::Log::removeAllSinks(); }
    // A copy's destructor would remove the sinks while the first object is still recording.
    ScopedLogRecording(const ScopedLogRecording&) = delete;
    ScopedLogRecording& operator=(const ScopedLogRecording&) = delete;

    RecordingLogSink& operator*() const { return *sink_; }
    RecordingLogSink* operator->() const { return sink_.get(); }

  private:
    std::shared_ptr<RecordingLogSink> sink_;
};

}  // namespace testsupport
