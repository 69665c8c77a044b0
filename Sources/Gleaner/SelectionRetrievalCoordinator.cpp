/*
 * Retrieves the text just selected in another application by asking one source after another until
 * one gives usable text. With the gesture's times known, PRIMARY is tried first; a keyboard
 * gesture then tries the strategy remembered for the application. After that the focused element
 * is inspected under a deadline, the gates may refuse it, and a cascade chosen from policy,
 * application and element is run in order. A plain result may finally be exchanged for a richer
 * clipboard copy. The methods are const and keep their lasting state in the services: a gate that
 * limits blocked accessibility calls, and the memory of keyboard strategies.
 */
#include "Gleaner/SelectionRetrievalCoordinator.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <system_error>
#include <thread>

#include "Core/System/Task.hpp"
#include "Core/System/KeyTable.hpp"
#include "Core/System/Text.hpp"
#include "Gleaner/AXTextControlStrategy.hpp"
#include "Gleaner/AccessibilityRoles.hpp"
#include "Gleaner/AXWebAreaStrategy.hpp"
#include "Gleaner/AppMatching.hpp"
#include "Gleaner/GleanerLogging.hpp"
#include "Gleaner/GuardedCall.hpp"
#include "Gleaner/PasteboardCopyEngine.hpp"
#include "Gleaner/TextSanitizer.hpp"

namespace gleaner {
namespace {

using Strategy = SelectionStrategy;


std::string raw(SelectionStrategy strategy) { return std::string(toRaw(strategy)); }

// Office scripts do not count as copies, so forbidding the copy fallback leaves officeScript in a
// cascade.
bool isCopy(SelectionStrategy strategy) {
    return strategy == Strategy::menuCopy || strategy == Strategy::keyboardCopy;
}

// Turns a result whose text is not usable selection text into an absent one, so callers need only
// test whether there is a result.
std::optional<SelectionResult> nonBlank(std::optional<SelectionResult> result) {
    if (result && TextSanitizer::isSelectionText(result->text)) return result;
    return std::nullopt;
}

bool containsAny(const std::set<std::string>& roles, const std::set<std::string>& set) {
    return std::any_of(roles.begin(), roles.end(), [&](const std::string& role) { return set.contains(role); });
}

// X server times wrap after about 49 days; compare them as a signed difference.
bool notBefore(std::uint32_t time, std::uint32_t reference) {
    // The unsigned subtraction wraps and the cast restores the sign. With time 5 and reference
    // 0xFFFFFFF0 the difference is 21, so 5 counts as later; the other way round it is -21. This
    // holds while the two times are less than half the 32-bit range apart.
    return static_cast<std::int32_t>(time - reference) >= 0;
}

}  // namespace

SelectionRetrievalCoordinator::SelectionRetrievalCoordinator(SelectionConfiguration configuration,
                                                             RetrievalServices services)
    : configuration_(std::move(configuration)), services_(std::move(services)) {
    // These three get defaults because the code below uses them without testing them. The other
    // services are tested where they are called and may stay empty, which switches off the source
    // they serve.
    if (!services_.inspectGate) services_.inspectGate = ConcurrencyGate::inspectGate();
    if (!services_.keyboardStrategies) services_.keyboardStrategies = KeyboardStrategyMemory::shared();
    if (!services_.sleep) services_.sleep = &RetrievalServices::cancellableSleep;
}

// Used for log lines and, in runLearnt, as the key into the strategy memory. That works because
// runLearnt is reached only when there is an identifier, so the key is never the "unknown"
// placeholder there.
std::string SelectionRetrievalCoordinator::name(const AppIdentity& app) {
    return app.bundleIdentifier.value_or("unknown");
}

// to_chars writes the shortest text that reads back as the same number and ignores the locale. A
// whole number comes out bare, so 2 becomes "2.0" while 0.5 stays as it is; the letters searched
// for keep ".0" off exponents, nan and inf.
std::string SelectionRetrievalCoordinator::formatSeconds(double seconds) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

// MARK: The plan

const std::set<std::string>& SelectionRetrievalCoordinator::textEvidenceRoles() {
    // AXWebArea is absent here although isTextBearing accepts it: being inside a web page does not
    // show that text is selected, so copyEvidence must not take it as proof.
    static const std::set<std::string> roles = {"AXTextField", "AXTextArea", "AXSearchField", "AXComboBox"};
    return roles;
}

// In these roles a select-all picks rows or items instead of text, so retrieveDetails gives up on
// a select-all here unless the element also bears text.
const std::set<std::string>& SelectionRetrievalCoordinator::rowSelectionRoles() {
    static const std::set<std::string> roles = {"AXTable", "AXOutline", "AXBrowser", "AXList",
                                                "AXRow",   "AXCell",    "AXColumn",  "AXGrid"};
    return roles;
}

// A selected text range counts even when it is empty, since a caret is enough to make a context
// editable. Details carries this answer after an inspection; paths that return before one report
// false.
bool SelectionRetrievalCoordinator::isEditableContext(const Target& target) {
    static const std::set<std::string> editable = {"AXTextField", "AXTextArea", "AXComboBox", "AXSearchField"};
    return (target.role && editable.contains(*target.role)) || target.selectedTextRange.has_value();
}

// Exempts an element from the row-selection gate. A text field being edited inside an AXTable has
// a row-selection ancestor, yet select-all there selects its text, so retrieval must go on.
bool SelectionRetrievalCoordinator::isTextBearing(const Target& target) {
    static const std::set<std::string> bearing = {"AXTextField", "AXTextArea", "AXSearchField", "AXComboBox",
                                                  "AXWebArea"};
    return target.selectedTextRange.has_value() || (target.role && bearing.contains(*target.role)) ||
           containsAny(target.containedInRoles, bearing) || target.webArea != nullptr;
}

// The element's own role, its ancestors and a web area found by the inspection count equally, so a
// focused button within a page is still web content.
bool SelectionRetrievalCoordinator::hasWebEvidence(const Target& target) {
    return target.webArea != nullptr || target.role == AXElementInspector::webAreaRole ||
           target.containedInRoles.contains(AXElementInspector::webAreaRole);
}

// Picks strategies in order of preference: the policy's forced strategy first, then the kind of
// application, then what the element shows. A forced value with no branch of its own falls through
// to the automatic choice. PRIMARY is not chosen here; read inserts it afterwards.
std::vector<SelectionStrategy> SelectionRetrievalCoordinator::strategyCascade(
    const SelectionPolicy& policy, const Target& target, const std::optional<std::string>& bundleIdentifier) {
    const auto choose = [&]() -> std::vector<Strategy> {
        const auto forced = policy.strategy;
        if (forced == Strategy::menuCopy) return {Strategy::menuCopy};
        if (forced == Strategy::officeScript) return {Strategy::officeScript};
        // browserScript has no reader of its own, as run answers it with nothing, so forcing it
        // gives the same cascade as forcing axWebArea.
        if (forced == Strategy::axWebArea || forced == Strategy::browserScript)
            return {Strategy::axWebArea, Strategy::keyboardCopy};
        if (forced == Strategy::keyboardCopy) {
            // A forced copy in a multi-process application still begins with an accessibility
            // read, so the application is made to copy only if that read finds nothing.
            if (bundleIdentifier && AppMatching::isMultiProcess(bundleIdentifier)) {
                return {hasWebEvidence(target) ? Strategy::axWebArea : Strategy::axTextControl, Strategy::keyboardCopy};
            }
            return {Strategy::keyboardCopy};
        }
        // Tested before the web evidence, so an Office application that exposes a web area still
        // gets its script.
        if (isMicrosoftOffice(bundleIdentifier)) return {Strategy::officeScript};
        if (hasWebEvidence(target)) return {Strategy::axWebArea, Strategy::keyboardCopy};
        // Has to come before the strictly native test: that branch has no copy to fall back on,
        // and Preview is meant to keep one whatever isStrictlyNative says of it.
        if (!bundleIdentifier || *bundleIdentifier == "com.apple.Preview")
            return {Strategy::axTextControl, Strategy::keyboardCopy};
        if (AppMatching::isStrictlyNative(bundleIdentifier)) return {Strategy::axTextControl};
        return {Strategy::axTextControl, Strategy::keyboardCopy};
    };
    auto cascade = choose();
    // Applies to forced choices as well. A forced keyboardCopy in a terminal that is not
    // multi-process leaves nothing after the erase, so axTextControl takes its place and the
    // cascade is never empty. A forced menuCopy stays.
    if (AppMatching::isTerminal(bundleIdentifier)) {
        std::erase(cascade, Strategy::keyboardCopy);
        if (cascade.empty()) cascade = {Strategy::axTextControl};
    }
    return cascade;
}

// Gives the reason a strategy may run, worded for the log, or nothing when it must be skipped.
// Strategies that are not copies get a reason too, so they pass the caller's check and only copies
// can be refused.
std::optional<std::string> SelectionRetrievalCoordinator::copyEvidence(SelectionStrategy strategy, const Target& target,
                                                                       CursorClass cursor) {
    if (!isCopy(strategy)) return "not-a-copy-strategy";
    if (cursor == CursorClass::beam) return "beam-cursor";
    if (target.selectedText && !target.selectedText->empty()) return "ax-selected-text";
    if (target.selectedMarkerText && !target.selectedMarkerText->empty()) return "ax-marker-text";
    // The attribute can be present without a readable range, hence the two tests. Length 0 is a
    // caret with nothing selected and proves nothing; length 12 gives
    // "ax-selected-text-range(len=12)".
    if (target.selectedTextRange && target.selectedTextRange->range && target.selectedTextRange->range->length > 0)
        return "ax-selected-text-range(len=" + std::to_string(target.selectedTextRange->range->length) + ")";
    if (target.role && textEvidenceRoles().contains(*target.role)) return "ax-role:" + *target.role;
    // The set is walked in sorted order, so with both AXTextArea and AXComboBox among the
    // ancestors the log names AXComboBox.
    for (const auto& role : target.containedInRoles) {
        if (textEvidenceRoles().contains(role)) return "ax-ancestor-role:" + role;
    }
    return std::nullopt;
}

// MARK: Entry points

SelectionRetrievalCoordinator::Details SelectionRetrievalCoordinator::retrieveDetails(const AppIdentity& app,
                                                                                      const Request& request) const {
    const std::string b = name(app);
    const auto& gate = request.policy.gate;
    // An unknown cursor is never refused, because the gate can only judge a shape it was told. The
    // refusal is logged here, so callers just return.
    const auto cursorRefused = [&] {
        if (request.cursor == CursorClass::unknown || gate.allowedCursors.contains(request.cursor)) return false;
        GleanerLogging::log("coordinator: skipping " + b + "; cursor " + std::string(toRaw(request.cursor)) + " not allowed");
        return true;
    };
    if (request.gesture == Gesture::mouse && services_.readPrimary && request.gestureTime) {
        // PRIMARY first: exact within milliseconds of the release in every application measured,
        // where finding the focused object over accessibility can take a tree walk.
        if (cursorRefused()) return {std::nullopt, false};
        // Polls for a short while instead of asking once, since the owner may take PRIMARY
        // slightly after the button is released. A miss costs that wait and then goes on to the
        // inspection.
        if (auto result = settlePrimary(app, request)) {
            GleanerLogging::log("coordinator: primary primary-selection succeeded for " + b);
            return {std::move(result), false};
        }
    }
    if (request.gesture == Gesture::keyboard && services_.readPrimary && request.lastInputTime &&
        !AppMatching::isPrimaryBehindKeys(app.bundleIdentifier)) {
        // An owner that took PRIMARY at or after the last key published that key's selection;
        // one taken earlier may be stale (some editors never publish keyboard selections), so
        // only then is accessibility asked first.
        if (cursorRefused()) return {std::nullopt, false};
        // Asked once, without polling: a miss goes straight on to the learnt strategy and
        // accessibility.
        if (auto result = primaryAfterLastInput(app, request)) {
            GleanerLogging::log("coordinator: primary primary-selection succeeded for " + b);
            return {std::move(result), false};
        }
    }
    // The memory is keyed by the identifier, so an unidentified application is neither looked up
    // nor recorded. Mouse gestures leave the memory alone.
    const bool learns = request.gesture == Gesture::keyboard && app.bundleIdentifier;
    if (learns) {
        // Must come before the inspection, since skipping the wait for the accessibility tree is
        // what a learnt strategy gains.
        if (auto result = runLearnt(app, request)) return {std::move(result), false};
    }
    auto target = inspectWithWatchdog(request.gesture);
    if (!target) {
        // PRIMARY and the copies need no element: a slow or hung accessibility tree is no reason
        // to give up on them.
        GleanerLogging::log("coordinator: AX inspect timed out for " + b + "; trying the strategies that need no element");
        // An empty Target has no roles, so the role and row gates below let it through while the
        // cursor gate still applies. The cascade is then chosen from the policy and application
        // alone.
        target = Target{};
    }
    const bool isEditable = isEditableContext(*target);
    // A button inside web content is let through even when its role is gated: focus can rest on a
    // button while the selected text is elsewhere on the page.
    if (target->role && AccessibilityRoles::isSkipped(gate, *target->role) &&
        !(*target->role == "AXButton" && hasWebEvidence(*target))) {
        GleanerLogging::log("coordinator: skipping " + b + "; role " + *target->role + " is gated");
        return {std::nullopt, isEditable};
    }
    // The earlier cursor checks run only on the PRIMARY paths. This one covers requests that took
    // neither, for instance when there is no PRIMARY reader or the gesture's time is missing.
    if (request.cursor != CursorClass::unknown && !gate.allowedCursors.contains(request.cursor)) {
        GleanerLogging::log("coordinator: skipping " + b + "; cursor " + std::string(toRaw(request.cursor)) + " not allowed");
        return {std::nullopt, isEditable};
    }
    // The row roles are looked for in the ancestors too, because focus may be on something inside
    // the list. isTextBearing is asked first so that a text field within a table is still read.
    if (request.isSelectAll && !isTextBearing(*target) &&
        ((target->role && rowSelectionRoles().contains(*target->role)) ||
         containsAny(target->containedInRoles, rowSelectionRoles()))) {
        GleanerLogging::log("coordinator: select-all on a row-selection element; skipping retrieval");
        return {std::nullopt, isEditable};
    }
    GleanerLogging::log("coordinator: gate passed for " + b + "; retrieving via " + raw(request.policy.retrievalMode()));
    auto result = nonBlank(read(app, *target, request));
    // Nothing found where copies were forbidden says nothing of what the copy would read.
    if (learns && !core::Task::isCancelled() && (result || request.allowCopyFallback)) {
        // An absent strategy records that the whole cascade found nothing. Cancelled runs are left
        // out, since they may have stopped before a later strategy had its turn. This has to
        // precede the return, which moves the result away.
        services_.keyboardStrategies->noteFound(*app.bundleIdentifier,
                                                result ? std::optional(result->strategy) : std::nullopt);
    }
    return {std::move(result), isEditable};
}

// Runs the remembered strategy with an empty Target, so nothing is inspected and the result
// carries no bounds. Returning nothing always means that the caller should carry on with the
// normal path.
std::optional<SelectionResult> SelectionRetrievalCoordinator::runLearnt(const AppIdentity& app,
                                                                        const Request& request) const {
    const std::string b = name(app);
    const auto learnt = services_.keyboardStrategies->learned(b);
    if (!learnt) return std::nullopt;
    // Only what the cascade would have tried: no copy where copies are not allowed, nothing for a
    // cursor the gate refuses (the cascade's gate says why).
    if (isCopy(*learnt) && (!request.allowCopyFallback || AppMatching::isTerminal(app.bundleIdentifier)))
        return std::nullopt;
    if (request.cursor != CursorClass::unknown && !request.policy.gate.allowedCursors.contains(request.cursor))
        return std::nullopt;
    GleanerLogging::log("coordinator: accessibility gave nothing for the last keyboard selections in " + b +
                        "; going straight to " + raw(*learnt));
    // With an empty Target there is no accessibility text to compare with, so a learnt
    // primarySelection succeeds only if PRIMARY was taken at or after the last input.
    if (auto result = nonBlank(run(*learnt, app, Target{}, request))) {
        GleanerLogging::log("coordinator: learnt " + raw(*learnt) + " succeeded for " + b);
        return result;
    }
    // One failure is enough to drop the entry. The cascade that follows then inspects the element
    // again and reports what worked, so a stale choice does not delay later selections.
    services_.keyboardStrategies->forget(b);
    GleanerLogging::log("coordinator: learnt " + raw(*learnt) + " produced no text for " + b + "; back to the cascade");
    return std::nullopt;
}

SelectionRetrievalCoordinator::Details SelectionRetrievalCoordinator::retrieveDetails(
    const std::optional<RunningApplication>& app, const Request& request) const {
    return retrieveDetails(makeAppIdentity(app), request);
}

// Drops the editable flag; callers that need it use retrieveDetails.
std::optional<SelectionResult> SelectionRetrievalCoordinator::retrieve(const AppIdentity& app,
                                                                       const Request& request) const {
    return retrieveDetails(app, request).result;
}

std::optional<SelectionResult> SelectionRetrievalCoordinator::retrieve(const std::optional<RunningApplication>& app,
                                                                       const Request& request) const {
    return retrieveDetails(app, request).result;
}

// MARK: Running the cascade

std::optional<SelectionResult> SelectionRetrievalCoordinator::read(const AppIdentity& app, const Target& target,
                                                                   const Request& request) const {
    const std::string b = name(app);
    auto cascade = strategyCascade(request.policy, target, app.bundleIdentifier);
    // Forbidding copies turns {axWebArea, keyboardCopy} into {axWebArea}. A cascade made only of
    // copies, such as a forced menuCopy, would end up empty, so both accessibility readers stand
    // in.
    if (!request.allowCopyFallback) {
        std::erase_if(cascade, isCopy);
        if (cascade.empty()) {
            cascade = {Strategy::axTextControl, Strategy::axWebArea};
            GleanerLogging::log("coordinator: overlay gate \u2014 skipping copy strategies for " + b + "; trying AX-only");
        }
    }
    // PRIMARY is read after the accessibility reads and before anything that makes the
    // application act (a copy or a script).
    if (services_.readPrimary) {
        const auto firstActive = std::find_if(cascade.begin(), cascade.end(), [](Strategy s) {
            return isCopy(s) || s == Strategy::officeScript;
        });
        // {axTextControl, keyboardCopy} becomes {axTextControl, primarySelection, keyboardCopy},
        // and {officeScript} becomes {primarySelection, officeScript}. With no active strategy,
        // find_if returns the end and PRIMARY goes last.
        cascade.insert(firstActive, Strategy::primarySelection);
    }
    const std::string c(toRaw(request.cursor));
    for (std::size_t i = 0; i < cascade.size(); ++i) {
        const Strategy s = cascade[i];
        if (i > 0) GleanerLogging::log("coordinator: " + raw(cascade[i - 1]) + " produced no text for " + b + "; falling back to " + raw(s));
        // The check is made per strategy, so a copy without evidence is passed over while the
        // strategies after it still get their turn.
        if (request.requireCopyEvidence) {
            const auto evidence = copyEvidence(s, target, request.cursor);
            if (!evidence) {
                GleanerLogging::log("coordinator: skipping " + raw(s) + " for " + b + "; no text-selection evidence (cursor=" + c + ")");
                continue;
            }
            GleanerLogging::log("coordinator: " + raw(s) + " permitted for " + b + "; text-selection evidence=" + *evidence);
        }
        auto result = run(s, app, target, request);
        if (result && TextSanitizer::isSelectionText(result->text)) {
            GleanerLogging::log(std::string("coordinator: ") + (i == 0 ? "primary " : "fallback ") + raw(s) + " succeeded for " + b);
            // The first usable text ends the cascade. Enrichment may replace its content but hands
            // back the original result when it gains nothing.
            return enrichRichContent(*result, s, app, target, request);
        }
    }
    // A last wait for owners that publish PRIMARY later than the first poll allowed for. It runs
    // only after the whole cascade has failed, so successful retrievals do not pay for it.
    if (request.gesture == Gesture::mouse && services_.readPrimary && request.gestureTime &&
        !core::Task::isCancelled()) {
        if (auto result = settlePrimary(app, request, primaryLateTime)) {
            GleanerLogging::log("coordinator: late primary-selection succeeded for " + b);
            return result;
        }
    }
    GleanerLogging::log("coordinator: all strategies exhausted for " + b + "; no selection");
    return std::nullopt;
}

// Maps a strategy to its reader, for both read and runLearnt. An absent result means nothing was
// found and the caller should go on. Not every reader checks its text for blanks, so both callers
// do.
std::optional<SelectionResult> SelectionRetrievalCoordinator::run(SelectionStrategy strategy, const AppIdentity& app,
                                                                  const Target& target, const Request& request) const {
    switch (strategy) {
        case Strategy::axTextControl: return AXTextControlStrategy::read(target);
        case Strategy::axWebArea: return runWebAreaLoop(target);
        case Strategy::browserScript: return std::nullopt;
        case Strategy::menuCopy:
        case Strategy::keyboardCopy: return runCopy(strategy, target);
        case Strategy::officeScript: return runOfficeScript(app, target);
        case Strategy::primarySelection: return readPrimarySelection(app, target, request);
    }
    return std::nullopt;
}

// Retries because a web area can lag behind the selection. Each round reads the current target,
// sleeps, polls the element itself and then inspects again. With 3 attempts there are at most
// three reads of a target, with two sleeps, polls and new inspections between them.
std::optional<SelectionResult> SelectionRetrievalCoordinator::runWebAreaLoop(const Target& target) const {
    const std::int64_t attempts = configuration_.webAreaSettleMaxRetries;
    if (attempts < 1) return std::nullopt;
    std::optional<Target> current = target;
    for (std::int64_t attempt = 0; attempt < attempts; ++attempt) {
        if (current) {
            if (auto result = AXWebAreaStrategy::read(*current)) return result;
        }
        // Leaves before the sleep, so the last failed attempt adds no wait that no read would
        // follow.
        if (attempt == attempts - 1) return std::nullopt;
        services_.sleep(configuration_.webAreaSettleInterval);
        // The web area is preferred to the focused element, which may be just one control inside
        // it. With neither, the poll is skipped.
        const AXElementRef element = current ? (current->webArea ? current->webArea : current->focusedElement) : nullptr;
        if (element) {
            if (auto result = AXWebAreaStrategy::pollFresh(element)) return result;
        }
        // The page may have replaced its elements, so the next round starts from a new target. If
        // the inspection gives no answer, that round skips its read and its poll but still sleeps
        // and inspects again, unless it is the last.
        current = inspectWithWatchdog();
    }
    return std::nullopt;
}

std::optional<SelectionResult> SelectionRetrievalCoordinator::runCopy(SelectionStrategy strategy,
                                                                      const Target& target) const {
    // An injected copyCapture takes precedence over the clipboard. Either one is handed the
    // trigger and decides when to fire it, so the trigger itself must not wait for the copy.
    if (!services_.copyCapture && !services_.clipboard) return std::nullopt;
    std::function<void()> trigger;
    if (strategy == Strategy::menuCopy) {
        // The press may block on a hung application; the capture's wait for the clipboard starts
        // at once, so the press goes to its own thread and the trigger returns.
        trigger = [app = target.focusedApp, press = services_.menuPress, timeout = configuration_.axReadTimeout,
                   limit = configuration_.axMaxConcurrentInspects, gate = services_.inspectGate] {
            // The worker holds its own copies of everything and does not refer to the coordinator,
            // because the press may still be running after the capture has returned.
            guardedCallWorkers().start("Copy menu press",
                                       [=] { pressCopyMenuWithWatchdog(app, press, timeout, limit, gate); });
        };
    } else {
        // The key is looked up when the trigger is built. If it has no keysym, or there is no key
        // poster, the trigger presses nothing.
        trigger = [post = services_.postKey, keysym = keysymForVirtualKey(configuration_.copyVirtualKey)] {
            if (post && keysym) post(*keysym, copyModifiers);
        };
    }
    std::optional<SelectionResult> copied;
    if (services_.copyCapture) {
        copied = services_.copyCapture(trigger);
    } else {
        // The engine gets a function instead of an identifier, so it learns which application is
        // in front at the moment it asks.
        const PasteboardCopyEngine engine(configuration_, {}, [frontmost = services_.frontmostApplication] {
            const auto app = frontmost ? frontmost() : std::nullopt;
            return app ? app->bundleIdentifier : std::nullopt;
        });
        copied = engine.capture(*services_.clipboard, std::nullopt, std::nullopt, trigger);
    }
    if (!copied) return std::nullopt;
    // The clipboard knows nothing of screen position, so the bounds come from the inspected
    // target.
    return SelectionResult{std::move(copied->text), target.bounds, std::move(copied->html), std::move(copied->rtf),
                           std::move(copied->flavors), std::nullopt, strategy, false};
}

// Makes a second, real copy to gain formatting for text that was read without it. Any failure
// along the way returns the first result unchanged, so enrichment can never lose a selection.
SelectionResult SelectionRetrievalCoordinator::enrichRichContent(const SelectionResult& result,
                                                                 SelectionStrategy strategy, const AppIdentity& app,
                                                                 const Target& target, const Request& request) const {
    const auto& id = app.bundleIdentifier;
    // Enrichment posts a copy chord, so never where the rule or the terminal list forbids one.
    const bool chordForbidden =
        request.policy.retrievalMode() == Strategy::menuCopy || AppMatching::isTerminal(id);
    // Skips results that already hold formatting or came from a copy or a script. Text read by
    // axWebArea in an identified application qualifies if copies are allowed; the same text from a
    // terminal, or under a menuCopy policy, does not.
    const bool applies = configuration_.enrichRichContent && request.allowCopyFallback && !result.html &&
                         !result.rtf && !isCopy(strategy) && strategy != Strategy::officeScript && id &&
                         !id->empty() && !chordForbidden &&
                         (hasWebEvidence(target) || AppMatching::isMultiProcess(id) || AppMatching::isRichDocumentApp(id));
    if (!applies) return result;
    GleanerLogging::log("coordinator: web/electron/rich-document selection; enriching via pasteboard rich capture");
    const auto copied = runCopy(Strategy::keyboardCopy, target);
    // The copy must add something: formatting, other flavours or line breaks. A bare "hello" is
    // rejected, while a substantial plain text containing a line break is taken for its line
    // structure.
    if (copied && TextSanitizer::isSubstantial(copied->text) &&
        (copied->html || copied->rtf || !copied->flavors.empty() || copied->text.find('\n') != std::string::npos)) {
        // The copied text replaces the first one so that it agrees with its html and rtf. The
        // strategy stays the one that found the selection, so the keyboard memory learns that one
        // and not the enriching copy.
        return SelectionResult{copied->text,  result.bounds ? result.bounds : copied->bounds,
                               copied->html,  copied->rtf,
                               copied->flavors, result.sourceApp,
                               strategy,      result.isEditable};
    }
    return result;
}

// MARK: Guarded blocking calls

std::optional<SelectionRetrievalCoordinator::Target> SelectionRetrievalCoordinator::inspectWithWatchdog(
    Gesture gesture) const {
    // An absent return means that the deadline passed or too many calls were already running.
    // Without an inspector the answer is an empty Target, which callers treat as an inspection
    // that found nothing.
    const double timeout = configuration_.axReadTimeout;
    // A window search for a web area outside the focus can take longer than the deadline in a
    // large window; a keyboard selection cannot be there.
    const auto& inspect =
        gesture == Gesture::keyboard && services_.inspectFocus ? services_.inspectFocus : services_.inspect;
    // Holds its own copy of the inspector, because a hung inspection can outlast this call.
    std::function<std::optional<Target>()> work = [inspect]() -> std::optional<Target> {
        return inspect ? inspect() : Target{};
    };
    return guardedCall<std::optional<Target>>(
        services_.inspectGate, configuration_.axMaxConcurrentInspects, timeout, std::move(work), std::nullopt,
        {[] { GleanerLogging::log("coordinator: inspect concurrency cap reached; skipping read"); },
         [timeout] { GleanerLogging::log("coordinator: AX inspect exceeded " + formatSeconds(timeout) + "s deadline; returning nil"); }});
}

// Uses the same gate as the inspections, so hung presses and hung inspections count together
// towards maxConcurrent. The outcome is not returned: whether the press worked shows only in what
// the capture finds on the clipboard.
void SelectionRetrievalCoordinator::pressCopyMenuWithWatchdog(const AXElementRef& app,
                                                              const std::function<void(const AXElementRef&)>& press,
                                                              double timeout, std::int64_t maxConcurrent,
                                                              const std::shared_ptr<ConcurrencyGate>& gate) {
    std::function<bool()> work = [app, press] {
        if (press) press(app);
        return true;
    };
    guardedCall<bool>(gate, maxConcurrent, timeout, std::move(work), false,
                      {nullptr, [timeout] {
                           GleanerLogging::log("coordinator: Edit \u25B8 Copy press exceeded " + formatSeconds(timeout) +
                               "s deadline; releasing inspect gate");
                       }});
}

// MARK: Office applications

bool SelectionRetrievalCoordinator::isMicrosoftOffice(const std::optional<std::string>& bundleIdentifier) {
    return AppMatching::isMicrosoftOffice(bundleIdentifier);
}

// Identifiers are matched exactly, so an application that isMicrosoftOffice accepts but that is
// not named here gets no script, and runOfficeScript reports that.
std::optional<std::string> SelectionRetrievalCoordinator::officeScript(const std::string& bundleIdentifier) {
    if (bundleIdentifier == "com.microsoft.Word")
        return R"(tell application id "com.microsoft.Word" to if (count of documents) > 0 then return content of text object of selection)";
    if (bundleIdentifier == "com.microsoft.Excel")
        return R"(tell application id "com.microsoft.Excel" to if (count of workbooks) > 0 then return string value of selection)";
    // The try block turns scripting errors, such as having no active window, into the empty
    // string, which runOfficeScript treats as no selection. Selected slides or shapes end up there
    // as well, because only a text selection is returned.
    if (bundleIdentifier == "com.microsoft.Powerpoint")
        return "tell application id \"com.microsoft.Powerpoint\"\n"
               "    if (count of presentations) = 0 then return \"\"\n"
               "    try\n"
               "        if (selection type of selection of active window) is selection type text then\n"
               "            return content of text range of selection of active window\n"
               "        end if\n"
               "    end try\n"
               "    return \"\"\n"
               "end tell";
    return std::nullopt;
}

// Runs the script on its own thread and lets the script and the timer compete to fill one
// OnceResume; the first to resume it decides the outcome. The thread is joined on the way out,
// because destroying a joinable std::thread ends the process.
std::optional<SelectionResult> SelectionRetrievalCoordinator::runOfficeScript(const AppIdentity& app,
                                                                              const Target& target) const {
    if (!app.bundleIdentifier) return std::nullopt;
    const std::string& b = *app.bundleIdentifier;
    const auto script = officeScript(b);
    if (!script) {
        GleanerLogging::log("coordinator: office app recognised but no script template for " + b);
        return std::nullopt;
    }
    struct Outcome {
        std::optional<std::string> text;
        std::string error;  // when text is absent
    };
    // Absent = the timer answered first.
    auto first = std::make_shared<OnceResume<std::optional<Outcome>>>();
    std::thread worker;
    // The std::thread constructor throws when the system cannot start a thread; that counts as a
    // failed script.
    try {
        worker = std::thread([first, runner = services_.scriptRunner, source = *script] {
            Outcome outcome;
            // An exception that leaves a thread's function ends the process, so errors are carried
            // back as text in the Outcome.
            try {
                // Without a runner the text is empty instead of absent, so it ends as no selection
                // and is not logged as a failure.
                outcome.text = runner ? runner(source) : std::string();
            } catch (const std::exception& error) {
                outcome.error = *error.what() ? error.what() : "AppleScript error";
            }
            first->resume(std::move(outcome));
        });
    } catch (const std::system_error& error) {
        GleanerLogging::log("coordinator: office script failed for " + b + ": " + error.what());
        return std::nullopt;
    }
    const double timeout = configuration_.officeScriptTimeout;
    auto answer = first->waitFor(std::chrono::duration<double>(boundedSeconds(timeout)));
    // The worker may answer between the end of the wait and this line. resume then returns false,
    // and a wait of zero seconds picks up the answer, so a script that finished just in time is
    // not reported as timed out.
    if (!answer && !first->resume(std::nullopt)) answer = first->waitFor(std::chrono::duration<double>(0));
    // A script already running is not interrupted; the timer decided the outcome, not the wait.
    worker.join();
    if (!answer || !*answer) {
        GleanerLogging::log("coordinator: office script timed out after " + formatSeconds(timeout) + "s for " + b);
        return std::nullopt;
    }
    const Outcome& outcome = **answer;
    if (!outcome.text) {
        GleanerLogging::log("coordinator: office script failed for " + b + ": " + outcome.error);
        return std::nullopt;
    }
    std::string text = core::text::trim(*outcome.text);
    // "missing value" is how AppleScript writes its null, so it stands for no selection and not
    // for text.
    if (text.empty() || text == "missing value") return std::nullopt;
    return SelectionResult{std::move(text), target.bounds, std::nullopt, std::nullopt, {}, std::nullopt,
                           Strategy::officeScript, true};
}

// MARK: PRIMARY

std::optional<SelectionResult> SelectionRetrievalCoordinator::primaryOnce(const AppIdentity& app,
                                                                          const Target& target,
                                                                          const Request& request,
                                                                          std::string& why) const {
    // Filled only when PRIMARY is refused for a reason worth logging; an empty PRIMARY or blank
    // text leaves it empty. The caller does the logging, which lets settlePrimary poll many times
    // and write one line.
    why.clear();
    if (!services_.readPrimary) return std::nullopt;
    const std::string b = name(app);
    // Without a time there is no telling this gesture's selection from one left over from before.
    if (!request.gestureTime) {
        why = "coordinator: primary-selection needs the gesture's time for " + b + "; skipped";
        return std::nullopt;
    }
    auto primary = services_.readPrimary();
    if (!primary) return std::nullopt;
    // Another application's selection, or one older than this gesture, is not this selection.
    if (!app.bundleIdentifier || primary->ownerBundleIdentifier != app.bundleIdentifier) {
        why = "coordinator: primary-selection owned by " + primary->ownerBundleIdentifier.value_or("unknown") +
              ", not " + b + "; ignored";
        return std::nullopt;
    }
    // Equal times are accepted. For a gesture at 1000, an owner that took PRIMARY at 1000 passes
    // and one at 999 is refused.
    if (!notBefore(primary->ownerTimestamp, *request.gestureTime)) {
        why = "coordinator: primary-selection taken before the gesture in " + b + "; ignored";
        return std::nullopt;
    }
    if (!TextSanitizer::isSelectionText(primary->text)) return std::nullopt;
    return SelectionResult{std::move(primary->text), target.bounds, std::nullopt, std::nullopt, {}, std::nullopt,
                           Strategy::primarySelection, false};
}

std::optional<SelectionResult> SelectionRetrievalCoordinator::readPrimarySelection(const AppIdentity& app,
                                                                                   const Target& target,
                                                                                   const Request& request) const {
    std::string why;
    if (request.gesture == Gesture::keyboard) {
        // A keyboard selection reaches PRIMARY one key late in some applications and never in
        // others, so a PRIMARY from the gesture is checked: taken at or after the last key where
        // PRIMARY keeps up with the keys, or holding what accessibility read.
        if (request.lastInputTime && !AppMatching::isPrimaryBehindKeys(app.bundleIdentifier)) {
            if (auto result = primaryAfterLastInput(app, request)) {
                // primaryAfterLastInput works with an empty Target, so the bounds of the inspected
                // element are put in here.
                result->bounds = target.bounds;
                return result;
            }
        }
        auto result = primaryOnce(app, target, request, why);
        if (!why.empty()) GleanerLogging::log(why);
        if (!result) return std::nullopt;
        // Both sides are trimmed, so "word " in PRIMARY matches "word" from accessibility. The
        // returned text keeps its own spacing.
        const auto reported = [&](const std::optional<std::string>& text) {
            return text && core::text::trim(*text) == core::text::trim(result->text);
        };
        if (reported(target.selectedText) || reported(target.selectedMarkerText)) return result;
        GleanerLogging::log("coordinator: primary-selection of a keyboard selection in " + name(app) +
                            " matches nothing accessibility read; ignored");
        return std::nullopt;
    }
    // For other gestures the owner and the time are proof enough, with no comparison against
    // accessibility.
    auto result = primaryOnce(app, target, request, why);
    if (!why.empty()) GleanerLogging::log(why);
    return result;
}

// Asks PRIMARY repeatedly until it passes the checks, the time runs out or the task is cancelled.
// The try comes before the deadline test, so even a window of 0 asks once, and the last sleep is
// followed by one more try.
std::optional<SelectionResult> SelectionRetrievalCoordinator::settlePrimary(const AppIdentity& app,
                                                                            const Request& request,
                                                                            double within) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(within));
    std::string why;
    for (;;) {
        if (auto result = primaryOnce(app, Target{}, request, why)) return result;
        if (core::Task::isCancelled() || Clock::now() >= deadline) break;
        services_.sleep(primaryPollInterval);
    }
    // Each round clears the reason, so this logs only the one from the last try.
    if (!why.empty()) GleanerLogging::log(why);
    return std::nullopt;
}

std::optional<SelectionResult> SelectionRetrievalCoordinator::primaryAfterLastInput(const AppIdentity& app,
                                                                                    const Request& request) const {
    // Moves the time limit from the start of the gesture to its last input and reuses primaryOnce.
    // With keys from 1000 to 1400, a PRIMARY taken at 1200 holds an unfinished selection and is
    // refused, while one taken at 1400 is accepted.
    Request sinceLastInput = request;
    sinceLastInput.gestureTime = request.lastInputTime;
    std::string why;  // a refusal here is no finding: the cascade asks PRIMARY again and says why
    return primaryOnce(app, Target{}, sinceLastInput, why);
}

// Absent for a key the table does not know; runCopy then builds a trigger that presses nothing.
std::optional<std::uint32_t> SelectionRetrievalCoordinator::keysymForVirtualKey(std::uint16_t virtualKey) {
    return core::KeyTable::keysym(virtualKey);
}

}  // namespace gleaner
