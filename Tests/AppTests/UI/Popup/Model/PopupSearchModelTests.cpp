/*
 * Drives the popup's search palette model without a window: key presses, queries, clicks and
 * pointer positions go in, and the outcome is read from a journal of callback calls, the selection
 * and the row list. The fixture owns the objects a model refers to, and its make helper builds a
 * new model for a scenario. Rows are catalog actions or, when AI is on and nothing matches, prompt
 * rows. A row that is run takes one of several routes (AI, loading, stored or awaited inline
 * result, plain perform), and the order of the journal entries is part of what is checked.
 */
#include <gtest/gtest.h>

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Model/PopupSearchModel.hpp"
#include "AppTests/UI/Popup/Model/PaletteTestSupport.hpp"

namespace {

using app::PaletteKeyPress;
using app::SearchHoverTarget;
using ClickIntent = core::ActionResultDelivery::ClickIntent;
using Key = PaletteKeyPress::Key;
using palettetest::action;

PaletteKeyPress keyPress(Key k, bool shift = false) {
    PaletteKeyPress p;
    p.key = k;
    p.shift = shift;
    return p;
}

// The key stays at its default, because the shortcut is recognised by Control and the text. Digits
// count from 1, so "2" means the row with index 1.
PaletteKeyPress ctrlDigit(const char* digit, bool shift = false) {
    PaletteKeyPress p;
    p.control = true;
    p.shift = shift;
    p.text = digit;
    return p;
}

/// What left the palette, in order.
struct SearchModelJournal {
    // One entry per callback, in call order. Tests compare the whole list, so an extra, missing or
    // swapped call fails.
    std::vector<std::string> calls;
    // Contexts passed to performAction. The call list holds only the action's id, so the selection
    // and the click intent, seen as isSecondaryClick, are checked here.
    std::vector<core::ActionContext> performed;
    // The completion handed over by awaitRunningInline. A test calls it by hand to play the end of
    // the evaluation.
    std::function<void(const std::optional<std::string>&)> pendingInline;
    // The answer the model gets when it asks for the click intent.
    ClickIntent intent = ClickIntent::primary;

    // The lambdas capture this, so the journal must stay in place and outlive the models and
    // completions that use them. Passing false leaves a callback empty, which means the controller
    // does not offer that route.
    app::PopupSearchCallbacks callbacks(bool withLoading = true, bool withRunning = true) {
        app::PopupSearchCallbacks c;
        c.onResult = [this](const core::ActionResult& r) {
            // A result of another kind is logged as "?", so it shows up as a mismatch in the list
            // instead of a null dereference.
            const auto* text = std::get_if<core::result::Text>(&r);
            calls.push_back("result " + (text ? text->text : std::string("?")));
        };
        c.onExit = [this] { calls.push_back("exit"); };
        c.onExitScope = [this] { calls.push_back("exitScope"); };
        c.onRunAI = [this](const std::string& id) { calls.push_back("ai " + id); };
        // The last flag tells the two prompt runs apart: true is logged as apply, false as ask.
        c.onRunAIPrompt = [this](const std::string& i, bool replace, bool context) {
            calls.push_back("prompt " + i + (replace ? " replace" : "") + (context ? " apply" : " ask"));
        };
        c.onSaveAIPrompt = [this](const std::string& i, bool replace) {
            calls.push_back("save " + i + (replace ? " replace" : ""));
        };
        c.onActionPerformed = [this](const std::string& id) { calls.push_back("performed " + id); };
        c.onWillPerformAction = [this](const core::ActionPtr& a, ClickIntent i) {
            calls.push_back("will " + a->id() + (i == ClickIntent::secondary ? " secondary" : ""));
        };
        if (withLoading) {
            c.onRunLoadingAction = [this](const core::ActionPtr& a, ClickIntent i) {
                calls.push_back("loading " + a->id() + (i == ClickIntent::secondary ? " secondary" : ""));
            };
        }
        // The question itself is logged, which lets a test show that Shift settles the intent
        // without asking.
        c.onClickIntent = [this] {
            calls.push_back("intent?");
            return intent;
        };
        c.performAction = [this](const core::ActionPtr& a, const core::ActionContext& context, ClickIntent) {
            calls.push_back("perform " + a->id());
            performed.push_back(context);
        };
        if (withRunning) {
            // Returning false says that no evaluation is running for this id. Returning true takes
            // over the completion, and the model then has to wait for it and not perform the
            // action at once.
            c.awaitRunningInline = [this](const std::string& id, std::function<void(const std::optional<std::string>&)> done) {
                if (id != "calc.running") return false;
                pendingInline = std::move(done);
                return true;
            };
        }
        return c;
    }
};

class PopupSearchModelTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the queue, declared first, outlives the store,
    // the presenter and the rest.
    core::ScopedMainQueue queue_;
    app::PopupModeStore store;
    palettetest::Presenter presenter;
    palettetest::Prompts prompts;
    palettetest::CountingMeasurer measurer;
    // Built from measurer and therefore declared after it.
    app::PaletteRowMeasure measure{measurer};
    SearchModelJournal journal;

    // The first action is expected on row 0 of an empty query. The later ones lead to the
    // different run routes: AI, loading, and inline results that are stored or still running.
    // Another entry would change the count of 6 that several tests rely on.
    core::ActionList catalog = {
        action("t.upper", "Uppercase"),
        action("t.lower", "Lowercase"),
        action("ai.fix", "Fix Grammar", core::ActionChrome({.source = core::ActionChrome::Source::ai()})),
        action("x.slow", "Slow Upload", core::ActionChrome({.showsLoading = true})),
        action("calc.stored", "Calculate Stored", core::ActionChrome({.isInlineResult = true})),
        action("calc.running", "Calculate Running", core::ActionChrome({.isInlineResult = true})),
    };

    std::unique_ptr<app::PopupSearchModel> make(std::optional<app::SearchScope> scope = std::nullopt, bool ai = true,
                                                app::PopupSearchCallbacks callbacks = {},
                                                const app::PaletteIndexCache* cache = nullptr) {
        app::PopupSearchModel::Inputs inputs;
        inputs.catalog = catalog;
        // This text has to come back unchanged in the context of a performed action.
        inputs.context.selection.text = "some text";
        inputs.scope = std::move(scope);
        inputs.aiEnabled = ai;
        // An empty onResult is taken to mean that no callbacks were given, and the journal's set
        // is used. A caller with its own set must therefore fill onResult.
        if (!callbacks.onResult) callbacks = journal.callbacks();
        return std::make_unique<app::PopupSearchModel>(std::move(inputs), presenter, store, prompts, measure,
                                                       std::move(callbacks), cache);
    }

    static std::vector<std::string> rowIDs(const app::PopupSearchModel& model) {
        std::vector<std::string> out;
        for (int i = 0; i < model.rowCount(); ++i) {
            const auto row = model.row(i);
            // A row without an entry is a prompt row. It is listed by its title, so action ids and
            // prompt titles can be compared in one list.
            out.push_back(row.entry ? row.entry->id : row.prompt->title);
        }
        return out;
    }
};

// The return value of handleKey counts as much as the calls: true means the palette has used the
// key, false leaves it to the text field.
TEST_F(PopupSearchModelTest, KeyTableInAndOutOfAScope) {
    // The scope lists two actions, which makes Ctrl+3 point past the last row.
    const app::SearchScope scope{catalog[0], {catalog[0], catalog[1]}};
    struct Case {
        const char* name;
        bool scoped;
        PaletteKeyPress press;
        bool taken;
        std::vector<std::string> calls;
        int selected;
    };
    // Return asks for the intent first, while Shift+Return is secondary without a question. Ctrl+2
    // selects row index 1 as well as running it. Ctrl+3 finds no row but is still taken, without a
    // call or a change of selection.
    const Case cases[] = {
        {"Escape leaves the palette", false, keyPress(Key::escape), true, {"exit"}, 0},
        {"Escape leaves the scope", true, keyPress(Key::escape), true, {"exitScope"}, 0},
        {"Return runs the first row", false, keyPress(Key::enter), true, {"intent?", "will t.upper", "performed t.upper", "perform t.upper"}, 0},
        {"Shift+Return replaces", true, keyPress(Key::enter, true), true, {"will t.upper secondary", "performed t.upper", "perform t.upper"}, 0},
        {"Down moves", false, keyPress(Key::down), true, {}, 1},
        {"Up on the first row stays", false, keyPress(Key::up), true, {}, 0},
        {"Ctrl+2 runs the second row", true, ctrlDigit("2"), true, {"intent?", "will t.lower", "performed t.lower", "perform t.lower"}, 1},
        {"Ctrl+3 with two rows is swallowed", true, ctrlDigit("3"), true, {}, 0},
        {"Ctrl+Shift+2 is not the palette's", true, ctrlDigit("2", true), false, {}, 0},
        {"a letter edits the field", false, PaletteKeyPress{Key::other, false, false, false, false, "u"}, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.calls.clear();
        auto model = make(c.scoped ? std::optional(scope) : std::nullopt);
        EXPECT_EQ(model->handleKey(c.press), c.taken);
        EXPECT_EQ(journal.calls, c.calls);
        EXPECT_EQ(model->selectedIndex(), c.selected);
    }
    // Escape twice: out of the scope, then (once the controller cleared it) out of the palette.
    journal.calls.clear();
    auto model = make(scope);
    model->handleKey(keyPress(Key::escape));
    // Plays the controller's answer to exitScope. The scope held by the model decides which of the
    // two exits Escape reports.
    model->setScope(std::nullopt);
    model->handleKey(keyPress(Key::escape));
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"exitScope", "exit"}));
}

TEST_F(PopupSearchModelTest, QueryResultsAndPromptRows) {
    auto model = make();
    EXPECT_EQ(model->rowCount(), 6) << "an empty query lists the whole index";
    // Moves off row 0 first; otherwise the reset to 0 after typing would prove nothing.
    model->handleKey(keyPress(Key::down));
    model->setQuery("lower");
    EXPECT_EQ(rowIDs(*model), (std::vector<std::string>{"t.lower"}));
    EXPECT_EQ(model->selectedIndex(), 0) << "typing puts the selection back on the first row";
    model->setQuery("   ");
    EXPECT_EQ(model->rowCount(), 6) << "white space lists everything and offers no prompt";

    struct Case {
        const char* name;
        bool ai;
        std::string query;
        std::vector<std::string> rows;
    };
    // Prompt rows need both conditions, AI on and no matching action. With AI off an unmatched
    // query leaves the list empty.
    const Case cases[] = {
        {"AI on, nothing matches", true, "zzqx  please", {"Apply", "Ask", "Save"}},
        {"AI off, nothing matches", false, "zzqx please", {}},
        {"AI on, an action matches", true, "upper", {"t.upper"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = make(std::nullopt, c.ai);
        m->setQuery(c.query);
        EXPECT_EQ(rowIDs(*m), c.rows);
        // An empty list has no first row to compare with. The Apply prompt counts as AI, the
        // ordinary action t.upper does not.
        if (!c.rows.empty()) {
            EXPECT_EQ(m->isSelectedAI(), c.rows[0] == "Apply");
        }
    }
}

TEST_F(PopupSearchModelTest, PromptRowsRunThroughTheAICallbacks) {
    struct Case {
        const char* name;
        int row;
        bool shift;
        std::string call;
    };
    const Case cases[] = {
        {"apply", 1, false, "prompt zzqx do it apply"},
        {"ask, replacing", 2, true, "prompt zzqx do it replace ask"},
        {"save", 3, false, "save zzqx do it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.calls.clear();
        auto model = make();
        // The prompt must arrive as "zzqx do it": the ends are trimmed, and the tab and the double
        // space each become one space.
        model->setQuery(" zzqx\tdo  it ");
        // Ctrl+Shift with a digit is not taken by the palette, so the replacing case steps down
        // row - 1 times and presses Shift+Return. The other cases use the digit directly.
        if (c.shift) {
            for (int i = 1; i < c.row; ++i) model->handleKey(keyPress(Key::down));
            model->handleKey(keyPress(Key::enter, true));
        } else {
            model->handleKey(ctrlDigit(std::to_string(c.row).c_str()));
        }
        EXPECT_EQ(journal.calls, std::vector<std::string>{c.call});
    }
}

TEST_F(PopupSearchModelTest, DispatchOfEachKindOfRow) {
    // Only calc.stored gets a stored text. calc.running has none, so its run depends on
    // awaitRunningInline.
    store.setInlineResult("calc.stored", "42");
    struct Case {
        const char* name;
        std::string query;
        bool replace;
        bool withLoading;
        std::vector<std::string> calls;
    };
    // AI and loading rows are handed over without "will" or "performed" entries, whereas without a
    // loading callback the same action takes the plain route with all of them. Inline rows are
    // announced and reported as performed, but "perform" is absent because a text is delivered or
    // awaited instead.
    const Case cases[] = {
        {"AI action, Shift ignored", "fix grammar", true, true, {"ai ai.fix"}},
        {"AI action asks the intent", "fix grammar", false, true, {"intent?", "ai ai.fix"}},
        {"loading action goes to the controller", "slow upload", false, true, {"intent?", "loading x.slow"}},
        {"loading action replacing", "slow upload", true, true, {"loading x.slow secondary"}},
        {"loading action without the callback is performed", "slow upload", false, false,
         {"intent?", "will x.slow", "performed x.slow", "perform x.slow"}},
        {"stored inline text is delivered, nothing performed", "calculate stored", false, true,
         {"intent?", "will calc.stored", "performed calc.stored", "result 42"}},
        {"running inline evaluation is awaited", "calculate running", false, true,
         {"intent?", "will calc.running", "performed calc.running"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.calls.clear();
        auto model = make(std::nullopt, true, journal.callbacks(c.withLoading));
        // Each query is worded to bring the wanted action to row 0, the row that runSelected then
        // takes.
        model->setQuery(c.query);
        model->runSelected(c.replace);
        EXPECT_EQ(journal.calls, c.calls);
    }
}

TEST_F(PopupSearchModelTest, RunningInlineEvaluationOutcomes) {
    {
        // The block destroys the model while the evaluation is still pending, so the completion
        // must not rely on the model being alive.
        auto model = make();
        model->setQuery("calculate running");
        model->runSelected(false);
    }
    // The palette has gone; the evaluation's text still reaches the controller.
    ASSERT_TRUE(journal.pendingInline);
    journal.calls.clear();
    journal.pendingInline(std::string("7"));
    EXPECT_EQ(journal.calls, std::vector<std::string>{"result 7"});

    journal.calls.clear();
    auto model = make();
    model->setQuery("calculate running");
    // A replacing run. The secondary intent has to be kept with the pending evaluation, because
    // the action may be performed only when the completion arrives.
    model->runSelected(true);
    // Drops the entries logged when the run started, leaving only what the completion causes.
    journal.calls.clear();
    journal.pendingInline(std::string());
    EXPECT_EQ(journal.calls, std::vector<std::string>{"perform calc.running"}) << "an empty result performs the action";
    // The count is 1 because the earlier evaluation ended with a text and performed nothing.
    ASSERT_EQ(journal.performed.size(), 1u);
    EXPECT_TRUE(journal.performed[0].isSecondaryClick);
    EXPECT_EQ(journal.performed[0].selection.text, "some text");
}

TEST_F(PopupSearchModelTest, OrdinaryRunCarriesTheIntentIntoTheContext) {
    journal.intent = ClickIntent::secondary;
    auto model = make();
    // False leaves the decision to the journal's intent, which must arrive in the context as
    // isSecondaryClick.
    model->runSelected(false);
    ASSERT_EQ(journal.performed.size(), 1u);
    EXPECT_TRUE(journal.performed[0].isSecondaryClick) << "the controller's intent decides a plain run";
    journal.intent = ClickIntent::primary;
    // A click selects its row as well as running it. The intent is asked for again on each run, so
    // the switch to primary takes effect here.
    model->clickRow(1, false);
    ASSERT_EQ(journal.performed.size(), 2u);
    EXPECT_FALSE(journal.performed[1].isSecondaryClick);
    EXPECT_EQ(model->selectedIndex(), 1);
}

TEST_F(PopupSearchModelTest, HoverSelectsWithoutScrollingAndKeysContinueFromIt) {
    auto model = make();
    // Row 1 spans y 79 to 110, so a pointer at 90 hits it. 120 lies in the first frame given for
    // row 2, 112 to 143, but not in the later one from 500 on, so it hits nothing. The point 310,
    // 20 lies in both the search bar and esc, which tests the precedence between them.
    std::vector<std::pair<SearchHoverTarget, core::Rect>> frames = {
        {SearchHoverTarget::searchBar(), {{0, 0}, {340, 42}}},
        {SearchHoverTarget::esc(), {{300, 10}, {30, 20}}},
        {SearchHoverTarget::rowAt(0), {{8, 46}, {324, 31}}},
        {SearchHoverTarget::rowAt(1), {{8, 79}, {324, 31}}},
        {SearchHoverTarget::rowAt(2), {{8, 112}, {324, 31}}},
        {SearchHoverTarget::rowAt(2), {{8, 500}, {324, 31}}},  // a later report replaces the earlier
        {SearchHoverTarget::bottomDock(), {{0, 244}, {340, 32}}},
    };
    model->setHoverFrames(frames);
    model->updateHoveredTarget(core::Point{50, 90});
    EXPECT_EQ(model->hoveredTarget(), SearchHoverTarget::rowAt(1));
    EXPECT_EQ(model->selectedIndex(), 1);
    EXPECT_EQ(model->takeScrollRequest(), std::nullopt) << "hover never scrolls";
    model->updateHoveredTarget(core::Point{50, 120});
    EXPECT_EQ(model->hoveredTarget(), std::nullopt) << "row 2's frame moved";
    // Leaving the rows clears the hover target but not the selection, so the arrow keys still have
    // a place to start from.
    EXPECT_EQ(model->selectedIndex(), 1);
    model->updateHoveredTarget(core::Point{310, 20});
    EXPECT_EQ(model->hoveredTarget(), SearchHoverTarget::esc()) << "esc before the search bar";
    model->updateHoveredTarget(core::Point{100, 250});
    EXPECT_EQ(model->hoveredTarget(), SearchHoverTarget::bottomDock());
    EXPECT_EQ(model->selectedIndex(), 1);

    // Continues from row 1, which the pointer selected. Unlike hover, a key move leaves a scroll
    // request, and reading the request consumes it.
    model->handleKey(keyPress(Key::down));
    EXPECT_EQ(model->selectedIndex(), 2);
    EXPECT_EQ(model->takeScrollRequest(), 2);
    EXPECT_EQ(model->takeScrollRequest(), std::nullopt) << "once";

    // The second argument tells whether the pointer is inside the target, the third whether global
    // tracking is on. Row 4 has no reported frame, so this path selects by the target alone.
    model->useLocalHoverFallback(SearchHoverTarget::rowAt(4), true, true);
    EXPECT_EQ(model->selectedIndex(), 2) << "ignored with global pointer tracking";
    model->useLocalHoverFallback(SearchHoverTarget::rowAt(4), true, false);
    EXPECT_EQ(model->selectedIndex(), 4);
    model->useLocalHoverFallback(SearchHoverTarget::rowAt(4), false, false);
    EXPECT_EQ(model->hoveredTarget(), std::nullopt);
    model->updateHoveredTarget(std::nullopt);
    EXPECT_EQ(model->hoveredTarget(), std::nullopt);
}

TEST_F(PopupSearchModelTest, KeyboardSelectionClampsAndScrollsOnlyToActionRows) {
    auto model = make();
    // Ten presses on six rows have to stop at index 5.
    for (int i = 0; i < 10; ++i) model->handleKey(keyPress(Key::down));
    EXPECT_EQ(model->selectedIndex(), 5) << "no wrap-around";
    // Takes the request left by the moves above, so that the next check sees only what the last
    // key caused.
    model->takeScrollRequest();
    model->handleKey(keyPress(Key::down));
    EXPECT_EQ(model->takeScrollRequest(), std::nullopt) << "the last row stays";
    model->setQuery("zzqx");
    model->handleKey(keyPress(Key::down));
    EXPECT_EQ(model->selectedIndex(), 1);
    EXPECT_EQ(model->takeScrollRequest(), std::nullopt) << "prompt rows are never scrolled to";
    // With AI off and no match there are no rows at all. Moving and running must do nothing on the
    // empty list, the index stays at 0, and Ctrl+1 is still taken although it has no row.
    auto off = make(std::nullopt, false);
    off->setQuery("zzqx");
    EXPECT_EQ(off->rowCount(), 0);
    off->handleKey(keyPress(Key::down));
    off->runSelected(false);
    EXPECT_TRUE(off->handleKey(ctrlDigit("1")));
    EXPECT_EQ(off->selectedIndex(), 0);
}

TEST_F(PopupSearchModelTest, CacheIsTakenOnlyUnscopedAndScopeChangesRebuild) {
    app::PaletteIndexCache cache;
    // The cache is filled from the same catalog and presenter that make gives to the models, so an
    // unscoped model can take its index from it.
    cache.prewarm(catalog, {}, presenter, {});
    EXPECT_TRUE(make(std::nullopt, true, {}, &cache)->usedCachedIndex());
    // A scope with one action, so its index of one row cannot be mistaken for the cached one of
    // six.
    const app::SearchScope scope{catalog[0], {catalog[1]}};
    auto scoped = make(scope, true, {}, &cache);
    EXPECT_FALSE(scoped->usedCachedIndex()) << "a scoped palette builds its own";
    EXPECT_EQ(rowIDs(*scoped), std::vector<std::string>{"t.lower"});
    scoped->setQuery("lower");
    // Clearing the scope builds the index again from the whole catalog and applies the kept query
    // to it. That is why the index holds 6 entries while one row is shown.
    scoped->setScope(std::nullopt);
    EXPECT_FALSE(scoped->usedCachedIndex()) << "a scope change never consults the cache";
    EXPECT_EQ(rowIDs(*scoped), std::vector<std::string>{"t.lower"}) << "the query stays";
    EXPECT_EQ(scoped->index().size(), 6u);
}

}  // namespace
