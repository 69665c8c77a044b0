#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/Posix.hpp"

namespace core {

/// What the child is held to beyond the defaults.
struct ChildProcessLimits {
    /// The child is killed when the thread that started it ends (the application included),
    /// so a tool working for a task never outlives the task.
    bool diesWithParent = false;
    /// No file the child writes may grow past this many bytes (RLIMIT_FSIZE); a write past
    /// it ends the child with SIGXFSZ.
    std::optional<std::int64_t> maxFileBytes = std::nullopt;
    /// The child runs under a keeper process (see ProcessKeeper.hpp) that adopts whatever it
    /// leaves behind: SIGTERM to the keeper ends the child and every process it started,
    /// daemons that left its group and session included, and so does the death of the thread
    /// that started it. After a normal exit what the child started stays. The process id is
    /// then the keeper's, and the child's exit status comes back as the keeper's.
    bool contained = false;

    bool operator==(const ChildProcessLimits&) const = default;
};

/// A started child process. The child leads its own process group, starts with default signal
/// handling and an empty signal mask, and inherits no descriptor but its three standard streams.
///
/// Signals go to the child or its group only while it has not been reaped (checked under the
/// object's lock), so a reused process number is never signalled. The object reaps the child
/// when destroyed; a child still running then is killed first. It never waits for any other
/// process: other code in the application reaps its own children.
class ChildProcess final {
  public:
    /// The domain of start failures; the code is the system's error number.
    static constexpr std::string_view errorDomain = "Velloq.POSIXError";

    /// The descriptor number an open program file gets in the child (see `spawn`).
    static constexpr int programDescriptorSlot = 3;

    /// The delay between the termination signal and the kill signal, in seconds.
    static constexpr double terminationFallbackDelay = 0.5;

    using Limits = ChildProcessLimits;

    /// Starts `executable` (a full path, no search) with `arguments` after the executable as
    /// argument 0, exactly `environment`, and the three descriptors as standard input, output and
    /// error. Throws core::Error with the system's error number when it cannot start.
    ///
    /// With `programFd`, the program is the open file behind that descriptor and `executable`
    /// only names it (argument 0, messages): the child gets the file as descriptor
    /// `programDescriptorSlot`, without close-on-exec, and executes "/proc/self/fd/3". The file
    /// that runs is the one that was opened, whatever has happened to its path since, and the
    /// interpreter of a "#!" script opens that same descriptor's path to read it.
    static std::shared_ptr<ChildProcess> spawn(const std::filesystem::path& executable,
                                               const std::vector<std::string>& arguments,
                                               const std::map<std::string, std::string>& environment,
                                               int stdinFd, int stdoutFd, int stderrFd,
                                               std::optional<int> programFd = std::nullopt,
                                               const Limits& limits = {});

    /// The longest single argument or environment string, its terminating NUL included, that
    /// the kernel accepts when starting a program.
    static std::size_t maxStringLength();

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    /// A descriptor that becomes readable when the child ends; -1 where the kernel has none.
    int exitDescriptor() const { return pidfd_.get(); }

    /// The exit status once the child has ended (the signal number when a signal ended it),
    /// without reaping it; nothing while it runs.
    std::optional<std::int32_t> terminationStatus();
    bool isRunning() { return !terminationStatus().has_value(); }
    /// Whether the child has ended through a signal; its status is then the signal's number.
    bool wasSignaled();

    /// Sends `signal` to the child; false once it has been reaped or the signal failed.
    bool signal(int signal);
    /// Sends `signal` to the child's process group while the child still leads it and has not
    /// been reaped (its number, and so the group's, cannot have been reused).
    bool signalGroup(int signal);
    bool leadsOwnGroup();
    /// Started with `Limits::contained`: the process is the child's keeper.
    bool isContained() const { return contained_; }

  private:
    ChildProcess(pid_t pid, bool contained);
    std::optional<std::int32_t> terminationStatusLocked();

    const pid_t pid_;
    const bool contained_;
    UniqueFd pidfd_;
    std::mutex lock_;
    bool reaped_ = false;
    bool signaled_ = false;
    std::optional<std::int32_t> status_;
};

}  // namespace core
