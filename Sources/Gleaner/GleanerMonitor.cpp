/*
 * Turns mouse and key events into reads of the selection and delivers what they find. handleEvent
 * passes events to the mouse and key handlers; a drag, a multiple click, a selection key or a
 * custom trigger replaces the one pending read, which runs in the background and posts its result
 * to the main queue. There a cancelled result is dropped and any other substantial text goes to
 * the stream and the handler. The monitor's own state has no lock and belongs to the main thread;
 * the stream has one, as its consumers may wait on other threads.
 */
#include "Gleaner/GleanerMonitor.hpp"

#include <algorithm>
#include <array>

#include "Core/System/MainQueue.hpp"
#include "Core/System/Workers.hpp"
#include "Gleaner/RetrievalServices.hpp"
#include "Gleaner/TextSanitizer.hpp"

namespace gleaner {

namespace {

using KeySym = GleanerMonitor::KeySym;

// The keys that clear a pending selection whatever other modifiers are held: Escape,
// BackSpace (the Delete key of other platforms), Delete and keypad Delete, Return, keypad
// Enter, space and keypad space, Tab and Shift-Tab's ISO_Left_Tab.
constexpr std::array<KeySym, 10> kClearingKeys{0xff1b, 0xff08, 0xffff, 0xff9f, 0xff0d,
                                               0xff8d, 0x0020, 0xff80, 0xff09, 0xfe20};

// Modifier and lock keys. X11 reports their presses as key events; they change no selection.
bool isModifierKey(KeySym key) {
    return (key >= 0xffe1 && key <= 0xffee)      // Shift_L ... Hyper_R
           || (key >= 0xfe01 && key <= 0xfe13)   // ISO lock, level and group keys
           || key == 0xff7e || key == 0xff7f     // Mode_switch, Num_Lock
           || key == 0xff14;                     // Scroll_Lock
}

// Latin letter keysyms equal their ASCII codes, so subtracting 0x20 gives the capital: 0x61
// becomes 0x41. Capitals arrive while Caps Lock is on.
bool isLetterKey(KeySym key, KeySym lower) { return key == lower || key == lower - 0x20; }

bool isSelectAllOrLocation(KeySym key) {
    return isLetterKey(key, GleanerMonitor::selectAllKey) || isLetterKey(key, GleanerMonitor::selectLocationKey);
}

// These four accept negative sizes: an origin of 100 with a width of -40 spans 60 to 100.
double minX(const core::Rect& r) { return std::min(r.origin.x, r.origin.x + r.size.width); }
double minY(const core::Rect& r) { return std::min(r.origin.y, r.origin.y + r.size.height); }
double maxX(const core::Rect& r) { return std::max(r.origin.x, r.origin.x + r.size.width); }
double maxY(const core::Rect& r) { return std::max(r.origin.y, r.origin.y + r.size.height); }

// A rectangle holds its minimum edges, not its maximum ones.
bool contains(const core::Rect& r, core::Point p) {
    // Of two screens that meet at x = 1920, only the right one holds that edge. A rectangle
    // without width or height holds no point.
    return p.x >= minX(r) && p.x < maxX(r) && p.y >= minY(r) && p.y < maxY(r);
}

}  // namespace

const std::set<GleanerMonitor::KeySym>& GleanerMonitor::extendKeys() {
    static const std::set<KeySym> keys{
        0xff51, 0xff53, 0xff54, 0xff52, 0xff50, 0xff57, 0xff55, 0xff56,  // Left Right Down Up Home End Prior Next
        0xff96, 0xff98, 0xff99, 0xff97, 0xff95, 0xff9c, 0xff9a, 0xff9b,  // the same on the keypad
    };
    return keys;
}

// Drops Caps Lock, pointer buttons and other state bits. Without this, the equality tests against
// controlMask would fail whenever a lock key is on.
GleanerMonitor::ModifierMask GleanerMonitor::normalizedGestureFlags(ModifierMask state) {
    return state & (shiftMask | controlMask | altMask | mod3Mask | superMask);
}

// Control alone goes with the two letter keys, Shift with the extend keys, where Control or Alt
// may be added. Control+Shift+Right is a trigger; Control+Shift+A is not, as its flags differ from
// plain Control and A is no extend key.
bool GleanerMonitor::isSelectionTrigger(KeySym key, ModifierMask state) {
    const ModifierMask flags = normalizedGestureFlags(state);
    if (flags == controlMask) return isSelectAllOrLocation(key);
    if (!(flags & shiftMask)) return false;
    if (flags & (superMask | mod3Mask)) return false;
    return extendKeys().contains(key);
}

bool GleanerMonitor::isSelectAllKey(KeySym key, ModifierMask state) {
    return normalizedGestureFlags(state) == controlMask && isSelectAllOrLocation(key);
}

bool GleanerMonitor::isSelectionClearingKey(KeySym key, ModifierMask state) {
    if (isModifierKey(key)) return false;
    if (isSelectionTrigger(key, state)) return false;
    const ModifierMask flags = normalizedGestureFlags(state);
    // Shortcuts with Control or Super leave a pending read alone, so Control+C right after a
    // selection does not cancel it.
    if (flags & (controlMask | superMask)) return false;
    // Reached by an extend key that was no trigger, such as plain Left, which moves the caret and
    // collapses the selection.
    if (extendKeys().contains(key)) return true;
    if (std::find(kClearingKeys.begin(), kClearingKeys.end(), key) != kClearingKeys.end()) return true;
    // What is left is mostly typing: plain x clears, x with Mod3 held does not.
    return !(flags & mod3Mask);
}

bool GleanerMonitor::holdStationary(std::optional<core::Point> downPoint, core::Point pointer, bool buttonPressed) {
    if (!buttonPressed) return false;
    // With no known press point there is no drift to measure, so a held button counts as
    // stationary.
    if (!downPoint) return true;
    const double dx = pointer.x - downPoint->x;
    const double dy = pointer.y - downPoint->y;
    return dx * dx + dy * dy <= holdFireDriftSquared;
}

core::Point GleanerMonitor::keyboardAnchor(std::optional<core::Rect> bounds, bool isSelectAll,
                                           core::Point mouseLocation, const std::vector<ScreenArea>& screens) {
    // After a select-all the bounds may cover a whole document, so their corner says little about
    // where the user is.
    if (isSelectAll || !bounds) return mouseLocation;
    // Accessibility and X11 share the top-left origin: the corner needs no conversion.
    const core::Point corner{minX(*bounds), minY(*bounds)};
    // Bounds can start off screen, as with text scrolled out of view; the corner is used only if
    // some screen shows it.
    for (const auto& screen : screens) {
        if (contains(screen.frame, corner)) return corner;
    }
    return mouseLocation;
}

// A point on no screen is not chrome. Otherwise a dock window or the strip outside the work area
// counts: with a screen from y 0 and a work area from y 32, a point at y 10 is chrome.
bool GleanerMonitor::isSystemChromeLocation(core::Point point, const DesktopLayout& layout) {
    const auto screen = std::find_if(layout.screens.begin(), layout.screens.end(),
                                     [&](const ScreenArea& s) { return contains(s.frame, point); });
    if (screen == layout.screens.end()) return false;
    // Docks are tested separately because they can lie inside the work area, where the last test
    // would miss them.
    if (layout.dockWindows) {
        for (const auto& dock : *layout.dockWindows) {
            if (contains(dock, point)) return true;
        }
    }
    return !contains(screen->workArea, point);
}

}  // namespace gleaner

// MARK: - The watcher

namespace gleaner {

namespace {

// Guards the process-wide factory below, which may be installed on one thread while a monitor is
// built on another.
std::mutex& eventSourceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<std::shared_ptr<GestureEventSource>()>& eventSourceFactory() {
    static std::function<std::shared_ptr<GestureEventSource>()> factory;
    return factory;
}

}  // namespace

std::optional<SelectionResult> SelectionStream::next() {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and a stream that is already finished. Results
    // buffered before finish are still handed out; absence means finished and drained.
    available_.wait(lock, [&] { return finished_ || !buffer_.empty(); });
    if (buffer_.empty()) return std::nullopt;
    auto result = std::move(buffer_.front());
    buffer_.pop_front();
    return result;
}

// Absence here means only that nothing is buffered now; it does not tell whether the stream has
// finished.
std::optional<SelectionResult> SelectionStream::tryNext() {
    std::lock_guard lock(mutex_);
    if (buffer_.empty()) return std::nullopt;
    auto result = std::move(buffer_.front());
    buffer_.pop_front();
    return result;
}

void SelectionStream::yield(SelectionResult result) {
    {
        std::lock_guard lock(mutex_);
        // Results that arrive after finish are dropped, so a drained stream stays drained.
        if (finished_) return;
        buffer_.push_back(std::move(result));
    }
    available_.notify_all();
}

void SelectionStream::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    // Every waiter must wake, since each of them has to see the end; one notification would leave
    // the others blocked.
    available_.notify_all();
}

// One read from trigger to delivery, shared by the monitor, the timer closure and the background
// job. Its token tells the later stages that it was superseded. The timer stays 0 for reads that
// start without a delay.
struct GleanerMonitor::PendingRead {
    core::CancellationToken token;
    core::Clock::TimerID timer = 0;
};

void GleanerMonitor::installPlatformEventSource(std::function<std::shared_ptr<GestureEventSource>()> factory) {
    std::lock_guard lock(eventSourceMutex());
    eventSourceFactory() = std::move(factory);
}

std::shared_ptr<GleanerMonitor> GleanerMonitor::create(SelectionConfiguration configuration,
                                                       std::set<std::string> excluded, SelectionHandler handler,
                                                       Platform platform) {
    return std::make_shared<GleanerMonitor>(std::move(configuration), std::move(excluded), std::move(handler),
                                            std::move(platform));
}

// Members initialise in declaration order, whatever the order here. The coordinator must be
// declared before configuration_, which moves from the parameter, and platform_ before clicks_,
// which reads from it.
GleanerMonitor::GleanerMonitor(SelectionConfiguration configuration, std::set<std::string> excluded,
                               SelectionHandler handler, Platform platform)
    : excludedBundleIDs(std::move(excluded)),
      onSelection(std::move(handler)),
      coordinator(configuration),
      configuration_(std::move(configuration)),
      platform_(std::move(platform)),
      clicks_(platform_.doubleClickInterval) {
    if (!platform_.events) {
        std::lock_guard lock(eventSourceMutex());
        // The factory runs under the mutex, so it must not install a factory or build a monitor
        // itself.
        if (eventSourceFactory()) platform_.events = eventSourceFactory()();
    }
    if (!platform_.clock) platform_.clock = core::Clock::system();
    if (!platform_.background) {
        platform_.background = [workers = std::make_shared<core::Workers>("Selection monitor")](
                                   std::function<void()> job) { workers->start("Selection read", std::move(job)); };
    }
    frontmostAppProvider = [] {
        const auto services = RetrievalServices::platformDefault();
        return services.frontmostApplication ? services.frontmostApplication() : std::nullopt;
    };
    currentCursorProvider = [] {
        const auto services = RetrievalServices::platformDefault();
        return services.currentCursor ? services.currentCursor() : CursorClass::unknown;
    };
}

GleanerMonitor::~GleanerMonitor() {
    stop();
    // Releases consumers blocked in next, which would otherwise wait forever for a monitor that is
    // gone.
    if (stream_) stream_->finish();
}

void GleanerMonitor::start() {
    if (started_) return;
    if (platform_.events) {
        // The feed holds only a weak reference, so it cannot keep the monitor alive. This works
        // only for a monitor owned by a shared_ptr, as create returns it.
        std::weak_ptr<GleanerMonitor> weak = weak_from_this();
        if (!platform_.events->start([weak](const GestureEvent& event) {
                if (auto self = weak.lock()) self->handleEvent(event);
            })) {
            return;  // a feed the platform does not install leaves the monitor stopped
        }
    }
    // handleEvent ignores events until this is set. Without an event source the monitor still
    // starts and is driven by its custom triggers alone.
    started_ = true;
    for (const auto& trigger : customTriggers_) {
        std::weak_ptr<GleanerMonitor> weak = weak_from_this();
        trigger->start([weak](const SelectionTriggerSignal& signal) {
            if (auto self = weak.lock()) self->handleTriggerSignal(signal);
        });
    }
}

void GleanerMonitor::stop() {
    // Comes before the check so that a read begun through a directly called handler is dropped
    // too.
    cancelPending();
    if (!started_) return;
    if (platform_.events) platform_.events->stop();
    started_ = false;
    for (const auto& trigger : customTriggers_) trigger->stop();
}

void GleanerMonitor::addTrigger(std::shared_ptr<SelectionTrigger> trigger) {
    // Triggers are started by start, so add them before calling it.
    customTriggers_.push_back(std::move(trigger));
}

std::shared_ptr<SelectionStream> GleanerMonitor::selections() {
    // Repeated calls return the same stream, and each result goes to one consumer of it. Results
    // from before the first call are not buffered.
    if (!stream_) stream_ = std::make_shared<SelectionStream>();
    return stream_;
}

void GleanerMonitor::handleEvent(const GestureEvent& event) {
    if (!started_ || event.inOwnWindow) return;
    switch (event.kind) {
        case GestureEvent::Kind::buttonPress:
            if (event.button != 1) return;
            // The count is taken at the press and kept for the release, which does the actual
            // work.
            pressClickCount_ = clicks_.press(event.position, event.serverTime);
            handleMouseDown(event.position);
            return;
        case GestureEvent::Kind::buttonRelease: {
            if (event.button != 1) return;
            const auto app = frontmostAppProvider();
            if (!app) return;  // the press state waits for the next release
            handleMouseUp(*app, event.position, pressClickCount_);
            return;
        }
        case GestureEvent::Kind::pointerMotion:
            handleMouseDragged(event.position);
            return;
        case GestureEvent::Kind::keyPress:
            handleKeyDown(event.keysym, event.state);
            return;
        case GestureEvent::Kind::scroll:
        case GestureEvent::Kind::modifiersChanged:
            return;
    }
}

void GleanerMonitor::handleMouseDown(core::Point point) {
    // The press decides for the whole gesture: a drag that begins on a panel is ignored even if it
    // ends over text.
    if (isSystemChrome(point)) {
        mouseDownLocation_.reset();
        mouseDownWasSystemChrome_ = true;
        return;
    }
    mouseDownWasSystemChrome_ = false;
    mouseDownLocation_ = point;
}

void GleanerMonitor::handleMouseDragged(core::Point) {}

void GleanerMonitor::handleMouseUp(const RunningApplication& app, core::Point cursor, int clickCount) {
    // The press state is taken and cleared before any return, so a later release cannot reuse it.
    const bool wasChrome = mouseDownWasSystemChrome_;
    const auto down = mouseDownLocation_;
    mouseDownWasSystemChrome_ = false;
    mouseDownLocation_.reset();
    // Cancels before any filtering: even a plain click, which starts no read, usually ends the
    // selection an earlier read was after.
    cancelPending();
    if (wasChrome || ignores(app.bundleIdentifier)) return;
    // A double or triple click selects without movement. A single click counts only as a drag:
    // moving by 3 and 4 gives 25, which must exceed the squared threshold.
    if (clickCount <= 1) {
        if (!down) return;
        const double dx = cursor.x - down->x;
        const double dy = cursor.y - down->y;
        if (dx * dx + dy * dy <= dragThresholdSquared) return;
    }
    read(newPending(), app, false);
}

void GleanerMonitor::handleKeyDown(KeySym key, ModifierMask state) {
    if (isSelectionTrigger(key, state)) {
        // Keys that are neither trigger nor clearing, such as a lone Shift, fall through and leave
        // the pending read running.
        handleSelectionTrigger(isSelectAllKey(key, state));
    } else if (isSelectionClearingKey(key, state)) {
        cancelPending();
    }
}

void GleanerMonitor::handleSelectionTrigger(bool isSelectAll) {
    // Each repeat restarts the delay, so holding Shift+Right leads to one read after the last key
    // press, not one per step.
    cancelPending();
    if (isSuppressed()) return;
    auto pending = newPending();
    std::weak_ptr<GleanerMonitor> weak = weak_from_this();
    pending->timer = platform_.clock->after(keyboardTriggerDelay, [weak, pending, isSelectAll] {
        auto self = weak.lock();
        if (!self || pending->token.isCancelled()) return;
        // Asked when the timer fires, not at the key press, so the read goes to the application in
        // front by then.
        const auto app = self->frontmostAppProvider();
        if (!app || self->ignores(app->bundleIdentifier)) return;
        self->read(pending, *app, isSelectAll);
    });
}

void GleanerMonitor::handleTriggerSignal(const SelectionTriggerSignal& signal) {
    cancelPending();
    if (isSuppressed()) return;
    auto pending = newPending();
    // An application named by the signal wins over the frontmost one. No delay applies here,
    // unlike for keys.
    const auto app = signal.app ? signal.app : frontmostAppProvider();
    if (!app || ignores(app->bundleIdentifier)) return;
    read(pending, *app, signal.isSelectAll);
}

bool GleanerMonitor::ignores(const std::optional<std::string>& bundleIdentifier) const {
    if (isSuppressed() || isSuppressedForApp(bundleIdentifier)) return true;
    // An application without an identifier cannot be excluded by the set.
    return bundleIdentifier && excludedBundleIDs.contains(*bundleIdentifier);
}

void GleanerMonitor::cancelPending() {
    if (!debounceTask_) return;
    // Both steps are needed: cancelling the timer stops a read that is still waiting, and the
    // token drops the result of one already under way.
    debounceTask_->token.cancel();
    platform_.clock->cancel(debounceTask_->timer);
    debounceTask_.reset();
}

std::shared_ptr<GleanerMonitor::PendingRead> GleanerMonitor::newPending() {
    // Overwrites without cancelling, so callers run cancelPending first; otherwise the old read
    // would still deliver.
    debounceTask_ = std::make_shared<PendingRead>();
    return debounceTask_;
}

void GleanerMonitor::read(const std::shared_ptr<PendingRead>& pending, const RunningApplication& app,
                          bool isSelectAll) {
    SelectionRetrievalCoordinator::Request request;
    request.policy = SelectionPolicy::defaultPolicy();
    // The cursor is sampled here, before the job is queued, because it may have changed by the
    // time the job runs.
    request.cursor = currentCursorProvider();
    request.isSelectAll = isSelectAll;
    request.allowCopyFallback = true;
    request.requireCopyEvidence = true;
    // The read holds the monitor until it ends; the result is dropped once it is superseded.
    platform_.background([self = shared_from_this(), pending, identity = makeAppIdentity(app),
                          reader = coordinator, request]() mutable {
        // The job works on its own copies of the coordinator and request, so it touches no monitor
        // state off the main thread.
        std::optional<SelectionResult> result;
        core::Task::run(pending->token, [&] { result = reader.retrieve(identity, request); });
        // The monitor is released on the main thread, never here.
        core::MainQueue::post([self = std::move(self), pending, result = std::move(result)] {
            // Cancelling happens on this same thread, so nothing can supersede the read between
            // this check and the dispatch.
            if (pending->token.isCancelled() || !result) return;
            if (!TextSanitizer::isSubstantial(std::string_view(result->text))) return;
            self->dispatch(*result);
        });
    });
}

void GleanerMonitor::dispatch(const SelectionResult& result) {
    // The stream gets its copy first, so the result is already queued if the handler throws or
    // takes long.
    if (stream_) stream_->yield(result);
    if (onSelection) onSelection(result);
}

}  // namespace gleaner
