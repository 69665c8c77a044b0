/*
 * Writes log records to a size-limited file through a queue served by one thread. `record`,
 * `flush` and the destructor only queue jobs, and `runQueue` runs them in order, so the
 * descriptor, the size count and the unsynchronized mark need no lock once the thread runs;
 * `queueLock_` guards just the queue and the stop flag. A write rotates first when the line would
 * not fit and reopens the file when none is open. Copying the logs of the old folder is a separate
 * static step that runs on the caller's thread and keeps its progress in the settings.
 */
#include "QuorinAction/Logging/RotatingFileLogSink.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <vector>

#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/UUID.hpp"
#include "QuorinAction/Logging/DebugLogCommand.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

// `write` may accept fewer bytes than asked, so the loop moves on by what was taken until nothing
// is left. On failure, part of the data may already be in the file.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// `lstat` looks at the name itself, so a symbolic link whose target is missing still counts as
// taken.
bool pathExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

RotatingFileLogSink::RotatingFileLogSink(fs::path logDirectory, std::string fileName,
                                         std::uint64_t maxFileSize, std::int64_t maxBackups,
                                         core::LogLevel minimumLevel)
    : logDirectory_(std::move(logDirectory)),
      fileName_(std::move(fileName)),
      maxFileSize_(maxFileSize),
      maxBackups_(maxBackups),
      minimumLevel_(minimumLevel) {
    // Opened here, before the writer exists (its start orders this before everything it does):
    // waiting for a new thread to be scheduled only to open a file held every start up.
    prepareLogFile();
    writer_ = std::thread([this] { runQueue(); });
}

RotatingFileLogSink::~RotatingFileLogSink() {
    // The closing job is queued before the stop flag is set, so it runs after the records queued
    // earlier, and the thread cannot end before it.
    enqueue([this] { closeFile(true); });
    {
        std::lock_guard guard(queueLock_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    writer_.join();
}

fs::path RotatingFileLogSink::defaultLogDirectory(const core::SystemPaths& paths) { return paths.logDirectory; }
fs::path RotatingFileLogSink::legacyLogDirectory(const core::SystemPaths& paths) {
    return paths.logDirectory.parent_path() / "Velloq";
}

std::shared_ptr<RotatingFileLogSink>& RotatingFileLogSink::shared() {
    static std::shared_ptr<RotatingFileLogSink> sink;
    return sink;
}

// With index 2, "velloq.log" becomes "velloq.2.log" and "velloq" becomes "velloq.2".
// `LogFileReader` builds the first form itself, so both must agree.
fs::path RotatingFileLogSink::backupFile(std::int64_t index) const {
    const fs::path name(fileName_);
    const std::string number = std::to_string(index);
    if (!name.has_extension() || name.stem().empty()) return logDirectory_ / (fileName_ + "." + number);
    return logDirectory_ / (name.stem().string() + "." + number + name.extension().string());
}

void RotatingFileLogSink::record(std::chrono::system_clock::time_point date, const std::string& category,
                                 core::LogLevel level, const std::string& message) {
    if (level < minimumLevel_) return;
    // Everything is captured by value because the job runs later, when the caller's strings may be
    // gone.
    enqueue([this, date, category, level, message] {
        // The same layout as a line of the command line's log dump.
        std::string line = DebugLogCommand::formattedLine(DebugLogEntry{0, date, category, level, message});
        line += '\n';
        // A line that is not UTF-8 is dropped rather than converted lossily.
        if (!core::text::isValidUTF8(line)) return;
        write(line);
    });
}

// The queue is first in, first out, so when this job runs, the records queued before it have been
// handled. It must not be called from a job on the writer thread, which would then wait for
// itself.
void RotatingFileLogSink::flush() {
    std::promise<void> done;
    enqueue([this, &done] {
        if (fd_ >= 0) ::fsync(fd_);
        unsynchronized_ = false;
        done.set_value();
    });
    done.get_future().wait();
}

void RotatingFileLogSink::enqueue(std::function<void()> job) {
    {
        std::lock_guard guard(queueLock_);
        jobs_.push_back(std::move(job));
    }
    queueChanged_.notify_one();
}

void RotatingFileLogSink::runQueue() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(queueLock_);
            queueChanged_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            // The stop flag alone does not end the loop: jobs still waiting are run first, and the
            // thread returns once the queue is empty.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so callers of `record` can go on queueing while the disk is slow.
        job();
    }
}

void RotatingFileLogSink::prepareLogFile() {
    std::error_code error;
    if (!fs::exists(logDirectory_, error)) {
        try {
            core::files::createDirectories(logDirectory_, 0700);
        } catch (...) {
            // Ignored: the open below fails and the record is lost.
        }
    }
    // No symbolic link is followed: a link planted at the log's name is not written through.
    const int fd = ::open(currentFile().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        fd_ = -1;
        currentFileSize_ = 0;
        return;
    }
    fd_ = fd;
    // The file is appended to, so what earlier runs left in it counts towards the size limit.
    currentFileSize_ = static_cast<std::uint64_t>(info.st_size);
}

void RotatingFileLogSink::write(const std::string& bytes) {
    // Tested before writing, so a line is not split across two files. With a limit of 5242880 and
    // 5242800 bytes present, a line of 80 bytes still fits and one of 81 rotates. A line longer
    // than the whole limit is still written in one piece.
    if (currentFileSize_ + bytes.size() > maxFileSize_) rotate();
    if (fd_ < 0) prepareLogFile();
    if (fd_ < 0) return;
    if (writeAll(fd_, bytes.data(), bytes.size())) {
        currentFileSize_ += bytes.size();
        unsynchronized_ = true;
    } else {
        // The next write starts with a fresh open.
        closeFile(false);
    }
}

void RotatingFileLogSink::closeFile(bool synchronize) {
    if (fd_ < 0) return;
    // A file that got no record since it was opened has nothing to write through; the
    // command line, which mostly logs nothing, then ends without waiting for the disk.
    if (synchronize && unsynchronized_) ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
    unsynchronized_ = false;
}

void RotatingFileLogSink::rotate() {
    closeFile(true);
    std::error_code error;
    const auto oldest = backupFile(maxBackups_);
    if (pathExists(oldest)) fs::remove(oldest, error);
    // Goes from the highest number down so that each target name has been vacated before it is
    // used. With three backups, 3 is removed, 2 becomes 3, 1 becomes 2, and the current file then
    // becomes 1.
    for (std::int64_t n = maxBackups_ - 1; n >= 1; --n) {
        if (pathExists(backupFile(n))) fs::rename(backupFile(n), backupFile(n + 1), error);
    }
    if (pathExists(currentFile()) && maxBackups_ > 0) fs::rename(currentFile(), backupFile(1), error);
    prepareLogFile();
}

std::int64_t RotatingFileLogSink::migrateLegacyLogDirectory(const fs::path& source, const fs::path& target,
                                                           core::SettingsStore& settings) {
    using K = core::SettingKeys;
    // Once this flag is stored, later calls return at the first check without looking at either
    // folder.
    const auto finish = [&] { settings.set(K::logDirectoryMigrated(), true); };
    if (settings.get(K::logDirectoryMigrated())) return 0;
    if (settings.get(K::lastRunVersion()).empty()) {
        finish();
        return 0;
    }
    std::error_code error;
    if (!fs::is_directory(source, error)) {
        finish();
        return 0;
    }

    std::vector<fs::path> files;
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        if (name.starts_with("velloq") && it->path().extension() == ".log") files.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the order of copying, and so the choice of
    // free names, repeatable.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    if (files.empty()) {
        finish();
        return 0;
    }

    try {
        core::files::createDirectories(target, 0700);
    } catch (...) {
        // Ignored: every copy below then fails and counts as a failed attempt.
    }
    bool allCopied = true;
    std::int64_t count = 0;
    for (const auto& file : files) {
        // A symbolic link is not followed: its target is not a log of ours to copy.
        const auto contents = core::files::readRegularFile(file);
        if (!contents) {
            allCopied = false;
            continue;
        }
        const std::string name = file.filename().string();
        const std::string base = file.stem().string();
        const std::string ext = file.extension().string();  // ".log"
        std::vector<std::string> candidates{name, base + ".velloq" + ext};
        // Extends the list until its last name is free. If the target holds "velloq.log" and
        // "velloq.velloq.log", the next candidate is "velloq.velloq2.log".
        for (int k = 2; pathExists(target / candidates.back()); ++k) {
            candidates.push_back(base + ".velloq" + std::to_string(k) + ext);
        }
        // Compares contents under every candidate name, so a retry after a partly failed attempt
        // does not copy the same log twice.
        const bool alreadyCopied = std::any_of(candidates.begin(), candidates.end(), [&](const std::string& c) {
            const auto existing = core::files::readRegularFile(target / c);
            return existing && *existing == *contents;
        });
        if (alreadyCopied) continue;
        const auto freeName =
            std::find_if(candidates.begin(), candidates.end(), [&](const std::string& c) { return !pathExists(target / c); });
        // The loop above ended on a free name, so this is reached only when something has taken it
        // since.
        if (freeName == candidates.end()) {
            allCopied = false;
            continue;
        }
        // Lies in the target folder so that the rename stays within one file system and replaces
        // the name in one step. The leading dot and ".tmp" keep a leftover from matching the
        // "velloq*.log" pattern.
        const fs::path temporary = target / ("." + *freeName + "." + core::makeUUID() + ".tmp");
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            allCopied = false;
            continue;
        }
        // Synchronised before the rename, so the final name does not appear ahead of its contents
        // reaching the disk.
        const bool written = writeAll(fd, contents->data(), contents->size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (written && ::rename(temporary.c_str(), (target / *freeName).c_str()) == 0) {
            ++count;
        } else {
            ::unlink(temporary.c_str());
            allCopied = false;
        }
    }
    // Files found already copied count as success, so this can finish with a count of 0.
    if (allCopied) {
        finish();
        return count;
    }
    const auto attempts = settings.get(K::logDirectoryMigrationAttempts()) + 1;
    settings.set(K::logDirectoryMigrationAttempts(), attempts);
    // With a limit of 3, the first two failed launches leave the flag unset and are retried; the
    // third sets it and logs the error.
    if (attempts >= maxLogMigrationAttempts) {
        finish();
        core::Log::settings().error("Gave up copying old logs from {} after {} attempts", core::pub(source.string()),
                                    core::pub(attempts));
    }
    return count;
}

}  // namespace app
