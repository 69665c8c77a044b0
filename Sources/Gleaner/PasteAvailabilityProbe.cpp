/*
 * Answers whether an application's Paste menu item is enabled, with nothing for unknown. canPaste
 * settles the cases that need no lookup; probePaste then runs the stored lookup through
 * guardedCall, so a hanging accessibility read holds the caller no longer than the time-out. Every
 * constructor reduces to that one stored lookup, and the one taking a configuration builds it on
 * the cached editPasteEnabled.
 */
#include "Gleaner/PasteAvailabilityProbe.hpp"

#include <signal.h>

#include <cerrno>
#include <sstream>

#include "Gleaner/AXMenuNavigator.hpp"
#include "Gleaner/GleanerLogging.hpp"
#include "Gleaner/GuardedCall.hpp"

namespace gleaner {
namespace {

constexpr double menuSearchTimeout = 0.5;

// Signal 0 delivers nothing and only tests the target; EPERM means the process exists but may not
// be signalled. Zero and negative values are ruled out first because kill takes them as process
// groups.
bool isRunning(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Stream formatting drops trailing zeros: 0.5 is logged as 0.5, where std::to_string gives
// 0.500000.
std::string defaultDecimal(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

// The lookup owns everything it uses, since a worker may still be running it after the probe is
// gone. The cache is behind a shared pointer so that the copies probePaste makes of the lookup all
// use the same one.
PasteAvailabilityProbe::PasteAvailabilityProbe(const SelectionConfiguration& configuration,
                                               ApplicationElement applicationElement)
    : lookup_([applicationElement = std::move(applicationElement), timeout = configuration.axReadTimeout,
               cache = std::make_shared<PasteItemCache>()](pid_t pid, std::uint64_t window,
                                                           std::optional<Deadline> deadline) {
          return editPasteEnabled(applicationElement, pid, window, deadline, timeout, *cache);
      }),
      timeout_(configuration.pasteProbeTimeout),
      maxConcurrent_(configuration.pasteProbeMaxConcurrent) {}

// Adapts a lookup that takes no window by dropping that argument. An empty lookup is passed on
// empty, not wrapped, so that probePaste can still recognise it.
PasteAvailabilityProbe::PasteAvailabilityProbe(Lookup lookupWithDeadline, double timeout, std::int64_t maxConcurrent)
    : PasteAvailabilityProbe(
          lookupWithDeadline ? WindowLookup([lookup = std::move(lookupWithDeadline)](
                                                pid_t pid, std::uint64_t, std::optional<Deadline> deadline) {
              return lookup(pid, deadline);
          })
                             : WindowLookup(),
          timeout, maxConcurrent) {}

PasteAvailabilityProbe::PasteAvailabilityProbe(WindowLookup lookupWithDeadline, double timeout,
                                               std::int64_t maxConcurrent)
    : lookup_(std::move(lookupWithDeadline)), timeout_(timeout), maxConcurrent_(maxConcurrent) {}

// One gate for the whole process: probes of all instances compete for the same slots, though each
// instance brings its own limit.
const std::shared_ptr<ConcurrencyGate>& PasteAvailabilityProbe::probeGate() {
    static const auto gate = std::make_shared<ConcurrencyGate>();
    return gate;
}

std::optional<bool> PasteAvailabilityProbe::editPasteEnabled(const ApplicationElement& applicationElement, pid_t pid,
                                                             std::optional<Deadline> deadline, double timeout) {
    if (!applicationElement) return std::nullopt;
    const auto app = applicationElement(pid);
    const auto item = AXMenuNavigator::findMenuItem(AXMenuNavigator::MenuCommand::paste, app, false,
                                                    menuSearchTimeout, deadline);
    if (!item) return std::nullopt;
    // Must come before isEnabled, the read it is there to bound.
    item->setMessagingTimeout(timeout);
    return item->isEnabled();
}

std::optional<bool> PasteAvailabilityProbe::editPasteEnabled(const ApplicationElement& applicationElement, pid_t pid,
                                                             std::uint64_t window, std::optional<Deadline> deadline,
                                                             double timeout, PasteItemCache& cache) {
    if (!applicationElement) return std::nullopt;
    // The menu search is handed over as a callback; it captures this call's arguments by
    // reference, so it must not outlive the call.
    return cache.enabled(
        pid, window,
        [&]() -> AXElementRef {
            const auto app = applicationElement(pid);
            return AXMenuNavigator::findMenuItem(AXMenuNavigator::MenuCommand::paste, app, false, menuSearchTimeout,
                                                 deadline);
        },
        timeout);
}

std::optional<bool> PasteAvailabilityProbe::probePaste(pid_t pid, std::uint64_t window) const {
    // Fixed before the worker starts, so a slow thread start uses up the lookup's time too.
    // boundedSeconds turns a negative or NaN time-out into 0 and caps it at a day, which keeps the
    // cast in range.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(boundedSeconds(timeout_)));
    const GuardedCallMessages messages{
        [pid] {
            GleanerLogging::log("PasteAvailabilityProbe: concurrency cap reached for pid " + std::to_string(pid) +
                                "; reporting unknown");
        },
        [pid, timeout = timeout_] {
            GleanerLogging::log("PasteAvailabilityProbe: lookup for pid " + std::to_string(pid) + " exceeded " +
                                defaultDecimal(timeout) + "s deadline; reporting unknown");
        }};
    // The job captures copies and not the probe itself, because it can outlive this call. A full
    // gate, a missed deadline and a throwing lookup all come back as nothing.
    return guardedCall<std::optional<bool>>(
        probeGate(), maxConcurrent_, timeout_,
        [lookup = lookup_, pid, window, deadline]() -> std::optional<bool> {
            return lookup ? lookup(pid, window, deadline) : std::nullopt;
        },
        std::nullopt, messages);
}

std::optional<bool> PasteAvailabilityProbe::canPaste(const std::optional<RunningApplication>& app,
                                                     const SelectionPolicy& policy) const {
    // Policy comes first: a denied application gets a definite false even when it is absent or has
    // exited.
    if (policy.denyPaste) return false;
    if (!app || !isRunning(app->processIdentifier)) return std::nullopt;
    return probePaste(app->processIdentifier, app->window);
}

bool PasteAvailabilityProbe::isPaste(const std::optional<std::string>& title, const std::optional<std::string>& cmdChar,
                                     std::optional<std::uint64_t> cmdCharModifiers) {
    return AXMenuNavigator::matches(AXMenuNavigator::MenuCommand::paste, title, std::nullopt, cmdChar,
                                    cmdCharModifiers);
}

}  // namespace gleaner
