#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Selection/Geometry.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/KeyTable.hpp"
#include "Core/System/Task.hpp"
#include "Gleaner/AppIdentity.hpp"
#include "Gleaner/Platform/ClickCounter.hpp"
#include "Gleaner/Platform/GestureEvent.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "Gleaner/SelectionResult.hpp"
#include "Gleaner/SelectionRetrievalCoordinator.hpp"

namespace gleaner {

/// One screen as the window manager lays it out (X11 coordinates, origin top-left).
struct ScreenArea {
    core::Rect frame;
    core::Rect workArea;  // the frame less the panels' reserved space

    bool operator==(const ScreenArea&) const = default;
};

/// What the chrome test needs of the desktop, read by the caller on the main thread.
struct DesktopLayout {
    std::vector<ScreenArea> screens;  // in the window manager's order
    /// Rectangles of the on-screen dock windows (_NET_WM_WINDOW_TYPE_DOCK); nothing when the
    /// window list could not be read.
    std::optional<std::vector<core::Rect>> dockWindows;
};

/// What a client's own trigger reports: a selection event in an application (absent: the
/// frontmost one). `cursor` is for the client; the monitor does not use it.
struct SelectionTriggerSignal {
    std::optional<RunningApplication> app;
    bool isSelectAll = false;
    std::optional<core::Point> cursor;
};

/// A selection watcher's platform collaborators; each absent one takes the platform default
/// (the installed event source, the main-queue clock, a thread per read).
struct MonitorPlatform {
    std::shared_ptr<GestureEventSource> events;
    std::shared_ptr<core::Clock> clock;
    /// Runs a blocking job off the main thread.
    std::function<void(std::function<void()>)> background;
    std::uint32_t doubleClickInterval = 400;  // milliseconds
};

/// A client's own source of selection events, started and stopped with the monitor.
class SelectionTrigger {
public:
    using Handler = std::function<void(const SelectionTriggerSignal&)>;
    virtual ~SelectionTrigger() = default;
    /// Begins reporting; `handler` is called on the main thread.
    virtual void start(Handler handler) = 0;
    virtual void stop() = 0;
};

/// Delivered selections, buffered without limit until read. Any thread.
class SelectionStream {
public:
    /// The next result; waits for one. Nothing once the stream has finished and is drained.
    std::optional<SelectionResult> next();
    std::optional<SelectionResult> tryNext();
    void yield(SelectionResult result);
    void finish();

private:
    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<SelectionResult> buffer_;
    bool finished_ = false;
};

/// The library's ready-made selection watcher, and the rules that decide from raw key and
/// pointer facts whether a gesture made or changed a selection.
///
/// The watcher: once started it takes global pointer and key events, decides with the rules
/// below when a gesture made a selection (a drag of more than 3 pixels or a multi-click on
/// release, a select or extend key 30 ms after it), reads the selection on a worker and
/// delivers each substantial result to `onSelection` and to `selections()`. Main thread; create
/// it with `create` (its handlers hold it weakly) and release it on the main thread.
///
/// The rules: Keys are X11 keysyms and modifiers the X11 state mask with the standard modifier
/// map; the copy-and-select modifier is Control, Alt stands where Option stood, Super where
/// Control stood. Lock, NumLock and AltGr (Mod2, Mod5) are ignored. Distances are in pixels and
/// compared squared. Every member is a pure function and may run on any thread.
class GleanerMonitor : public std::enable_shared_from_this<GleanerMonitor> {
public:
    using KeySym = std::uint32_t;
    using ModifierMask = std::uint32_t;
    using SelectionHandler = std::function<void(const SelectionResult&)>;
    using Platform = MonitorPlatform;

    static std::shared_ptr<GleanerMonitor> create(SelectionConfiguration configuration,
                                                  std::set<std::string> excludedBundleIDs,
                                                  SelectionHandler onSelection, Platform platform = {});
    GleanerMonitor(SelectionConfiguration configuration, std::set<std::string> excludedBundleIDs,
                   SelectionHandler onSelection, Platform platform = {});
    virtual ~GleanerMonitor();
    GleanerMonitor(const GleanerMonitor&) = delete;
    GleanerMonitor& operator=(const GleanerMonitor&) = delete;

    /// The event source monitors get when none is given; the application installs the X11 one.
    static void installPlatformEventSource(std::function<std::shared_ptr<GestureEventSource>()> factory);

    const SelectionConfiguration& configuration() const { return configuration_; }
    std::set<std::string> excludedBundleIDs;
    SelectionHandler onSelection;

    // Replaceable hooks, main thread.
    std::function<std::optional<RunningApplication>()> frontmostAppProvider;
    std::function<CursorClass()> currentCursorProvider;
    std::function<bool()> isSuppressed = [] { return false; };
    std::function<bool(const std::optional<std::string>&)> isSuppressedForApp = [](const auto&) { return false; };
    std::function<bool(core::Point)> isSystemChrome = [](core::Point) { return false; };
    SelectionRetrievalCoordinator coordinator;

    void start();
    void stop();
    bool isStarted() const { return started_; }
    /// Started by the next `start` that installs the event feed.
    void addTrigger(std::shared_ptr<SelectionTrigger> trigger);
    /// Created on first use; results delivered before that reach only `onSelection`.
    std::shared_ptr<SelectionStream> selections();

    // Gesture entry points; the event feed calls them, a client may too.
    void handleEvent(const GestureEvent& event);
    void handleMouseDown(core::Point point);
    void handleMouseDragged(core::Point point);
    void handleMouseUp(const RunningApplication& app, core::Point cursor, int clickCount);
    void handleKeyDown(KeySym key, ModifierMask state);
    void handleSelectionTrigger(bool isSelectAll);
    void handleTriggerSignal(const SelectionTriggerSignal& signal);

    static constexpr ModifierMask shiftMask = core::KeyTable::shiftMask;
    static constexpr ModifierMask lockMask = 1u << 1;
    static constexpr ModifierMask controlMask = core::KeyTable::controlMask;
    static constexpr ModifierMask altMask = core::KeyTable::altMask;
    static constexpr ModifierMask numLockMask = 1u << 4;  // Mod2
    static constexpr ModifierMask mod3Mask = 1u << 5;     // unassigned by default; Hyper on some maps
    static constexpr ModifierMask superMask = core::KeyTable::superMask;
    static constexpr ModifierMask altGrMask = 1u << 7;    // Mod5 (ISO_Level3_Shift)

    static constexpr KeySym selectAllKey = 0x0061;       // a
    static constexpr KeySym selectLocationKey = 0x006c;  // l

    /// Left, Right, Down, Up, Home, End, Page Up, Page Down, and their keypad twins.
    static const std::set<KeySym>& extendKeys();

    static constexpr double dragThresholdSquared = 9;    // a drag moves more than 3 pixels
    static constexpr double holdDragDisarmSquared = 25;  // a pending hold is given up beyond 5 pixels
    static constexpr double holdFireDriftSquared = 4;    // a hold fires within 2 pixels of the press

    /// The press makes or changes a selection: Control-A or Control-L alone, or Shift with an
    /// extending key (also with Alt or Control added, not with Super).
    static bool isSelectionTrigger(KeySym key, ModifierMask state);
    /// Control-A or Control-L with no other modifier.
    static bool isSelectAllKey(KeySym key, ModifierMask state);
    /// The press ends a pending selection. Modifier keys alone never do.
    static bool isSelectionClearingKey(KeySym key, ModifierMask state);

    /// A mouse hold may fire now: the button is down and the pointer within 2 pixels of the
    /// press (or the press point is unknown).
    static bool holdStationary(std::optional<core::Point> downPoint, core::Point pointer, bool buttonPressed);

    /// Where a keyboard selection is anchored: the selection's top-left corner when it lies on
    /// a screen, else the pointer; always the pointer for a select-all.
    static core::Point keyboardAnchor(std::optional<core::Rect> bounds, bool isSelectAll, core::Point mouseLocation,
                                      const std::vector<ScreenArea>& screens);

    /// The point lies on desktop chrome: on a screen but outside its work area (the panels'
    /// strips), or on a dock window.
    static bool isSystemChromeLocation(core::Point point, const DesktopLayout& layout);

    static constexpr double keyboardTriggerDelay = 0.03;

private:
    struct PendingRead;

    static ModifierMask normalizedGestureFlags(ModifierMask state);
    bool ignores(const std::optional<std::string>& bundleIdentifier) const;
    void cancelPending();
    std::shared_ptr<PendingRead> newPending();
    void read(const std::shared_ptr<PendingRead>& pending, const RunningApplication& app, bool isSelectAll);
    void dispatch(const SelectionResult& result);

    SelectionConfiguration configuration_;
    Platform platform_;
    std::vector<std::shared_ptr<SelectionTrigger>> customTriggers_;
    std::shared_ptr<SelectionStream> stream_;
    bool started_ = false;
    std::shared_ptr<PendingRead> debounceTask_;
    std::optional<core::Point> mouseDownLocation_;
    bool mouseDownWasSystemChrome_ = false;
    ClickCounter clicks_;
    int pressClickCount_ = 0;
};

}  // namespace gleaner
