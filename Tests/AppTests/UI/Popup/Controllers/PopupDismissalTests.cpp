/*
 * Checks which input, window, desktop and keyboard changes end a popup showing and which leave it
 * up. A shared fixture builds the controller over fakes; a test calls show(), pushes events
 * through the fake hub, workspace, menu tracker or bar callbacks, moves the manual clock, then
 * reads the panel's visibility and the mode store. Position helpers depend on the panel's frame,
 * so they need a show() first. The last two tests leave the fixture aside and check how the
 * monitors translate raw gestures and scale their positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "AppTests/UI/Popup/Support/HoverFakes.hpp"
#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupInputMonitors.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarPanelController.hpp"
#include "QuorinAction/UI/Popup/Model/PopupDismissalPolicy.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "Support/ManualClock.hpp"

// The popup controller with its real input monitors, sub-bar controller and hover states over
// fakes of the hub, the desktop's notices and the windows: events in, showings out.

namespace {

using namespace std::chrono_literals;
using namespace popuptest;
using app::PopupMode;
using gleaner::GestureEvent;
using GestureKind = GestureEvent::Kind;

// The id doubles as title and result text, so an action can be recognised wherever it turns up by
// the one string a test gave it.
class DismissalStubAction : public virtual core::Action {
  public:
    explicit DismissalStubAction(std::string id, core::ActionChrome::PopupBehavior behavior =
                                                     core::ActionChrome::PopupBehavior::perform)
        : id_(std::move(id)), behavior_(behavior) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    core::ActionChrome chrome() const override { return core::ActionChrome({.popupBehavior = behavior_}); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::ActionResult{core::result::Text{id_}}; }

private:
    std::string id_;
    core::ActionChrome::PopupBehavior behavior_;
};

// A group holds only the ids of its members. The actions themselves are looked up in the list
// handed to subActions().
class DismissalStubGroup final : public DismissalStubAction, public core::SubActionProviding {
  public:
    DismissalStubGroup(std::string id, std::vector<std::string> members)
        : DismissalStubAction(std::move(id), core::ActionChrome::PopupBehavior::showSubActions),
          members_(std::move(members)) {}
    // Filters the given list by member id, so the result keeps that list's order, and an id that
    // is not in the list adds nothing. With members m1 and m2 and a list a, g, m1, m2 it returns
    // m1, m2; a group built with no members returns an empty list.
    core::ActionList subActions(const core::ActionList& actions) const override {
        core::ActionList found;
        for (const auto& action : actions) {
            if (std::find(members_.begin(), members_.end(), action->id()) != members_.end()) found.push_back(action);
        }
        return found;
    }

private:
    std::vector<std::string> members_;
};

core::ActionPtr dismissalAction(const std::string& id) { return std::make_shared<DismissalStubAction>(id); }

// Members are destroyed in reverse order of declaration. The hub, workspace, hover states and menu
// tracker are handed out as raw pointers, so they are declared before the sub-bar, monitors and
// controller that use them and outlive the fixture's hold on those.
class PopupDismissalTest : public ::testing::Test {
public:
    // Declared first, so it is set up before the other members and torn down after them.
    core::ScopedMainQueue mainQueue;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::AIServiceManager ai{settings};
    Journal journal = makeJournal();
    std::shared_ptr<FakeBarView> bar = std::make_shared<FakeBarView>(journal);
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<FakeActionSource> actions = std::make_shared<FakeActionSource>();
    FakeInputHub hub;
    FakeWorkspace workspace;
    app::PopupHoverState barHover;
    app::PopupHoverState subBarHover;
    app::MenuTracking menus;
    std::shared_ptr<FakeSubBarPanel> subBarPanel = std::make_shared<FakeSubBarPanel>();
    std::shared_ptr<RecordingTooltip> tooltip = std::make_shared<RecordingTooltip>();
    // Read through a lambda by the sub-bar controller. send() does not change it, so a test in
    // which the sub-bar must see the pointer move sets this as well as sending the motion.
    core::Point pointer{0, 0};
    std::shared_ptr<app::SubBarPanelController> subBar;
    std::shared_ptr<app::PopupInputMonitors> monitors;
    std::shared_ptr<app::PopupWindowController> controller;
    // Not owned: the factory in SetUp gives the panel away and keeps this address. It is null
    // until the factory first runs, and must not be read once the controller holding the panel is
    // gone.
    FakePanel* panel = nullptr;
    // Its id and its place in the bar, index 2, are relied on by the tests that open the sub-bar.
    core::ActionPtr group = std::make_shared<DismissalStubGroup>("g", std::vector<std::string>{"m1", "m2"});

    void SetUp() override {
        // The sub-bar controller and the monitors are built before the popup controller, which
        // receives both through its collaborators. The lambdas capture the fixture and read the
        // pointer and screens when called, so a test can change these after SetUp.
        subBar = std::make_shared<app::SubBarPanelController>(app::SubBarPanelController::Collaborators{
            subBarPanel, nullptr, clock, screens, [this] { return pointer; }, &subBarHover});
        // No input fallback is given here, so events can come only from the hub. The test that
        // refuses to start the hub builds its own monitors with one.
        monitors = std::make_shared<app::PopupInputMonitors>(app::PopupInputMonitors::Collaborators{
            &hub, &workspace, [this] { return screens->screenSpace(); },
            [](app::WorkspaceWatcher::WindowId window) { return window == ownWindow; }, nullptr, nullptr, &barHover,
            &subBarHover, &menus});
        app::PopupWindowController::Collaborators collaborators{
            settings, ai, clock,
            [this] {
                auto made = std::make_unique<FakePanel>(journal);
                panel = made.get();
                return made;
            },
            bar, screens, std::make_shared<FakeFocus>(journal), actions, std::make_shared<FakePaletteRows>(journal)};
        collaborators.subBar = subBar;
        collaborators.monitors = monitors;
        collaborators.hoverState = &barHover;
        collaborators.tooltip = tooltip;
        controller = std::make_shared<app::PopupWindowController>(std::move(collaborators));
        // Tests depend on these margins: onBar(), 40 points in from the frame's corner, lies 12
        // points inside the bar, while a point 3 points in falls in the margin and counts as a
        // click elsewhere.
        bar->size = core::Size{356, 101};  // a bar 300 x 45 inside its 28-point margins
        // The order matters to the hover tests: c at index 3 is the group's neighbour and d at
        // index 4 is two buttons away. The group's members are in the same list, since
        // subActions() can only pick from what it is given.
        actions->bar = {dismissalAction("a"), dismissalAction("b"), group,
                        dismissalAction("c"), dismissalAction("d"), dismissalAction("m1"),
                        dismissalAction("m2")};
    }

    // Starts a showing with a selection at a fixed cursor position, so frames are repeatable. A
    // failed assertion in here returns from this helper only; the calling test goes on to its next
    // line.
    void show() {
        core::SelectionContext context;
        context.text = "hello";
        context.cursorPosition = {600, 300};
        controller->show(context, true);
        ASSERT_TRUE(panel && panel->isVisible());
    }
    // May be asked before the first showing, hence the null check. frame() and onBar() have none
    // and need a panel.
    bool showing() const { return panel && panel->isVisible(); }
    core::Rect frame() const { return panel->frame(); }
    /// A point in the bar's clickable content.
    core::Point onBar() const { return {frame().origin.x + 40, frame().origin.y + 40}; }

    // Builds one raw gesture and hands it to the hub. Buttons are 1 for left, 2 for middle and 3
    // for right, and bit 1 of state is Shift. Escape is marked by its own flag, so a keyPress with
    // the defaults stands for some other key.
    void send(GestureKind kind, core::Point at = {}, std::uint32_t button = 0, std::uint32_t state = 0,
              bool escape = false, core::Point scroll = {}) {
        GestureEvent event;
        event.kind = kind;
        event.position = at;
        event.button = button;
        event.state = state;
        event.isEscape = escape;
        event.scrollDelta = scroll;
        hub.send(event);
    }
    /// Opens the sub-bar for the group's button (index 2) at once.
    void openSubBar() {
        // Goes through the callbacks the bar was last given, as a click on the button would, and
        // skips the dwell delay. The frame is relative to the panel. Being a toggle, it is meant
        // for a moment when the sub-bar is closed.
        bar->last().callbacks->onSubBarToggle(group, 2, {{100, 28}, {34, 29}});
        ASSERT_TRUE(subBar->isShowing());
    }

    // Windows 3, 4, 5, 9 and 42 play other applications in the tests, so this number has to stay
    // different from those. Being static, it can be read by the lambda in SetUp that captures
    // nothing.
    static constexpr app::WorkspaceWatcher::WindowId ownWindow = 7;
};

TEST_F(PopupDismissalTest, TheSinkRunsOnlyWhileAPopupShowsAndTheEventsHideIt) {
    struct Case {
        const char* name;
        std::function<void(PopupDismissalTest&)> act;
        bool hides;
    };
    // The two motion cases bracket the distance limit: a point 150 to the left of the frame keeps
    // the bar and one 240 to the left hides it. Clicks are judged against the visible bar and not
    // the whole panel, so the margin counts as outside.
    const Case cases[] = {
        {"moving within the threshold", [](auto& t) { t.send(GestureKind::pointerMotion, {t.frame().origin.x - 150, 300}); }, false},
        {"moving past the threshold", [](auto& t) { t.send(GestureKind::pointerMotion, {t.frame().origin.x - 240, 300}); }, true},
        {"a click elsewhere", [](auto& t) { t.send(GestureKind::buttonPress, {5, 5}, 1); }, true},
        {"a click on the bar", [](auto& t) { t.send(GestureKind::buttonPress, t.onBar(), 1); }, false},
        {"a click in the bar's margin", [](auto& t) { t.send(GestureKind::buttonPress, {t.frame().origin.x + 3, t.frame().origin.y + 3}, 1); }, true},
        {"a middle click", [](auto& t) { t.send(GestureKind::buttonPress, {5, 5}, 2); }, false},
        {"one wheel notch", [](auto& t) { t.send(GestureKind::scroll, {5, 5}, 0, 0, false, {0, -1}); }, true},
        {"a key", [](auto& t) { t.send(GestureKind::keyPress); }, true},
        {"Shift alone", [](auto& t) { t.send(GestureKind::modifiersChanged, {}, 0, 1); }, false},
    };
    EXPECT_EQ(hub.running(), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        // Exactly one sink, also on later rounds: a new showing must not leave an earlier one's
        // sink running beside its own.
        EXPECT_EQ(hub.running(), 1u);
        c.act(*this);
        EXPECT_EQ(showing(), !c.hides);
        // Called even when the event already hid the popup, so this also covers hiding twice in a
        // row.
        controller->hide();
        EXPECT_EQ(hub.running(), 0u);  // removed at every hide
    }
    ASSERT_FALSE(hub.sinks.empty());
    // The hub keeps weak references. The first sink must be gone altogether after the hides, not
    // merely stopped.
    EXPECT_EQ(hub.sinks.front().lock(), nullptr);
    // The hub did start, so monitoring counts as global, and the flag keeps that value after the
    // hide.
    EXPECT_TRUE(barHover.usesGlobalMouseMonitoring.get());
}

TEST_F(PopupDismissalTest, ShiftClickAndRightClickMakeTheIntentSecondary) {
    show();
    // The last argument sets the Shift bit. The plain press that follows must bring the intent
    // back to primary, so the intent comes from the latest press and does not stick.
    send(GestureKind::buttonPress, onBar(), 1, 1);
    EXPECT_EQ(controller->showing().clickIntent, app::PopupWindowController::ClickIntent::secondary);
    send(GestureKind::buttonPress, onBar(), 1);
    EXPECT_EQ(controller->showing().clickIntent, app::PopupWindowController::ClickIntent::primary);

    // A right click on a group scopes the palette to it; released outside, nothing happens.
    controller->pointer().updateHoveredAction(group);
    // The press only marks a right click as under way; the place of the release decides. Let go at
    // (5, 5) it leaves the mode at actions, let go on the bar it opens the palette with the
    // hovered group as its scope.
    send(GestureKind::buttonPress, onBar(), 3);
    EXPECT_TRUE(controller->showing().pointer.isRightClickInProgress);
    send(GestureKind::buttonRelease, {5, 5}, 3);
    EXPECT_EQ(controller->mode(), PopupMode::actions);
    EXPECT_TRUE(showing());
    send(GestureKind::buttonPress, onBar(), 3);
    send(GestureKind::buttonRelease, onBar(), 3);
    EXPECT_EQ(controller->mode(), PopupMode::search);
    ASSERT_TRUE(controller->modeStore().scope.get());
}

// The grace applies to another window becoming active, not to a desktop change, which hides even
// at 0 ms and even a modal card.
TEST_F(PopupDismissalTest, ApplicationAndDesktopChangesWithTheGrace) {
    struct Case {
        const char* name;
        std::chrono::milliseconds after;
        std::optional<app::WorkspaceWatcher::WindowId> activated;  // none: the desktop changes
        bool modalCard;
        bool hides;
    };
    // The limit itself counts as after the grace: a switch 290 ms into the showing is ignored and
    // one at exactly 300 ms hides. Our own window never counts as a switch, here tried at 2 s.
    const Case cases[] = {
        {"another window within the grace", 290ms, 3, false, false},
        {"another window after the grace", 300ms, 4, false, true},
        {"our own window", 2s, ownWindow, false, false},
        {"a modal card survives another window", 2s, 5, true, false},
        {"a desktop change hides at once", 0ms, std::nullopt, false, true},
        {"even a modal card", 0ms, std::nullopt, true, true},
    };
    // Lives outside the loop so that each desktop case sets a number not used before, first 1 and
    // then 2. Setting the same number again would be no change.
    std::uint32_t desktop = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        // A card becomes modal in two steps: the content mode, then the pin.
        if (c.modalCard) {
            controller->modeStore().mode.set(PopupMode::content);
            controller->pinCard();
        }
        clock->advance(c.after);
        if (c.activated) {
            workspace.active.set(c.activated);
        } else {
            workspace.desktop.set(++desktop);
        }
        EXPECT_EQ(showing(), !c.hides);
        controller->hide();
        // Done after the hide, so that no showing sees it and the next case starts with no active
        // window.
        workspace.active.set(std::nullopt);
    }
}

// The panel taking the keyboard leaves no active window; handing the keyboard back makes the
// same window active again, which is no switch to another one: within the showing, or named by
// a busy window manager only once the next showing (the card after the palette) began.
TEST_F(PopupDismissalTest, TheWindowActiveAtTheShowingComingBackIsNoSwitch) {
    for (const bool namedInTheNextShowing : {false, true}) {
        SCOPED_TRACE(namedInTheNextShowing ? "named in the next showing" : "named in the same showing");
        workspace.active.set(3);
        show();
        // Well past the 300 ms grace, so the popup stays because the window is recognised and not
        // because the switch came early.
        clock->advance(2s);
        workspace.active.set(std::nullopt);
        // The second round ends the showing while no window is active. Window 3 is then named 2 s
        // into the next showing, so the memory of it has to outlast the hide.
        if (namedInTheNextShowing) {
            controller->hide();
            show();
            clock->advance(2s);
        }
        workspace.active.set(3);
        EXPECT_TRUE(showing());
        // A window that is really different still hides, which shows that the check above did not
        // pass merely because window changes were being ignored.
        workspace.active.set(4);
        EXPECT_FALSE(showing());
        controller->hide();
    }
}

TEST_F(PopupDismissalTest, TheFirstDesktopTheWindowManagerNamesIsNoChange) {
    // With no desktop known when the showing starts, the first number is only the starting point:
    // going from none to 0 keeps the popup, going from 0 to 1 hides it.
    workspace.desktop.set(std::nullopt);
    show();
    workspace.desktop.set(0u);
    EXPECT_TRUE(showing());
    workspace.desktop.set(1u);
    EXPECT_FALSE(showing());
}

TEST_F(PopupDismissalTest, AMenuOfOursKeepsTheBarUntilItCloses) {
    show();
    // Takes the showing past the grace, so that the menu alone explains why the deactivation below
    // is ignored.
    clock->advance(1s);
    controller->pointer().menuDidBeginTracking();
    send(GestureKind::buttonPress, {5, 5}, 1);
    send(GestureKind::keyPress);
    send(GestureKind::scroll, {5, 5}, 0, 0, false, {0, 1});
    controller->pointer().appDidDeactivate();
    EXPECT_TRUE(showing());
    controller->pointer().menuDidEndTracking();
    // The same call that was ignored three lines of events ago now hides the popup, because the
    // menu has closed.
    controller->pointer().appDidDeactivate();
    EXPECT_FALSE(showing());

    // An application switch after the grace still hides while a menu tracks.
    show();
    clock->advance(1s);
    controller->pointer().menuDidBeginTracking();
    workspace.active.set(9);
    EXPECT_FALSE(showing());
    EXPECT_FALSE(controller->showing().pointer.isMenuTracking);  // reset by the hide
}

// The panel losing the keyboard it holds ends the showing, as a click elsewhere would; the
// keyboard given back by the controller itself (leaving the palette) is no loss.
TEST_F(PopupDismissalTest, ThePanelLosingTheKeyboardHidesUnlessTheCardIsModal) {
    struct Case {
        const char* name;
        bool modalCard;
        bool leavesPaletteFirst;
        bool hides;
    };
    // Each case enters the palette first, since that is what lets the panel take the keyboard. In
    // the last one exitSearch() has already handed the keyboard back, so the notice that follows
    // is not a loss.
    const Case cases[] = {
        {"the palette loses the keyboard", false, false, true},
        {"a moved card keeps it", true, false, false},
        {"the palette left first", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        controller->enterSearch();
        ASSERT_TRUE(panel->state.allowsKey);
        // Set by hand: entering the palette allows the panel to take the keyboard, but here no
        // window system exists to grant it.
        panel->isKey = true;  // the window system gave the panel the keyboard
        if (c.modalCard) {
            controller->modeStore().mode.set(PopupMode::content);
            controller->pinCard();
        }
        if (c.leavesPaletteFirst) controller->exitSearch();
        panel->resignKey();
        EXPECT_EQ(showing(), !c.hides);
        controller->hide();
    }

    // A notice arriving after the showing ended does nothing.
    show();
    controller->enterSearch();
    controller->hide();
    // Counted after the hide. An unchanged count shows that the late notice caused no further
    // recorded call, which visibility alone could not tell, the panel being hidden already.
    const auto before = journal->size();
    panel->state.allowsKey = true;
    panel->isKey = true;
    panel->resignKey();
    EXPECT_FALSE(showing());
    EXPECT_EQ(journal->size(), before);
}

// The toolkit tells of a deactivation later than the window system tells the panel of its
// keyboard: until the panel is given the keyboard of its new stretch of key mode (the card just
// shown after the palette went), and while it holds it, a deactivation is an earlier stretch's.
// Once the panel lost this stretch's keyboard (to a preview of ours, say), it counts.
TEST_F(PopupDismissalTest, ADeactivationCountsOnlyOnceThePanelLostTheKeyboardOfItsStretch) {
    struct Case {
        const char* name;
        bool awaiting;
        bool holds;
        bool hides;
    };
    // Either flag alone is enough to have the deactivation ignored. Only with both false, the
    // keyboard given and then lost, does it hide the popup.
    const Case cases[] = {
        {"not yet given the keyboard", true, false, false},
        {"holding it", false, true, false},
        {"lost it", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        clock->advance(1s);
        controller->enterSearch();
        panel->awaitingKeyboard = c.awaiting;
        panel->holdsKeyboardNow = c.holds;
        controller->pointer().appDidDeactivate();
        EXPECT_EQ(showing(), !c.hides);
        // The same showing once the panel's keyboard of this stretch is gone.
        panel->awaitingKeyboard = false;
        panel->holdsKeyboardNow = false;
        controller->pointer().appDidDeactivate();
        EXPECT_FALSE(showing());
    }
}

// The tray menu's opening and closing reach a showing through its monitors.
TEST_F(PopupDismissalTest, TheTrayMenuKeepsTheBarWhileItIsOpen) {
    show();
    clock->advance(1s);
    // Goes through the menu tracker given to the monitors, where the earlier menu test calls the
    // controller's pointer part directly.
    menus.didBegin();
    EXPECT_TRUE(controller->showing().pointer.isMenuTracking);
    send(GestureKind::buttonPress, {5, 5}, 1);
    controller->pointer().appDidDeactivate();
    EXPECT_TRUE(showing());
    menus.didEnd();
    EXPECT_FALSE(controller->showing().pointer.isMenuTracking);
    send(GestureKind::buttonPress, {5, 5}, 1);
    EXPECT_FALSE(showing());

    // Between showings nothing listens; a menu left open does not carry into the next showing.
    menus.didBegin();
    show();
    EXPECT_FALSE(controller->showing().pointer.isMenuTracking);
    send(GestureKind::buttonPress, {5, 5}, 1);
    EXPECT_FALSE(showing());
    menus.didEnd();
}

TEST_F(PopupDismissalTest, EscapeClosesTheSubBarFirst) {
    show();
    openSubBar();
    EXPECT_TRUE(controller->modeStore().isSubBarActive.get());
    EXPECT_EQ(controller->modeStore().activeSubGroupID.get(), "g");
    // The last argument marks the key as Escape. The first press is used up by the sub-bar, and
    // the mode store must drop both the active flag and the group id with it; the second press
    // finds no sub-bar and hides the popup.
    send(GestureKind::keyPress, {}, 0, 0, true);
    EXPECT_FALSE(subBar->isShowing());
    EXPECT_FALSE(controller->modeStore().isSubBarActive.get());
    EXPECT_FALSE(controller->modeStore().activeSubGroupID.get());
    EXPECT_TRUE(showing());
    send(GestureKind::keyPress, {}, 0, 0, true);
    EXPECT_FALSE(showing());
}

TEST_F(PopupDismissalTest, DwellToggleAndCancel) {
    show();
    bar->last().callbacks->onSubBarDwell(group, 2, {{100, 28}, {34, 29}});
    // The dwell lasts 150 ms: at 149 the sub-bar is still closed, and one more millisecond opens
    // it.
    clock->advance(149ms);
    EXPECT_FALSE(subBar->isShowing());
    clock->advance(1ms);
    EXPECT_TRUE(subBar->isShowing());
    ASSERT_TRUE(subBarPanel->content);
    EXPECT_EQ(subBarPanel->content->subActions.size(), 2u);
    // The button's frame reaches the sub-bar in screen coordinates.
    EXPECT_EQ(subBar->activeState()->parentButtonFrame.origin,
              (core::Point{frame().origin.x + 100, frame().origin.y + 28}));
    // The group is already open, so a toggle closes it, even though a dwell and not a click opened
    // it.
    controller->pointer().handleSubBarToggle(group, 2, {{100, 28}, {34, 29}});
    EXPECT_FALSE(subBar->isShowing());
    EXPECT_FALSE(controller->modeStore().isSubBarActive.get());

    // Moving off the button before the dwell ends opens nothing.
    bar->last().callbacks->onSubBarDwell(group, 2, {{100, 28}, {34, 29}});
    // Cancelled 100 ms in, then run for another second. If the timer had survived, it would have
    // fired 50 ms after the cancel.
    clock->advance(100ms);
    bar->last().callbacks->onCancelSubBarDwell();
    clock->advance(1s);
    EXPECT_FALSE(subBar->isShowing());

    // A group without members closes what is open and says no sub-bar is active.
    openSubBar();
    // The sub-bar is opened just before so that there is something to close. This group finds no
    // members in the list, so nothing opens in its place and the active flag must go back to
    // false.
    controller->pointer().handleSubBarToggle(std::make_shared<DismissalStubGroup>("empty", std::vector<std::string>{}),
                                   4, {});
    EXPECT_FALSE(subBar->isShowing());
    EXPECT_FALSE(controller->modeStore().isSubBarActive.get());
}

TEST_F(PopupDismissalTest, PointerMovementKeepsClosesOrGracesTheSubBar) {
    struct Case {
        const char* name;
        const char* hovered;  // the bar action under the pointer
        bool overBar;
        bool closesAtOnce;
        bool closesAfterGrace;
    };
    // Judged by button position: the group is at index 2, so c, one away, keeps the sub-bar and d,
    // two away, closes it at once. Away from both bars it stays open at first, so the pointer can
    // still reach it, and is closed by 350 ms.
    const Case cases[] = {
        {"on the group's own button", "g", true, false, false},
        {"on the next button", "c", true, false, false},
        {"two buttons away", "d", true, true, true},
        {"off both bars", "", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        openSubBar();
        const auto sub = subBar->panelFrame();
        // Hover is set by id, without working out where the button lies. The empty id of the last
        // case matches no action, so nothing is hovered.
        for (const auto& a : actions->bar) {
            if (a->id() == c.hovered) controller->pointer().updateHoveredAction(a);
        }
        // Set before the motion is sent, as the sub-bar controller reads this variable while the
        // event carries its own copy. The outside point is 60 right of the sub-bar's edge and 60
        // above its top.
        pointer = c.overBar ? onBar() : core::Point{sub.origin.x + sub.size.width + 60, sub.origin.y - 60};
        send(GestureKind::pointerMotion, pointer);
        EXPECT_EQ(subBar->isShowing(), !c.closesAtOnce);
        clock->advance(350ms);
        EXPECT_EQ(subBar->isShowing(), !c.closesAfterGrace);
        // Only the sub-bar is at stake: the points used are near enough to leave the popup itself
        // up.
        EXPECT_TRUE(showing());
        controller->hide();
    }
}

TEST_F(PopupDismissalTest, TheDistanceRuleFollowsTheSubBarOpeningAndClosingWithinAShowing) {
    show();
    // Worked out anew at each call, because the sub-bar's frame is needed and it has to be open
    // then. The sub-bar can lie on either side of the bar, so the 210 points are added on
    // whichever side leads away from it.
    const auto far = [&] {
        // Beyond the sub-bar on the side away from the bar: near the sub-bar, far from the bar.
        const auto sub = subBar->panelFrame();
        const double x = sub.origin.x + sub.size.width / 2;
        return sub.origin.y < frame().origin.y ? core::Point{x, sub.origin.y - 210}
                                               : core::Point{x, sub.origin.y + sub.size.height + 210};
    };
    openSubBar();
    const auto point = far();
    // The limit depends on the visible area of the panel's screen. If the panel reports none, the
    // work area of the first screen is used.
    const double threshold =
        app::PopupMetrics::dismissalDistance(panel->screenVisibleFrame().value_or(screens->screenSpace().workArea(0)));
    // Guards for the set-up: the point must be too far from the bar yet close enough to the
    // sub-bar. Should sizes or limits change, the test stops here and does not go on to prove
    // nothing.
    ASSERT_GT(app::PopupDismissalPolicy::distance(point, frame()), threshold);
    ASSERT_LE(app::PopupDismissalPolicy::distance(point, subBar->panelFrame()), threshold);
    send(GestureKind::pointerMotion, point);
    EXPECT_TRUE(showing());  // the open sub-bar keeps it
    send(GestureKind::keyPress, {}, 0, 0, true);
    ASSERT_FALSE(subBar->isShowing());
    // Shifted by one point, so that this is a new position and not a repeat of the last motion.
    send(GestureKind::pointerMotion, {point.x, point.y + 1});
    EXPECT_FALSE(showing());  // the same place with the sub-bar closed is too far

    // Opened again in a new showing, the sub-bar keeps the bar once more.
    show();
    openSubBar();
    send(GestureKind::pointerMotion, far());
    EXPECT_TRUE(showing());
}

TEST_F(PopupDismissalTest, MonitorsThatOutliveTheControllerDeliverToNoOne) {
    show();
    ASSERT_EQ(hub.running(), 1u);
    // The fixture still holds the monitors, so they stay alive without their controller. The panel
    // pointer must not be used from here on, which is why the test reads the hover state and not
    // showing().
    controller.reset();
    // Under the sanitizer a delivery to the gone controller fails here.
    send(GestureKind::pointerMotion, {5, 5});
    send(GestureKind::buttonPress, {5, 5}, 1);
    send(GestureKind::keyPress);
    // Window changes arrive through the workspace and not the hub, so this second way in is tried
    // as well.
    workspace.active.set(app::WorkspaceWatcher::WindowId{42});
    EXPECT_EQ(barHover.location.get(), std::nullopt);
}

TEST_F(PopupDismissalTest, BarTooltipsGoOnTheScreenAndAvoidAnOpenSubBar) {
    show();
    const auto& callbacks = *bar->last().callbacks;
    // The button's frame is given relative to the panel and must arrive moved by the panel's
    // origin, with its size unchanged: (40, 30) becomes the origin plus (40, 30).
    callbacks.onShowTooltip("Copy", {{40, 30}, {34, 29}}, "glass", true);
    ASSERT_EQ(tooltip->shown.size(), 1u);
    EXPECT_EQ(tooltip->shown[0].targetScreenFrame,
              (core::Rect{{frame().origin.x + 40, frame().origin.y + 30}, {34, 29}}));
    EXPECT_TRUE(tooltip->shown[0].avoidanceRects.empty());
    // The text may be as wide as the panel less 32; a panel 356 wide would allow 324.
    EXPECT_EQ(tooltip->shown[0].maxWidth, frame().size.width - 32);
    openSubBar();
    callbacks.onShowTooltip("Copy", {{40, 30}, {34, 29}}, "glass", true);
    ASSERT_EQ(tooltip->shown.size(), 2u);
    EXPECT_EQ(tooltip->shown[1].avoidanceRects, (std::vector<core::Rect>{subBar->panelFrame()}));
    // A frame of zero size stands for a button scrolled out of view. The request is dropped, so
    // the count stays at 2.
    callbacks.onShowTooltip("Scrolled away", {{40, 30}, {0, 0}}, "glass", true);
    EXPECT_EQ(tooltip->shown.size(), 2u);
}

TEST_F(PopupDismissalTest, HoverLocationsArePublishedInThePanelAndClearedAtHide) {
    show();
    std::vector<std::optional<core::Point>> published;
    // Kept in a variable so that the subscription lasts through the test. It is declared after the
    // vector it writes to and so ends before it.
    auto subscription = barHover.location.subscribe([&](const auto& p) { published.push_back(p); });
    const auto origin = frame().origin;
    send(GestureKind::pointerMotion, {origin.x + 10, origin.y + 12});
    send(GestureKind::pointerMotion, {origin.x + 10, origin.y + 12});  // the same place: nothing new
    send(GestureKind::pointerMotion, {origin.x - 5, origin.y});
    // Three motions give two entries: (10, 12) relative to the panel, nothing for the repeat, and
    // an empty value once the pointer is 5 points left of the panel.
    EXPECT_EQ(published, (std::vector<std::optional<core::Point>>{core::Point{10, 12}, std::nullopt}));
    // Puts a location back, as the last motion left it empty and the hide would have nothing to
    // clear.
    send(GestureKind::pointerMotion, {origin.x + 20, origin.y + 12});
    controller->hide();
    EXPECT_EQ(barHover.location.get(), std::nullopt);
}

TEST_F(PopupDismissalTest, WithoutTheHubTheFallbackDeliversAndNothingIsGlobal) {
    // Whether a handler is set serves as the running flag: start() stores it and stop() clears it.
    struct RecordingFallback final : app::PopupInputFallback {
        void start(std::function<void(const app::PopupInputEvent&)> h) override { handler = std::move(h); }
        void stop() override { handler = nullptr; }
        std::function<void(const app::PopupInputEvent&)> handler;
    };
    auto fallback = std::make_shared<RecordingFallback>();
    // Set before show(), since the hub is asked to start only when a showing begins.
    hub.startsOK = false;
    monitors = std::make_shared<app::PopupInputMonitors>(app::PopupInputMonitors::Collaborators{
        &hub, &workspace, [this] { return screens->screenSpace(); }, nullptr, nullptr, fallback, &barHover,
        &subBarHover});
    app::PopupWindowController::Collaborators collaborators{
        settings, ai, clock,
        [this] {
            auto made = std::make_unique<FakePanel>(journal);
            panel = made.get();
            return made;
        },
        bar, screens, std::make_shared<FakeFocus>(journal), actions, std::make_shared<FakePaletteRows>(journal)};
    // Of the optional parts just the monitors are set here, so this controller runs without the
    // sub-bar, hover state and tooltip that SetUp adds.
    collaborators.monitors = monitors;
    controller = std::make_shared<app::PopupWindowController>(std::move(collaborators));
    show();
    ASSERT_TRUE(fallback->handler);
    // False because the events come from the fallback, where a started hub leaves it true.
    EXPECT_FALSE(barHover.usesGlobalMouseMonitoring.get());
    fallback->handler({app::PopupInputEvent::Kind::keyDown, {}, false, false, {}});
    EXPECT_FALSE(showing());
    EXPECT_FALSE(fallback->handler);
}

TEST(PopupInputMonitors, ConvertKeepsKindPositionShiftAndEscapeOnly) {
    using Kind = app::PopupInputEvent::Kind;
    // A screen at scale 2 to the right of one at scale 1: native positions become logical ones.
    const app::ScreenSpace screens({{{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}, 1},
                                    {{{1920, 0}, {2560, 1440}}, {{1920, 0}, {2560, 1440}}, 2}});
    // An empty expected value means that the gesture is dropped and no event is made of it.
    struct Case {
        const char* name;
        GestureEvent event;
        std::optional<app::PopupInputEvent> expected;
    };
    const auto gesture = [](GestureKind kind, core::Point at, std::uint32_t button, std::uint32_t state, bool escape,
                            std::uint32_t keysym = 0, core::Point scroll = {}) {
        GestureEvent e;
        e.kind = kind, e.position = at, e.button = button, e.state = state, e.isEscape = escape, e.keysym = keysym;
        e.scrollDelta = scroll;
        return e;
    };
    // On the second screen positions shrink around that screen's own origin: native (2920, 400)
    // becomes 1920 + 1000 / 2 = 2420 and 400 / 2 = 200. In the first case the extra state bit 4 is
    // ignored and only Shift is carried over.
    const Case cases[] = {
        {"left press with Shift", gesture(GestureKind::buttonPress, {10, 20}, 1, 1 | 4, false),
         app::PopupInputEvent{Kind::leftMouseDown, {10, 20}, true, false, {}}},
        {"right release on the scaled screen", gesture(GestureKind::buttonRelease, {2920, 400}, 3, 0, false),
         app::PopupInputEvent{Kind::rightMouseUp, {2420, 200}, false, false, {}}},
        {"middle button", gesture(GestureKind::buttonPress, {10, 20}, 2, 0, false), std::nullopt},
        {"Escape without its keysym", gesture(GestureKind::keyPress, {10, 20}, 0, 0, true, 0xff1b),
         app::PopupInputEvent{Kind::keyDown, {10, 20}, false, true, {}}},
        {"a key for the window of ours that has the keyboard", [&] {
             // The same gesture as in the case before, which gave a keyDown. The own-window flag
             // alone makes the difference, so a key typed into a window of ours is not reported as
             // well.
             auto e = gesture(GestureKind::keyPress, {10, 20}, 0, 0, true, 0xff1b);
             e.inOwnWindow = true;
             return e;
         }(), std::nullopt},
        {"a notch", gesture(GestureKind::scroll, {10, 20}, 0, 0, false, 0, {0, -1}),
         app::PopupInputEvent{Kind::scrollWheel, {10, 20}, false, false, {app::PopupInputEvent::ScrollPhase::none, false, 0, -1}}},
        {"Shift going down", gesture(GestureKind::modifiersChanged, {10, 20}, 0, 1, false),
         app::PopupInputEvent{Kind::modifiersChanged, {10, 20}, true, false, {}}},
        {"motion", gesture(GestureKind::pointerMotion, {10, 20}, 0, 0, false),
         app::PopupInputEvent{Kind::mouseMoved, {10, 20}, false, false, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::PopupInputMonitors::convert(c.event, screens), c.expected);
    }
}

TEST(PopupInputMonitors, ShowingsOnScaledScreensDeliverLogicalPositionsAndOthersNativeOnes) {
    using Screen = app::ScreenSpace::Screen;
    const Screen plain{{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}, 1};
    // A ratio of 0 must act as 1. Dividing by it would ruin the positions on this screen.
    const Screen unknownRatio{{{1920, 0}, {2560, 1440}}, {{1920, 0}, {2560, 1440}}, 0};
    const Screen scaled{{{1920, 0}, {2560, 1440}}, {{1920, 0}, {2560, 1440}}, 2};
    struct Case {
        const char* name;
        std::vector<Screen> screens;
        core::Point expected;
    };
    // Motion at native (2920, 400): on the second screen when there is one.
    const Case cases[] = {
        {"no screens", {}, {2920, 400}},
        {"one screen at ratio 1", {plain}, {2920, 400}},
        {"a ratio that reads as 1", {plain, unknownRatio}, {2920, 400}},
        {"one screen of two at ratio 2", {plain, scaled}, {2420, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and declared before the monitors, which hold its address and are
        // therefore destroyed first.
        FakeInputHub hub;
        app::PopupInputMonitors::Collaborators collaborators;
        collaborators.hub = &hub;
        collaborators.screens = [&] { return app::ScreenSpace(c.screens); };
        app::PopupInputMonitors monitors(std::move(collaborators));
        std::vector<core::Point> delivered;
        app::PopupInputHandlers handlers;
        handlers.onInput = [&](const app::PopupInputEvent& event) { delivered.push_back(event.location); };
        // The handlers are in place before setup() starts the delivery.
        monitors.setHandlers(std::move(handlers));
        monitors.setup();
        GestureEvent motion;
        motion.kind = GestureKind::pointerMotion;
        motion.position = {2920, 400};
        hub.send(motion);
        // Compares the whole list, so a second delivery of the one motion would fail as well.
        EXPECT_EQ(delivered, std::vector<core::Point>{c.expected});
    }
}

}  // namespace
