#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/KeyTable.hpp"
#include "Gleaner/AXElementInspector.hpp"
#include "Gleaner/AppIdentity.hpp"
#include "Gleaner/RetrievalServices.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "Gleaner/SelectionGatePolicy.hpp"
#include "Gleaner/SelectionPolicy.hpp"
#include "Gleaner/SelectionResult.hpp"

namespace gleaner {

/// Reads, on demand, the text selected in another application: one guarded inspection of the
/// focused element, a gate that may refuse it, then an ordered list of strategies (the cascade)
/// tried until one yields substantial text. An immutable value; each retrieval blocks its
/// calling thread (run it on a worker, never on the main thread) and is independent of others
/// except for the process-wide cap on inspections and Copy presses in flight.
class SelectionRetrievalCoordinator {
public:
    using Target = AXElementInspector::Target;

    struct Details {
        std::optional<SelectionResult> result;
        bool isEditable = false;  // the coordinator's own judgement of the focused element
    };

    /// What made the selection. On X11 a mouse selection is in PRIMARY a few milliseconds after
    /// the release, before any accessibility lookup could answer; a keyboard selection is not
    /// always published there (some editors never do, others one keystroke late).
    enum class Gesture { unknown, mouse, keyboard };

    /// What one retrieval is asked.
    struct Request {
        SelectionPolicy policy;
        CursorClass cursor = CursorClass::unknown;
        bool isSelectAll = false;
        bool allowCopyFallback = true;    // false forbids copies and rich enrichment
        bool requireCopyEvidence = false; // strategies must show signs of selected text first
        /// X server time at which the gesture began; PRIMARY is trusted only when its owner took
        /// it since. Without it PRIMARY is never used.
        std::optional<std::uint32_t> gestureTime;
        Gesture gesture = Gesture::unknown;
        /// X server time of the gesture's last input (a keyboard gesture's last key). A PRIMARY
        /// its owner took at or after it holds the selection that key made, so a keyboard
        /// gesture reads it before any accessibility lookup.
        std::optional<std::uint32_t> lastInputTime = std::nullopt;
    };

    /// How long a mouse gesture waits for its application to take PRIMARY before the
    /// accessibility lookup, and how often it looks.
    static constexpr double primarySettleTime = 0.025;
    static constexpr double primaryPollInterval = 0.002;
    /// How long a mouse gesture that every strategy missed still waits for PRIMARY: an owner
    /// that is slow to take it (a busy machine, a browser whose page runs in another process)
    /// then still gives the text, where nothing else can (terminals, Emacs).
    static constexpr double primaryLateTime = 0.25;

    explicit SelectionRetrievalCoordinator(SelectionConfiguration configuration,
                                           RetrievalServices services = RetrievalServices::platformDefault());

    const SelectionConfiguration& configuration() const { return configuration_; }

    Details retrieveDetails(const AppIdentity& app, const Request& request) const;
    Details retrieveDetails(const std::optional<RunningApplication>& app, const Request& request) const;
    std::optional<SelectionResult> retrieve(const AppIdentity& app, const Request& request) const;
    std::optional<SelectionResult> retrieve(const std::optional<RunningApplication>& app, const Request& request) const;

    // The plan.
    static const std::set<std::string>& textEvidenceRoles();
    static const std::set<std::string>& rowSelectionRoles();
    static bool isEditableContext(const Target& target);
    static bool isTextBearing(const Target& target);
    static bool hasWebEvidence(const Target& target);
    /// The strategies to try, in order, before the copies are pruned. Terminals and Emacs never
    /// get a keyboard copy: a copy chord interrupts or prefixes there.
    static std::vector<SelectionStrategy> strategyCascade(const SelectionPolicy& policy, const Target& target,
                                                          const std::optional<std::string>& bundleIdentifier);
    /// Why a strategy may run when evidence is required; nothing when it may not.
    static std::optional<std::string> copyEvidence(SelectionStrategy strategy, const Target& target, CursorClass cursor);

    // Running the cascade.
    std::optional<SelectionResult> read(const AppIdentity& app, const Target& target, const Request& request) const;
    std::optional<SelectionResult> run(SelectionStrategy strategy, const AppIdentity& app, const Target& target,
                                       const Request& request) const;
    /// May replace a plain accessibility result by a keyboard copy carrying HTML, RTF and flavors.
    SelectionResult enrichRichContent(const SelectionResult& result, SelectionStrategy strategy, const AppIdentity& app,
                                      const Target& target, const Request& request) const;

    // Guarded blocking calls.
    /// Nothing when the inspection missed its deadline or the cap was reached. A keyboard
    /// gesture's inspection looks no further than the focus and its ancestors where they are
    /// known (`RetrievalServices::inspectFocus`).
    std::optional<Target> inspectWithWatchdog(Gesture gesture = Gesture::unknown) const;
    /// Returns when the press returned or at the deadline, whichever comes first; with the cap
    /// reached it presses nothing.
    static void pressCopyMenuWithWatchdog(const AXElementRef& app, const std::function<void(const AXElementRef&)>& press,
                                          double timeout, std::int64_t maxConcurrent,
                                          const std::shared_ptr<ConcurrencyGate>& gate);

    // Office applications.
    static bool isMicrosoftOffice(const std::optional<std::string>& bundleIdentifier);
    static std::optional<std::string> officeScript(const std::string& bundleIdentifier);
    /// Runs the application's script raced against the configured time-out; returns only once the
    /// script has returned, whoever won.
    std::optional<SelectionResult> runOfficeScript(const AppIdentity& app, const Target& target) const;

    /// The X11 PRIMARY selection, accepted only when its owner is the target application and took
    /// it since the gesture began.
    std::optional<SelectionResult> readPrimarySelection(const AppIdentity& app, const Target& target,
                                                        const Request& request) const;

    /// The keysym of a configured copy or paste key (Core's key table).
    static std::optional<std::uint32_t> keysymForVirtualKey(std::uint16_t virtualKey);
    /// The copy chord's modifier: Control.
    static constexpr std::uint32_t copyModifiers = core::KeyTable::controlMask;

    /// Seconds in their shortest decimal form, always with a fraction: "0.5", "0.25", "1.0".
    static std::string formatSeconds(double seconds);

private:
    static std::string name(const AppIdentity& app);
    /// A keyboard gesture in an application whose accessibility gave nothing for its last ones:
    /// the strategy that read them, run at once; nothing (and forgotten) when it finds nothing.
    std::optional<SelectionResult> runLearnt(const AppIdentity& app, const Request& request) const;
    std::optional<SelectionResult> runWebAreaLoop(const Target& target) const;
    std::optional<SelectionResult> runCopy(SelectionStrategy strategy, const Target& target) const;
    /// One look at PRIMARY; `why` says why it was refused.
    std::optional<SelectionResult> primaryOnce(const AppIdentity& app, const Target& target, const Request& request,
                                               std::string& why) const;
    /// A mouse gesture's PRIMARY, waiting up to `within` seconds for the application to take it.
    std::optional<SelectionResult> settlePrimary(const AppIdentity& app, const Request& request,
                                                 double within = primarySettleTime) const;
    /// A keyboard gesture's PRIMARY when its owner took it at or after the last key; one look,
    /// no wait: the keyboard debounce has given the owner its time.
    std::optional<SelectionResult> primaryAfterLastInput(const AppIdentity& app, const Request& request) const;

    SelectionConfiguration configuration_;
    RetrievalServices services_;
};

}  // namespace gleaner
