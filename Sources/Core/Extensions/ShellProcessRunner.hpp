#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Extensions/ChildProcess.hpp"
#include "Core/Extensions/ProcessTree.hpp"
#include "Core/System/Error.hpp"

namespace core {

/// The one child-process runner of the system: scripts, archive tools and the application's
/// helper programs all start through it. A run starts one executable, collects its two output
/// streams, waits for it to end and returns what it printed. Cancellation (the calling thread's
/// core::Task token) and the time limit end the child and everything it started; no run leaves a
/// zombie or leaks a descriptor. The first run makes the application ignore SIGPIPE (when it
/// still has the default action), so a child that closes its input cannot end the application.
class ShellProcessRunner final {
  public:
    ShellProcessRunner() = delete;

    using ProcessStartTime = processtree::ProcessStartTime;
    using DescendantSnapshot = processtree::DescendantSnapshot;

    /// Time limit of user and extension scripts, in seconds.
    static constexpr double defaultScriptTimeout = 300;
    /// Cap of each output stream of user and extension scripts, in bytes.
    static constexpr std::int64_t defaultScriptOutputLimit = 16777216;
    /// The delay between the termination signal and the kill signal, in seconds.
    static constexpr double terminationFallbackDelay = 0.5;

    /// One run.
    struct Invocation {
        /// The program, by full path; no shell and no search path are involved.
        std::filesystem::path executableURL;
        std::vector<std::string> arguments;
        /// The child's complete environment; nothing of the application's is added.
        std::map<std::string, std::string> environment;
        /// Written to standard input; absent: standard input is closed at once.
        std::optional<std::string> stdinText;
        /// Seconds; absent: no limit.
        std::optional<double> timeout;
        /// Cap applied to standard output and, separately, to standard error; absent: no cap.
        std::optional<std::int64_t> maxOutputBytes;

        /// A user or extension script: the given time limit or `defaultScriptTimeout`, and
        /// always the `defaultScriptOutputLimit` cap.
        static Invocation userScript(std::filesystem::path executableURL, std::vector<std::string> arguments,
                                     std::map<std::string, std::string> environment,
                                     std::optional<std::string> stdinText = std::nullopt,
                                     std::optional<double> timeout = std::nullopt);

        bool operator==(const Invocation&) const = default;
    };

    struct Output {
        /// Standard output as UTF-8 (invalid bytes replaced by U+FFFD), not trimmed.
        std::string stdout;
        std::string stderr;
        /// Always 0 in a returned output.
        std::int32_t terminationStatus = 0;
        /// The stream reached the cap and bytes were dropped.
        bool stdoutTruncated = false;
        bool stderrTruncated = false;

        bool operator==(const Output&) const = default;
    };

    /// Runs the invocation on the calling thread and blocks until the child has ended.
    /// Throws core::CancellationError when the thread's task is cancelled (before the start, or
    /// while the child runs: the tree is ended first); `timeoutError` when the limit passes;
    /// an error with the exit status as code and standard error (or "Script exited with code
    /// N") as message for a non-zero status, and for a child ended by a signal the signal's
    /// number as code and standard error (or "Script was terminated by signal N (Killed)");
    /// and the start error of ChildProcess when the program cannot be started. An environment
    /// string longer than the kernel accepts fails before anything starts, naming the variable.
    /// A stream beyond the cap is not an error.
    static Output run(const Invocation& invocation);

    /// Code 2: "Script timed out after N seconds", N truncated toward zero.
    static Error timeoutError(double seconds);
    /// Code 4: "The script printed more than N MB. The output was cut off and not used.", N the
    /// limit in whole mebibytes. The runner never throws it; callers that cannot use partial
    /// output turn a truncated standard output into it.
    static Error outputTooLargeError(std::int64_t limit);

    /// Ends the process and every process it started: SIGTERM to the child, its group and every
    /// descendant found now, then `fallbackDelay` seconds later SIGKILL to whatever of them is
    /// still there. Returns at once; the second pass runs on its own thread. A descendant whose
    /// number was meanwhile given to another process is never signalled. Harmless to repeat.
    static void terminateProcessGroup(const std::shared_ptr<ChildProcess>& process, double fallbackDelay);
};

}  // namespace core
