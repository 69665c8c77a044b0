/*
 * Exercises selection watching and global shortcuts against a real X server, with pointer and key
 * events made by the test. In the first test input reaches the monitor through the record hub, the
 * monitor asks the reader for text, and the result arrives in the selection callback. The other
 * two grab key combinations and count the presses that come back. Results pass through the main
 * queue, so the tests wait with a helper that drains it, and input is sent after the monitor or
 * the shortcuts have started.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Hotkeys/GlobalShortcuts.hpp"
#include "QuorinAction/Platform/Linux/Input/X11ShortcutGrabber.hpp"
#include "QuorinAction/Platform/Linux/Input/XRecordInputHub.hpp"
#include "QuorinAction/Selection/SelectionMonitor.hpp"
#include "Support/DesktopSession.hpp"
#include "AppTests/Support/SyntheticInput.hpp"
// Xlib last: its macros (Status, Bool, None) would rename what comes after.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "Support/X11PrimaryReader.hpp"
#undef Status
#undef Bool

namespace {

using testsupport::DesktopSession;

using Input = apptest::SyntheticInput;

class GlobalInputTest : public ::testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    DesktopSession session{{.windowManager = true, .accessibility = false, .compositor = false}};

    // Drains the main queue before each look at the condition, so queued callbacks run here on the
    // test's own thread. A plain wait would leave them in the queue and time out. Gives false if
    // the condition does not hold within 30 seconds.
    bool pumpUntil(const std::function<bool()>& condition) {
        return DesktopSession::waitFor(
            [&] {
                mainQueue.drain();
                return condition();
            },
            std::chrono::seconds(30));
    }
};

TEST_F(GlobalInputTest, DragSelectAndDoubleClickEachHandOffOnce) {
    ASSERT_TRUE(session.ready()) << session.error();
    const pid_t fixture = session.spawn({VELLOQ_TEXT_FIXTURE}, {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(fixture, 0);
    const auto origin = apptest::textFixtureOrigin(session);
    ASSERT_TRUE(origin);
    const int left = origin->left, top = origin->top;

    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::XRecordInputHub hub;
    // Atomic, so the reader may count on another thread than the one that checks the total.
    std::atomic<int> reads = 0;
    auto monitor = app::SelectionMonitor::create(
        {.settings = settings,
         .clock = core::Clock::system(),
         .events = hub.makeMonitorSink(),
         .reader = [&reads](const app::SelectionMonitor::ReadRequest&) {
             // Counted once for each request, not for each attempt of the loop below, so waiting
             // for a slow owner does not raise the total.
             ++reads;
             // A loaded fixture may take PRIMARY only after the monitor asks: the first drag's
             // read waits for an owner, as a toolkit's late answer would be waited for.
             testsupport::X11PrimaryReader primary;
             gleaner::SelectionBridge::Details details;
             std::optional<std::string> text;
             const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             while (!(text = primary.read()) && std::chrono::steady_clock::now() < deadline)
                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
             // If no text came before the deadline, the details go back without a result.
             if (text) details.result = core::TextResult{*text, {}, {}, {}, {}};
             return details;
         }});
    // The fixture is named as the frontmost application outright, so the test does not depend on
    // how the desktop reports focus.
    monitor->frontmostAppProvider = [fixture] {
        return std::optional<gleaner::RunningApplication>({fixture, "velloq_text_fixture", "Text Fixture"});
    };
    monitor->policyResolver = [](const auto&) { return core::AppPolicyContext{}; };
    std::vector<std::string> handoffs;
    monitor->setOnSelection([&](const core::SelectionContext& context, std::optional<bool>) {
        handoffs.push_back(context.text);
    });
    monitor->start();
    ASSERT_TRUE(monitor->isRunning()) << hub.error();

    Input input;
    ASSERT_TRUE(input.ok());
    const int lineY = top + 40;
    // Drag across the first words.
    input.drag(left + 12, left + 200, lineY);
    ASSERT_TRUE(pumpUntil([&] { return !handoffs.empty(); }));
    // A stretch of the fixture's words.
    EXPECT_GE(handoffs[0].size(), 5u);
    // Which letters the drag covers depends on how the text is laid out, so a piece from anywhere
    // in the words will do. An empty string would be found as well, which is why the length is
    // checked first.
    EXPECT_NE(apptest::textFixtureWords.find(handoffs[0]), std::string::npos) << handoffs[0];

    // Double-click a word further along the line.
    input.moveTo(left + 420, lineY);
    input.doubleClick();
    ASSERT_TRUE(pumpUntil([&] { return handoffs.size() >= 2; }));

    // A plain click clears the remembered selection: once it has, every earlier event has been
    // handled, so the counts are final.
    input.moveTo(left + 300, top + 150);
    input.button(true), input.button(false);
    ASSERT_TRUE(pumpUntil([&] { return !monitor->latestSelection(); }));
    EXPECT_EQ(handoffs.size(), 2u);
    // One read for the drag and one for the double-click; the plain click asked for none.
    EXPECT_EQ(reads.load(), 2);
    // The callback refers to handoffs, which is declared after the monitor and therefore destroyed
    // before it, so the monitor is stopped while the list still exists.
    monitor->stop();
}

TEST_F(GlobalInputTest, GrabbedShortcutFiresOncePerPressAndHeldCombinationsAreReported) {
    ASSERT_TRUE(session.ready()) << session.error();
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    auto grabber = std::make_shared<app::X11ShortcutGrabber>();
    app::GlobalShortcuts shortcuts(settings, grabber);
    ASSERT_TRUE(shortcuts.start());
    int downs = 0, ups = 0;
    shortcuts.declare("togglePopup", app::Shortcut{'d', app::Shortcut::control | app::Shortcut::alt});
    shortcuts.onKeyDown("togglePopup", [&] { ++downs; });
    shortcuts.onKeyUp("togglePopup", [&] { ++ups; });
    ASSERT_EQ(shortcuts.status("togglePopup"), app::GlobalShortcuts::Status::active);

    Input input;
    ASSERT_TRUE(input.ok());
    input.chord({XK_Control_L, XK_Alt_L, XK_d});
    // Waiting for the release covers the press too, since a key goes down before it comes up. The
    // number of presses can then be checked once, after both rounds.
    ASSERT_TRUE(pumpUntil([&] { return ups == 1; }));
    // Caps Lock on does not stop the shortcut.
    input.chord({XK_Caps_Lock});
    input.chord({XK_Control_L, XK_Alt_L, XK_d});
    ASSERT_TRUE(pumpUntil([&] { return ups == 2; }));
    // Caps Lock is a toggle, so a second tap restores the state the test began with.
    input.chord({XK_Caps_Lock});
    EXPECT_EQ(downs, 2);

    // Another program holds Ctrl+Alt+E: the grab is refused and the caller told.
    Display* other = input.display();
    // The grab is made on the input helper's own connection, which makes it another client to the
    // server. An X server refuses a key combination to one client while a different one holds it.
    XGrabKey(other, XKeysymToKeycode(other, XK_e), ControlMask | Mod1Mask, DefaultRootWindow(other), True,
             GrabModeAsync, GrabModeAsync);
    // Xlib buffers requests. Without this round trip the shortcut below could reach the server
    // first and get the combination.
    XSync(other, False);
    std::vector<std::string> conflicts;
    shortcuts.onConflict = [&](const std::string& name, const app::Shortcut&) { conflicts.push_back(name); };
    EXPECT_EQ(shortcuts.setShortcut("togglePopup", app::Shortcut{'e', app::Shortcut::control | app::Shortcut::alt}),
              app::GlobalShortcuts::Status::taken);
    // The conflict is reported by the time setShortcut returns; the queue is not drained in
    // between.
    EXPECT_EQ(conflicts, std::vector<std::string>{"togglePopup"});
    shortcuts.stop();
}

TEST_F(GlobalInputTest, WhileSuspendedACombinationIsNotGrabbedAndAfterwardsItFiresAgain) {
    ASSERT_TRUE(session.ready()) << session.error();
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    auto grabber = std::make_shared<app::X11ShortcutGrabber>();
    app::GlobalShortcuts shortcuts(settings, grabber);
    ASSERT_TRUE(shortcuts.start());
    int downs = 0;
    shortcuts.declare("actionHotkey.builtin.uppercase", app::Shortcut{'u', app::Shortcut::control | app::Shortcut::alt});
    shortcuts.onKeyDown("actionHotkey.builtin.uppercase", [&] { ++downs; });
    ASSERT_EQ(shortcuts.status("actionHotkey.builtin.uppercase"), app::GlobalShortcuts::Status::active);

    Input input;
    ASSERT_TRUE(input.ok());
    // The combination stays released for as long as this object lives, and resetting it grabs the
    // key again.
    auto suspension = shortcuts.suspend();
    input.chord({XK_Control_L, XK_Alt_L, XK_u});
    suspension.reset();
    // The status is read without draining the queue, so the new grab has to be in place as soon as
    // the suspension is gone.
    EXPECT_EQ(shortcuts.status("actionHotkey.builtin.uppercase"), app::GlobalShortcuts::Status::active);
    // The server delivers in order: once the later press arrived, the earlier one would have.
    input.chord({XK_Control_L, XK_Alt_L, XK_u});
    ASSERT_TRUE(pumpUntil([&] { return downs >= 1; }));
    EXPECT_EQ(downs, 1) << "the press while suspended fired nothing";
    shortcuts.stop();
}

}  // namespace
