#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace core {

/// Starts child processes for the system: scripts, archive tools and helper programs. The real
/// runner is `ShellProcessRunner`; whoever needs one takes it by reference in its constructor,
/// so a test can pass a double (one that times out on demand, for example).
class ProcessRunner {
  public:
    /// Time limit of user and extension scripts, in seconds.
    static constexpr double defaultScriptTimeout = 300;
    /// Cap of each output stream of user and extension scripts, in bytes.
    static constexpr std::int64_t defaultScriptOutputLimit = 16777216;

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
        /// An open descriptor of the program file: the child runs that very file and
        /// `executableURL` only names it, so a file checked through this descriptor cannot be
        /// swapped before it runs. Not owned; it must stay open until `run` returns.
        std::optional<int> executableDescriptor = std::nullopt;
        /// Limits for a tool working on outside input (an archive): the child dies with the
        /// thread that runs it; no file it writes grows past `maxFileBytes`; and once it has
        /// written more than `maxWrittenBytes` in all (its own count of written bytes, looked
        /// at every few milliseconds) it is ended and the run fails with
        /// `ShellProcessRunner::writeLimitError`.
        bool diesWithParent = false;
        std::optional<std::int64_t> maxFileBytes = std::nullopt;
        std::optional<std::int64_t> maxWrittenBytes = std::nullopt;
        /// A script: a time-out or cancellation ends every process it started, daemons that
        /// left its process group and session included, and the death of the application ends
        /// them too; after a normal exit what it started stays (a script may launch an editor).
        /// Not combined with `maxWrittenBytes`, which counts only the direct child's writes.
        bool contained = false;

        /// A user or extension script: the given time limit or `defaultScriptTimeout`, always
        /// the `defaultScriptOutputLimit` cap, and `contained`.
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

    virtual ~ProcessRunner() = default;

    /// Runs the invocation on the calling thread and blocks until the child has ended.
    /// Throws core::CancellationError when the thread's task is cancelled (before the start, or
    /// while the child runs: the tree is ended first); `ShellProcessRunner::timeoutError` when
    /// the limit passes; an error with the exit status as code and standard error (or "Script
    /// exited with code N") as message for a non-zero status, and for a child ended by a signal
    /// the signal's number as code and standard error (or "Script was terminated by signal N
    /// (Killed)"); and a start error (domain
    /// `ChildProcess::errorDomain`) when the program cannot be started. A stream beyond the cap
    /// is not an error. Safe to call from several threads at once.
    virtual Output run(const Invocation& invocation) = 0;
};

}  // namespace core
