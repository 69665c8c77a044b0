/*
 * Exercises the monitor that turns mouse, keyboard and trigger events into delivered selections.
 * The first tests call its static rules directly: which keys select or clear, how far a pointer
 * must move, where a keyboard selection is anchored and which points belong to panels and docks.
 * The watcher tests then run a whole monitor over fake events, a manual clock and background jobs
 * run in place. An event handled there leads to a read through the fake services, and the result
 * is delivered once the main queue is drained, so a test sends the event, advances the clock if
 * the event is delayed, drains and then checks.
 */
#include <gtest/gtest.h>

#include "Core/System/MainQueue.hpp"
#include "Gleaner/GleanerMonitor.hpp"
#include "Support/ManualClock.hpp"
#include "Support/RetrievalFakes.hpp"

namespace gleaner {
namespace {

using Monitor = GleanerMonitor;

constexpr Monitor::KeySym kA = 0x61, kL = 0x6c, kC = 0x63, kQ = 0x71;
constexpr Monitor::KeySym kLeft = 0xff51, kKeypadLeft = 0xff96, kHome = 0xff50, kPageDown = 0xff56;
constexpr Monitor::KeySym kEscape = 0xff1b, kBackSpace = 0xff08, kDelete = 0xffff, kReturn = 0xff0d,
                    kKeypadEnter = 0xff8d, kSpace = 0x20, kTab = 0xff09, kLeftTab = 0xfe20;
constexpr Monitor::KeySym kShiftL = 0xffe1, kControlR = 0xffe4, kAltL = 0xffe9, kLevel3 = 0xfe03, kNumLock = 0xff7f;

TEST(GleanerMonitorTest, KeyRules) {
    const Monitor::ModifierMask shift = Monitor::shiftMask, control = Monitor::controlMask, alt = Monitor::altMask, super = Monitor::superMask,
                          lock = Monitor::lockMask, numLock = Monitor::numLockMask, altGr = Monitor::altGrMask, hyper = Monitor::mod3Mask;
    // No row both triggers and clears, but many do neither: lone modifier keys, Ctrl-C and Super-A
    // leave the selection state alone. Hyper stops Shift-Left from triggering yet still lets it
    // clear, while a letter with Hyper does nothing.
    const struct {
        const char* name;
        Monitor::KeySym key;
        Monitor::ModifierMask state;
        bool trigger, selectAll, clears;
    } cases[] = {
        {"Ctrl-A", kA, control, true, true, false},
        {"Ctrl-L", kL, control, true, true, false},
        {"Ctrl-A with Caps Lock", 0x41, control | lock, true, true, false},
        {"Ctrl-A with NumLock", kA, control | numLock, true, true, false},
        {"Ctrl-A with AltGr latched", kA, control | altGr, true, true, false},
        {"Ctrl-Shift-A", kA, control | shift, false, false, false},
        {"Ctrl-Alt-A", kA, control | alt, false, false, false},
        {"Shift-Left", kLeft, shift, true, false, false},
        {"Shift-keypad Left", kKeypadLeft, shift | numLock, true, false, false},
        {"Shift-Alt-Left", kLeft, shift | alt, true, false, false},
        {"Shift-Ctrl-Left", kLeft, shift | control, true, false, false},
        {"Shift-Home", kHome, shift, true, false, false},
        {"Shift-Page Down", kPageDown, shift, true, false, false},
        {"Shift-Super-Left", kLeft, shift | super, false, false, false},
        {"Shift-Hyper-Left", kLeft, shift | hyper, false, false, true},
        {"Left", kLeft, 0, false, false, true},
        {"keypad Left", kKeypadLeft, numLock, false, false, true},
        {"Escape", kEscape, 0, false, false, true},
        {"BackSpace", kBackSpace, 0, false, false, true},
        {"Delete", kDelete, 0, false, false, true},
        {"Return", kReturn, 0, false, false, true},
        {"keypad Enter", kKeypadEnter, 0, false, false, true},
        {"Space", kSpace, 0, false, false, true},
        {"Tab", kTab, 0, false, false, true},
        {"Shift-Tab", kLeftTab, shift, false, false, true},
        {"letter", kQ, 0, false, false, true},
        {"Shift-letter", 0x51, shift, false, false, true},
        {"Alt-letter", kQ, alt, false, false, true},
        {"AltGr-letter", kQ, altGr, false, false, true},
        {"Hyper-letter", kQ, hyper, false, false, false},
        {"Hyper-Escape", kEscape, hyper, false, false, true},
        {"Ctrl-C", kC, control, false, false, false},
        {"Super-A", kA, super, false, false, false},
        {"Ctrl-Left", kLeft, control, false, false, false},
        {"Shift key alone", kShiftL, 0, false, false, false},
        {"Control key with Shift held", kControlR, shift, false, false, false},
        {"Alt key", kAltL, 0, false, false, false},
        {"AltGr key", kLevel3, 0, false, false, false},
        {"NumLock key", kNumLock, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Monitor::isSelectionTrigger(c.key, c.state), c.trigger);
        // Caps Lock turns the key into 0x41 and adds its own bit to the state, so the rule has to
        // accept either letter case and ignore the lock bits. Shift or Alt held with Ctrl-A still
        // rules select-all out.
        EXPECT_EQ(Monitor::isSelectAllKey(c.key, c.state), c.selectAll);
        EXPECT_EQ(Monitor::isSelectionClearingKey(c.key, c.state), c.clears);
    }
}

TEST(GleanerMonitorTest, DistanceThresholds) {
    auto squared = [](core::Point a, core::Point b) {
        return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
    };
    // The thresholds are squared distances, and reaching one exactly isn't enough: 3 pixels gives
    // 9 and is no drag, 3.01 gives 9.0601 and is. Likewise (3, 4) gives 25 and stays within the
    // hold limit, while (3, 4.01) gives 25.0801 and exceeds it.
    EXPECT_FALSE(squared({0, 0}, {3, 0}) > Monitor::dragThresholdSquared);
    EXPECT_TRUE(squared({0, 0}, {3.01, 0}) > Monitor::dragThresholdSquared);
    EXPECT_FALSE(squared({0, 0}, {3, 4}) > Monitor::holdDragDisarmSquared);
    EXPECT_TRUE(squared({0, 0}, {3, 4.01}) > Monitor::holdDragDisarmSquared);

    const core::Point down{100, 100};
    // A hold tolerates 2 pixels, the limit included. The last argument must be true whatever the
    // distance, and with no press recorded it decides alone, even at (500, 500).
    EXPECT_TRUE(Monitor::holdStationary(down, {102, 100}, true));
    EXPECT_FALSE(Monitor::holdStationary(down, {102.01, 100}, true));
    EXPECT_FALSE(Monitor::holdStationary(down, {100, 100}, false));
    EXPECT_TRUE(Monitor::holdStationary(std::nullopt, {500, 500}, true));
    EXPECT_FALSE(Monitor::holdStationary(std::nullopt, {500, 500}, false));
}

TEST(GleanerMonitorTest, KeyboardAnchor) {
    // Two screens side by side, 1440x900 and 1920x1080.
    const std::vector<ScreenArea> screens{{{{0, 0}, {1440, 900}}, {{0, 0}, {1440, 900}}},
                                          {{{1440, 0}, {1920, 1080}}, {{1440, 0}, {1920, 1080}}}};
    const core::Point mouse{7, 8};
    const struct {
        const char* name;
        std::optional<core::Rect> bounds;
        bool selectAll;
        core::Point expected;
    } cases[] = {
        {"top-left corner of the selection", core::Rect{{100, 50}, {80, 20}}, false, {100, 50}},
        {"negative size is standardised", core::Rect{{180, 70}, {-80, -20}}, false, {100, 50}},
        {"second screen", core::Rect{{2000, 1000}, {5, 5}}, false, {2000, 1000}},
        {"select-all uses the pointer", core::Rect{{100, 50}, {80, 20}}, true, mouse},
        {"no bounds", std::nullopt, false, mouse},
        {"corner on no screen", core::Rect{{100, 950}, {10, 10}}, false, mouse},
        {"maximum edge is outside", core::Rect{{3360, 0}, {10, 10}}, false, mouse},
    };
    // The top-left corner is used only if a screen contains it; otherwise the pointer is the
    // anchor. Size (-80, -20) from (180, 70) puts that corner at (100, 50). Maximum edges are
    // outside: x = 3360 is 1440 + 1920 and no longer on the second screen, and y = 950 is below
    // the first screen's 900.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Monitor::keyboardAnchor(c.bounds, c.selectAll, mouse, screens), c.expected);
    }
}

TEST(GleanerMonitorTest, SystemChrome) {
    // A 1920x1080 screen with a 32-pixel top panel, and a floating dock that reserves no space.
    const ScreenArea screen{{{0, 0}, {1920, 1080}}, {{0, 32}, {1920, 1048}}};
    const core::Rect dock{{800, 1000}, {320, 64}};
    const DesktopLayout withDock{{screen}, std::vector<core::Rect>{dock}};
    // Here nullopt stands for a window list that couldn't be read. The panel is still found from
    // the work area, but a dock lying inside that area goes unnoticed.
    const DesktopLayout unreadable{{screen}, std::nullopt};
    const struct {
        const char* name;
        const DesktopLayout* layout;
        core::Point point;
        bool expected;
    } cases[] = {
        {"panel strip", &withDock, {500, 10}, true},
        {"panel strip, window list unreadable", &unreadable, {500, 10}, true},
        {"work area", &withDock, {500, 500}, false},
        {"first row of the work area", &withDock, {500, 32}, false},
        {"dock window inside the work area", &withDock, {900, 1020}, true},
        {"dock unknown", &unreadable, {900, 1020}, false},
        {"outside every screen", &withDock, {-5, 10}, false},
        {"past the maximum edge", &withDock, {1920, 10}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Monitor::isSystemChromeLocation(c.point, *c.layout), c.expected);
    }
}


// MARK: - The watcher

struct FakeEventSource : GestureEventSource {
    int starts = 0;
    int stops = 0;
    Sink sink;
    // Reports success so that the monitor counts as started. The counters let a test tell an
    // ignored second start from a real restart.
    bool start(Sink s) override {
        ++starts;
        sink = std::move(s);
        return true;
    }
    void stop() override { ++stops; }
};

struct FakeTrigger : SelectionTrigger {
    int starts = 0;
    int stops = 0;
    Handler handler;
    void start(Handler h) override {
        ++starts;
        handler = std::move(h);
    }
    void stop() override { ++stops; }
};

class GleanerWatcherTest : public ::testing::Test {
protected:
    // The body runs after the member initialisers, so events and clock already exist when they go
    // into the platform. The coordinator and the providers are replaced before a test starts, so
    // that reads go to the fakes and not to the desktop.
    GleanerWatcherTest() {
        AXElementInspector::Target target;
        target.role = "AXTextArea";
        target.selectedText = "picked words";
        fakes.targets = {target};
        MonitorPlatform platform;
        platform.events = events;
        platform.clock = clock;
        // Runs each job inside the call that posts it, so no test has to wait for another thread
        // before it drains the main queue.
        platform.background = [](std::function<void()> job) { job(); };
        monitor = GleanerMonitor::create(testing::patientConfiguration(), {"org.example.Excluded"},
                                         [this](const SelectionResult& r) { delivered.push_back(r.text); },
                                         platform);
        monitor->coordinator = SelectionRetrievalCoordinator(testing::patientConfiguration(), fakes.services());
        monitor->frontmostAppProvider = [this] { return std::optional<RunningApplication>(frontmost); };
        monitor->currentCursorProvider = [] { return CursorClass::beam; };
    }

    // Members are destroyed in reverse order, so the fixture lets go of the monitor first, while
    // the list its callback writes to and this queue still exist. Keep the queue at the top and
    // the monitor at the bottom.
    core::ScopedMainQueue mainQueue;
    gleaner::testing::FakeServices fakes;
    std::shared_ptr<FakeEventSource> events = std::make_shared<FakeEventSource>();
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    RunningApplication frontmost{9, "org.example.Editor", "Editor"};
    std::vector<std::string> delivered;
    std::shared_ptr<GleanerMonitor> monitor;
};

TEST_F(GleanerWatcherTest, StartsOnceAndRestartsTriggers) {
    auto early = std::make_shared<FakeTrigger>();
    monitor->addTrigger(early);
    monitor->start();
    monitor->start();
    EXPECT_EQ(events->starts, 1);
    EXPECT_EQ(early->starts, 1);
    auto late = std::make_shared<FakeTrigger>();
    monitor->addTrigger(late);
    // A trigger added to a running monitor stays idle until the next start, which is why the
    // monitor is stopped and started again below.
    EXPECT_EQ(late->starts, 0);
    monitor->stop();
    monitor->start();
    EXPECT_EQ(events->starts, 2);
    EXPECT_EQ(early->stops, 1);
    EXPECT_EQ(early->starts, 2);
    EXPECT_EQ(late->starts, 1);
}

TEST_F(GleanerWatcherTest, MouseGesturesThatRead) {
    struct Case {
        const char* name;
        core::Point press;
        core::Point release;
        int clicks;
        bool chrome;
        const char* app;
        bool reads;
    };
    const std::vector<Case> cases = {
        {"double click without movement", {10, 10}, {10, 10}, 2, false, "org.example.Editor", true},
        {"single click without movement", {10, 10}, {10, 10}, 1, false, "org.example.Editor", false},
        {"released 3 pixels away", {10, 10}, {13, 10}, 1, false, "org.example.Editor", false},
        {"released 3.01 pixels away", {10, 10}, {13.01, 10}, 1, false, "org.example.Editor", true},
        {"pressed on the panel", {10, 10}, {200, 300}, 1, true, "org.example.Editor", false},
        {"excluded application", {10, 10}, {200, 10}, 1, false, "org.example.Excluded", false},
        {"prefix of an excluded application", {10, 10}, {200, 10}, 1, false, "org.example.Exclu", true},
    };
    // A release leads to a read when it ends a double click or lies more than 3 pixels from the
    // press. An excluded application is matched by its whole identifier, so "org.example.Exclu" is
    // still read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delivered.clear();
        monitor->isSystemChrome = [chrome = c.chrome](core::Point) { return chrome; };
        monitor->handleMouseDown(c.press);
        monitor->handleMouseUp(RunningApplication{1, c.app, {}}, c.release, c.clicks);
        mainQueue.drain();
        EXPECT_EQ(delivered, c.reads ? std::vector<std::string>{"picked words"} : std::vector<std::string>{});
    }
}

TEST_F(GleanerWatcherTest, SelectKeysReadAfter30MillisecondsUnlessCleared) {
    monitor->handleKeyDown(Monitor::selectAllKey, Monitor::controlMask);
    // Stops one millisecond short of the delay, so a read that came too early would show. The next
    // step completes the 30 ms.
    clock->advance(0.029);
    mainQueue.drain();
    EXPECT_TRUE(delivered.empty());
    clock->advance(0.001);
    mainQueue.drain();
    EXPECT_EQ(delivered.size(), 1u);

    monitor->handleKeyDown(0xff53, Monitor::shiftMask);  // Shift-Right
    monitor->handleKeyDown(0xff1b, 0);             // Escape within the 30 ms
    // Goes well past the 30 ms. The count stays at 1, so Escape cancelled the pending read and
    // didn't merely put it off.
    clock->advance(0.1);
    mainQueue.drain();
    EXPECT_EQ(delivered.size(), 1u);

    monitor->isSuppressed = [] { return true; };
    monitor->handleKeyDown(Monitor::selectAllKey, Monitor::controlMask);
    // Suppression has to stop triggers as well as keys, so both are sent before the count is
    // checked once.
    monitor->handleTriggerSignal({});
    clock->advance(0.1);
    mainQueue.drain();
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(GleanerWatcherTest, StreamReceivesResultsOnlyOnceReadAndFinishesWithTheMonitor) {
    monitor->handleTriggerSignal({});
    mainQueue.drain();
    auto stream = monitor->selections();
    // The first result was delivered before the stream existed, and it isn't replayed. That is why
    // the callback ends up with three results and the stream with two.
    EXPECT_FALSE(stream->tryNext());
    monitor->handleTriggerSignal(SelectionTriggerSignal{RunningApplication{3, "org.example.Other", {}}, true, {}});
    mainQueue.drain();
    monitor->handleTriggerSignal({});
    mainQueue.drain();
    EXPECT_EQ(delivered.size(), 3u);
    ASSERT_TRUE(stream->tryNext());
    ASSERT_TRUE(stream->tryNext());
    // Dropping the monitor ends the stream, so next() comes back with nothing.
    monitor.reset();
    EXPECT_FALSE(stream->next());
}

TEST_F(GleanerWatcherTest, BlankResultsAreNotDelivered) {
    AXElementInspector::Target blank;
    blank.role = "AXTextArea";
    // Not an empty string: two spaces around a zero-width space, so a plain check for emptiness
    // would let it through.
    blank.selectedText = " \u200b ";
    fakes.targets = {blank};
    monitor->handleTriggerSignal({});
    mainQueue.drain();
    EXPECT_TRUE(delivered.empty());
}

}  // namespace
}  // namespace gleaner

#include "Gleaner/Gleaner.hpp"

namespace gleaner {
namespace {

TEST(GleanerFacadeMonitorTest, MadeUnstartedOverTheStoredConfiguration) {
    const auto stored = Gleaner::configuration();
    auto configuration = stored;
    configuration.pasteboardDeliveryRestoreDelay = 1.75;
    Gleaner::setConfiguration(configuration);
    const auto monitor = Gleaner::monitor(std::nullopt, {"org.example.Excluded"}, {});
    // The stored configuration is put back before the checks, so 1.75 can only come from what the
    // monitor kept when it was made. It also leaves later tests with the configuration they
    // expect.
    Gleaner::setConfiguration(stored);
    EXPECT_FALSE(monitor->isStarted());
    EXPECT_EQ(monitor->configuration().pasteboardDeliveryRestoreDelay, 1.75);
    EXPECT_EQ(monitor->excludedBundleIDs, std::set<std::string>{"org.example.Excluded"});
}

}  // namespace
}  // namespace gleaner
