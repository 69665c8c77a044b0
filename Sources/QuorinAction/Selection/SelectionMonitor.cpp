/*
 * Turns global mouse and key events into text selections and hands them to the bar. handleEvent
 * sorts the events into three paths: a press held still, a release after a drag or multiple click,
 * and selecting keys that have come to rest. Each path makes an Attempt, checks pause, suppression
 * and policy, reads on a background thread and returns to the main queue to remember and hand off
 * the result. Gesture state belongs to the main thread and has no lock; mutex_ guards
 * latestSelection_, debounceTask_ and firstKeyProbe_, which other threads may reach.
 */
#include "QuorinAction/Selection/SelectionMonitor.hpp"

#include <utility>

#include "Core/Log.hpp"
#include "Core/Rules/PasteAvailability.hpp"
#include "Core/Rules/RuleEngine.hpp"
#include "Core/Selection/AppFilter.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/Settings/AppPause.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Selection/HandOffEcho.hpp"
#include "Core/System/StandingWorkers.hpp"
#include "Gleaner/TextSanitizer.hpp"

namespace app {

namespace {

constexpr std::uint32_t leftButton = 1;
// Added after the configured hold duration: a hold of 0.5 is read at 0.59, if the pointer is still
// in place.
constexpr double holdConfirmDelay = 0.09;
// How long the reader thread, woken at a selecting release, polls for its read.
constexpr std::chrono::microseconds readAnticipation{2000};

// Left squared to match the squared thresholds it is compared with: offsets of 3 and 4 give 25,
// not 5.
double squaredDistance(core::Point a, core::Point b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

std::string describe(std::optional<bool> value) {
    if (!value) return "nil";
    return *value ? "Optional(true)" : "Optional(false)";
}

}  // namespace

/// One hold, mouse-up or keyboard attempt: its cancellation, its pending timer, and whether it
/// has ended (for `currentSelection`).
struct SelectionMonitor::Attempt {
    core::CancellationToken token;
    // When the gesture ended (the release, or the last select key): hand-offs are timed from it.
    std::chrono::steady_clock::time_point gestureEnd = std::chrono::steady_clock::now();
    // Stays 0 for a mouse-up attempt, which reads without a delay.
    core::Clock::TimerID timer = 0;
    // Guards finished alone. It is separate from the monitor's mutex_, and the two are not held
    // together.
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;

    bool isCancelled() const { return token.isCancelled(); }
    // May run more than once for an attempt, for instance from a cancellation and then from the
    // background job that notices it. The flag is set under the lock so that a thread about to
    // wait cannot miss the wake-up.
    void finish() {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        ended.notify_all();
    }
    // Blocks until finish is called, so a new early return in any of the paths has to call finish,
    // or currentSelection stays blocked here.
    void wait() {
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return finished; });
    }
};

// The upper limit counts bytes, not characters: an accented letter in UTF-8 already takes two.
bool SelectionMonitor::isUsableText(const std::string& text) {
    return gleaner::TextSanitizer::isSubstantial(std::string_view(text)) &&
           static_cast<std::int64_t>(text.size()) <= core::Constants::maxTextLength;
}

// Builds a new coordinator for each request, so the returned function keeps nothing from one read
// to the next.
SelectionMonitor::Reader SelectionMonitor::libraryReader() {
    return [](const ReadRequest& request) {
        const auto coordinator =
            gleaner::SelectionRetrievalCoordinator(gleaner::SelectionConfiguration::defaultConfiguration());
        return gleaner::SelectionBridge::retrieveDetails(coordinator, request.app, request.policy, request.cursor,
                                                         request.isSelectAll, request.allowCopyFallback,
                                                         request.requireCopyEvidence, request.gestureTime,
                                                         request.gesture, request.lastInputTime);
    };
}

// The callbacks rely on weak_from_this, which yields nothing unless a shared_ptr owns the monitor,
// so it has to be created through here.
std::shared_ptr<SelectionMonitor> SelectionMonitor::create(Collaborators collaborators) {
    return std::shared_ptr<SelectionMonitor>(new SelectionMonitor(std::move(collaborators)));
}

// Fills in a default for the clock, reader, background runner, exclusion test and policy resolver
// when they are absent. events_, clipboard_ and hitTest_ may stay empty and are checked where they
// are used.
SelectionMonitor::SelectionMonitor(Collaborators collaborators)
    : SelectionMonitorHooks(std::move(collaborators.hooks)),
      settings_(collaborators.settings),
      clock_(std::move(collaborators.clock)),
      events_(std::move(collaborators.events)),
      reader_(std::move(collaborators.reader)),
      background_(std::move(collaborators.background)),
      clipboard_(std::move(collaborators.clipboard)),
      hitTest_(std::move(collaborators.hitTest)),
      clicks_(collaborators.doubleClickInterval) {
    if (!clock_) clock_ = core::Clock::system();
    if (!reader_) reader_ = libraryReader();
    // anticipateRead_ is set only together with these workers. With a runner passed in it stays
    // unset, which is why handleMouseUp tests it first.
    if (!background_) {
        // A reader that stays: a thread started per gesture costs more than reading PRIMARY.
        auto workers = std::make_shared<core::StandingWorkers>("Selection monitor", "Selection read");
        background_ = [workers](std::function<void()> job) { workers->run(std::move(job)); };
        // Waking a sleeping thread costs about as much as the checks before the read: it wakes
        // while they run.
        anticipateRead_ = [workers] { workers->expect(readAnticipation); };
    }
    HandOffEcho::traceLibraryWhenEnabled();
    // An application without an identifier is not excluded by default, and its policy is resolved
    // for the empty identifier.
    if (!isExcludedBundle) {
        isExcludedBundle = [](const std::optional<std::string>& id) { return id && core::AppFilter::isExcluded(*id); };
    }
    if (!policyResolver) policyResolver = [](const std::optional<std::string>& id) {
        return core::RuleEngine::shared().resolvePolicies(id.value_or(""));
    };
}

SelectionMonitor::~SelectionMonitor() {
    if (events_ && running_) events_->stop();
}

// MARK: - Interface

std::optional<core::RememberedSelection> SelectionMonitor::latestSelection() const {
    std::lock_guard lock(mutex_);
    return latestSelection_;
}

// Waits for a mouse-up or keyboard attempt still under way, then answers like
// synchronousSelection. Do not call it on the main thread while an attempt is pending: the result
// arrives through the main queue, which the wait would block. Holds are not waited for, since they
// live in mouseHoldTask_.
std::optional<core::RememberedSelection> SelectionMonitor::currentSelection(
    const std::optional<std::string>& bundleIdentifier) {
    std::shared_ptr<Attempt> pending;
    {
        std::lock_guard lock(mutex_);
        pending = debounceTask_;
    }
    // Waits with mutex_ released, because the attempt needs that lock in setLatest before it can
    // finish.
    if (pending) pending->wait();
    return synchronousSelection(bundleIdentifier);
}

// Answers from memory without waiting. It gives nothing when no identifier is passed, when the
// remembered text came from another application, or when it is older than selectionMaxAge.
std::optional<core::RememberedSelection> SelectionMonitor::synchronousSelection(
    const std::optional<std::string>& bundleIdentifier) const {
    std::lock_guard lock(mutex_);
    if (!bundleIdentifier || !latestSelection_) return std::nullopt;
    const auto& context = latestSelection_->context;
    if (!context.sourceApp.bundleIdentifier || *context.sourceApp.bundleIdentifier != *bundleIdentifier) {
        return std::nullopt;
    }
    const std::chrono::duration<double> age = clock_->now() - context.timestamp;
    if (age.count() > selectionMaxAge) {
        // Too old to stand for what is selected now; a mutable cache of the monitor's own state.
        const_cast<SelectionMonitor*>(this)->latestSelection_.reset();
        return std::nullopt;
    }
    return latestSelection_;
}

void SelectionMonitor::clearSelection() { setLatest(std::nullopt); }

void SelectionMonitor::start() {
    core::MainQueue::assertMainThread("SelectionMonitor");
    if (running_) return;
    if (events_) {
        // The feed gets a weak pointer, so it does not keep the monitor alive and an event that
        // arrives after its end is dropped.
        std::weak_ptr<SelectionMonitor> weak = weak_from_this();
        const bool started = events_->start([weak](const GestureEvent& event) {
            if (auto self = weak.lock()) self->handleEvent(event);
        });
        // running_ is still false here, so a later start can try again.
        if (!started) {
            core::Log::selection().error("monitor: the global input feed could not start");
            return;
        }
    }
    running_ = true;
    core::Log::selection().info("monitor: started");
}

void SelectionMonitor::stop() {
    core::MainQueue::assertMainThread("SelectionMonitor");
    // Attempts are cancelled and the selection forgotten even if the monitor was not running; only
    // the feed depends on running_.
    cancelDebounce();
    cancelHold();
    setLatest(std::nullopt);
    if (!running_) return;
    if (events_) events_->stop();
    running_ = false;
    core::Log::selection().info("monitor: stopped");
}

// MARK: - Events

void SelectionMonitor::handleEvent(const GestureEvent& event) {
    core::MainQueue::assertMainThread("SelectionMonitor");
    if (!running_) return;
    // Recorded for each kind of event, including scrolls and keys, because the hold checks and the
    // keyboard anchor use the last known position.
    pointer_ = event.position;
    switch (event.kind) {
        case GestureEvent::Kind::buttonPress:
            if (event.button != leftButton) return;
            buttonDown_ = true;
            pressClickCount_ = clicks_.press(event.position, event.serverTime);
            // Later presses of a multiple click keep the first one's time: with presses at 1000
            // and 1200 counted as 1 and 2, the read is given 1000, the start of the whole gesture.
            if (pressClickCount_ <= 1) gesturePressTime_ = event.serverTime;
            handleMouseDown(event);
            return;
        case GestureEvent::Kind::buttonRelease:
            if (event.button != leftButton) return;
            buttonDown_ = false;
            handleMouseUp(event);
            return;
        case GestureEvent::Kind::pointerMotion:
            if (buttonDown_) handleMouseDragged(event.position);
            return;
        case GestureEvent::Kind::keyPress:
            // Keys typed into this process's own windows (the search palette) are not gestures
            // in another application.
            if (event.inOwnWindow) return;
            handleKeyDown(event);
            return;
        case GestureEvent::Kind::scroll:
        case GestureEvent::Kind::modifiersChanged:
            return;
    }
}

// Sorts the press into one of three cases: our own window, system chrome, or another application.
// Only the last records a location and may start a hold, and the release reads the flags left
// here.
void SelectionMonitor::handleMouseDown(const GestureEvent& event) {
    const auto p = event.position;
    if (event.inOwnWindow) {
        // A press in one of our own panels is not a gesture in another application.
        pressInOwnWindow_ = true;
        mouseDownLocation_.reset();
        mouseDownWasSystemChrome_ = false;
        triggeredByHold_ = false;
        cancelHold();
        return;
    }
    pressInOwnWindow_ = false;
    if (isSystemChromeAt(p)) {
        // Without a location the movement up to the release cannot count as a drag, and the flag
        // makes handleMouseUp forget the remembered selection.
        mouseDownLocation_.reset();
        mouseDownWasSystemChrome_ = true;
        return;
    }
    mouseDownWasSystemChrome_ = false;
    mouseDownLocation_ = p;
    triggeredByHold_ = false;
    cancelHold();
    // Passing no identifier makes shouldSuppress look up the frontmost application itself.
    if (isPaused() || shouldSuppress(std::nullopt)) return;
    if (!settings_.get(core::SettingKeys::isMouseHoldEnabled())) return;
    const double duration = settings_.get(core::SettingKeys::mouseHoldDuration());
    // Written as a negation so that NaN is refused along with zero and negative durations.
    if (!(duration > 0)) return;
    startHold(duration, p, event.serverTime);
}

void SelectionMonitor::handleMouseDragged(core::Point point) {
    if (!mouseDownLocation_) return;
    // Small movements of a resting hand stay within this distance and leave the hold armed.
    if (squaredDistance(*mouseDownLocation_, point) <= gleaner::GleanerMonitor::holdDragDisarmSquared) return;
    // A hold that already fired keeps running, but no longer claims the press.
    if (!triggeredByHold_) cancelHold();
    // Forgetting a fired hold puts it out of reach of cancelHold. With the flag cleared as well,
    // the release that follows is judged as an ordinary drag.
    mouseHoldTask_.reset();
    triggeredByHold_ = false;
}

void SelectionMonitor::handleMouseUp(const GestureEvent& event) {
    // The state of the press is copied and cleared before the first return, so that no exit below
    // can carry it into the next gesture.
    const bool wasHold = triggeredByHold_;
    const bool wasChrome = mouseDownWasSystemChrome_;
    const bool wasOwn = pressInOwnWindow_;
    const auto down = mouseDownLocation_;
    triggeredByHold_ = false;
    mouseDownWasSystemChrome_ = false;
    pressInOwnWindow_ = false;
    mouseDownLocation_.reset();
    // A hold that fired already answers this press, so its read is left running and the release
    // starts no second one.
    if (wasHold || wasOwn || event.inOwnWindow) return;

    cancelHold();
    cancelDebounce();
    if (wasChrome) {
        setLatest(std::nullopt);
        return;
    }
    if (isPaused()) return;
    const auto u = event.position;
    // A multiple click triggers even without movement. A single click triggers only by distance,
    // and needs a known press location for it.
    const bool triggers = pressClickCount_ >= 2 ||
                          (down && squaredDistance(*down, u) > gleaner::GleanerMonitor::dragThresholdSquared);
    // A read follows unless a check below forbids it.
    if (triggers && anticipateRead_) anticipateRead_();
    if (triggers && prepareOverlayCheck) prepareOverlayCheck();
    const auto app = frontmostAppProvider();
    if (!app) return;
    if (shouldSuppress(app->bundleIdentifier)) return;

    if (!triggers) {
        setLatest(std::nullopt);  // a plain click ends what was selected
        return;
    }
    auto attempt = std::make_shared<Attempt>();
    {
        std::lock_guard lock(mutex_);
        // Stored before the read starts, so that currentSelection can wait for this attempt and
        // the next gesture can cancel it.
        debounceTask_ = attempt;
    }
    runMouseUp(attempt, *app, u, down, gesturePressTime_);
}

void SelectionMonitor::handleKeyDown(const GestureEvent& event) {
    using gleaner::GleanerMonitor;
    if (GleanerMonitor::isSelectionTrigger(event.keysym, event.state)) {
        // A held key repeats as fresh triggers, so the read waits until the selection stops
        // growing.
        handleSelectionTrigger(GleanerMonitor::isSelectAllKey(event.keysym, event.state), event.serverTime);
    } else if (!event.isAutoRepeat && GleanerMonitor::isSelectionClearingKey(event.keysym, event.state)) {
        // Repeats of a held clearing key are skipped by the condition above, as its first press
        // has already cleared everything.
        cancelDebounce();
        setLatest(std::nullopt);
    }
}

// Debounces selecting keys: each one cancels the waiting attempt and starts the delay afresh, so a
// run of keys leads to one read after the last of them.
void SelectionMonitor::handleSelectionTrigger(bool isSelectAll, std::uint32_t serverTime) {
    // A key that extends a selection still waiting for its read continues that gesture.
    bool continues = false;
    {
        std::shared_ptr<Attempt> pending;
        {
            std::lock_guard lock(mutex_);
            pending = debounceTask_;
        }
        if (pending) {
            // debounceTask_ may still point to an attempt that has ended, so being present is not
            // enough; only an unfinished one makes this key a continuation.
            std::lock_guard lock(pending->mutex);
            continues = !pending->finished;
        }
        if (!continues) keyGestureTime_ = serverTime;
    }
    // Both ends of the key run are passed on: for keys at 100, 200 and 300 that continue one
    // another, serverTime is 100 and lastKeyTime is 300.
    const std::uint32_t lastKeyTime = serverTime;
    serverTime = keyGestureTime_;
    // Must come after the check above, because cancelling marks the pending attempt as finished
    // and each key would then look like a new gesture.
    cancelDebounce();
    if (isPaused() || shouldSuppress(std::nullopt)) return;
    // Later keys of the same run keep the probe started by the first one.
    if (!continues) probeAtFirstKey();
    auto attempt = std::make_shared<Attempt>();
    {
        std::lock_guard lock(mutex_);
        debounceTask_ = attempt;
    }
    std::weak_ptr<SelectionMonitor> weak = weak_from_this();
    attempt->timer = clock_->after(core::Constants::keyboardSelectionDebounceInterval,
                                   [weak, attempt, isSelectAll, serverTime, lastKeyTime] {
                                       if (auto self = weak.lock())
                                           self->runKeyboard(attempt, isSelectAll, serverTime, lastKeyTime);
                                   });
}

// MARK: - Hold path

void SelectionMonitor::startHold(double duration, core::Point press, std::uint32_t serverTime) {
    auto attempt = std::make_shared<Attempt>();
    // Kept outside debounceTask_, so a hold and a debounced read can be cancelled independently of
    // each other.
    mouseHoldTask_ = attempt;
    std::weak_ptr<SelectionMonitor> weak = weak_from_this();
    attempt->timer = clock_->after(duration, [weak, attempt, press, serverTime] {
        if (auto self = weak.lock()) self->confirmHold(attempt, press, serverTime);
    });
}

// First of two checks, made when the hold duration is over. If the button was released or the
// pointer has moved away, the attempt ends; otherwise readHold looks again after holdConfirmDelay.
void SelectionMonitor::confirmHold(const std::shared_ptr<Attempt>& attempt, core::Point press,
                                   std::uint32_t serverTime) {
    if (attempt->isCancelled()) return attempt->finish();
    if (!gleaner::GleanerMonitor::holdStationary(mouseDownLocation_, pointer_, buttonDown_)) return attempt->finish();
    std::weak_ptr<SelectionMonitor> weak = weak_from_this();
    attempt->timer = clock_->after(holdConfirmDelay, [weak, attempt, press, serverTime] {
        if (auto self = weak.lock()) self->readHold(attempt, press, serverTime);
    });
}

void SelectionMonitor::readHold(const std::shared_ptr<Attempt>& attempt, core::Point press, std::uint32_t serverTime) {
    if (attempt->isCancelled()) return attempt->finish();
    // Taken once, so the stillness check and the position passed to finishHold refer to the same
    // point.
    const auto q = pointer_;
    if (!gleaner::GleanerMonitor::holdStationary(mouseDownLocation_, q, buttonDown_)) return attempt->finish();
    const auto app = frontmostAppProvider();
    if (!app) return attempt->finish();
    const auto& id = app->bundleIdentifier;
    if (shouldSuppress(id) || isExcludedBundle(id)) return attempt->finish();

    // Set before the read, which takes time: a release in the meantime must find the flag, or
    // handleMouseUp would cancel this hold.
    triggeredByHold_ = true;
    const auto policy = policyResolver(id);
    if (policy.disabled || policy.hotkeyOnly) {
        triggeredByHold_ = false;
        return attempt->finish();
    }
    // Obtained before the read is queued, so the paste check and the read overlap instead of
    // adding up.
    const auto probe = probeFor(*app, policy);
    const auto cursor = currentCursorProvider();
    // The fourth and fifth values are false: a hold is not a select-all, and its read may not fall
    // back on a copy.
    ReadRequest request{gleaner::makeAppIdentity(app), policy, cursor, false, false, true, serverTime};
    std::weak_ptr<SelectionMonitor> weak = weak_from_this();
    // The press position goes along for the hit test, which readInBackground makes only when the
    // read brings no text.
    readInBackground(attempt, std::move(request), probe, press,
                     [weak, attempt, press, q, app = *app, policy, cursor](const Details& details,
                                                                           std::optional<bool> canPaste,
                                                                           PressTarget target) {
                         if (auto self = weak.lock()) {
                             self->finishHold(attempt, details, canPaste, target, press, q, app, policy, cursor);
                         }
                     });
}

// Ends a hold on the main thread. Without selected text it may offer the clipboard instead,
// provided the press was over something editable. Each exit that delivers nothing gives up
// triggeredByHold_, so a release still to come is treated as a normal one.
void SelectionMonitor::finishHold(const std::shared_ptr<Attempt>& attempt, const Details& details,
                                  std::optional<bool> canPaste, PressTarget target, core::Point press,
                                  core::Point pointer, const gleaner::RunningApplication& app,
                                  const core::AppPolicyContext& policy, core::CursorClass cursor) {
    (void)press;
    std::string text = details.result ? details.result->text : std::string();
    bool isClipboardFallback = false;
    const std::string id = app.bundleIdentifier.value_or("unknown");
    if (core::text::trimmedView(text).empty()) {
        // A password field never lends its clipboard to the bar, whatever the cursor shows.
        const bool pressOverEditable =
            target != PressTarget::passwordText && (cursor == core::CursorClass::beam || target == PressTarget::editableText);
        std::optional<ClipboardText> clip;
        // Only a definite false rules the clipboard out; an unknown answer passes, since an empty
        // optional differs from false.
        if (pressOverEditable && canPaste != false && clipboard_) clip = clipboard_->plainText();
        if (clip && !clip->isConcealed && !core::text::trimmedView(clip->text).empty()) {
            core::Log::selection().debug("monitor: hold falling back to clipboard for {}; cursor={}", core::pub(id),
                                         core::pub(std::string(core::toRaw(cursor))));
            text = clip->text;
            isClipboardFallback = true;
        } else {
            core::Log::selection().debug(
                "monitor: hold clipboard fallback skipped for {}; pressOverEditable={}, isEditable={}, cursor={}, "
                "canPaste={}",
                core::pub(id), core::pub(std::string(pressOverEditable ? "true" : "false")),
                core::pub(std::string(details.isEditable ? "true" : "false")),
                core::pub(std::string(core::toRaw(cursor))), core::pub(describe(canPaste)));
        }
    }
    // Applies to clipboard text too, so the same size and content limits hold for both sources.
    if (attempt->isCancelled() || !isUsableText(text)) {
        triggeredByHold_ = false;
        return attempt->finish();
    }
    core::SelectionContext context;
    context.text = std::move(text);
    core::setSource(context, app);
    context.cursorPosition = pointer;
    context.mouseDownLocation = mouseDownLocation_;
    if (details.result) {
        context.selectionBounds = details.result->bounds;
        context.html = details.result->html;
        context.rtf = details.result->rtf;
        context.flavors = details.result->flavors;
    }
    context.timestamp = clock_->now();
    context.appPolicy = policy;
    context.appPolicy.disabled = false;
    context.appPolicy.hotkeyOnly = false;
    context.isClipboardFallback = isClipboardFallback;
    // Asked again because the situation may have changed while the read was running.
    if (shouldSuppress(app.bundleIdentifier)) {
        triggeredByHold_ = false;
        return attempt->finish();
    }
    // Has to come before finish: a thread waiting on an attempt looks at latestSelection_ as soon
    // as it wakes.
    setLatest(core::RememberedSelection{context, canPaste});
    if (prewarm) prewarm(context);
    attempt->finish();
    logHandOff(*attempt, context.sourceApp, isClipboardFallback ? std::nullopt : details.strategy, context.text);
    // The hold answers the user's deliberate gesture whatever "Appear Automatically" says.
    handOff(context, canPaste);
}

// Calls onSelection_ at once, or after awaitPrewarmed reports back if that hook is set. In the
// second case only the newest hand-off gets through.
void SelectionMonitor::handOff(const core::SelectionContext& context, std::optional<bool> canPaste) {
    if (!onSelection_) return;
    if (!awaitPrewarmed) {
        onSelection_(context, canPaste);
        return;
    }
    // If hand-off 1 is still waiting when hand-off 2 begins, the counter stands at 2, and the
    // callback that captured 1 returns without showing its outdated text.
    const auto generation = ++handOffGeneration_;
    std::weak_ptr<SelectionMonitor> weak = weak_from_this();
    awaitPrewarmed([weak, generation, context, canPaste] {
        const auto self = weak.lock();
        if (!self || generation != self->handOffGeneration_ || !self->onSelection_) return;
        self->onSelection_(context, canPaste);
    });
}

// MARK: - Mouse-up and keyboard paths

void SelectionMonitor::runMouseUp(const std::shared_ptr<Attempt>& attempt, const gleaner::RunningApplication& app,
                                  core::Point release, std::optional<core::Point> down, std::uint32_t serverTime) {
    const auto& id = app.bundleIdentifier;
    // handleMouseUp has already asked about suppression; this adds the exclusion test, which
    // applies to reads and not to the clearing done by a plain click.
    if (shouldSuppress(id) || isExcludedBundle(id)) return attempt->finish();
    const auto policy = policyResolver(id);
    if (policy.disabled) return attempt->finish();
    const auto identity = gleaner::makeAppIdentity(app);
    const auto probe = probeFor(app, policy);
    // A copy fallback is allowed only when the bar may appear by itself for this application. The
    // overlay check stands last, so it is skipped when an earlier condition already says no.
    const bool allowCopyFallback = settings_.get(core::SettingKeys::isAppEnabled()) && !policy.hotkeyOnly &&
                                   !isOverlayPresent(release, app.processIdentifier);
    ReadRequest request{identity,          policy, currentCursorProvider(), false, allowCopyFallback, true,
                        serverTime,        gleaner::SelectionRetrievalCoordinator::Gesture::mouse};
    std::weak_ptr<SelectionMonitor> weak = weak_from_this();
    // No point is passed, so there is no hit test on this path and the target is left unnamed in
    // the callback.
    readInBackground(attempt, std::move(request), probe, std::nullopt,
                     [weak, attempt, app, policy, release, down](const Details& details,
                                                                 std::optional<bool> canPaste, PressTarget) {
                         if (auto self = weak.lock())
                             self->deliverSelection(attempt, details, app, policy, release, down, canPaste);
                     });
}

// Runs when the debounce delay is over. The application, policy and cursor are looked up now,
// because focus may have moved since the last key.
void SelectionMonitor::runKeyboard(const std::shared_ptr<Attempt>& attempt, bool isSelectAll,
                                   std::uint32_t serverTime, std::uint32_t lastKeyTime) {
    if (attempt->isCancelled()) return attempt->finish();
    if (prepareOverlayCheck) prepareOverlayCheck();
    const auto app = frontmostAppProvider();
    if (!app) return attempt->finish();
    const auto& id = app->bundleIdentifier;
    if (shouldSuppress(id) || isExcludedBundle(id)) return attempt->finish();
    const auto policy = policyResolver(id);
    if (policy.disabled) return attempt->finish();
    const auto identity = gleaner::makeAppIdentity(app);
    const auto probe = keyGestureProbe(*app, policy);
    const auto cursor = currentCursorProvider();
    // Without a release point the last pointer position stands in. Here the overlay alone decides
    // about the copy fallback, unlike after a mouse-up.
    const bool overlay = isOverlayPresent(pointer_, app->processIdentifier);
    // Keyboard selections in editors that never publish PRIMARY for them must not be read from
    // a stale PRIMARY: the reader gets the first key's time, and the last key's, after which a
    // fresh PRIMARY is that key's selection.
    ReadRequest request{identity,   policy, cursor, isSelectAll, !overlay, false,
                        serverTime, gleaner::SelectionRetrievalCoordinator::Gesture::keyboard, lastKeyTime};
    std::weak_ptr<SelectionMonitor> weak = weak_from_this();
    readInBackground(attempt, std::move(request), probe, std::nullopt,
                     [weak, attempt, app = *app, policy, isSelectAll](const Details& details,
                                                                      std::optional<bool> canPaste, PressTarget) {
                         auto self = weak.lock();
                         if (!self) return;
                         std::optional<core::Rect> bounds;
                         if (details.result) bounds = details.result->bounds;
                         // A key gesture has no release position, so the place for the bar is
                         // worked out from the selection's bounds, the pointer and the screens.
                         const auto anchor = gleaner::GleanerMonitor::keyboardAnchor(
                             bounds, isSelectAll, self->pointer_, self->screens());
                         self->deliverSelection(attempt, details, app, policy, anchor, std::nullopt, canPaste);
                     });
}

// Common end of the mouse-up and keyboard paths, on the main thread: it remembers the selection
// first and then decides whether to show it.
void SelectionMonitor::deliverSelection(const std::shared_ptr<Attempt>& attempt, const Details& details,
                                        const gleaner::RunningApplication& app,
                                        const core::AppPolicyContext& policy, core::Point cursorPosition, std::optional<core::Point> mouseDownLocation,
                                        std::optional<bool> canPaste) {
    if (attempt->isCancelled()) return attempt->finish();
    if (!details.result || !isUsableText(details.result->text)) {
        // Forgets the earlier selection as well, so that old text is not taken for the result of
        // this gesture.
        setLatest(std::nullopt);
        attempt->finish();
        logMiss(*attempt, gleaner::makeAppIdentity(app));
        return;
    }
    core::SelectionContext context;
    context.text = details.result->text;
    core::setSource(context, app);
    context.cursorPosition = cursorPosition;
    context.mouseDownLocation = mouseDownLocation;
    context.selectionBounds = details.result->bounds;
    context.timestamp = clock_->now();
    context.appPolicy = policy;
    // hotkeyOnly is left as it is, unlike in finishHold, so whoever receives the context can still
    // see it.
    context.appPolicy.disabled = false;
    context.html = details.result->html;
    context.rtf = details.result->rtf;
    context.flavors = details.result->flavors;
    if (prewarm) prewarm(context);
    // Remembered before finish, so a caller woken in currentSelection finds this text and not the
    // one before it.
    setLatest(core::RememberedSelection{context, canPaste});
    attempt->finish();
    // The text stays available through currentSelection even when the bar may not appear by
    // itself.
    if (policy.hotkeyOnly || !settings_.get(core::SettingKeys::isAppEnabled())) return;
    logHandOff(*attempt, context.sourceApp, details.strategy, context.text);
    handOff(context, canPaste);
}

// Runs the read on a background thread and calls then on the main thread, unless the attempt was
// cancelled or the monitor is gone. Either way the attempt is finished, by then or here.
void SelectionMonitor::readInBackground(const std::shared_ptr<Attempt>& attempt, ReadRequest request,
                                        std::optional<PasteProbe> probe, std::optional<core::Point> hitTestPoint,
                                        std::function<void(const Details&, std::optional<bool>, PressTarget)> then) {
    std::weak_ptr<SelectionMonitor> weak = weak_from_this();
    // Copied into the job, so the worker does not reach for the monitor's members, which may be
    // gone by the time it runs.
    auto reader = reader_;
    auto hitTest = hitTest_;
    background_([weak, attempt, reader = std::move(reader), hitTest = std::move(hitTest), request = std::move(request),
                 probe = std::move(probe), hitTestPoint, then = std::move(then)] {
        Details details;
        core::Task::run(attempt->token, [&] { details = reader(request); });
        // The probe started before the read and ran alongside it.
        std::optional<bool> canPaste;
        if (probe && !attempt->isCancelled()) {
            // The text is in hand: a slow answer must not hold it up.
            if (probe->wait_for(pasteProbeBudget) == std::future_status::ready) {
                canPaste = probe->get();
            } else {
                core::Log::selection().debug("monitor: paste availability missed its {} ms budget; unknown",
                                             core::pub(std::to_string(pasteProbeBudget.count())));
            }
        }
        // Combines the application's policy with the answer, which is still empty if there was no
        // probe or it came too late.
        canPaste = core::PasteAvailability::effective(request.policy, canPaste);
        PressTarget target = PressTarget::other;
        const bool blank = !details.result || core::text::trimmedView(details.result->text).empty();
        // The target matters only to the hold's clipboard fallback, so nothing is asked once text
        // has been read.
        if (hitTestPoint && hitTest && blank && !attempt->isCancelled()) target = hitTest->target(*hitTestPoint);
        core::MainQueue::post([weak, attempt, details = std::move(details), canPaste, target, then] {
            auto self = weak.lock();
            // Checked again on the main thread, because a cancellation may have come while this
            // job waited in the queue.
            if (!self || attempt->isCancelled()) return attempt->finish();
            then(details, canPaste, target);
        });
    });
}

// MARK: - Helpers

void SelectionMonitor::logHandOff(const Attempt& attempt, const core::AppIdentity& identity,
                                  std::optional<gleaner::SelectionStrategy> strategy, const std::string& text) {
    // What explains a miss or a slow bar afterwards; never the text itself.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - attempt.gestureEnd);
    const auto app = identity.bundleIdentifier.value_or("unknown");
    const std::string how(strategy ? gleaner::toRaw(*strategy) : "unknown");
    core::Log::selection().info("monitor: hand-off app={} strategy={} bytes={} ms={}", core::pub(app),
                                core::pub(how), core::pub(std::to_string(text.size())),
                                core::pub(std::to_string(elapsed.count())));
    // Receives the text itself, but writes nothing unless the echo was switched on in the
    // environment.
    HandOffEcho::write({app, how, text.size(), static_cast<std::int64_t>(elapsed.count()), text});
}

void SelectionMonitor::logMiss(const Attempt& attempt, const core::AppIdentity& identity) {
    // A gesture that selected nothing readable (or whose application published it too late):
    // what a user's "the bar did not come" report needs.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - attempt.gestureEnd);
    core::Log::selection().info("monitor: no text read app={} ms={}", core::pub(identity.bundleIdentifier.value_or("unknown")),
                                core::pub(std::to_string(elapsed.count())));
}

// A general suppression wins over the one per application. Without an identifier the frontmost
// application is used, and if there is none the question is asked with an empty value.
bool SelectionMonitor::shouldSuppress(const std::optional<std::string>& bundleIdentifier) const {
    if (isSuppressed()) return true;
    if (bundleIdentifier) return isSuppressedForApp(bundleIdentifier);
    const auto app = frontmostAppProvider();
    return isSuppressedForApp(app ? app->bundleIdentifier : std::nullopt);
}

bool SelectionMonitor::isPaused() const { return core::AppPause::isActive(settings_, clock_->now()); }

// The token is cancelled before the timer, so a callback already on its way sees the cancellation
// and stops. finish then releases anyone who waits.
void SelectionMonitor::cancelHold() {
    if (!mouseHoldTask_) return;
    mouseHoldTask_->token.cancel();
    clock_->cancel(mouseHoldTask_->timer);
    mouseHoldTask_->finish();
    mouseHoldTask_.reset();
}

void SelectionMonitor::cancelDebounce() {
    std::shared_ptr<Attempt> attempt;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but cancelled after its release, so that mutex_ is not held
        // while calling into the clock or the attempt.
        attempt = std::move(debounceTask_);
        debounceTask_.reset();
    }
    if (!attempt) return;
    attempt->token.cancel();
    clock_->cancel(attempt->timer);
    attempt->finish();
}

void SelectionMonitor::setLatest(std::optional<core::RememberedSelection> selection) {
    std::lock_guard lock(mutex_);
    latestSelection_ = std::move(selection);
}

void SelectionMonitor::probeAtFirstKey() {
    // The paste check may walk a menu bar: from the first key it has the keys and the debounce
    // to answer in, where from the read it would hold up the hand-off.
    std::optional<FirstKeyProbe> started;
    if (preparePasteProbe && frontmostAppProvider && policyResolver) {
        if (const auto app = frontmostAppProvider()) {
            const auto& id = app->bundleIdentifier;
            // A suppressed or excluded application gets no policy and therefore no probe.
            const auto policy = shouldSuppress(id) || isExcludedBundle(id) ? std::nullopt
                                                                             : std::optional(policyResolver(id));
            if (policy && !policy->disabled) {
                if (auto probe = probeFor(*app, *policy)) started = FirstKeyProbe{app->processIdentifier, app->window, *probe};
            }
        }
    }
    // Stored even when empty, so that a probe left over from an earlier key run cannot be used for
    // this one.
    const std::lock_guard lock(mutex_);
    firstKeyProbe_ = std::move(started);
}

// Uses the probe started at the first key if it still fits, and otherwise starts one now. The
// stored probe is taken out in either case, so it serves one read at most.
std::optional<SelectionMonitor::PasteProbe> SelectionMonitor::keyGestureProbe(const gleaner::RunningApplication& app,
                                                                             const core::AppPolicyContext& policy) {
    std::optional<FirstKeyProbe> started;
    {
        const std::lock_guard lock(mutex_);
        started = std::exchange(firstKeyProbe_, std::nullopt);
    }
    // The keys may have ended in another window than they began in.
    if (started && started->process == app.processIdentifier && started->window == app.window &&
        core::PasteAvailability::needsProbe(policy))
        return started->probe;
    return probeFor(app, policy);
}

// Nothing is returned when no hook is installed or the policy needs no probe; readInBackground
// then does not wait.
std::optional<SelectionMonitor::PasteProbe> SelectionMonitor::probeFor(const gleaner::RunningApplication& app,
                                                                      const core::AppPolicyContext& policy) {
    if (!preparePasteProbe || !core::PasteAvailability::needsProbe(policy)) return std::nullopt;
    return preparePasteProbe(app, policy);
}

}  // namespace app
