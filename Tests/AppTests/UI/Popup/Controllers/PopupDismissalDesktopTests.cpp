/*
 * Checks which input and desktop events hide the shown bar and which leave it up, and that clicks
 * in a panel's margin go through to the window below. Two tests share one cycle: show() puts the
 * bar up and proves the recording is live, real X events are sent, and pumpUntil() drains the main
 * queue until the controller has reacted. Where the bar must stay, settle() or activate() first
 * waits for a later sign from the recording or the watcher. The last test leaves the controller
 * out and works on two real X windows.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AppTests/UI/Popup/Support/HoverFakes.hpp"
#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowLayer.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WorkspaceWatcher.hpp"
#include "QuorinAction/Platform/Linux/Input/XRecordInputHub.hpp"
#include "QuorinAction/UI/Popup/Controllers/PanelInputShape.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupInputMonitors.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarPanelController.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/ManualClock.hpp"
#include "AppTests/Support/SyntheticInput.hpp"
// Xlib last: its macros (Status, Bool, None) would rename what comes after.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The popup's dismissal on a private desktop: XTest input recorded by the real hub, the real
// watcher of the active window and desktop, the controller over a panel without a window.

namespace {

using namespace std::chrono_literals;
using namespace popuptest;
using testsupport::DesktopSession;

// The id doubles as the title and the result text, so one string sets up an action. The virtual
// base lets a subclass that also reaches core::Action through another virtual path hold a single
// Action.
class StubAction : public virtual core::Action {
public:
    explicit StubAction(std::string id) : id_(std::move(id)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    core::ActionChrome chrome() const override {
        // The id "g" alone marks a group that opens sub-actions; other ids perform directly.
        // StubGroup passes "g" to its base and so gets the group behaviour.
        return core::ActionChrome(core::ActionChrome::Fields{
            .popupBehavior = id_ == "g" ? core::ActionChrome::PopupBehavior::showSubActions
                                        : core::ActionChrome::PopupBehavior::perform});
    }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::ActionResult{core::result::Text{id_}}; }

private:
    std::string id_;
};

class StubGroup final : public StubAction, public core::SubActionProviding {
public:
    StubGroup() : StubAction("g") {}
    // Picks from the list it is given rather than owning sub-actions: from a, g, m it returns just
    // m, and a list without m gives an empty result.
    core::ActionList subActions(const core::ActionList& actions) const override {
        core::ActionList found;
        for (const auto& action : actions) {
            if (action->id() == "m") found.push_back(action);
        }
        return found;
    }
};

class PopupDismissalDesktopTest : public ::testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    // Members are built in this order and destroyed in reverse, so the queue and the desktop
    // session exist before the input, hub, watcher and controller and outlive them. Keep new
    // members that use the display below this one.
    DesktopSession session{{.windowManager = true}};
    apptest::SyntheticInput input;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::AIServiceManager ai{settings};
    Journal journal = makeJournal();
    std::shared_ptr<FakeBarView> bar = std::make_shared<FakeBarView>(journal);
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<FakeActionSource> actions = std::make_shared<FakeActionSource>();
    app::PopupHoverState barHover;
    app::PopupHoverState subBarHover;
    std::shared_ptr<FakeSubBarPanel> subBarPanel = std::make_shared<FakeSubBarPanel>();
    std::unique_ptr<app::XRecordInputHub> hub;
    std::shared_ptr<app::InputHub::Sink> selectionSink;
    std::unique_ptr<app::X11WorkspaceWatcher> watcher;
    std::shared_ptr<app::SubBarPanelController> subBar;
    std::shared_ptr<app::PopupInputMonitors> monitors;
    std::shared_ptr<app::PopupWindowController> controller;
    // Not owned: the factory in SetUp() hands the panel to the controller and keeps this pointer
    // for the tests. It is null until the controller first asks for a panel.
    FakePanel* panel = nullptr;
    core::ActionPtr group = std::make_shared<StubGroup>();
    int shows = 0;

    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        ASSERT_TRUE(input.ok());
        // The screen starts at (0, 0), and the tests pass panel frame coordinates straight to the
        // X pointer without converting them.
        screens->screens = {{{{0, 0}, {1280, 1024}}, {{0, 0}, {1280, 1024}}, 1}};
        hub = std::make_unique<app::XRecordInputHub>();
        // As in the application, where the selection monitor's sink runs all along, the recording
        // runs across showings: each showing's sink joins and leaves it.
        selectionSink = hub->makeSink({.buttons = true});
        ASSERT_TRUE(selectionSink->start([](const gleaner::GestureEvent&) {})) << hub->error();
        watcher = std::make_unique<app::X11WorkspaceWatcher>();
        ASSERT_TRUE(watcher->isWatching());
        Display* display = input.display();
        subBar = std::make_shared<app::SubBarPanelController>(app::SubBarPanelController::Collaborators{
            subBarPanel, nullptr, clock, screens, [] { return core::Point{}; }, &subBarHover});
        monitors = std::make_shared<app::PopupInputMonitors>(app::PopupInputMonitors::Collaborators{
            hub.get(), watcher.get(), [this] { return screens->screenSpace(); },
            [display](app::WorkspaceWatcher::WindowId window) {
                // Tells our windows from another program's by process id. Windows made by
                // makeWindow() belong to this process, while the spawned fixture has its own.
                return app::X11Windows::processOf(display, window) == ::getpid();
            },
            nullptr, nullptr, &barHover, &subBarHover});
        app::PopupWindowController::Collaborators collaborators{
            settings, ai, clock,
            [this] {
                auto made = std::make_unique<FakePanel>(journal);
                panel = made.get();
                return made;
            },
            bar, screens, std::make_shared<FakeFocus>(journal), actions, std::make_shared<FakePaletteRows>(journal)};
        // These are filled in by name after the positional ones, and must be set before the struct
        // is moved into the controller below.
        collaborators.subBar = subBar;
        collaborators.monitors = monitors;
        collaborators.hoverState = &barHover;
        controller = std::make_shared<app::PopupWindowController>(std::move(collaborators));
        bar->size = core::Size{356, 101};
        actions->bar = {std::make_shared<StubAction>("a"), group, std::make_shared<StubAction>("m")};
    }

    // Queued work runs only when the main queue is drained here, so a plain wait would never see
    // the controller react. The condition is tested after each drain, and a false result means it
    // did not hold within the 20 s allowed.
    bool pumpUntil(const std::function<bool()>& condition) {
        return DesktopSession::waitFor(
            [&] {
                mainQueue.drain();
                return condition();
            },
            20s);
    }
    bool showing() const { return panel && panel->isVisible(); }

    /// Shows the bar with the pointer resting on it, once the recording runs.
    void show() {
        ++shows;
        // An earlier part may have left the pointer far past the bar. The new showing uses the
        // same cursor position, so the last frame tells where to put the pointer; before the first
        // showing there is no frame to use.
        if (panel) {
            const auto f = panel->frame();
            input.moveTo(static_cast<int>(f.origin.x + 50), static_cast<int>(f.origin.y + 40));
        }
        // Runs whatever the previous part left in the queue while the bar is still hidden, so that
        // it does not act on the new showing.
        mainQueue.drain();
        core::SelectionContext context;
        context.text = "hello";
        context.cursorPosition = {600, 300};
        controller->show(context, true);
        ASSERT_TRUE(showing());
        ASSERT_TRUE(monitors->usesGlobalInput()) << hub->error();
        // The recording sees a move on the bar: it runs, and nothing before it is pending.
        settle(0);
    }
    /// A move on the bar, seen after everything sent before it. The recording starts with the
    /// sink but takes a moment to run: the pointer moves between two points until one is seen.
    void settle(int dx) {
        const auto f = panel->frame();
        // X moves the pointer to whole pixels, while the frame's origin may be fractional, so the
        // target is rounded first and the exact comparison below subtracts the true origin. With
        // an origin x of 400.5 and dx 0 the target is 460 and the local x is 59.5.
        const core::Point at{std::floor(f.origin.x) + 60 + dx, std::floor(f.origin.y) + 41};
        int step = 0;
        ASSERT_TRUE(pumpUntil([&] {
            const auto seen = barHover.location.get();
            if (seen && seen->y == at.y - f.origin.y &&
                (seen->x == at.x - f.origin.x || seen->x == at.x + 1 - f.origin.x)) {
                return true;
            }
            input.moveTo(static_cast<int>(at.x) + (step++ % 2), static_cast<int>(at.y));
            return false;
        })) << "showing " << shows << ": " << showing() << ", sink " << monitors->usesGlobalInput() << ", recording error '"
            << hub->error() << "', journal " << journal->size() << " entries, last " << journal->back();
    }
    // Button 5 is one wheel notch down in X, sent as a press and release like any button. XSync
    // returns once the server has processed both.
    void click(unsigned button) {
        XTestFakeButtonEvent(input.display(), button, True, CurrentTime);
        XTestFakeButtonEvent(input.display(), button, False, CurrentTime);
        XSync(input.display(), False);
    }
    // Without override_redirect the window manager handles this window, so it can be activated
    // like an application's.
    Window makeWindow(int x) {
        Display* display = input.display();
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, 600, 200, 150, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        return window;
    }
};

TEST_F(PopupDismissalDesktopTest, PointerWheelAndKeysThroughTheRecording) {
    // A window under the bar's place, as the selection's application would be: on the bare root
    // window the window manager turns a wheel notch into a change of desktop, which hides too.
    Display* display = input.display();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window backdrop = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1280, 1024, 0, CopyFromParent,
                                          InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(display, backdrop);
    XSync(display, False);
    // The desktop is unknown until the watcher reports it. Waiting gives the comparison at the end
    // of the test a real value.
    ASSERT_TRUE(pumpUntil([&] { return watcher->currentDesktop().get().has_value(); }));
    const auto desktop = watcher->currentDesktop().get();

    show();
    const auto f = panel->frame();
    // The two distances bracket the threshold: the bar must survive 150 past its right edge and
    // hide at 300.
    input.moveTo(static_cast<int>(f.origin.x + f.size.width + 150), static_cast<int>(f.origin.y + 40));
    settle(1);
    EXPECT_TRUE(showing()) << "150 from the bar is within the threshold";
    input.moveTo(static_cast<int>(f.origin.x + f.size.width + 300), static_cast<int>(f.origin.y + 40));
    EXPECT_TRUE(pumpUntil([&] { return !showing(); })) << "past the threshold";

    show();
    input.key(XK_a, true), input.key(XK_a, false);
    EXPECT_TRUE(pumpUntil([&] { return !showing(); })) << "a key";

    show();
    input.key(XK_Shift_L, true), input.key(XK_Shift_L, false);
    // With a whole-number origin this waits for a local x of 62 or 63, which the 60 or 61 from
    // show() cannot satisfy. The new move is recorded after the Shift events, so they have been
    // handled by the time the bar is checked.
    settle(2);
    EXPECT_TRUE(showing()) << "Shift alone";
    controller->hide();

    show();
    // Opens the sub-bar by calling the handler directly instead of clicking. The group is at index
    // 1 of the bar's actions a, g, m.
    controller->pointer().handleSubBarToggle(group, 1, {{70, 28}, {34, 29}});
    ASSERT_TRUE(subBar->isShowing());
    input.key(XK_Escape, true), input.key(XK_Escape, false);
    EXPECT_TRUE(pumpUntil([&] { return !subBar->isShowing(); }));
    settle(3);
    EXPECT_TRUE(showing()) << "the first Escape closes only the sub-bar";
    input.key(XK_Escape, true), input.key(XK_Escape, false);
    EXPECT_TRUE(pumpUntil([&] { return !showing(); })) << "the second hides the bar";

    show();
    click(5);
    EXPECT_TRUE(pumpUntil([&] { return !showing(); })) << "one wheel click";
    show();
    // Still on the starting desktop, so it was the wheel that hid the bar and not a change of
    // desktop.
    EXPECT_EQ(watcher->currentDesktop().get(), desktop);
    controller->hide();
}

TEST_F(PopupDismissalDesktopTest, AnotherWindowAfterTheGraceAndADesktopChange) {
    // A window of this process and the fixture's, another program's.
    const Window own = makeWindow(100);
    ASSERT_GT(session.spawn({VELLOQ_TEXT_FIXTURE}, {"ASAN_OPTIONS=detect_leaks=0"}), 0);
    std::string found;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        // The search prints the window id as text. The empty check matters because std::stoul
        // throws when there are no digits; it stops at the newline after the number.
        return session.run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "VelloqTextFixture"}, &found) ==
                   0 &&
               !found.empty();
    }));
    const Window fixture = std::stoul(found);
    const auto activate = [&](Window window) {
        ASSERT_EQ(session.run({"xdotool", "windowactivate", "--sync", std::to_string(window)}), 0);
        // xdotool returns when the window is active, but the watcher learns of it separately.
        // Waiting for its value lets the checks that follow look at the bar at once.
        ASSERT_TRUE(pumpUntil([&] { return watcher->activeWindow().get() == window; }));
    };
    activate(own);

    show();
    // The manual clock moves only when advanced, so the grace stays open however long xdotool
    // takes.
    activate(fixture);
    EXPECT_TRUE(showing()) << "within 0.3 s of showing";
    clock->advance(300ms);
    // Going back to our own window also makes the next activation of the fixture a real change,
    // since the fixture was already the active window.
    activate(own);
    EXPECT_TRUE(showing()) << "one of our own windows";
    activate(fixture);
    EXPECT_FALSE(showing()) << "another program's window after the grace";

    show();
    // The clock has not moved since this showing, so the grace for other windows is still open; a
    // desktop change hides the bar regardless.
    ASSERT_EQ(session.run({"xdotool", "set_desktop", "1"}), 0);
    EXPECT_TRUE(pumpUntil([&] { return !showing(); })) << "a desktop change";
    ASSERT_EQ(session.run({"xdotool", "set_desktop", "0"}), 0);
}

TEST_F(PopupDismissalDesktopTest, AClickInAShapedPanelsMarginLandsInTheWindowBeneath) {
    Display* display = input.display();
    XSetWindowAttributes attributes{};
    // Keeps the window manager from framing or moving the windows, so the coordinates below are
    // exact. Both windows select button presses, so the event names the one that was hit.
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask;
    const auto make = [&](int x, int y, unsigned width, unsigned height) {
        const Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                                            InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display, window);
        XSync(display, False);
        return window;
    };
    // Created first so that the panel is raised above it. It spans (300, 300) to (700, 600) and
    // surrounds the whole panel, so a click through any margin lands here.
    const Window beneath = make(300, 300, 400, 300);
    const Window panelWindow = make(350, 350, 200, 150);  // content 144 x 94 at (378, 378)
    app::X11WindowLayer layer;
    ASSERT_TRUE(layer.isAvailable());
    app::PanelInputShape::apply(layer, panelWindow, {200, 150}, 1);

    // Clicks once and returns the window that got the press, or 0 if none arrived in time. The
    // inner loop empties the queue and keeps the latest press, so none is left over for the next
    // call.
    const auto clickLandsIn = [&](int x, int y) -> Window {
        input.moveTo(x, y);
        click(1);
        Window target = 0;
        DesktopSession::waitFor([&] {
            XEvent event;
            while (XCheckMaskEvent(display, ButtonPressMask, &event)) target = event.xbutton.window;
            return target != 0;
        });
        return target;
    };
    // The shape is set on another connection, which the server may read after this one's clicks:
    // wait until a click in the margin passes through (a click in the content reaches the panel
    // with the shape or without it, so it cannot tell).
    ASSERT_TRUE(DesktopSession::waitFor([&] { return clickLandsIn(355, 355) == beneath; }))
        << "the margin's top-left corner";
    // The content ends at 378 + 144 = 522 and 378 + 94 = 472, so (540, 490) is outside it but
    // still within the panel, which ends at (550, 500).
    EXPECT_EQ(clickLandsIn(540, 490), beneath) << "the margin's bottom-right corner";
    EXPECT_EQ(clickLandsIn(400, 400), panelWindow) << "the content";
    EXPECT_EQ(clickLandsIn(379, 379), panelWindow) << "just inside the content";
}

}  // namespace
