#include "Core/Extensions/ShellProcessRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <string_view>
#include <condition_variable>
#include <utility>

#include "Core/Actions/ActionError.hpp"
#include "Core/Extensions/AtomicFlag.hpp"
#include "Core/Extensions/PipeAccumulator.hpp"
#include "Core/Log.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Posix.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/Workers.hpp"

namespace core {
namespace {

using Clock = std::chrono::steady_clock;

// Without a process descriptor for the child, the loop looks for its end this often.
constexpr auto kExitCheckTick = std::chrono::milliseconds(50);
// How often the bytes written by a child with a write limit are looked at.
constexpr auto kWriteCheckTick = std::chrono::milliseconds(20);
// How long a descendant that inherited an output pipe may keep it open after the child ended.
constexpr auto kEndOfStreamGrace = std::chrono::seconds(2);
// How long a contained child's keeper has for its own two passes before the runner kills it.
constexpr double kKeeperRoom = 2.0;
// Limits beyond this are "practically none" and keep the deadline arithmetic in range.
constexpr double kLongestTimeout = 1e9;

Error posixError(std::string_view what, int error) {
    return core::posixError(ChildProcess::errorDomain, what, error);
}

// Keeps the descriptor off 0, 1 and 2: an application started with a closed standard stream
// would otherwise get a pipe end there, and the child's dup2 sequence would overwrite it.
int moveAboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    if (moved < 0) throw posixError("Cannot create a pipe", error);
    return moved;
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw posixError("Cannot create a pipe", errno);
    Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
    pipe.read = UniqueFd(moveAboveStandardStreams(pipe.read.release()));
    pipe.write = UniqueFd(moveAboveStandardStreams(pipe.write.release()));
    return pipe;
}

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A child that closes its input must not end the application: writes then fail with EPIPE.
void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

// execve refuses any single argument or environment string longer than its limit (128 KiB).
void checkEnvironment(const std::map<std::string, std::string>& environment) {
    const auto limit = ChildProcess::maxStringLength();
    for (const auto& [name, value] : environment) {
        const std::size_t length = name.size() + 1 + value.size() + 1;
        if (length > limit) {
            throw Error(std::string(ChildProcess::errorDomain), E2BIG,
                        "The environment variable " + name + " is too long to start a program (" +
                            std::to_string(length) + " bytes; at most " + std::to_string(limit) + ").");
        }
    }
}

// Writes standard input as the child reads it, never blocking the loop.
class StdinWriter {
  public:
    StdinWriter(UniqueFd fd, const std::optional<std::string>& text)
        : fd_(std::move(fd)), data_(text ? std::string_view(*text) : std::string_view()) {
        if (data_.empty()) close();
    }
    int fd() const { return fd_.get(); }
    void writeAvailable() {
        while (fd_.get() >= 0 && offset_ < data_.size()) {
            const ssize_t n = ::write(fd_.get(), data_.data() + offset_, data_.size() - offset_);
            if (n > 0) {
                offset_ += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                // The child closed its input or ended: what it did not read is dropped.
                break;
            }
        }
        close();
    }
    // Closing is what tells the child that its input has ended.
    void close() { fd_.reset(); }

  private:
    UniqueFd fd_;
    std::string_view data_;
    std::size_t offset_ = 0;
};

std::string decodeOutput(const std::string& bytes, std::string_view stream) {
    if (text::isValidUTF8(bytes)) return bytes;
    Log::extensions().warning("Script {} is not valid UTF-8; invalid bytes were replaced", pub(stream));
    return text::decodeUTF8Lossy(bytes);
}

// What ended a child that printed nothing to explain itself. A signal is named as such, so a
// killed script is not mistaken for one that chose that exit code.
std::string endMessage(std::int32_t status, bool signaled) {
    if (!signaled) return "Script exited with code " + std::to_string(status);
    std::string message = "Script was terminated by signal " + std::to_string(status);
    // The untranslated description; strsignal would answer in the user's language.
    if (const char* description = ::sigdescr_np(status)) message += std::string(" (") + description + ")";
    return message;
}

std::string replacingNumber(std::string message, std::int64_t number) {
    if (const auto at = message.find("%d"); at != std::string::npos)
        message.replace(at, 2, std::to_string(number));
    return message;
}

// Written to by the task's cancellation, so a wait ends the moment the task is cancelled.
class CancellationWaker {
  public:
    CancellationWaker() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (fd_.get() < 0) throw posixError("Cannot create an event descriptor", errno);
    }
    int fd() const { return fd_.get(); }
    void wake() const noexcept {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(fd_.get(), &one, sizeof one);
    }

  private:
    UniqueFd fd_;
};

// Waits for one of the descriptors (negative ones are skipped) until `until`, or without limit.
void waitForActivity(PipeAccumulator& out, PipeAccumulator& err, StdinWriter* input, int exitFd, int wakeFd,
                     std::optional<Clock::time_point> until) {
    std::array<pollfd, 5> fds{};
    fds[0] = {out.fd(), POLLIN, 0};
    fds[1] = {err.fd(), POLLIN, 0};
    fds[2] = {input ? input->fd() : -1, POLLOUT, 0};
    fds[3] = {exitFd, POLLIN, 0};
    fds[4] = {wakeFd, POLLIN, 0};

    int wait = -1;
    if (until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
        wait = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
    }
    if (exitFd < 0) {
        const auto tick = static_cast<int>(kExitCheckTick.count());
        wait = wait < 0 ? tick : std::min(wait, tick);
    }
    const int rc = ::poll(fds.data(), fds.size(), wait);
    if (rc < 0) {
        if (errno == EINTR) return;
        throw posixError("Cannot wait for the child process", errno);
    }
    if (rc == 0) return;
    constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
    if (fds[0].revents & kReadable) out.readAvailable();
    if (fds[1].revents & kReadable) err.readAvailable();
    if (input && (fds[2].revents & (POLLOUT | POLLHUP | POLLERR))) input->writeAvailable();
}

// The bytes the process has written so far (its "wchar" count); nothing once it cannot be read.
std::optional<std::int64_t> writtenBytes(pid_t pid) {
    const auto path = "/proc/" + std::to_string(pid) + "/io";
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    char buffer[512];
    const auto n = ::read(fd.get(), buffer, sizeof buffer - 1);
    if (n <= 0) return std::nullopt;
    const std::string_view text(buffer, static_cast<std::size_t>(n));
    const auto at = text.find("wchar:");
    if (at == std::string_view::npos) return std::nullopt;
    std::int64_t value = 0;
    auto digits = text.substr(at + 6);
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc()) return std::nullopt;
    return value;
}

// Second passes outlive the runner that asked for them.
Workers& terminationWorkers() {
    static Workers workers("Process groups");
    return workers;
}

}  // namespace

ProcessRunner::Invocation ProcessRunner::Invocation::userScript(
    std::filesystem::path executableURL, std::vector<std::string> arguments,
    std::map<std::string, std::string> environment, std::optional<std::string> stdinText,
    std::optional<double> timeout) {
    return Invocation{std::move(executableURL),
                      std::move(arguments),
                      std::move(environment),
                      std::move(stdinText),
                      timeout.value_or(defaultScriptTimeout),
                      defaultScriptOutputLimit,
                      std::nullopt,
                      false,
                      std::nullopt,
                      std::nullopt,
                      true};
}

Error ShellProcessRunner::timeoutError(double seconds) {
    std::int64_t whole = 0;
    if (std::isfinite(seconds)) {
        // Clamped so the conversion is defined for any finite value.
        whole = static_cast<std::int64_t>(std::clamp(std::trunc(seconds), -9.2e18, 9.2e18));
    }
    return Error(std::string(actionErrorDomain), 2,
                 replacingNumber(L("Script timed out after %d seconds"), whole));
}

Error ShellProcessRunner::outputTooLargeError(std::int64_t limit) {
    return Error(
        std::string(actionErrorDomain), 4,
        replacingNumber(L("The script printed more than %d MB. The output was cut off and not used."),
                        limit / 1048576));
}

void ShellProcessRunner::terminateProcessGroup(const std::shared_ptr<ChildProcess>& process,
                                               double fallbackDelay) {
    if (!process || process->pid() < 1) return;
    // Taken before any signal, while every parent still exists and the tree can be walked.
    auto snapshots = processtree::descendantSnapshots(process->pid());

    process->signal(SIGTERM);
    process->signalGroup(SIGTERM);
    for (const auto& snapshot : snapshots) processtree::signalIfUnchanged(snapshot, SIGTERM);

    const auto secondPass = [process, snapshots = std::move(snapshots)] {
        if (process->isRunning()) process->signal(SIGTERM);
        // The group is killed while the child is unreaped, even after it ended: members that
        // trap SIGTERM or were started after the snapshot are still ended.
        if (!process->signalGroup(SIGKILL)) process->signal(SIGKILL);
        for (const auto& snapshot : snapshots) processtree::signalIfUnchanged(snapshot, SIGKILL);
    };
    const auto delay = std::chrono::duration<double>(
        std::clamp(fallbackDelay + (process->isContained() ? kKeeperRoom : 0.0), 0.0, kLongestTimeout));
    try {
        // The worker keeps the process (and so its number) until the second pass has run; the
        // last owner reaps it. Cancelled (at exit), it kills the group without waiting.
        terminationWorkers().start("Process group end", [secondPass, delay] {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            never.wait_for(lock, Task::current(), std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay),
                           [] { return false; });
            secondPass();
        });
    } catch (const std::system_error&) {
        secondPass();
    }
}

Error ShellProcessRunner::writeLimitError(std::int64_t limit) {
    return Error(std::string(actionErrorDomain), writeLimitCode,
                 "The program wrote more than " + std::to_string(limit / 1048576) + " MB.");
}

ShellProcessRunner::Output ShellProcessRunner::run(const Invocation& invocation) {
    Task::checkCancellation();
    if (invocation.timeout && !(std::isfinite(*invocation.timeout) && *invocation.timeout >= 0)) {
        throw Error(std::string(actionErrorDomain), 1,
                    "The time limit must be a finite number of seconds, zero or more.");
    }
    checkEnvironment(invocation.environment);
    ignoreBrokenPipes();

    Pipe outPipe = makePipe();
    Pipe errPipe = makePipe();
    Pipe inPipe = makePipe();
    setNonBlocking(outPipe.read.get());
    setNonBlocking(errPipe.read.get());
    setNonBlocking(inPipe.write.get());

    Task::checkCancellation();
    const auto child =
        ChildProcess::spawn(invocation.executableURL, invocation.arguments, invocation.environment,
                            inPipe.read.get(), outPipe.write.get(), errPipe.write.get(),
                            invocation.executableDescriptor,
                            ChildProcess::Limits{.diesWithParent = invocation.diesWithParent,
                                                 .maxFileBytes = invocation.maxFileBytes,
                                                 .contained = invocation.contained});
    // Only the child may hold these ends, or end of stream would never come.
    outPipe.write.reset();
    errPipe.write.reset();
    inPipe.read.reset();

    PipeAccumulator out(outPipe.read.release(), invocation.maxOutputBytes);
    PipeAccumulator err(errPipe.read.release(), invocation.maxOutputBytes);
    StdinWriter input(std::move(inPipe.write), invocation.stdinText);

    const CancellationWaker waker;
    const auto wakeOnCancel = Task::onCancel([&waker] { waker.wake(); });

    AtomicFlag timedOut(false);
    bool cancelled = false;
    bool wroteTooMuch = false;
    std::optional<Clock::time_point> deadline;
    if (invocation.timeout) {
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                      std::min(*invocation.timeout, kLongestTimeout)));
    }

    // The time limit runs from here, before any input is written, so a child that never reads
    // its input is still ended.
    std::int32_t status = 0;
    for (;;) {
        if (!cancelled && Task::isCancelled()) {
            cancelled = true;
            terminateProcessGroup(child, terminationFallbackDelay);
        }
        if (const auto ended = child->terminationStatus()) {
            status = *ended;
            // A child quicker than the checks is judged by its final count (it is not reaped yet).
            if (invocation.maxWrittenBytes && !wroteTooMuch) {
                const auto written = writtenBytes(child->pid());
                wroteTooMuch = written && *written > *invocation.maxWrittenBytes;
            }
            break;
        }
        if (deadline && !timedOut.isTimedOut() && Clock::now() >= *deadline) {
            timedOut.markTimedOut();
            terminateProcessGroup(child, terminationFallbackDelay);
        }
        std::optional<Clock::time_point> wakeAt = timedOut.isTimedOut() ? std::nullopt : deadline;
        if (invocation.maxWrittenBytes && !wroteTooMuch) {
            const auto written = writtenBytes(child->pid());
            if (written && *written > *invocation.maxWrittenBytes) {
                wroteTooMuch = true;
                terminateProcessGroup(child, terminationFallbackDelay);
            }
            const auto nextLook = Clock::now() + kWriteCheckTick;
            if (!wakeAt || nextLook < *wakeAt) wakeAt = nextLook;
        }
        // Once cancelled the waker stays readable, so it is left out of the wait.
        waitForActivity(out, err, &input, child->exitDescriptor(), cancelled ? -1 : waker.fd(), wakeAt);
    }
    input.close();

    // Output of a cancelled, timed-out or stopped run is discarded, so only a normal end waits
    // for the streams to close.
    if (!cancelled && !timedOut.isTimedOut() && !wroteTooMuch) {
        const auto graceEnd = Clock::now() + kEndOfStreamGrace;
        while (!(out.isFinished() && err.isFinished()) && Clock::now() < graceEnd) {
            if (Task::isCancelled()) {
                // The child is gone, but what it started may still hold the pipes.
                cancelled = true;
                terminateProcessGroup(child, terminationFallbackDelay);
                break;
            }
            waitForActivity(out, err, nullptr, -1, waker.fd(), graceEnd);
        }
    }
    out.finish();
    err.finish();

    if (cancelled) throw CancellationError{};
    if (invocation.timeout && timedOut.isTimedOut()) throw timeoutError(*invocation.timeout);
    if (wroteTooMuch) throw writeLimitError(*invocation.maxWrittenBytes);

    if (status != 0) {
        std::string message = decodeOutput(err.data(), "stderr");
        if (text::isBlank(message)) message = endMessage(status, child->wasSignaled());
        throw Error(std::string(actionErrorDomain), status, std::move(message));
    }

    if (out.isTruncated()) {
        Log::extensions().warning("Script stdout exceeded {} bytes and was truncated",
                                  pub(invocation.maxOutputBytes.value_or(0)));
    }
    return Output{decodeOutput(out.data(), "stdout"), decodeOutput(err.data(), "stderr"), 0,
                  out.isTruncated(), err.isTruncated()};
}

}  // namespace core
