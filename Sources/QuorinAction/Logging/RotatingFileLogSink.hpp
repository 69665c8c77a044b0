#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Core/Log.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/SystemPaths.hpp"

namespace app {

/// A plain-text copy of the log on disk: one line per record ("date level category message")
/// in `fileName` under `logDirectory`, rotated by size into numbered backups ("velloq.1.log" is
/// the newest). The folder is created 0700 and the files 0600. Records are formatted and
/// written on the sink's own serial thread; `record` only tests the level and queues. The sink
/// reports none of its own failures: a record that cannot be written is lost.
class RotatingFileLogSink final : public core::LogSink {
public:
    static constexpr std::uint64_t defaultMaxFileSize = 5'242'880;
    static constexpr std::int64_t defaultMaxBackups = 3;
    static constexpr core::LogLevel defaultMinimumLevel = core::LogLevel::info;
    static constexpr std::int64_t maxLogMigrationAttempts = 3;

    /// Opens (creating when missing) the current file before returning.
    RotatingFileLogSink(std::filesystem::path logDirectory, std::string fileName,
                        std::uint64_t maxFileSize, std::int64_t maxBackups, core::LogLevel minimumLevel);
    /// Writes what is queued, then closes the file.
    ~RotatingFileLogSink() override;
    RotatingFileLogSink(const RotatingFileLogSink&) = delete;
    RotatingFileLogSink& operator=(const RotatingFileLogSink&) = delete;

    /// $XDG_STATE_HOME/QuorinAction (default ~/.local/state/QuorinAction).
    static std::filesystem::path defaultLogDirectory(const core::SystemPaths& paths);
    /// $XDG_STATE_HOME/Velloq, the folder of earlier versions.
    static std::filesystem::path legacyLogDirectory(const core::SystemPaths& paths);
    /// The application's sink once the launch made it; nothing before. Main thread.
    static std::shared_ptr<RotatingFileLogSink>& shared();

    const std::filesystem::path& logDirectory() const { return logDirectory_; }
    std::filesystem::path currentFile() const { return logDirectory_ / fileName_; }
    /// Backup n (1 = newest): "velloq.n.log", or "name.n" for a name without extension.
    std::filesystem::path backupFile(std::int64_t index) const;

    void record(std::chrono::system_clock::time_point date, const std::string& category, core::LogLevel level,
                const std::string& message) override;
    /// Waits until every queued record is written and synchronised to disk.
    void flush();

    /// Copies the old folder's "velloq*.log" files into the new one, once: finishes at the
    /// first launch with a recorded earlier version when all copied, when there is nothing
    /// to copy, or after three failed attempts. Never changes the source. Answers the number of
    /// files written.
    static std::int64_t migrateLegacyLogDirectory(const std::filesystem::path& source,
                                                  const std::filesystem::path& target, core::SettingsStore& settings);

private:
    void enqueue(std::function<void()> job);
    void runQueue();
    void prepareLogFile();
    void write(const std::string& bytes);
    void rotate();
    void closeFile(bool synchronize);

    std::filesystem::path logDirectory_;
    std::string fileName_;
    std::uint64_t maxFileSize_;
    std::int64_t maxBackups_;
    core::LogLevel minimumLevel_;

    // Touched only on the writer thread once it runs.
    int fd_ = -1;
    std::uint64_t currentFileSize_ = 0;
    bool unsynchronized_ = false;  // written since the last write-through

    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace app
