#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Extensions/ChildProcess.hpp"
#include "Core/Extensions/ProcessRunner.hpp"
#include "Core/Extensions/ProcessTree.hpp"
#include "Core/System/Error.hpp"

namespace core {

/// The real `ProcessRunner`: scripts, archive tools and the application's
/// helper programs all start through it. A run starts one executable, collects its two output
/// streams, waits for it to end and returns what it printed. Cancellation (the calling thread's
/// core::Task token) and the time limit end the child and everything it started; no run leaves a
/// zombie or leaks a descriptor. The first run makes the application ignore SIGPIPE (when it
/// still has the default action), so a child that closes its input cannot end the application.
class ShellProcessRunner final : public ProcessRunner {
  public:
    using ProcessStartTime = processtree::ProcessStartTime;
    using DescendantSnapshot = processtree::DescendantSnapshot;

    /// The delay between the termination signal and the kill signal, in seconds.
    static constexpr double terminationFallbackDelay = ChildProcess::terminationFallbackDelay;

    /// See `ProcessRunner::run`. An environment string longer than the kernel accepts fails
    /// before anything starts, naming the variable.
    Output run(const Invocation& invocation) override;

    /// Code 2: "Script timed out after N seconds", N truncated toward zero.
    static Error timeoutError(double seconds);
    /// Code 4: "The script printed more than N MB. The output was cut off and not used.", N the
    /// limit in whole mebibytes. The runner never throws it; callers that cannot use partial
    /// output turn a truncated standard output into it.
    static Error outputTooLargeError(std::int64_t limit);
    /// Code 5: "The program wrote more than N MB.", N the limit in whole mebibytes, for a run
    /// ended by its `maxWrittenBytes`.
    static Error writeLimitError(std::int64_t limit);
    static constexpr std::int64_t writeLimitCode = 5;

    /// Ends the process and every process it started: SIGTERM to the child, its group and every
    /// descendant found now, then `fallbackDelay` seconds later SIGKILL to whatever of them is
    /// still there (a contained child's keeper does both passes itself; the runner's kill pass
    /// then comes later, for a keeper that failed to end). Returns at once; the second pass runs on its own thread. A descendant whose
    /// number was meanwhile given to another process is never signalled. Harmless to repeat.
    static void terminateProcessGroup(const std::shared_ptr<ChildProcess>& process, double fallbackDelay);
};

}  // namespace core
