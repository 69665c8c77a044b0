/*
 * Drives a real popup controller against fakes for its panel, bar, screens, focus, toast and
 * inline evaluations, and checks what each showing does to them. A showing starts with show(),
 * gets a session ID and ends with hide() or the next show(); late callbacks are matched against
 * that ID. The fakes write to one shared journal, so the order of steps across them can be
 * compared. Work put off to the next turn runs when a test drains the main queue, which lets it
 * check the state before and after. The controller's mode store carries the state the bar and the
 * palette read.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "AppTests/UI/Popup/Support/BarActions.hpp"
#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "Core/Actions/PasteRequiringAction.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "QuorinAction/UI/Popup/Model/PopupBarLayout.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "Support/ManualClock.hpp"

namespace {

using app::PopupMode;
using app::PopupWindowController;
using Anchor = app::PopupHorizontalAnchor;
using namespace popuptest;

// Title and result text both equal the ID, so an action is recognised wherever it turns up. The
// virtual base lets a subclass add a second action interface that also derives virtually from
// core::Action without ending up with two actions in one object.
class StubAction : public virtual core::Action {
public:
    explicit StubAction(std::string id, bool inlineResult = false) : id_(std::move(id)), inline_(inlineResult) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    // The chrome flag is what marks an action for inline evaluation. Actions made without it are
    // expected to cause no evaluation at all.
    core::ActionChrome chrome() const override { return core::ActionChrome({.isInlineResult = inline_}); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::ActionResult{core::result::Text{id_}}; }

private:
    std::string id_;
    bool inline_;
};

// Adds no behaviour of its own: the second base is what marks it as an action that needs a place
// to paste into.
class StubPasteAction final : public StubAction, public core::PasteRequiringAction {
public:
    using StubAction::StubAction;
};

class StubGroup final : public StubAction, public core::SubActionProviding {
public:
    StubGroup(std::string id, std::vector<std::string> members) : StubAction(std::move(id)), members_(std::move(members)) {}
    // Walks the given list and not members_, so the result follows the order of that list. Members
    // missing from it are left out.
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

/// The palette's rows: records each row asked for and answers `answer`.
class FakePaletteRowRunner final : public app::PaletteRowRunning {
public:
    // Records the row even when the answer is false, so a test can tell a row that was refused by
    // the runner from one that never reached it.
    bool runPaletteRow(int row) override {
        rows.push_back(row);
        return answer;
    }
    std::vector<int> rows;
    bool answer = false;
};

core::ActionPtr controllerAction(const std::string& id, bool inlineResult = false) {
    return std::make_shared<StubAction>(id, inlineResult);
}

// Owns all the fakes and hands them to a fresh controller before each test. Settings, AI and clock
// are real or hand-driven objects kept in memory, so a test changes a setting directly and shows
// again to see its effect.
class PopupControllerTest : public ::testing::Test {
protected:
    void SetUp() override { makeController(); }

    void makeController(app::PopupPresentationPolicy policy = {}) {
        // Destroys the old controller before building the next. Plain assignment would build the
        // new one first, and for a moment two controllers would be attached to the same fakes.
        controller.reset();
        controller = std::make_shared<PopupWindowController>(PopupWindowController::Collaborators{
            settings,
            ai,
            clock,
            [this] {
                // Runs when the controller first needs a panel, not when it is built, so
                // panelsMade counts how many it has asked for.
                ++panelsMade;
                auto made = std::make_unique<FakePanel>(journal);
                // A borrowed pointer: the controller owns the panel. It is null until the first
                // show and must not be used once the controller is gone.
                panel = made.get();
                return made;
            },
            bar,
            screens,
            focus,
            actions,
            rows,
            toast,
            subBar,
            tooltip,
            monitors,
            inlineResults,
            std::make_shared<FakePasteProbe>(),
            policy,
            paletteRowRunner,
            [this](const core::ActionList& catalogue) { prewarmed.push_back(catalogue.size()); },
        });
    }

    // The release point decides the placement: y grows downwards, so 200 is high on the screen and
    // 1000 is low. The default lies far from the edges.
    core::SelectionContext selection(core::Point release = {600, 300}, std::string text = "hello world") {
        core::SelectionContext context;
        context.text = std::move(text);
        context.sourceApp.bundleIdentifier = "org.example.Editor";
        context.cursorPosition = release;
        return context;
    }

    // Reads the list the bar was handed last, so it needs at least one showing before it.
    std::vector<std::string> barIDs() const {
        std::vector<std::string> ids;
        for (const auto& a : bar->last().list->all()) ids.push_back(a->id());
        return ids;
    }

    // First of the members, so it is destroyed last: the objects below may still refer to the main
    // queue while they are torn down.
    core::ScopedMainQueue mainQueue;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::AIServiceManager ai{settings};
    // Shared by the fakes that follow. One journal rather than one per fake is what makes the
    // order between, say, a focus step and a panel step visible.
    Journal journal = makeJournal();
    std::shared_ptr<FakeBarView> bar = std::make_shared<FakeBarView>(journal);
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<FakeFocus> focus = std::make_shared<FakeFocus>(journal);
    std::shared_ptr<FakeActionSource> actions = std::make_shared<FakeActionSource>();
    std::shared_ptr<FakePaletteRows> rows = std::make_shared<FakePaletteRows>(journal);
    std::shared_ptr<FakeToast> toast = std::make_shared<FakeToast>(journal);
    std::shared_ptr<FakeSubBar> subBar = std::make_shared<FakeSubBar>(journal);
    std::shared_ptr<FakeTooltip> tooltip = std::make_shared<FakeTooltip>(journal);
    std::shared_ptr<FakeMonitors> monitors = std::make_shared<FakeMonitors>(journal);
    std::shared_ptr<FakeInlineResults> inlineResults = std::make_shared<FakeInlineResults>(journal);
    std::shared_ptr<FakePaletteRowRunner> paletteRowRunner = std::make_shared<FakePaletteRowRunner>();
    std::vector<std::size_t> prewarmed;  // the catalogue sizes the palette index was prewarmed for
    // Declared after the collaborators, so it is released before the fixture's own references to
    // them.
    std::shared_ptr<PopupWindowController> controller;
    FakePanel* panel = nullptr;
    int panelsMade = 0;
};

TEST_F(PopupControllerTest, AFreshStoreHoldsTheInitialValues) {
    const app::PopupModeStore store;
    EXPECT_EQ(store.mode.get(), PopupMode::actions);
    EXPECT_FALSE(store.scope.get());
    EXPECT_FALSE(store.resultCard.get());
    EXPECT_FALSE(store.resultCardSize.get());
    EXPECT_FALSE(store.activeSubGroupID.get());
    EXPECT_FALSE(store.canPaste.get().has_value());
    // The one flag that starts out true. The hide test relies on this when it sets it to false.
    EXPECT_TRUE(store.subBarAbove.get());
    // Joined with "or", so a single flag that starts as true fails the check.
    EXPECT_FALSE(store.searchResultsAbove.get() || store.isSurfaceUserSized.get() || store.isProcessingAI.get() ||
                 store.isCardPinned.get() || store.isSubBarActive.get());
    EXPECT_TRUE(store.inlineResults.get().empty());
}

TEST_F(PopupControllerTest, ShowingOpensOneSessionOnOnePanelAndReShowingReplacesIt) {
    actions->bar = {controllerAction("a"), controllerAction("b")};
    // A session ID exists before anything has been shown, and the first show must already replace
    // it.
    const auto before = controller->showing().sessionID;
    controller->show(selection(), true);

    ASSERT_NE(panel, nullptr);
    const auto first = controller->showing().sessionID;
    EXPECT_NE(first, before);
    EXPECT_EQ(barIDs(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(bar->last().sessionID, first);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_TRUE(panel->visible);
    EXPECT_FALSE(panel->isKey) << "the bar never takes the keyboard";
    EXPECT_FALSE(rows->active);
    EXPECT_EQ(monitors->installed, 1);
    EXPECT_EQ(controller->modeStore().canPaste.get(), std::optional(true));
    EXPECT_EQ(panel->state.horizontalAnchor, Anchor::center);

    // Again without a hide in between: the same panel, one set of monitors, a new session.
    controller->show(selection({700, 320}), std::nullopt);
    EXPECT_EQ(panelsMade, 1);
    EXPECT_EQ(monitors->installed, 1);
    // Set up twice but installed once: showing again replaces the monitors instead of adding a
    // second set.
    EXPECT_EQ(monitors->setups, 2);
    EXPECT_NE(controller->showing().sessionID, first);
    EXPECT_EQ(inlineResults->cancelled.back(), first) << "the old session's evaluations stop";
    // The second show passed no answer about pasting, so the earlier "true" must be wiped rather
    // than carried over.
    EXPECT_FALSE(controller->modeStore().canPaste.get().has_value());
}

TEST_F(PopupControllerTest, HideRunsItsStepsInOrderAndResetsTheStore) {
    // Focus is handed back only if an application was captured at show and ours is active at hide.
    // This line and ownActive below supply the two halves.
    focus->front = core::RunningApplication{42, "org.example.Editor", std::nullopt, 7, true};
    actions->bar = {controllerAction("a")};
    controller->show(selection({600, 1000}), false);
    auto& store = controller->modeStore();
    app::ResultCardPayload card;
    card.text = "text";
    store.resultCard.set(card);
    store.isCardPinned.set(true);
    store.setInlineResult("a", "42");
    const bool above = store.searchResultsAbove.get();
    ASSERT_TRUE(above) << "placed low on the screen";
    // The opposite of both a fresh store and this placement. If hide reset the placement flags,
    // this one would read true at the end.
    store.subBarAbove.set(false);
    toast->feedback = core::StatusFeedback{"Saved", core::StatusFeedback::Style::success, std::nullopt, false, true};
    focus->ownActive = true;
    const auto session = controller->showing().sessionID;
    // Drops the steps of the show, so the comparison below holds hide's own steps and nothing
    // else.
    journal->clear();

    controller->hide();

    // The order is part of the check. The session's evaluations end first; the panel gives up the
    // keyboard before the editor is reactivated, and leaves the screen after that; the monitors go
    // near the end.
    EXPECT_EQ(*journal, (std::vector<std::string>{"inline.endSession", "toast.hide", "subBar.hide", "tooltip.hide",
                                                  "rows.off", "panel.endUserDrag", "panel.disallowsKey",
                                                  "focus.reactivate", "panel.orderOut", "monitors.remove",
                                                  "hover.clear"}));
    EXPECT_EQ(inlineResults->ended, std::vector<std::string>{session});
    // Hiding starts a new session ID too, so callbacks still holding the old one no longer match,
    // even with nothing new on screen.
    EXPECT_NE(controller->showing().sessionID, session);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(controller->currentContext());
    EXPECT_FALSE(controller->showing().actions);
    EXPECT_FALSE(store.resultCard.get());
    EXPECT_FALSE(store.isCardPinned.get());
    EXPECT_FALSE(store.canPaste.get().has_value());
    EXPECT_TRUE(store.inlineResults.get().empty());
    EXPECT_EQ(store.mode.get(), PopupMode::actions);
    EXPECT_TRUE(store.searchResultsAbove.get()) << "the placement flags keep the last placement";
    EXPECT_FALSE(store.subBarAbove.get());
    EXPECT_EQ(panel->state.heightCap, 312);
    EXPECT_FALSE(panel->state.pinBottomEdgeOnResize || panel->state.releasesBottomPinAfterGrowth);
    EXPECT_EQ(panel->state.horizontalAnchor, Anchor::none);
    EXPECT_TRUE(controller->showing().lastPopupFrame) << "toasts raised later are still placed where the bar was";

    // Twice: nothing more to undo, another session, no second reactivation.
    journal->clear();
    const auto second = controller->showing().sessionID;
    controller->hide();
    EXPECT_NE(controller->showing().sessionID, second);
    // The journal was cleared but this list was not, so the one entry is the first hide's. A
    // second reactivation would make it two.
    EXPECT_EQ(focus->reactivated.size(), 1u);
    EXPECT_EQ(std::count(journal->begin(), journal->end(), "toast.hide"), 0) << "no toast to hide";
}

// The panel is made on the first show, so there is none here. Hide still ends the session and
// clears the helpers, and must not create a panel just to close it.
TEST_F(PopupControllerTest, HideOnAControllerThatNeverShowedSkipsThePanelSteps) {
    const auto session = controller->showing().sessionID;
    controller->hide();
    EXPECT_EQ(*journal, (std::vector<std::string>{"inline.endSession", "subBar.hide", "tooltip.hide", "rows.off",
                                                  "monitors.remove", "hover.clear"}));
    EXPECT_NE(controller->showing().sessionID, session);
    EXPECT_EQ(panel, nullptr);
}

TEST_F(PopupControllerTest, HideLeavesAnOrdinaryToastAndTakesAKeepVisibleOrLoadingOne) {
    struct Case {
        const char* name;
        std::optional<core::StatusFeedback> feedback;
        bool loading;
        int hides;
    };
    // The two toasts differ in keepVisible alone, so that field must be what decides between
    // staying and going.
    const core::StatusFeedback ordinary{"Copied", core::StatusFeedback::Style::success, "checkmark", false, false};
    auto kept = ordinary;
    kept.keepVisible = true;
    const Case cases[] = {
        {"ordinary success toast stays", ordinary, false, 0},
        {"keep-visible toast goes", kept, false, 1},
        {"loading toast goes", std::nullopt, true, 1},
        {"no toast", std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toast->feedback = c.feedback;
        toast->loading = c.loading;
        // The fake's counter adds up over the loop and has to start from zero for each case.
        toast->hides = 0;
        // Called without a show: the decision about the toast doesn't depend on a bar being up.
        controller->hide();
        EXPECT_EQ(toast->hides, c.hides);
    }
}

TEST_F(PopupControllerTest, InlineResultsArriveForTheirOwnSessionOnly) {
    // Four ways to start: "calc" is answered at once, "prewarmed" already has a value, "slow" has
    // to wait, and "plain" is not inline and is skipped.
    actions->bar = {controllerAction("calc", true), controllerAction("prewarmed", true), controllerAction("slow", true), controllerAction("plain")};
    // "slow" is a separate object with the ID of the bar's action, so evaluating it once means
    // matching by ID and not by pointer.
    actions->catalogue = {controllerAction("slow", true), controllerAction("paletteOnly", true), controllerAction("emptyPrewarm", true)};
    // An empty prewarmed value counts as having none: "emptyPrewarm" is evaluated like an action
    // that was not prewarmed.
    inlineResults->prewarmed = {{"prewarmed", "P"}, {"emptyPrewarm", ""}};
    inlineResults->synchronous = {{"calc", "4"}};
    controller->show(selection(), true);

    auto& results = controller->modeStore().inlineResults;
    EXPECT_EQ(results.get(), (app::PopupModeStore::InlineResults{{"calc", "4"}, {"prewarmed", "P"}}));
    // One evaluation per action, the bar's and the palette's together; an empty prewarm is absent.
    ASSERT_EQ(inlineResults->pending.size(), 3u);
    EXPECT_EQ(inlineResults->pending[0].actionID, "slow");
    EXPECT_EQ(inlineResults->pending[1].actionID, "paletteOnly");
    EXPECT_EQ(inlineResults->pending[2].actionID, "emptyPrewarm");
    EXPECT_EQ(inlineResults->pending[0].timeout, app::PopupMetrics::inlineEvaluationTimeout);
    EXPECT_EQ(inlineResults->pending[0].sessionID, controller->showing().sessionID);

    inlineResults->pending[1].onResult(std::string("palette"));
    inlineResults->pending[2].onResult(std::string());  // empty: never stored
    inlineResults->pending[2].onResult(std::nullopt);   // failed or timed out
    EXPECT_EQ(results.get().count("paletteOnly"), 1u);
    EXPECT_EQ(results.get().count("emptyPrewarm"), 0u);

    // A new showing: the old session's late result does not land.
    auto late = inlineResults->pending[0].onResult;
    controller->show(selection(), true);
    late(std::string("late"));
    // The new showing evaluates "slow" again but has no answer yet. A value here could only be the
    // late one.
    EXPECT_EQ(results.get().count("slow"), 0u);
    // After a hide neither.
    auto lateAgain = inlineResults->pending.back().onResult;
    controller->hide();
    lateAgain(std::string("late"));
    EXPECT_TRUE(results.get().empty());
    // Nor once the controller is gone.
    controller.reset();
    // There is nothing left to compare: the check is that a callback outliving its controller can
    // still be called.
    inlineResults->pending.back().onResult(std::string("gone"));
}

TEST_F(PopupControllerTest, InlineEvaluationsTheBarCannotShowYetStartOnTheNextTurnInListOrder) {
    // Sixty buttons: more than the widest bar's first page holds.
    actions->classified = true;
    // Inline actions sit at 1 and 2, which the first page holds, and at 40 and 50, which it
    // doesn't.
    for (int i = 0; i < 60; ++i) {
        actions->bar.push_back(controllerAction("a" + std::to_string(i), i == 1 || i == 2 || i == 40 || i == 50));
    }
    // The palette lists one of the bar's own actions and another by its id only (an action of a
    // catalogue published since): each is still evaluated once.
    actions->catalogue = {controllerAction("paletteOnly", true), actions->bar[40], controllerAction("a2", true)};
    // One prewarmed value on each side of the page edge. Even a ready value waits for the next
    // turn when its button is on a later page.
    inlineResults->prewarmed = {{"a1", "P"}, {"a50", "Q"}};
    // The IDs in the order their evaluations began, which is what the expectations below compare.
    const auto started = [this] {
        std::vector<std::string> ids;
        for (const auto& pending : inlineResults->pending) ids.push_back(pending.actionID);
        return ids;
    };
    using Ids = std::vector<std::string>;
    using Results = app::PopupModeStore::InlineResults;
    auto& results = controller->modeStore().inlineResults;

    controller->show(selection(), true);
    EXPECT_EQ(results.get(), (Results{{"a1", "P"}})) << "what the bar can show as it opens, at once";
    // Of the two inline actions on the first page, a1 has its prewarmed value, which leaves a2 to
    // evaluate.
    EXPECT_EQ(started(), (Ids{"a2"}));
    mainQueue.drain();
    EXPECT_EQ(results.get(), (Results{{"a1", "P"}, {"a50", "Q"}}));
    // The bar's a40 comes before the palette's paletteOnly. Missing are a50, served by its
    // prewarmed value, and the palette's copies of a40 and a2, already covered by the bar's.
    EXPECT_EQ(started(), (Ids{"a2", "a40", "paletteOnly"})) << "the rest on the next turn, in list order, once each";
    for (const auto& pending : inlineResults->pending) EXPECT_EQ(pending.sessionID, controller->showing().sessionID);
    inlineResults->pending[2].onResult(std::string("palette"));
    EXPECT_EQ(results.get().count("paletteOnly"), 1u);

    // The rest of a showing replaced or hidden before its turn never starts.
    inlineResults->pending.clear();
    controller->show(selection(), true);
    controller->show(selection(), true);
    mainQueue.drain();
    // Each of the two shows started a2 at once. The deferred a40 and paletteOnly appear once,
    // because the first show's turn found its session replaced.
    EXPECT_EQ(started(), (Ids{"a2", "a2", "a40", "paletteOnly"}));
    inlineResults->pending.clear();
    controller->show(selection(), true);
    controller->hide();
    mainQueue.drain();
    EXPECT_EQ(started(), (Ids{"a2"}));

    // Opened in the palette, whose rows show any of them: the whole list at once.
    inlineResults->pending.clear();
    controller->show(selection(), true, PopupMode::search);
    // The same three evaluations as for the bar, but before any drain. The drain below must then
    // add none, or they would have been started twice.
    EXPECT_EQ(started(), (Ids{"a2", "a40", "paletteOnly"}));
    EXPECT_EQ(results.get(), (Results{{"a1", "P"}, {"a50", "Q"}}));
    mainQueue.drain();
    EXPECT_EQ(started().size(), 3u);
}

TEST_F(PopupControllerTest, WhatStartsAtOnceIsWhatABarOfTheSetWidthCanShowAndTheBarIsHandedTheButtonsFound) {
    actions->classified = true;
    for (int i = 0; i < 30; ++i) {
        // The inline actions come in pairs around a page edge, 9 and 10, then 21 and 22, so a page
        // one button longer or shorter changes what starts at once.
        actions->bar.push_back(controllerAction("a" + std::to_string(i), i == 9 || i == 10 || i == 21 || i == 22));
    }
    using Ids = std::vector<std::string>;
    struct Case {
        std::int64_t level;
        Ids atOnce;  // the rest on the next turn
    };
    // Level 1 starts a9 but not a10, so its edge lies right after the tenth button. Level 3 takes
    // in a10 but not a21, and level 5 takes in a21 but not a22.
    const Case cases[] = {{1, {"a9"}}, {3, {"a9", "a10"}}, {5, {"a9", "a10", "a21"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bar width level " << c.level);
        settings.set(core::SettingKeys::popupBarWidth(), c.level);
        inlineResults->pending.clear();
        // The counts have to be those of this showing alone, as the check at the end of the loop
        // expects exactly one question per position.
        actions->groupQuestions.clear();
        controller->show(selection(), true);
        Ids started;
        for (const auto& pending : inlineResults->pending) started.push_back(pending.actionID);
        EXPECT_EQ(started, c.atOnce);
        mainQueue.drain();
        // At every width the next turn brings the total to all four: the width moves an evaluation
        // in time but drops none.
        EXPECT_EQ(inlineResults->pending.size(), 4u);

        // The bar laid out over what the showing handed it asks nothing the showing asked.
        const auto& showing = bar->last();
        ASSERT_TRUE(showing.buttons);
        // Compares addresses: the buttons must describe the very list the bar was given, not an
        // equal copy.
        EXPECT_EQ(&showing.buttons->list(), showing.list.get());
        app::PopupBarLayout::Input input;
        input.buttons = showing.buttons;
        input.settings.barWidthLevel = static_cast<int>(c.level);
        // Lays the bar out again from the buttons handed over. Had the layout asked about a
        // position the showing already asked about, its count would be 2 below.
        EXPECT_FALSE(app::PopupBarLayout::compute(input, bartest::PlainPresenter()).pagedStandardActions.empty());
        for (const auto& [position, count] : actions->groupQuestions) EXPECT_EQ(count, 1) << "position " << position;
    }
}

TEST_F(PopupControllerTest, AnInlineActionsHotkeyBeforeThatTurnWaitsForItsEvaluationRatherThanRunningBesideIt) {
    actions->classified = true;
    // Only a25 is inline, and it lies beyond the first page, so showing the bar alone would leave
    // its evaluation for the next turn.
    for (int i = 0; i < 30; ++i) actions->bar.push_back(controllerAction("a" + std::to_string(i), i == 25));
    inlineResults->awaiting = true;
    core::ActionContext context;
    context.selection = selection();

    controller->runBoundAction(actions->bar[25], context, true);  // no bar yet: it shows, then runs
    // Checked before the drain: running the action pulled its evaluation forward instead of
    // leaving it for the turn.
    ASSERT_EQ(inlineResults->pending.size(), 1u) << "the evaluation waiting for its turn started first";
    EXPECT_EQ(inlineResults->pending[0].actionID, "a25");
    EXPECT_EQ(inlineResults->awaited.size(), 1u) << "and the run waits for it";
    mainQueue.drain();
    // The deferred turn has now run and must have skipped a25, whose evaluation had already begun.
    EXPECT_EQ(inlineResults->pending.size(), 1u) << "never started twice";
}

TEST_F(PopupControllerTest, APreservedSessionKeepsItsStream) {
    controller->show(selection(), true);
    const auto session = controller->showing().sessionID;
    core::CancellationToken stream;
    controller->registerStreamingTask(stream);
    controller->modeStore().setInlineResult("kept", "x");

    // Drops what the first show cancelled, so the emptiness check below speaks for the preserving
    // show alone.
    inlineResults->cancelled.clear();
    // Passing the current session and its stream is what preserves them. The shorter call further
    // down passes neither and so ends both.
    controller->show(selection(), true, session, stream, PopupMode::actions);
    EXPECT_EQ(controller->showing().sessionID, session);
    EXPECT_FALSE(stream.isCancelled());
    ASSERT_TRUE(controller->showing().tasks.streaming);
    // Compares tokens, not just their state: the re-shown bar must hold the same stream, or a
    // later cancel would not reach it.
    EXPECT_TRUE(*controller->showing().tasks.streaming == stream);
    EXPECT_TRUE(inlineResults->cancelled.empty());
    bar->last().callbacks->onAIStateChange(true, bar->last().sessionID);
    EXPECT_TRUE(controller->modeStore().isProcessingAI.get()) << "the stream still reports into the re-shown bar";

    // A new showing ends it; its reports are dropped.
    auto oldReport = bar->last().callbacks->onAIStateChange;
    controller->show(selection(), true);
    EXPECT_TRUE(stream.isCancelled());
    // Set to false by hand, so a true afterwards can come from nothing but the stale report.
    controller->modeStore().isProcessingAI.set(false);
    oldReport(true, session);
    EXPECT_FALSE(controller->modeStore().isProcessingAI.get());
}

// The answer about pasting has three states, and "unknown" has to behave like "yes". Treating it
// as a plain bool would remove Cut and Paste whenever no answer came.
TEST_F(PopupControllerTest, OnlyADefiniteNoToPastingRemovesCutAndPaste) {
    const auto cut = std::make_shared<StubPasteAction>("builtin.cut");
    const auto paste = std::make_shared<StubPasteAction>("builtin.paste");
    actions->bar = {controllerAction("builtin.copy"), cut, paste};
    struct Case {
        const char* name;
        std::optional<bool> flag;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"can paste", true, {"builtin.copy", "builtin.cut", "builtin.paste"}},
        {"cannot paste", false, {"builtin.copy"}},
        {"unknown keeps them", std::nullopt, {"builtin.copy", "builtin.cut", "builtin.paste"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->show(selection(), c.flag);
        EXPECT_EQ(barIDs(), c.expected);
        // The controller's own list is filtered as well as the bar's, so the two agree on which
        // actions exist.
        EXPECT_EQ(controller->showing().actions->all().size(), c.expected.size());
        EXPECT_EQ(controller->modeStore().canPaste.get(), c.flag);
    }
}

TEST_F(PopupControllerTest, PlacementTakesTheMeasuredSizeAndOpensAboveWhenLowOnTheScreen) {
    struct Case {
        const char* name;
        core::Point release;
        PopupMode mode;
        bool expectAbove;
        bool expectPin;
        double expectCap;
        double expectWidth;
    };
    bar->size = core::Size{250, 44};
    // The height cap follows the mode (312 for the bar, 1080 for the palette), while opening above
    // follows the release point. The bottom edge is pinned when both fit: bar mode and opened
    // above.
    const Case cases[] = {
        {"bar high on the screen", {600, 200}, PopupMode::actions, false, false, 312, 250},
        {"bar low on the screen", {600, 1000}, PopupMode::actions, true, true, 312, 250},
        {"palette high", {600, 200}, PopupMode::search, false, false, 1080, 250},
        {"palette low keeps no pin", {600, 1000}, PopupMode::search, true, false, 1080, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->show(selection(c.release), true, c.mode);
        EXPECT_EQ(panel->frame().size.width, c.expectWidth) << "second pass: the measured size";
        EXPECT_EQ(controller->showing().cardAbove, c.expectAbove);
        EXPECT_EQ(controller->modeStore().searchResultsAbove.get(), c.expectAbove);
        EXPECT_EQ(panel->state.pinBottomEdgeOnResize, c.expectPin);
        EXPECT_EQ(panel->state.heightCap, c.expectCap);
        EXPECT_EQ(controller->showing().lastPopupFrame, panel->frame());
        const auto frame = panel->frame();
        // The sub-bar opens above when the bar's lower edge is at or over the release point. With
        // y growing downwards, a bar ending at 990 over a release at 1000 would give true.
        EXPECT_EQ(controller->modeStore().subBarAbove.get(), frame.origin.y + frame.size.height <= c.release.y);
        // Ends the showing, so the next case is placed afresh and not as a re-show.
        controller->hide();
    }
}

TEST_F(PopupControllerTest, PlacementFallsBackWithoutScreensAndWithoutContent) {
    // With no screen to ask, placement works within 800 x 600, which the bounds below check with a
    // margin of 8 on either side.
    screens->screens.clear();
    bar->size.reset();
    // The "left" showing is the yardstick: the unknown value that follows must give exactly the
    // same frame.
    settings.set(core::SettingKeys::popupAlignment(), std::string("left"));
    controller->show(selection({100, 100}), true);
    const auto left = panel->frame();
    settings.set(core::SettingKeys::popupAlignment(), std::string("diagonal"));
    controller->show(selection({100, 100}), true);
    const auto frame = panel->frame();
    EXPECT_EQ(frame.size, (core::Size{300, 54})) << "no content view: 300 x 54";
    EXPECT_GE(frame.origin.x, 8);
    EXPECT_LE(frame.origin.x + frame.size.width, 800 - 8) << "inside the 800 x 600 stand-in";
    EXPECT_EQ(frame, left) << "an unknown alignment aligns left";

    bar->size = core::Size{20, 10};
    controller->show(selection({100, 100}), true);
    // Both sides are raised to the minimum on their own: 20 becomes 100 and 10 becomes 30.
    EXPECT_EQ(panel->frame().size, (core::Size{100, 30})) << "at least 100 x 30";
}

TEST_F(PopupControllerTest, SearchEnteredFromTheBarAndLeftAgain) {
    focus->front = core::RunningApplication{42, "org.example.Editor", std::nullopt, 7, true};
    bar->size = core::Size{200, 44};
    // The bar fits here, but a palette 396 wide opened at the same place would run past the right
    // edge. It may start no further right than 1516, since 1920 - 8 - 396 = 1516.
    controller->show(selection({1850, 1000}), true);  // near the right edge, low
    const auto barFrame = panel->frame();
    // Set beforehand so the checks below can see that entering the palette closes the sub-bar and
    // forgets its group.
    controller->modeStore().isSubBarActive.set(true);
    controller->modeStore().activeSubGroupID.set("group");
    journal->clear();

    bar->last().callbacks->onEnterSearch(core::Rect{{150, 10}, {30, 30}});
    EXPECT_EQ(controller->mode(), PopupMode::search);
    EXPECT_EQ(controller->showing().preSearchFrame, barFrame);
    EXPECT_FALSE(controller->modeStore().isSubBarActive.get());
    EXPECT_FALSE(controller->modeStore().activeSubGroupID.get());
    EXPECT_TRUE(rows->active);
    EXPECT_TRUE(panel->isKey);
    EXPECT_EQ(panel->state.heightCap, 1080);
    EXPECT_TRUE(panel->state.pinBottomEdgeOnResize && panel->state.releasesBottomPinAfterGrowth) << "results above: keep the bottom edge, then release";
    EXPECT_EQ(panel->frame().size.width, 396);
    EXPECT_LE(panel->frame().origin.x + 396, 1920 - 8) << "the palette stays inside the screen";
    EXPECT_EQ(panel->state.horizontalAnchor, Anchor::center);
    EXPECT_EQ(bar->focusRequests, 0) << "focus waits one turn of the main queue";
    mainQueue.drain();
    EXPECT_EQ(bar->focusRequests, 1);

    // Asked again while the palette shows, with no scope: the first frame stays remembered.
    controller->enterSearch();
    EXPECT_EQ(controller->showing().preSearchFrame, barFrame);

    focus->ownActive = true;
    // Stands in for a palette whose height has changed from the bar's. Leaving must go back to the
    // remembered frame, because the current one no longer has the bar's bottom edge.
    panel->setFrame({{panel->frame().origin}, {396, 300}}, false);
    controller->exitSearch();
    EXPECT_EQ(controller->mode(), PopupMode::actions);
    EXPECT_FALSE(rows->active);
    EXPECT_FALSE(panel->isKey || panel->state.allowsKey);
    EXPECT_EQ(panel->state.heightCap, 312);
    EXPECT_EQ(panel->frame().origin.x, barFrame.origin.x);
    EXPECT_EQ(panel->frame().size.width, barFrame.size.width);
    // Compares origin plus height, the lower edge, since the bar may come back with another height
    // while that edge stays put.
    EXPECT_EQ(panel->frame().origin.y + panel->frame().size.height, barFrame.origin.y + barFrame.size.height)
        << "results above: back at the old bottom edge";
    EXPECT_FALSE(controller->showing().preSearchFrame);
    ASSERT_EQ(focus->reactivated.size(), 1u);
    EXPECT_EQ(focus->reactivated[0].processIdentifier, 42);
    // Unlike hide, leaving the palette keeps the captured application, as the bar is still up and
    // hide will need it.
    EXPECT_TRUE(controller->showing().previousFrontmostApp) << "kept until the bar hides";
    EXPECT_TRUE(controller->isVisible());

    controller->exitSearch();  // not in search: nothing
    EXPECT_EQ(focus->reactivated.size(), 1u);
}

// Leaving the bar's palette hands the keyboard back to the editor, which deactivates this
// application once: that is no reason to hide the bar, a later deactivation is.
TEST_F(PopupControllerTest, TheKeyboardHandedBackFromThePaletteKeepsTheBar) {
    focus->front = core::RunningApplication{42, "org.example.Editor", std::nullopt, 7, true};
    controller->show(selection(), true);
    controller->enterSearch();
    // With our application active, leaving the palette really does reactivate the editor, and that
    // makes the next deactivation an expected one.
    focus->ownActive = true;
    controller->exitSearch();
    ASSERT_EQ(focus->reactivated.size(), 1u);
    controller->pointer().appDidDeactivate();
    EXPECT_TRUE(controller->isVisible()) << "our own hand-back";
    // The allowance covers a single deactivation and is spent by the one above, so this one counts
    // as the user leaving.
    controller->pointer().appDidDeactivate();
    EXPECT_FALSE(controller->isVisible()) << "the user went elsewhere";

    // Without a hand-back (our application was not active) the first deactivation counts.
    controller->show(selection(), true);
    controller->enterSearch();
    // No reactivation happens now, so no deactivation may be excused. Otherwise the user's first
    // real move elsewhere would leave the bar standing.
    focus->ownActive = false;
    controller->exitSearch();
    controller->pointer().appDidDeactivate();
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(PopupControllerTest, ScopedSearchListsTheGroupsMembersFromTheCatalogue) {
    const auto group = std::make_shared<StubGroup>("group", std::vector<std::string>{"m2", "m1"});
    actions->bar = {group};
    actions->catalogue = {controllerAction("m1"), controllerAction("other"), controllerAction("m2")};
    // Without a showing there is no context to list actions for, so the call returns before it
    // asks for the catalogue.
    controller->enterScopedSearch(group, std::nullopt);
    EXPECT_EQ(actions->catalogueRequests, 0) << "no showing, no context: nothing";

    controller->show(selection(), true);
    bar->last().callbacks->onEnteredScopedSearch(group, std::nullopt);
    const auto& scope = controller->modeStore().scope.get();
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->parent, group);
    // The group names m2 and m1, while the catalogue runs m1, other, m2. The children come out as
    // m1, m2: catalogue order, with "other" dropped.
    ASSERT_EQ(scope->children.size(), 2u);
    EXPECT_EQ(scope->children[0]->id(), "m1");
    controller->enterSearch();
    EXPECT_TRUE(controller->modeStore().scope.get()) << "asking again without a scope keeps it";
}

// Opened straight in the palette, there is no bar to go back to. The same exitSearch() that
// returns to the bar elsewhere ends the showing here.
TEST_F(PopupControllerTest, SearchOpenedByTheHotkeyHidesWhenLeft) {
    focus->front = core::RunningApplication{42, "org.example.Editor", std::nullopt, 7, true};
    controller->show(selection(), true, PopupMode::search);
    EXPECT_TRUE(controller->showing().openedDirectlyInSearch);
    EXPECT_EQ(controller->mode(), PopupMode::search);
    EXPECT_TRUE(panel->isKey);
    EXPECT_TRUE(rows->active);
    EXPECT_FALSE(panel->state.pinBottomEdgeOnResize);
    mainQueue.drain();
    EXPECT_EQ(bar->focusRequests, 1);

    focus->ownActive = true;
    controller->exitSearch();
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(rows->active);
    EXPECT_FALSE(panel->visible);
    ASSERT_EQ(focus->reactivated.size(), 1u) << "focus goes back to the editor";
    // Hiding clears the captured application, where leaving a palette entered from the bar keeps
    // it.
    EXPECT_FALSE(controller->showing().previousFrontmostApp);
}

TEST_F(PopupControllerTest, DeferredFocusChecksTheSessionAndTheController) {
    controller->show(selection(), true, PopupMode::search);
    controller->hide();
    // The turn queued by the show still runs after the hide. It has to see that its session is
    // over and leave the keyboard alone.
    mainQueue.drain();
    EXPECT_EQ(bar->focusRequests, 0) << "the showing ended before its turn";

    controller->show(selection(), true, PopupMode::search);
    // Here the controller is gone by the time the queued turn runs, so the turn must not rely on
    // it still being alive.
    controller.reset();
    mainQueue.drain();
    EXPECT_EQ(bar->focusRequests, 0);
}

TEST_F(PopupControllerTest, FocusReturnsOnlyWhileOurWindowIsActive) {
    focus->front = core::RunningApplication{42, "org.example.Editor", std::nullopt, 7, true};
    controller->show(selection(), true);
    // Another application comes to the front while the bar is up. Capturing it would later send
    // the focus to a window the user did not start from.
    focus->front = core::RunningApplication{43, "org.example.Other", std::nullopt, 8, true};
    controller->captureFrontmostAppIfNeeded();
    EXPECT_EQ(controller->showing().previousFrontmostApp->processIdentifier, 42) << "the first capture wins";
    focus->ownActive = false;  // the user clicked elsewhere: that window keeps the focus
    controller->hide();
    EXPECT_TRUE(focus->reactivated.empty());

    // No application in front means nothing is captured. The empty value also shows that the one
    // from the previous showing did not survive the hide.
    focus->front.reset();  // ours, or none
    controller->show(selection(), true);
    EXPECT_FALSE(controller->showing().previousFrontmostApp);
}

TEST_F(PopupControllerTest, UnderTheTestPolicyPanelsAreFilledButNeverPutOnScreen) {
    // Replaces the controller SetUp made. Its first panel is created by the show below, so the
    // panel pointer belongs to this one.
    makeController(app::PopupPresentationPolicy{.ordersPanelsFront = false});
    controller->show(selection(), true, PopupMode::search);
    EXPECT_EQ(bar->showings.size(), 1u);
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(panel->isKey);
    // The panel is still told it may take the keyboard although it is never made key, so its
    // recorded state can be checked without touching the screen.
    EXPECT_TRUE(panel->state.allowsKey);
    // The controller's answer follows the showing, not the panel's own visibility, which is false
    // here.
    EXPECT_TRUE(controller->isVisible()) << "a showing is under way";
    mainQueue.drain();
    EXPECT_EQ(bar->focusRequests, 1);
    // Toggling out of a palette that was opened directly hides it, as leaving it does.
    controller->toggleMode();
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(PopupControllerTest, TheSubBarFlagPinsTheBarOnlyInActionsMode) {
    controller->show(selection({600, 1000}), true);
    ASSERT_TRUE(controller->modeStore().searchResultsAbove.get());
    // Placement has already pinned the edge. Cleared by hand, it shows that setting the flag below
    // pins it again without a new placement.
    panel->state.pinBottomEdgeOnResize = false;
    controller->modeStore().isSubBarActive.set(true);
    EXPECT_TRUE(panel->state.pinBottomEdgeOnResize);

    controller->enterSearch();
    panel->state.pinBottomEdgeOnResize = false;
    // Entering the palette switched the flag off, so this is a real change. In search mode it must
    // not touch the pin.
    controller->modeStore().isSubBarActive.set(true);
    EXPECT_FALSE(panel->state.pinBottomEdgeOnResize);

    // The callback the controller gave the sub-bar: a dismissal from that side has to clear both
    // the flag and the group.
    subBar->onDismiss();
    EXPECT_FALSE(controller->modeStore().isSubBarActive.get());
    EXPECT_FALSE(controller->modeStore().activeSubGroupID.get());
}

TEST_F(PopupControllerTest, CancellingActiveTasksKeepsTheBarAndTheSession) {
    controller->show(selection(), true);
    const auto session = controller->showing().sessionID;
    // One token for each kind of task the controller tracks, so both must be cancelled and let go,
    // not just the stream.
    core::CancellationToken stream, loading;
    controller->registerStreamingTask(stream);
    controller->registerLoadingTask(loading, "run");
    controller->modeStore().isProcessingAI.set(true);
    toast->loading = true;
    controller->cancelActiveTasks();
    EXPECT_TRUE(stream.isCancelled() && loading.isCancelled());
    EXPECT_FALSE(controller->showing().tasks.streaming || controller->showing().tasks.loading);
    EXPECT_FALSE(controller->modeStore().isProcessingAI.get());
    EXPECT_EQ(toast->hides, 1);
    // This is where it differs from hide: the work stops, but the session ID stays, so callbacks
    // of this showing are still accepted.
    EXPECT_EQ(controller->showing().sessionID, session);
    EXPECT_TRUE(controller->isVisible());
}

TEST_F(PopupControllerTest, TheCardIsModalOnlyWhenMovedInContentMode) {
    controller->show(selection(), true);
    // Marks the card as moved, which is half of being modal. The mode set below is the other half,
    // and neither check may pass on one alone.
    bar->last().callbacks->onPinCard();
    EXPECT_TRUE(controller->showing().hasUserMovedCard);
    EXPECT_FALSE(controller->isCardModal()) << "actions mode";
    controller->modeStore().mode.set(PopupMode::content);
    EXPECT_TRUE(controller->isCardModal());
    EXPECT_FALSE(controller->presentedFile()) << "no card file";
    app::ResultCardPayload card;
    // The presented file is read from the card in the store, so setting the card is enough to
    // change the answer.
    card.file = core::FileOutputPayload("/tmp/velloq-out/a.png");
    controller->modeStore().resultCard.set(card);
    EXPECT_EQ(controller->presentedFile(), std::filesystem::path("/tmp/velloq-out/a.png"));
    EXPECT_EQ(controller->showing().context->selection.sourceApp.bundleIdentifier, std::optional<std::string>("org.example.Editor"));
}

TEST_F(PopupControllerTest, PaletteRowsRunOnlyWhileThePaletteShows) {
    // Refused by the controller itself in both states, with no palette and with the bar. The empty
    // list further down shows that the runner wasn't asked.
    EXPECT_FALSE(controller->runPaletteRow(2)) << "nothing shows";
    controller->show(selection(), true);
    EXPECT_FALSE(controller->runPaletteRow(2)) << "the bar shows";
    EXPECT_TRUE(paletteRowRunner->rows.empty());
    controller->enterSearch();
    paletteRowRunner->answer = true;
    EXPECT_TRUE(controller->runPaletteRow(2));
    // With the palette showing, the runner's own answer is passed on. Row 7 is recorded below
    // although it came back false.
    paletteRowRunner->answer = false;
    EXPECT_FALSE(controller->runPaletteRow(7)) << "the palette has no seventh row";
    EXPECT_EQ(paletteRowRunner->rows, (std::vector<int>{2, 7}));
}

TEST_F(PopupControllerTest, ThePaletteIndexIsPrewarmedOnTheTurnAfterTheShow) {
    actions->catalogue = {controllerAction("a"), controllerAction("b"), controllerAction("c")};
    controller->show(selection(), true);
    EXPECT_TRUE(prewarmed.empty()) << "never before the bar is on screen";
    mainQueue.drain();
    // One prewarm with the size of the whole catalogue, three actions, even though the bar itself
    // was given none.
    EXPECT_EQ(prewarmed, std::vector<std::size_t>{3});

    controller->show(selection(), true);
    controller->hide();
    mainQueue.drain();
    // The count still stands at the first showing's entry: the hide came before the queued turn,
    // which then found its session over.
    EXPECT_EQ(prewarmed.size(), 1u) << "a showing that ended first is not prewarmed";
}

}  // namespace
