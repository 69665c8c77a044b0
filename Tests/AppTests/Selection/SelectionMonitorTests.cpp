/*
 * Feeds hand-made pointer and key events to SelectionMonitor and checks which become text reads
 * and which reads become hand-offs. An event goes in through handleEvent(); a read the monitor
 * decides on is queued in the fixture until settle() runs it, and the result comes back over the
 * main queue to the selection callback. Two times are involved and move separately: serverTime
 * stamps the events, while the manual clock drives timers and expiry. Tests therefore send events,
 * advance the clock, call settle(), and then inspect the recorded requests and hand-offs.
 */
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <mutex>

#include "Core/Log.hpp"
#include "Core/Rules/PasteAvailability.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/Settings/AppPause.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Selection/SelectionMonitor.hpp"
#include "Support/ManualClock.hpp"

namespace {

using app::GestureEvent;
using app::SelectionMonitor;
using GestureKind = GestureEvent::Kind;

// X11 modifier bits and a keysym, in the form key events carry them.
constexpr std::uint32_t shift = 1u << 0;
constexpr std::uint32_t control = 1u << 2;
constexpr std::uint32_t keyRight = 0xff53;

// With no content set, this stands for a clipboard without text.
struct FakeClipboard : app::ClipboardTextReading {
    std::optional<app::ClipboardText> content;
    std::optional<app::ClipboardText> plainText() override { return content; }
};

// Gives the same answer for every point, so a test chooses what lies under the press without
// placing anything.
struct FakeHitTest : app::EditableTextHitTesting {
    app::PressTarget answer = app::PressTarget::other;
    app::PressTarget target(core::Point) override { return answer; }
};

// Both arguments of the selection callback. `canPaste` stays empty when it is not known whether
// pasting is possible.
struct Handoff {
    core::SelectionContext context;
    std::optional<bool> canPaste;
};

// The members are public because the case tables hold lambdas that work on the fixture through a
// reference to this class.
class SelectionMonitorTest : public ::testing::Test {
public:
    // No event source is given; events arrive only through the helpers below. The providers read
    // the fixture's members when they are called, so a test can change the front application or
    // the policy halfway through.
    SelectionMonitorTest() {
        monitor = SelectionMonitor::create({.settings = settings,
                                            .clock = clock,
                                            .events = nullptr,
                                            .reader = [this](const SelectionMonitor::ReadRequest& request) {
                                                // The answer is taken when the read runs, not when
                                                // it was asked for. Changing `answer` before
                                                // settle() affects reads already queued.
                                                requests.push_back(request);
                                                return answer;
                                            },
                                            // Reads wait until the test lets them run.
                                            .background = [this](std::function<void()> job) {
                                                reads.push_back(std::move(job));
                                            },
                                            .clipboard = clipboard,
                                            .hitTest = hitTest});
        monitor->frontmostAppProvider = [this] { return frontmost; };
        monitor->policyResolver = [this](const auto&) { return policy; };
        monitor->setOnSelection([this](const core::SelectionContext& context, std::optional<bool> canPaste) {
            handoffs.push_back({context, canPaste});
        });
        monitor->start();
        // The text is 14 bytes long, a number the log test relies on.
        answer.result = core::TextResult{"selected words", core::Rect{{100, 200}, {80, 16}}, {}, {}, {}};
    }

    /// Runs every read in flight and what they post back.
    void settle() {
        // Work already posted to the main queue may start reads, so it runs first.
        mainQueue.drain();
        while (!reads.empty()) {
            // Taken out of the queue before it runs, because running it may lead to further reads
            // being added.
            auto job = std::move(reads.front());
            reads.pop_front();
            job();
            mainQueue.drain();
        }
    }

    /// A press `gap` milliseconds of server time after the previous one.
    void press(double x, double y, std::uint32_t gap = 1000, bool own = false) {
        // The default gap of a full second keeps separate presses from counting as a double-click.
        // The manual clock does not move here.
        serverTime += gap;
        monitor->handleEvent({GestureKind::buttonPress, {x, y}, 0, 1, 0, serverTime, own, false, false, {}});
    }
    // Bit 8 is the X11 state bit for the first button being held.
    void move(double x, double y) {
        monitor->handleEvent({GestureKind::pointerMotion, {x, y}, 1u << 8, 0, 0, 0, false, false, false, {}});
    }
    void release(double x, double y, bool own = false) {
        // Every release comes 10 ms after the last stamped event, so after a simple press the
        // press time is serverTime - 10.
        serverTime += 10;
        monitor->handleEvent({GestureKind::buttonRelease, {x, y}, 1u << 8, 1, 0, serverTime, own, false, false, {}});
    }
    // Leaves serverTime alone; tests that care about key times advance it themselves. The pointer
    // is at (5, 5) for every key.
    void key(std::uint32_t keysym, std::uint32_t state, bool repeat = false, bool own = false) {
        monitor->handleEvent({GestureKind::keyPress, {5, 5}, state, 0, keysym, serverTime, own, repeat, false, {}});
    }
    // A horizontal drag with one motion event between press and release, so its length is the
    // difference of the two arguments.
    void drag(double fromX, double toX) {
        press(fromX, 100);
        move(toX, 100);
        release(toX, 100);
    }

    // Declared first and so destroyed last: the queue outlives the monitor and everything else
    // that may post to it.
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeHitTest> hitTest = std::make_shared<FakeHitTest>();
    std::deque<std::function<void()>> reads;
    std::vector<SelectionMonitor::ReadRequest> requests;
    gleaner::SelectionBridge::Details answer;
    // The process number and the window reappear in the expected hand-offs and overlay checks.
    std::optional<gleaner::RunningApplication> frontmost =
        gleaner::RunningApplication{42, "org.example.Editor", "Editor", 0x3e00005};
    core::AppPolicyContext policy;
    std::vector<Handoff> handoffs;
    // Declared after the state its callbacks use, so the fixture lets go of it before that state
    // is destroyed.
    std::shared_ptr<SelectionMonitor> monitor;
    std::uint32_t serverTime = 1000;
};

// A movement of up to 3 pixels is a click. Two clicks make a double-click when the server times of
// their presses are close: 160 ms apart selects, 610 ms apart does not.
TEST_F(SelectionMonitorTest, MouseGesturesHandOffOnlyRealSelections) {
    struct Case {
        const char* name;
        std::function<void(SelectionMonitorTest&)> gesture;
        std::size_t handoffs;
    };
    const std::vector<Case> cases = {
        {"drag of 10 pixels", [](auto& t) { t.drag(100, 110); }, 1},
        {"drag of exactly 3 pixels is a click", [](auto& t) { t.drag(100, 103); }, 0},
        {"drag of 2 pixels", [](auto& t) { t.drag(100, 102); }, 0},
        {"double click without movement",
         [](auto& t) {
             t.press(50, 50), t.release(50, 50);
             t.press(51, 50, 150), t.release(51, 50);
         },
         1},
        {"two clicks further apart than the double-click interval",
         [](auto& t) {
             t.press(50, 50), t.release(50, 50);
             t.press(50, 50, 600), t.release(50, 50);
         },
         0},
        {"drag inside our own window",
         [](auto& t) {
             t.press(100, 100, 1000, true);
             t.move(200, 100);
             t.release(200, 100, true);
         },
         0},
        {"drag while paused",
         [](auto& t) {
             // Uses the manual clock's time, since the monitor judges the pause by that clock.
             core::AppPause::pause(60, t.settings, t.clock->now());
             t.drag(100, 150);
         },
         0},
        {"drag in an excluded application",
         [](auto& t) {
             // This application is excluded without any setting being made here.
             t.frontmost->bundleIdentifier = "org.keepassxc.KeePassXC";
             t.drag(100, 150);
         },
         0},
        {"drag in an application whose rule is disabled",
         [](auto& t) {
             t.policy.disabled = true;
             t.drag(100, 150);
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionMonitorTest& fixture = *this;
        handoffs.clear();
        requests.clear();
        c.gesture(fixture);
        settle();
        EXPECT_EQ(handoffs.size(), c.handoffs);
        // Rejected gestures are dropped before anything is read; their text is not fetched and
        // then thrown away.
        EXPECT_EQ(requests.size(), c.handoffs);
        // Undoes whatever the case changed, so the order of the cases does not matter.
        core::AppPause::resume(settings);
        frontmost->bundleIdentifier = "org.example.Editor";
        policy = {};
        clock->advance(1);  // so the next case's first press starts a fresh click count
    }
}

// The hand-off describes the moment of release: cursor at the release point, mouse-down at the
// press, and the process and window that were in front. The same context is kept as the latest
// selection.
TEST_F(SelectionMonitorTest, DragHandsOffTheReleaseContextAndRemembersIt) {
    answer.result->html = "<b>selected</b> words";
    press(100, 100);
    move(140, 104);
    release(140, 104);
    settle();
    ASSERT_EQ(handoffs.size(), 1u);
    const auto& context = handoffs[0].context;
    EXPECT_EQ(context.text, "selected words");
    EXPECT_EQ(context.sourceApp.bundleIdentifier, "org.example.Editor");
    EXPECT_EQ(context.sourceProcessIdentifier, 42) << "the hand-off names the source's process";
    EXPECT_EQ(context.sourceWindow, 0x3e00005u) << "and the window the text was selected in";
    EXPECT_EQ(context.cursorPosition, (core::Point{140, 104}));
    EXPECT_EQ(context.mouseDownLocation, (core::Point{100, 100}));
    EXPECT_EQ(context.html, "<b>selected</b> words");
    EXPECT_FALSE(context.isClipboardFallback);
    ASSERT_EQ(requests.size(), 1u);
    // A drag may have selected nothing, so this read may use a synthetic copy but also asks for
    // evidence of one.
    EXPECT_TRUE(requests[0].requireCopyEvidence);
    EXPECT_TRUE(requests[0].allowCopyFallback);
    EXPECT_EQ(requests[0].gestureTime, serverTime - 10) << "the press that began the drag";
    EXPECT_EQ(requests[0].gesture, gleaner::SelectionRetrievalCoordinator::Gesture::mouse);
    ASSERT_TRUE(monitor->latestSelection());
    EXPECT_EQ(monitor->latestSelection()->context.text, "selected words");
    EXPECT_EQ(core::sourceApplication(monitor->latestSelection()->context), *frontmost);

    // A plain click afterwards forgets it; a failed read does too.
    press(300, 300);
    // Press and release at one point select nothing, so the remembered text no longer describes
    // the screen.
    release(300, 300);
    EXPECT_FALSE(monitor->latestSelection());
}

// Turning automatic appearance off, or a hotkey-only rule, stops the hand-off but not the reading.
// The text is still remembered for a later request, though with the app turned off the read may
// not send a synthetic copy.
TEST_F(SelectionMonitorTest, HandOffFollowsAutomaticAppearanceAndHotkeyOnlyRules) {
    settings.set(core::SettingKeys::isAppEnabled(), false);
    drag(100, 150);
    settle();
    EXPECT_TRUE(handoffs.empty());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].allowCopyFallback);
    EXPECT_TRUE(monitor->latestSelection());

    settings.set(core::SettingKeys::isAppEnabled(), true);
    policy.hotkeyOnly = true;
    // Without this, the check below could be met by the selection from the first drag.
    monitor->clearSelection();
    drag(100, 150);
    settle();
    EXPECT_TRUE(handoffs.empty());
    EXPECT_TRUE(monitor->latestSelection());

    // In a hotkey-only application a hold ends before reading.
    requests.clear();
    press(400, 400);
    // Half a second is long enough for a hold to fire, as the hold tests below show.
    clock->advance(0.5);
    settle();
    EXPECT_TRUE(requests.empty());
}

// Another application's window over the release point would take a synthetic copy's keys: the
// read may not copy. The monitor hands the check the front process it has just read.
TEST_F(SelectionMonitorTest, AForeignOverlayAtTheReleaseForbidsTheCopy) {
    // Records the arguments as well as the number of calls: the check runs once, with the release
    // point and the front process 42.
    std::vector<std::pair<core::Point, pid_t>> asked;
    monitor->isOverlayPresent = [&](core::Point point, pid_t front) {
        asked.emplace_back(point, front);
        return true;
    };
    drag(100, 150);
    settle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].allowCopyFallback);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, (core::Point{150, 100}));
    EXPECT_EQ(asked[0].second, 42);
}

// The length limit is inclusive: exactly the maximum passes and one more is refused. Text made up
// of a space, a newline and a zero-width space counts as blank.
TEST_F(SelectionMonitorTest, TextSizeLimitAndBlankText) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {std::string(static_cast<std::size_t>(core::Constants::maxTextLength), 'a'), true},
        {std::string(static_cast<std::size_t>(core::Constants::maxTextLength) + 1, 'a'), false},
        {" \n\u200b", false},
    };
    for (const auto& c : cases) {
        handoffs.clear();
        answer.result->text = c.text;
        drag(100, 150);
        settle();
        EXPECT_EQ(handoffs.size(), c.accepted ? 1u : 0u) << c.text.size();
        // Refused text is not remembered either, and the selection accepted in the case before is
        // gone.
        EXPECT_EQ(monitor->latestSelection().has_value(), c.accepted);
        clock->advance(1);
    }
}

// Two drags start two reads before either has run. Only the newer one may hand off.
TEST_F(SelectionMonitorTest, NewerReleaseCancelsTheReadInFlight) {
    drag(100, 150);
    ASSERT_EQ(reads.size(), 1u);
    clock->advance(1);
    // Both jobs run after this change, so a first read that was not cancelled would show up as a
    // second hand-off.
    answer.result->text = "second";
    drag(100, 180);
    settle();
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].context.text, "second");
}

// A press held almost still leads to one read. Nothing happens at 0.3 s, and by 0.39 s a
// confirming check has followed the hold time and the read is made.
TEST_F(SelectionMonitorTest, HoldFiresOnceAndItsReleaseStartsNothing) {
    press(200, 200);
    move(201, 201);  // within the 2-pixel drift
    clock->advance(0.3);
    EXPECT_TRUE(requests.empty());
    clock->advance(0.09);
    settle();
    ASSERT_EQ(requests.size(), 1u);
    // A hold must not send a synthetic copy while the button is still down.
    EXPECT_FALSE(requests[0].allowCopyFallback);
    EXPECT_TRUE(requests[0].requireCopyEvidence);
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].context.mouseDownLocation, (core::Point{200, 200}));
    EXPECT_EQ(handoffs[0].context.cursorPosition, (core::Point{201, 201}));
    EXPECT_EQ(core::sourceApplication(handoffs[0].context), *frontmost);

    // The gesture was already used up by the hold, so its release must not be taken for the end of
    // a drag or a click.
    release(201, 201);
    settle();
    EXPECT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(requests.size(), 1u);
}

// Each case breaks one condition of the hold. The release at 0.35 s falls between the end of the
// hold time and the confirming check, which then finds the button up. Moving 6 pixels away and
// back shows that returning to the start does not arm the hold again.
TEST_F(SelectionMonitorTest, HoldIsDisarmedByMovementEarlyReleaseOrSettings) {
    struct Case {
        const char* name;
        std::function<void(SelectionMonitorTest&)> gesture;
    };
    const std::vector<Case> cases = {
        {"drift beyond 2 pixels", [](auto& t) { t.press(200, 200), t.move(203, 200), t.clock->advance(0.5); }},
        {"released before the confirming check",
         [](auto& t) { t.press(200, 200), t.clock->advance(0.35), t.release(200, 200), t.clock->advance(0.5); }},
        {"dragged beyond 5 pixels and back",
         [](auto& t) { t.press(200, 200), t.move(206, 200), t.move(200, 200), t.clock->advance(0.5); }},
        {"hold turned off",
         [](auto& t) {
             t.settings.set(core::SettingKeys::isMouseHoldEnabled(), false);
             t.press(200, 200), t.clock->advance(0.5);
         }},
        {"hold duration zero",
         [](auto& t) {
             // A duration of zero means no hold at all, not one that fires at once.
             t.settings.set(core::SettingKeys::mouseHoldDuration(), 0.0);
             t.press(200, 200), t.clock->advance(0.5);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        SelectionMonitorTest& fixture = *this;
        c.gesture(fixture);
        settle();
        EXPECT_TRUE(requests.empty());
        // Ends the press that most cases leave open, and checks that the release itself starts no
        // read.
        release(200, 200);
        settle();
        // Puts both settings back, as the last two cases change them.
        settings.set(core::SettingKeys::isMouseHoldEnabled(), true);
        settings.set(core::SettingKeys::mouseHoldDuration(), 0.3);
        clock->advance(1);
    }
}

// When a hold finds no selected text, the clipboard may be offered instead. That needs a sign of
// editable text, either the cursor or the element under the press, and it is refused for a
// password field, a concealed or blank clipboard, or a known inability to paste. An unknown paste
// answer does not prevent it, as the first row shows.
TEST_F(SelectionMonitorTest, HoldOverEmptyEditableTextFallsBackToTheClipboardOnlyWhenSafe) {
    struct Case {
        const char* name;
        core::CursorClass cursor;
        app::PressTarget target;
        std::optional<app::ClipboardText> clipboard;
        std::optional<bool> canPaste;
        bool handsOff;
    };
    const std::vector<Case> cases = {
        {"I-beam cursor", core::CursorClass::beam, app::PressTarget::other, app::ClipboardText{"copied", false},
         std::nullopt, true},
        {"editable role under the press", core::CursorClass::arrow, app::PressTarget::editableText,
         app::ClipboardText{"copied", false}, true, true},
        {"not over text", core::CursorClass::arrow, app::PressTarget::other, app::ClipboardText{"copied", false},
         true, false},
        {"password field", core::CursorClass::beam, app::PressTarget::passwordText,
         app::ClipboardText{"copied", false}, true, false},
        {"concealed clipboard", core::CursorClass::beam, app::PressTarget::editableText,
         app::ClipboardText{"hunter2", true}, true, false},
        {"paste impossible", core::CursorClass::beam, app::PressTarget::editableText,
         app::ClipboardText{"copied", false}, false, false},
        {"blank clipboard", core::CursorClass::beam, app::PressTarget::editableText, app::ClipboardText{" \n", false},
         true, false},
    };
    // Every read now comes back without text, which is what leads to the fallback.
    answer.result.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handoffs.clear();
        monitor->currentCursorProvider = [cursor = c.cursor] { return cursor; };
        hitTest->answer = c.target;
        clipboard->content = c.clipboard;
        // Returns a probe that is already answered, so waiting plays no part here.
        monitor->preparePasteProbe = [canPaste = c.canPaste](const auto&, const auto&) {
            std::promise<std::optional<bool>> promise;
            promise.set_value(canPaste);
            return std::optional<SelectionMonitor::PasteProbe>(promise.get_future().share());
        };
        press(200, 200);
        // Past both the hold time and its confirming check.
        clock->advance(0.4);
        settle();
        ASSERT_EQ(handoffs.size(), c.handsOff ? 1u : 0u);
        if (c.handsOff) {
            EXPECT_EQ(handoffs[0].context.text, "copied");
            EXPECT_TRUE(handoffs[0].context.isClipboardFallback);
            EXPECT_EQ(handoffs[0].canPaste, c.canPaste);
        }
        // Ends this press, and moves the clock on so that the next case starts a gesture of its
        // own.
        release(200, 200);
        clock->advance(1);
    }
}

// A selection key is read after a pause of 0.15 s: nothing at 0.1 s, one read 0.05 s later. Unlike
// a mouse drag it needs no copy evidence, and the context has no mouse-down point.
TEST_F(SelectionMonitorTest, SelectionKeysReadAfterTheDebounceAndHeldKeysWait) {
    key(keyRight, shift);
    clock->advance(0.1);
    settle();
    EXPECT_TRUE(requests.empty());
    clock->advance(0.05);
    settle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].isSelectAll);
    EXPECT_FALSE(requests[0].requireCopyEvidence);
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_FALSE(handoffs[0].context.mouseDownLocation);

    // Shift-Right held down: the server repeats it every 30 ms; nothing is read while it is held,
    // one read follows the last repeat.
    requests.clear();
    key(keyRight, shift);
    // Thirty repeats of 30 ms add up to 0.9 s, several times the debounce. Each repeat has to
    // restart the wait for no read to happen.
    for (int i = 0; i < 30; ++i) {
        clock->advance(0.03);
        key(keyRight, shift, true);
    }
    settle();
    EXPECT_TRUE(requests.empty());
    clock->advance(0.2);
    settle();
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(SelectionMonitorTest, AKeyboardGesturesPasteProbeStartsAtItsFirstKeyForTheWindowItEndsIn) {
    // The probe may walk a menu bar: started at the first key, it answers during the keys and
    // the debounce. A gesture that ends in another window asks about that one.
    std::vector<gleaner::RunningApplication> probed;
    // Answers true only for the original window, so the value handed over tells which window was
    // asked about.
    monitor->preparePasteProbe = [&](const gleaner::RunningApplication& app, const auto&) {
        probed.push_back(app);
        std::promise<std::optional<bool>> answered;
        answered.set_value(app.window == 0x3e00005);
        return std::optional<SelectionMonitor::PasteProbe>(answered.get_future().share());
    };
    key(keyRight, shift);
    ASSERT_EQ(probed.size(), 1u);
    // The keys come 50 ms apart, inside the debounce, and so belong to one gesture that keeps the
    // probe from its first key.
    for (int i = 0; i < 4; ++i) {
        clock->advance(0.05);
        serverTime += 50;
        key(keyRight, shift);
    }
    clock->advance(0.15);
    settle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(probed.size(), 1u);
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].canPaste, core::PasteAvailability::effective(policy, true));

    serverTime += 1000;
    key(keyRight, shift);
    // The window changes after the key but before the read. The probe started for the old window
    // no longer applies, and a second one is made.
    frontmost->window = 0x3e00009;
    clock->advance(0.15);
    settle();
    // One probe from the first gesture and two from the second. The new window's answer, false, is
    // the one that counts.
    ASSERT_EQ(probed.size(), 3u);
    EXPECT_EQ(probed[1].window, 0x3e00005u);
    EXPECT_EQ(probed[2].window, 0x3e00009u);
    ASSERT_EQ(handoffs.size(), 2u);
    EXPECT_EQ(handoffs[1].canPaste, core::PasteAvailability::effective(policy, false));
}

// Select-all has no mouse gesture to take a position from, so the hand-off uses the pointer
// position that came with the key event.
TEST_F(SelectionMonitorTest, SelectAllAnchorsAtThePointerAndTypingReadsNothing) {
    key('a', control);
    clock->advance(0.2);
    settle();
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_TRUE(requests.at(0).isSelectAll);
    EXPECT_EQ(handoffs[0].context.cursorPosition, (core::Point{5, 5}));

    // Typing, as into a password field, starts no read and ends what was selected.
    requests.clear();
    // Shift is held for the capital letter only. Shift together with a letter is typing, not a
    // selection key.
    for (const char c : std::string("Secret1")) key(static_cast<std::uint32_t>(c), c == 'S' ? shift : 0);
    clock->advance(1);
    settle();
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(monitor->latestSelection());

    // Keys typed into our own windows are not gestures; a clearing key within the debounce
    // cancels the read.
    key(keyRight, shift, false, true);
    key(keyRight, shift);
    key(0xff1b, 0);  // Escape
    clock->advance(1);
    settle();
    EXPECT_TRUE(requests.empty());
}

// A request with no application or a different one gets nothing, but leaves the selection in place
// for the right one. It is still valid at exactly 30 seconds; at 30.5 the request fails and the
// selection is forgotten.
TEST_F(SelectionMonitorTest, RememberedSelectionIsForTheSameApplicationFor30Seconds) {
    drag(100, 150);
    settle();
    ASSERT_TRUE(monitor->latestSelection());
    EXPECT_FALSE(monitor->synchronousSelection(std::nullopt));
    EXPECT_FALSE(monitor->synchronousSelection("org.example.Other"));
    EXPECT_TRUE(monitor->latestSelection());
    clock->advance(30);
    EXPECT_TRUE(monitor->synchronousSelection("org.example.Editor"));
    EXPECT_TRUE(monitor->currentSelection("org.example.Editor"));
    clock->advance(0.5);
    EXPECT_FALSE(monitor->synchronousSelection("org.example.Editor"));
    EXPECT_FALSE(monitor->latestSelection());
}

// Stopping in the middle of a press also drops the pending hold: a second passes without a read.
// The one request counted at the end is from the first drag.
TEST_F(SelectionMonitorTest, StopForgetsAndIgnoresLaterEvents) {
    drag(100, 150);
    settle();
    ASSERT_TRUE(monitor->latestSelection());
    press(10, 10);
    monitor->stop();
    EXPECT_FALSE(monitor->latestSelection());
    clock->advance(1);
    drag(100, 150);
    settle();
    EXPECT_EQ(requests.size(), 1u);
}

}  // namespace

namespace {

// Keeps level and message of each record. The lock guards the list here and in the test that reads
// it, in case a message is logged from another thread.
struct RecordingSink : core::LogSink {
    std::mutex mutex;
    std::vector<std::pair<core::LogLevel, std::string>> records;
    void record(std::chrono::system_clock::time_point, const std::string&, core::LogLevel level,
                const std::string& message) override {
        const std::scoped_lock lock(mutex);
        records.emplace_back(level, message);
    }
};

}  // namespace

// The gesture time tells the reader how far back a PRIMARY selection may date and still belong to
// this gesture. It is therefore the time of the first press or key, not the last.
TEST_F(SelectionMonitorTest, ReadsCarryTheGestureKindAndTheTimesOfItsFirstPressOrKeyAndItsLastKey) {
    using Gesture = gleaner::SelectionRetrievalCoordinator::Gesture;
    // A double-click: an editor may take PRIMARY at the second press, within the gesture.
    press(100, 100);
    const std::uint32_t firstPress = serverTime;
    release(100, 100);
    // This press comes 110 ms after the first one, close enough for a double-click.
    press(100, 100, 100);
    release(100, 100);
    settle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].gestureTime, firstPress);
    EXPECT_EQ(requests[0].gesture, Gesture::mouse);

    // Shift+Right three times within the debounce: the series began at the first key.
    requests.clear();
    // A long gap in server time keeps the keys apart from the clicks before them.
    serverTime += 5000;
    const std::uint32_t firstKey = serverTime;
    std::uint32_t lastKey = 0;
    for (int i = 0; i < 3; ++i) {
        lastKey = serverTime;
        key(keyRight, shift);
        // Moved on after the key, so lastKey is the time that key carried: 80 ms after the first
        // for the third one. The clock advances by less than the debounce each time, which makes
        // the three keys one series.
        serverTime += 40;
        clock->advance(0.04);
    }
    clock->advance(0.3);
    settle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].gestureTime, firstKey);
    EXPECT_EQ(requests[0].lastInputTime, lastKey) << "a PRIMARY taken since the last key is its selection";
    EXPECT_EQ(requests[0].gesture, Gesture::keyboard);

    // A later key after that read begins a gesture of its own.
    requests.clear();
    serverTime += 5000;
    key(keyRight, shift);
    clock->advance(0.3);
    settle();
    ASSERT_EQ(requests.size(), 1u);
    // The series ended with its read, so the first-key time must not be kept for this gesture.
    EXPECT_EQ(requests[0].gestureTime, serverTime);
}

// The paste answer only adds to the hand-off. If it is late, the hand-off goes out with the answer
// unknown. The log notes each outcome with application, size and time, but not the selected text.
TEST_F(SelectionMonitorTest, ASlowPasteAnswerDoesNotHoldTheHandOffAndEachHandOffOrMissIsLoggedWithoutItsText) {
    auto sink = std::make_shared<RecordingSink>();
    core::Log::addSink(sink);
    answer.strategy = gleaner::SelectionStrategy::primarySelection;
    // An answer that never comes within the budget.
    std::promise<std::optional<bool>> never;
    // The promise stays open until the end of the test, so this future is not ready while the
    // gestures run.
    const auto pending = never.get_future().share();
    monitor->preparePasteProbe = [pending](const auto&, const auto&) {
        return std::optional<SelectionMonitor::PasteProbe>(pending);
    };
    drag(100, 180);
    settle();
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].canPaste, core::PasteAvailability::effective(policy, std::nullopt));

    // A gesture whose read finds nothing says so: no hand-off, and no silence either.
    answer.result.reset();
    drag(300, 380);
    settle();
    EXPECT_EQ(handoffs.size(), 1u);

    std::vector<std::string> infos, misses;
    {
        // The lock is released at the end of the block, before the sinks are removed.
        const std::scoped_lock lock(sink->mutex);
        for (const auto& [level, message] : sink->records) {
            if (level == core::LogLevel::info && message.find("hand-off") != std::string::npos) infos.push_back(message);
            if (level == core::LogLevel::info && message.find("no text read") != std::string::npos) misses.push_back(message);
            // Checked for every record at every level, not only for the two kinds collected above.
            EXPECT_EQ(message.find("selected words"), std::string::npos) << message;
        }
    }
    // Done before the ASSERTs below, which leave the test early on failure and would leave the
    // sink installed.
    core::Log::removeAllSinks();
    ASSERT_EQ(infos.size(), 1u);
    // The size is that of "selected words": 8 + 1 + 5 = 14 bytes. The duration varies, so the
    // match stops at "ms=".
    EXPECT_NE(infos[0].find("app=org.example.Editor strategy=primary-selection bytes=14 ms="), std::string::npos)
        << infos[0];
    ASSERT_EQ(misses.size(), 1u);
    EXPECT_NE(misses[0].find("monitor: no text read app=org.example.Editor ms="), std::string::npos) << misses[0];
    // Answered only after all checks, so it cannot influence them.
    never.set_value(true);
}

// The popup may wait for prewarmed results: the hand-off then comes later, and a newer
// selection supersedes one still waiting.
TEST_F(SelectionMonitorTest, ADeferredHandOffIsDeliveredOnlyWhileItsSelectionIsTheLatest) {
    std::vector<std::function<void()>> waiting;
    // Keeps each hand-off instead of running it, so the test decides when and in what order they
    // are delivered.
    monitor->awaitPrewarmed = [&](std::function<void()> handOff) { waiting.push_back(std::move(handOff)); };
    drag(100, 140);
    settle();
    // The read has finished, but its hand-off is still waiting.
    EXPECT_TRUE(handoffs.empty());
    ASSERT_EQ(waiting.size(), 1u);
    waiting[0]();
    ASSERT_EQ(handoffs.size(), 1u);

    answer.result->text = "first";
    drag(100, 150);
    settle();
    answer.result->text = "second";
    drag(100, 160);
    settle();
    // One from the first drag and two from the later ones: a superseded hand-off is still queued,
    // and it is judged when it runs, not when it is replaced.
    ASSERT_EQ(waiting.size(), 3u);
    waiting[1]();  // superseded
    waiting[2]();
    ASSERT_EQ(handoffs.size(), 2u);
    EXPECT_EQ(handoffs[1].context.text, "second");
}
