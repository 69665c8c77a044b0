#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include "Gleaner/AXElementInspector.hpp"
#include "Gleaner/AppIdentity.hpp"
#include "Gleaner/ConcurrencyGate.hpp"
#include "Gleaner/PasteItemCache.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "Gleaner/SelectionPolicy.hpp"

namespace gleaner {

/// Whether the application that owns a selection can take a paste now: yes, no or unknown
/// (nothing). It reads the enabled state of the application's Paste menu item and always answers
/// within its deadline, however slowly the application reacts.
class PasteAvailabilityProbe {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    /// The blocking check; nothing means unknown. Any thread.
    using Lookup = std::function<std::optional<bool>(pid_t pid, std::optional<Deadline> deadline)>;
    /// The same for the window the user works in (0 when unknown).
    using WindowLookup =
        std::function<std::optional<bool>(pid_t pid, std::uint64_t window, std::optional<Deadline> deadline)>;
    /// The accessibility element of an application's process; null when it has none.
    using ApplicationElement = std::function<AXElementRef(pid_t pid)>;

    /// The menu lookup over `applicationElement` with the configuration's deadlines and cap.
    PasteAvailabilityProbe(const SelectionConfiguration& configuration, ApplicationElement applicationElement);
    PasteAvailabilityProbe(Lookup lookupWithDeadline, double timeout, std::int64_t maxConcurrent);
    PasteAvailabilityProbe(WindowLookup lookupWithDeadline, double timeout, std::int64_t maxConcurrent);

    /// Blocks at most `timeout` plus scheduling.
    std::optional<bool> probePaste(pid_t pid, std::uint64_t window = 0) const;
    /// No at once when the policy denies pasting; unknown without a live application.
    std::optional<bool> canPaste(const std::optional<RunningApplication>& app, const SelectionPolicy& policy) const;

    /// Whether a menu item with this title and shortcut is the Paste item.
    static bool isPaste(const std::optional<std::string>& title, const std::optional<std::string>& cmdChar,
                        std::optional<std::uint64_t> cmdCharModifiers);
    /// The one cap of the process's outstanding probes.
    static const std::shared_ptr<ConcurrencyGate>& probeGate();

    double timeout() const { return timeout_; }
    std::int64_t maxConcurrent() const { return maxConcurrent_; }

    /// The menu lookup itself: the enabled state of the Paste item of `pid`'s menus, each message
    /// bounded by `timeout` and all of them by `deadline`; nothing when unknown. Blocks.
    static std::optional<bool> editPasteEnabled(const ApplicationElement& applicationElement, pid_t pid,
                                                std::optional<Deadline> deadline, double timeout);
    /// The same through `cache`: in the window the item was found for, one state read.
    static std::optional<bool> editPasteEnabled(const ApplicationElement& applicationElement, pid_t pid,
                                                std::uint64_t window, std::optional<Deadline> deadline,
                                                double timeout, PasteItemCache& cache);

private:
    WindowLookup lookup_;
    double timeout_;
    std::int64_t maxConcurrent_;
};

}  // namespace gleaner
