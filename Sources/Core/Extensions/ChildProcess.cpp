#include "Core/Extensions/ChildProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Core/Extensions/ProcessKeeper.hpp"
#include "Core/System/Error.hpp"

namespace core {
namespace {

// Owns the spawn attributes and file actions for the duration of one spawn.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

Error startError(const std::filesystem::path& executable, int error) {
    return posixError(ChildProcess::errorDomain, "Cannot start \"" + executable.string() + "\"", error);
}

struct ChildSetup {
    int stdinFd;
    int stdoutFd;
    int stderrFd;
    int programFd;  // -1: none
    int firstClosed;
    pid_t parent;
    pid_t parentGroup;
    const ChildProcess::Limits* limits;
};

[[noreturn]] void failChild(int errorFd, int error) {
    [[maybe_unused]] const auto written = ::write(errorFd, &error, sizeof error);
    ::_exit(127);
}

// Runs in the forked child: only async-signal-safe calls, and no return. The exec error, if
// any, goes to `errorFd` so the parent can report it as posix_spawn would.
[[noreturn]] void becomeChild(const ChildSetup& setup, const char* program, char* const* argv, char* const* envp,
                              int errorFd) {
    const auto fail = [errorFd](int error) { failChild(errorFd, error); };
    if (::setpgid(0, 0) != 0) fail(errno);
    if (setup.limits->diesWithParent) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
        // The parent may have ended before the request took effect.
        if (::getppid() != setup.parent) ::_exit(127);
    }
    if (setup.limits->maxFileBytes) {
        const auto bytes = static_cast<rlim_t>(std::max<std::int64_t>(0, *setup.limits->maxFileBytes));
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) fail(errno);
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP) ::sigaction(number, &byDefault, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(setup.stdinFd, STDIN_FILENO) < 0 || ::dup2(setup.stdoutFd, STDOUT_FILENO) < 0 ||
        ::dup2(setup.stderrFd, STDERR_FILENO) < 0) {
        fail(errno);
    }
    if (setup.programFd >= 0 && ::dup2(setup.programFd, ChildProcess::programDescriptorSlot) < 0) fail(errno);
    // Closed by the exec itself, so the error pipe stays open until the exec succeeds.
    if (::syscall(SYS_close_range, static_cast<unsigned>(setup.firstClosed), ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) != 0) {
        fail(errno);
    }
    ::execve(program, argv, envp);
    failChild(errorFd, errno);
}

// Runs in the forked keeper of a contained child: it starts the child, lets go of every
// descriptor, and keeps the child until it ends (ProcessKeeper.hpp).
[[noreturn]] void becomeKeeper(const ChildSetup& setup, const char* program, char* const* argv, char* const* envp,
                               int errorFd) {
    const auto fail = [errorFd](int error) { failChild(errorFd, error); };
    if (::setpgid(0, 0) != 0) fail(errno);
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) fail(errno);
    // A termination signal, not a kill, so the keeper still ends what the child started.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) fail(errno);
    const bool parentGone = ::getppid() != setup.parent;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP) ::sigaction(number, &byDefault, nullptr);
    }
    sigset_t waitedFor;
    processkeeper::keeperSignals(waitedFor);
    ::sigprocmask(SIG_SETMASK, &waitedFor, nullptr);

    ChildProcess::Limits childLimits = *setup.limits;
    childLimits.contained = false;
    childLimits.diesWithParent = true;
    ChildSetup childSetup = setup;
    childSetup.parent = ::getpid();
    childSetup.limits = &childLimits;
    const pid_t child = ::fork();
    if (child < 0) fail(errno);
    if (child == 0) becomeChild(childSetup, program, argv, envp, errorFd);
    // The child reports its own start failure; the keeper must hold no pipe end, or the
    // runner's streams would not end with the child.
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    const pid_t spared[2] = {setup.parentGroup, ::getpid()};
    processkeeper::keep(child, spared, ChildProcess::terminationFallbackDelay, parentGone);
}

// Blocks every signal of the calling thread while it lives: a signal sent to a child between
// the fork and its own signal setup must not run one of the application's handlers there.
class AllSignalsBlocked {
  public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous_);
    }
    ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

  private:
    sigset_t previous_;
};

}  // namespace

std::shared_ptr<ChildProcess> ChildProcess::spawn(const std::filesystem::path& executable,
                                                  const std::vector<std::string>& arguments,
                                                  const std::map<std::string, std::string>& environment,
                                                  int stdinFd, int stdoutFd, int stderrFd,
                                                  std::optional<int> programFd, const Limits& limits) {
    std::vector<std::string> envStrings;
    envStrings.reserve(environment.size());
    for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);

    const std::string name = executable.string();
    std::string program = name;
    UniqueFd programCopy;
    if (programFd) {
        // A copy far above the slot: the standard-stream dup2s below cannot land on it, and its
        // dup2 into the slot is never onto itself, which would leave close-on-exec set.
        programCopy.reset(::fcntl(*programFd, F_DUPFD_CLOEXEC, programDescriptorSlot + 7));
        if (programCopy.get() < 0) throw startError(executable, errno);
        program = "/proc/self/fd/" + std::to_string(programDescriptorSlot);
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(name.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(envStrings.size() + 1);
    for (auto& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Descriptors opened elsewhere in the application without close-on-exec stay with us.
    const int firstClosed = programFd ? programDescriptorSlot + 1 : STDERR_FILENO + 1;
    if (limits != Limits{}) {
        // posix_spawn has no step for these, so the child is forked and sets them up itself.
        int errorPipe[2];
        if (::pipe2(errorPipe, O_CLOEXEC) != 0) throw startError(executable, errno);
        UniqueFd errorRead(errorPipe[0]);
        UniqueFd errorWrite(errorPipe[1]);
        const ChildSetup childSetup{stdinFd, stdoutFd, stderrFd, programFd ? programCopy.get() : -1, firstClosed,
                                    ::getpid(), ::getpgrp(), &limits};
        pid_t pid = 0;
        int forkError = 0;
        {
            const AllSignalsBlocked blocked;
            pid = ::fork();
            if (pid == 0) {
                if (limits.contained) becomeKeeper(childSetup, program.c_str(), argv.data(), envp.data(), errorWrite.get());
                becomeChild(childSetup, program.c_str(), argv.data(), envp.data(), errorWrite.get());
            }
            forkError = errno;
        }
        if (pid < 0) throw startError(executable, forkError);
        errorWrite.reset();
        int error = 0;
        ssize_t got = 0;
        do {
            got = ::read(errorRead.get(), &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof error)) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            throw startError(executable, error);
        }
        return std::shared_ptr<ChildProcess>(new ChildProcess(pid, limits.contained));
    }

    SpawnSetup setup;
    int rc = posix_spawn_file_actions_adddup2(&setup.actions, stdinFd, STDIN_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, stdoutFd, STDOUT_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, stderrFd, STDERR_FILENO);
    if (rc == 0 && programFd) rc = posix_spawn_file_actions_adddup2(&setup.actions, programCopy.get(), programDescriptorSlot);
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, firstClosed);

    // The child leads a new group, so the whole tree it starts can be ended together, and it
    // does not inherit the application's ignored or blocked signals (SIGPIPE above all).
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (rc == 0) rc = posix_spawnattr_setpgroup(&setup.attributes, 0);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attributes, &all);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (rc == 0) {
        rc = posix_spawnattr_setflags(&setup.attributes,
                                      POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    if (rc != 0) throw startError(executable, rc);

    pid_t pid = 0;
    rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    // A failed exec is reported here, and the C library has already reaped that child.
    if (rc != 0) throw startError(executable, rc);
    return std::shared_ptr<ChildProcess>(new ChildProcess(pid, false));
}

std::size_t ChildProcess::maxStringLength() {
    // The kernel's limit is 32 pages.
    return static_cast<std::size_t>(std::max(4096L, ::sysconf(_SC_PAGESIZE))) * 32;
}

ChildProcess::ChildProcess(pid_t pid, bool contained) : pid_(pid), contained_(contained) {
    // Only a wake-up source for the poll loop; everything works without it.
    pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

ChildProcess::~ChildProcess() {
    {
        std::lock_guard guard(lock_);
        if (!reaped_) {
            if (!terminationStatusLocked()) {
                // Only reached when the runner itself failed while the child ran. A keeper is
                // asked to end, so what the child started ends with it.
                if (contained_) {
                    ::kill(pid_, SIGTERM);
                } else {
                    if (::getpgid(pid_) == pid_) ::kill(-pid_, SIGKILL);
                    ::kill(pid_, SIGKILL);
                }
            }
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
        }
    }
}

std::optional<std::int32_t> ChildProcess::terminationStatus() {
    std::lock_guard guard(lock_);
    return terminationStatusLocked();
}

std::optional<std::int32_t> ChildProcess::terminationStatusLocked() {
    if (status_ || reaped_) return status_;
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        // Reaped behind our back (SIGCHLD set to be ignored): the status is lost, and reported as
        // a failure rather than a success.
        if (errno == ECHILD) {
            reaped_ = true;
            status_ = -1;
        }
        return status_;
    }
    if (info.si_pid == 0) return std::nullopt;
    // The exit code, or for CLD_KILLED and CLD_DUMPED the number of the signal.
    status_ = info.si_status;
    signaled_ = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    return status_;
}

bool ChildProcess::wasSignaled() {
    std::lock_guard guard(lock_);
    return terminationStatusLocked().has_value() && signaled_;
}

bool ChildProcess::signal(int signal) {
    std::lock_guard guard(lock_);
    return !reaped_ && ::kill(pid_, signal) == 0;
}

bool ChildProcess::leadsOwnGroup() {
    std::lock_guard guard(lock_);
    return !reaped_ && ::getpgid(pid_) == pid_;
}

bool ChildProcess::signalGroup(int signal) {
    std::lock_guard guard(lock_);
    return !reaped_ && ::getpgid(pid_) == pid_ && ::kill(-pid_, signal) == 0;
}

}  // namespace core
