#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Input/X11EventThread.hpp"
#include "QuorinAction/Platform/Linux/Input/X11ShortcutGrabber.hpp"
#include "QuorinAction/Platform/Linux/Input/XRecordInputHub.hpp"
#include "Support/DesktopSession.hpp"
#include "AppTests/Platform/Linux/Input/RootWatch.hpp"
#include "AppTests/Support/SyntheticInput.hpp"
// Xlib last: its macros (Status, Bool, None) would rename what comes after.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using gleaner::GestureEvent;
using Kind = GestureEvent::Kind;
using Needs = app::InputHub::Needs;
using Keys = app::InputHub::Keys;
using Motion = app::InputHub::Motion;
using testsupport::DesktopSession;

class InputHubTest : public ::testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    // No window manager: the hub records the server's device events, whoever manages windows.
    DesktopSession session{{.windowManager = false}};
    apptest::SyntheticInput input;

    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        ASSERT_TRUE(input.ok());
    }

    bool pumpUntil(const std::function<bool()>& condition) {
        return DesktopSession::waitFor(
            [&] {
                mainQueue.drain();
                return condition();
            },
            std::chrono::seconds(20));
    }

    void press(unsigned button, bool down) {
        XTestFakeButtonEvent(input.display(), button, down, CurrentTime);
        XSync(input.display(), False);
    }
    void click(unsigned button) { press(button, true), press(button, false); }

    /// A window of this process (its _NET_WM_PID), shown at (100, 100) and 200 by 200 big.
    Window makeOwnWindow() {
        Display* display = input.display();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window window = XCreateWindow(display, DefaultRootWindow(display), 100, 100, 200, 200, 0, CopyFromParent,
                                            InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        const unsigned long pid = static_cast<unsigned long>(::getpid());
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapRaised(display, window);
        XSync(display, False);
        return window;
    }
};

struct Recorder {
    std::vector<GestureEvent> events;
    gleaner::GestureEventSource::Sink sink() {
        return [this](const GestureEvent& event) { events.push_back(event); };
    }
    std::size_t count(Kind kind) const {
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [kind](const GestureEvent& e) { return e.kind == kind; }));
    }
};

TEST_F(InputHubTest, SinksGetWhatTheyAskForFromOneRecording) {
    makeOwnWindow();
    app::XRecordInputHub hub;
    auto pointer = hub.makeSink({.buttons = true, .scroll = true});
    auto keys = hub.makeSink({.modifiers = true, .keys = Keys::kindAndEscape});
    auto monitor = hub.makeMonitorSink();
    Recorder pointerEvents, keyEvents, monitorEvents;
    ASSERT_TRUE(pointer->start(pointerEvents.sink())) << hub.error();
    ASSERT_TRUE(keys->start(keyEvents.sink())) << hub.error();
    ASSERT_TRUE(monitor->start(monitorEvents.sink())) << hub.error();

    // A right click inside this process's window, one wheel notch each way, a click outside.
    input.moveTo(150, 150);
    click(3);
    click(4);
    click(5);
    input.moveTo(600, 600);
    click(1);
    input.key(XK_a, true), input.key(XK_a, false);
    input.key(XK_Shift_L, true);
    input.key(XK_Escape, true), input.key(XK_Escape, false);
    input.key(XK_Shift_L, false);
    ASSERT_TRUE(pumpUntil([&] { return keyEvents.events.size() >= 4 && pointerEvents.events.size() >= 6; }));
    // Events posted after the last expected one would have come with it.
    mainQueue.drain();

    // Buttons all carry whether they fell in one of this process's windows; wheel notches are
    // scrolls, never buttons; no motion and no keys were asked for.
    const std::vector<std::tuple<Kind, unsigned, bool, core::Point>> pointerExpected = {
        {Kind::buttonPress, 3, true, {}},     {Kind::buttonRelease, 3, true, {}}, {Kind::scroll, 0, true, {0, 1}},
        {Kind::scroll, 0, true, {0, -1}},     {Kind::buttonPress, 1, false, {}}, {Kind::buttonRelease, 1, false, {}},
    };
    ASSERT_EQ(pointerEvents.events.size(), pointerExpected.size());
    for (std::size_t i = 0; i < pointerExpected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& event = pointerEvents.events[i];
        const auto& [kind, button, own, delta] = pointerExpected[i];
        EXPECT_EQ(event.kind, kind);
        EXPECT_EQ(event.button, button);
        EXPECT_EQ(event.inOwnWindow, own);
        EXPECT_EQ(event.scrollDelta, delta);
        EXPECT_EQ(event.keysym, 0u);
    }

    // The key sink tells Escape from other keys without ever seeing a keysym; Shift comes as a
    // modifier change, not as a key.
    ASSERT_EQ(keyEvents.events.size(), 4u);
    EXPECT_EQ(keyEvents.events[0].kind, Kind::keyPress);
    EXPECT_FALSE(keyEvents.events[0].isEscape);
    EXPECT_EQ(keyEvents.events[1].kind, Kind::modifiersChanged);
    EXPECT_TRUE(keyEvents.events[1].state & ShiftMask);
    EXPECT_EQ(keyEvents.events[2].kind, Kind::keyPress);
    EXPECT_TRUE(keyEvents.events[2].isEscape);
    EXPECT_TRUE(keyEvents.events[2].state & ShiftMask);
    EXPECT_EQ(keyEvents.events[3].kind, Kind::modifiersChanged);
    EXPECT_FALSE(keyEvents.events[3].state & ShiftMask);
    for (const auto& event : keyEvents.events) EXPECT_EQ(event.keysym, 0u);

    // The monitor reads keys in full, modifier keys included, and the left button only as
    // buttons go (it asked for no scroll).
    std::vector<std::uint32_t> keysyms;
    for (const auto& event : monitorEvents.events) {
        if (event.kind == Kind::keyPress) keysyms.push_back(event.keysym);
    }
    EXPECT_EQ(keysyms, (std::vector<std::uint32_t>{XK_a, XK_Shift_L, XK_Escape}));
    EXPECT_EQ(monitorEvents.count(Kind::scroll), 0u);
    EXPECT_EQ(monitorEvents.count(Kind::modifiersChanged), 0u);
    EXPECT_EQ(monitorEvents.count(Kind::buttonPress), 2u);

    // A stopped sink gets nothing more, while the others go on.
    pointer->stop();
    click(3);
    input.key(XK_b, true), input.key(XK_b, false);
    ASSERT_TRUE(pumpUntil([&] { return keyEvents.events.size() == 5; }));
    EXPECT_EQ(pointerEvents.events.size(), pointerExpected.size());
}

// The recording's context is made and ended on the X watchers' shared connection: ending the
// recording leaves the other watchers their events, and it records again when asked again.
TEST_F(InputHubTest, RecordingEndsAndStartsAgainBesideTheWatchersOfTheSharedConnection) {
    Display* display = input.display();
    const Atom marker = XInternAtom(display, "VELLOQ_TEST_MARKER", False);
    std::atomic<int> marks{0};
    auto watch = inputtest::countRootProperty(marker, marks);
    ASSERT_NE(watch, nullptr);
    const auto marked = [&] {
        const int before = marks;
        const unsigned char value = 1;
        XChangeProperty(display, DefaultRootWindow(display), marker, XA_CARDINAL, 8, PropModeReplace, &value, 1);
        XSync(display, False);
        return pumpUntil([&] { return marks > before; });
    };
    app::XRecordInputHub hub;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto keys = hub.makeSink({.keys = Keys::kindAndEscape});
        Recorder recorded;
        ASSERT_TRUE(keys->start(recorded.sink())) << hub.error();
        input.key(XK_a, true), input.key(XK_a, false);
        EXPECT_TRUE(pumpUntil([&] { return recorded.count(Kind::keyPress) >= 1; }));
        EXPECT_TRUE(marked()) << "while recording";
        keys->stop();  // the last sink: the recording ends
        EXPECT_TRUE(marked()) << "once the recording ended";
    }
}

// Our own hotkey is a command, not typing: the popup's key sink never sees it (so pressing the
// hotkey over the bar cannot also count as a key that dismisses it), while other keys and the
// selection monitor's full feed go on as before.
TEST_F(InputHubTest, OwnHotkeysAreNotKeysToSinksThatOnlyAskForKeyKinds) {
    auto grabber = std::make_shared<app::X11ShortcutGrabber>(session.display());
    ASSERT_TRUE(grabber->start([](const app::Shortcut&, bool) {}));
    const app::Shortcut hotkey{.keysym = XK_c, .modifiers = app::Shortcut::control | app::Shortcut::alt};
    ASSERT_EQ(grabber->grab(hotkey), app::ShortcutGrabbing::GrabResult::grabbed);
    app::XRecordInputHub hub;
    hub.setOwnShortcutTest([grabber](unsigned code, unsigned state) { return grabber->isGrabbed(code, state); });
    auto keys = hub.makeSink({.keys = Keys::kindAndEscape});
    auto monitor = hub.makeMonitorSink();
    Recorder keyEvents, monitorEvents;
    ASSERT_TRUE(keys->start(keyEvents.sink())) << hub.error();
    ASSERT_TRUE(monitor->start(monitorEvents.sink())) << hub.error();

    input.key(XK_Control_L, true), input.key(XK_Alt_L, true);
    input.key(XK_c, true), input.key(XK_c, false);
    input.key(XK_Alt_L, false), input.key(XK_Control_L, false);
    input.key(XK_c, true), input.key(XK_c, false);  // plain c: typing
    ASSERT_TRUE(pumpUntil([&] { return monitorEvents.count(Kind::keyPress) >= 4 && keyEvents.events.size() >= 1; }));
    mainQueue.drain();

    ASSERT_EQ(keyEvents.count(Kind::keyPress), 1u);
    EXPECT_EQ(keyEvents.events.back().state & (ControlMask | Mod1Mask), 0u) << "the plain c, not the hotkey";
    EXPECT_EQ(monitorEvents.count(Kind::keyPress), 4u);
    grabber->stop();
}

// The answer for the top-level window under the pointer is kept between clicks, and must follow
// the window stack: a foreign window shown where ours was, then one of ours put inside it.
TEST_F(InputHubTest, OwnWindowAnswerFollowsWindowsShownAndDestroyedUnderThePointer) {
    const Window own = makeOwnWindow();
    app::XRecordInputHub hub;
    auto pointer = hub.makeSink({.buttons = true});
    Recorder events;
    ASSERT_TRUE(pointer->start(events.sink())) << hub.error();
    input.moveTo(150, 150);
    const auto clickAndTell = [&] {
        const std::size_t before = events.events.size();
        click(1);
        EXPECT_TRUE(pumpUntil([&] { return events.events.size() >= before + 2; }));
        return events.events.size() >= before + 2 && events.events.back().inOwnWindow;
    };
    EXPECT_TRUE(clickAndTell());
    EXPECT_TRUE(clickAndTell());

    Display* display = input.display();
    XDestroyWindow(display, own);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // No _NET_WM_PID: another program's window, in the place ours had.
    const Window foreign = XCreateWindow(display, DefaultRootWindow(display), 100, 100, 200, 200, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(display, foreign);
    XSync(display, False);
    EXPECT_FALSE(clickAndTell());
    EXPECT_FALSE(clickAndTell());

    const Window mine = makeOwnWindow();
    EXPECT_TRUE(clickAndTell());
    XReparentWindow(display, mine, foreign, 0, 0);
    XSync(display, False);
    EXPECT_TRUE(clickAndTell());  // the foreign top-level now holds ours
    XDestroyWindow(display, foreign);
    XSync(display, False);
}

TEST_F(InputHubTest, MotionIsPostedOnlyWhileAskedAndCoalesced) {
    app::XRecordInputHub hub;
    auto sink = hub.makeSink({.buttons = true});
    Recorder recorder;
    ASSERT_TRUE(sink->start(recorder.sink())) << hub.error();
    // Each step ends with a right click, whose release shows that everything before it was
    // handled.
    auto clickAndWait = [&] {
        click(3);
        return pumpUntil([&] {
            return !recorder.events.empty() && recorder.events.back().kind == Kind::buttonRelease &&
                   recorder.events.back().button == 3;
        });
    };

    for (int x = 10; x <= 300; x += 10) input.moveTo(x, 50);
    ASSERT_TRUE(clickAndWait());
    EXPECT_EQ(recorder.count(Kind::pointerMotion), 0u);

    // Asked for: thirty moves made while the main thread runs nothing come as one job, the
    // latest, queued before the click that followed them (three jobs in all).
    sink->setNeeds({.buttons = true, .motion = Motion::always});
    recorder.events.clear();
    for (int x = 10; x <= 300; x += 10) input.moveTo(x, 80);
    click(3);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return mainQueue.queue().pending() >= 3; }));
    mainQueue.drain();
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events.back().kind, Kind::buttonRelease);
    ASSERT_EQ(recorder.count(Kind::pointerMotion), 1u);
    EXPECT_EQ(recorder.events.front().kind, Kind::pointerMotion);
    EXPECT_EQ(recorder.events.front().position, (core::Point{300, 80}));

    // While the left button is down only.
    sink->setNeeds({.buttons = true, .motion = Motion::whileLeftButtonDown});
    recorder.events.clear();
    input.moveTo(20, 120);
    input.button(true);
    input.moveTo(60, 120);
    input.button(false);
    input.moveTo(90, 120);
    ASSERT_TRUE(clickAndWait());
    ASSERT_EQ(recorder.count(Kind::pointerMotion), 1u);
    EXPECT_EQ(recorder.events[1].kind, Kind::pointerMotion);
    EXPECT_EQ(recorder.events[1].position, (core::Point{60, 120}));

    // No longer asked for.
    sink->setNeeds({.buttons = true});
    recorder.events.clear();
    for (int x = 10; x <= 300; x += 10) input.moveTo(x, 160);
    ASSERT_TRUE(clickAndWait());
    EXPECT_EQ(recorder.count(Kind::pointerMotion), 0u);
}

TEST(InputHubNeedsTest, OnlyTheSelectionMonitorReadsKeysInFull) {
    app::XRecordInputHub hub;
    EXPECT_THROW(hub.makeSink({.keys = Keys::full}), std::invalid_argument);
    auto sink = hub.makeSink({.keys = Keys::kindAndEscape});
    EXPECT_THROW(sink->setNeeds({.keys = Keys::full}), std::invalid_argument);
    EXPECT_EQ(sink->needs(), (Needs{.keys = Keys::kindAndEscape}));
    EXPECT_EQ(hub.makeMonitorSink()->needs(), app::XRecordInputHub::monitorNeeds);
}

}  // namespace
