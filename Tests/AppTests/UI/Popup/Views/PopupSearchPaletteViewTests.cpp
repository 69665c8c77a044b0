// The palette's card on the offscreen platform: keys into its field, hover and clicks, and which
// rows it lays out.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <cstdlib>

#include "Core/System/MainQueue.hpp"
#include "Support/ManualClock.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Views/PopupSearchPaletteView.hpp"
#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Model/PaletteTestSupport.hpp"

namespace {

using app::PopupSearchPaletteView;
using app::SearchHoverTarget;
using palettetest::action;

// Drives the palette with synthetic events and records what it asks for in `calls`. The store,
// presenter and prompts are members because the view works with them while it lives; views are
// locals of the tests and are destroyed first.
class PopupSearchPaletteViewTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::qtApplication(); }

    core::ScopedMainQueue queue_;
    app::PopupModeStore store;
    palettetest::Presenter presenter;
    palettetest::Prompts prompts;
    std::vector<std::string> calls;
    PopupSearchPaletteView::Look look;
    std::vector<core::ActionPtr> extra;  // after the numbered actions

    // Builds a shown palette with its field focused. The catalog has `count` numbered actions
    // followed by whatever a derived fixture put in `extra`, so make(2) with one extra action
    // gives three rows.
    std::unique_ptr<PopupSearchPaletteView> make(int count, bool ai = false) {
        app::PopupSearchModel::Inputs inputs;
        inputs.catalog.push_back(action("t.upper", "Uppercase"));
        inputs.catalog.push_back(action("t.lower", "Lowercase"));
        for (int i = 2; i < count; ++i) inputs.catalog.push_back(action("n." + std::to_string(i), "Action " + std::to_string(i)));
        // The two named actions are added unconditionally, so this trims them for a smaller count:
        // make(0) leaves none. For 2 or more the size is already right.
        inputs.catalog.resize(static_cast<std::size_t>(count));
        inputs.catalog.insert(inputs.catalog.end(), extra.begin(), extra.end());
        inputs.aiEnabled = ai;
        app::PopupSearchCallbacks callbacks;
        callbacks.onExit = [this] { calls.push_back("exit"); };
        callbacks.onClickIntent = [] { return core::ActionResultDelivery::ClickIntent::primary; };
        // Secondary clicks are told apart by a suffix, so one string comparison covers both the
        // action and how it was run.
        callbacks.performAction = [this](const core::ActionPtr& a, const core::ActionContext& c, auto) {
            calls.push_back("perform " + a->id() + (c.isSecondaryClick ? " secondary" : ""));
        };
        callbacks.onRunAIPrompt = [this](const std::string& i, bool, bool apply) {
            calls.push_back("prompt " + i + (apply ? " apply" : " ask"));
        };
        auto view = std::make_unique<PopupSearchPaletteView>(std::move(inputs), presenter, store, prompts,
                                                             std::move(callbacks), nullptr, look);
        view->show();
        view->focusField();
        return view;
    }

    // Sends the pair a real keystroke makes, directly to the target whatever has the focus. A line
    // edit inserts the event's text and not its key code, so pass `text` for characters that
    // should appear.
    static void press(QWidget& target, int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(&target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(&target, &up);
    }

    static void type(QWidget& target, const QString& text) {
        // Qt's key codes for Latin letters are those of the capitals, hence toUpper; the text
        // keeps the original case. This holds for the plain ASCII the tests type, spaces included.
        for (const QChar c : text) press(target, c.toUpper().unicode(), {}, QString(c));
    }

    // `at` is in the target's own coordinates. The release carries no held buttons, because Qt
    // reports the state after the button went up.
    static void click(QWidget& target, QPointF at, Qt::KeyboardModifiers mods = {}) {
        QMouseEvent down(QEvent::MouseButtonPress, at, target.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(&target, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, target.mapToGlobal(at), Qt::LeftButton, {}, mods);
        QCoreApplication::sendEvent(&target, &up);
    }
};

TEST_F(PopupSearchPaletteViewTest, FixedCardLaysOutOnlyRowsInView) {
    // The card keeps one size for 2 and for 40 actions. Six rows fit, so with 40 the rows from
    // index 6 on are not laid out until the list scrolls.
    const struct {
        const char* name;
        int actions;
        std::vector<int> inView;
    } cases[] = {
        {"few", 2, {0, 1}},
        {"exactly six", 6, {0, 1, 2, 3, 4, 5}},
        {"many", 40, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = make(c.actions);
        EXPECT_EQ(view->size(), QSize(340, 276));
        EXPECT_EQ(view->rowsInView(), c.inView);
        EXPECT_EQ(view->targetFrame(SearchHoverTarget::rowAt(0)), QRectF(8, 46, 324, 31));
    }
}

TEST_F(PopupSearchPaletteViewTest, TypingFiltersAndKeysRunRows) {
    auto view = make(40);
    auto& field = view->field();
    type(field, "lower");
    EXPECT_EQ(view->model().query(), "lower");
    EXPECT_EQ(view->model().rowCount(), 1);
    // Return runs the highlighted row, and with Shift it runs the same row as a secondary click.
    // The query survives both, so the second press still finds its row.
    press(field, Qt::Key_Return);
    press(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(calls, (std::vector<std::string>{"perform t.lower", "perform t.lower secondary"}));
    EXPECT_EQ(field.text(), "lower") << "Return never reaches the field";

    calls.clear();
    field.clear();
    // Several titles contain an "a", so a second row exists for Ctrl+2 to run.
    type(field, "a");
    press(field, Qt::Key_2, Qt::ControlModifier, "2");
    press(field, Qt::Key_2, Qt::ControlModifier | Qt::KeypadModifier, "2");
    ASSERT_EQ(calls.size(), 2u) << "one keystroke runs the row once, keypad digits too";
    // Compared with each other and not with an id, so the test doesn't depend on how matches are
    // ranked.
    EXPECT_EQ(calls[0], calls[1]);
    EXPECT_EQ(field.text(), "a") << "the digit does not reach the field";
    // With Shift held as well, the digit is no longer a row shortcut: the number of calls stays at
    // two.
    press(field, Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier, "@");
    EXPECT_EQ(calls.size(), 2u);

    // The field still holds "a" here: one Escape exits and does not stop at clearing the query
    // first.
    press(field, Qt::Key_Escape);
    EXPECT_EQ(calls.back(), "exit");
}

TEST_F(PopupSearchPaletteViewTest, KeyboardScrollsTheSelectionIntoViewHoverDoesNot) {
    auto view = make(40);
    auto& field = view->field();
    // Row 0 is selected at the start, so seven presses reach row 7, past the six rows (0 to 5)
    // that fit without scrolling.
    for (int i = 0; i < 7; ++i) press(field, Qt::Key_Down);
    EXPECT_EQ(view->model().selectedIndex(), 7);
    EXPECT_GT(view->scrollOffset(), 0);
    const auto& inView = view->rowsInView();
    EXPECT_NE(std::find(inView.begin(), inView.end(), 7), inView.end());

    const double before = view->scrollOffset();
    // A row already in view, next to the first one there, so that hovering changes the selection
    // while the offset can be compared exactly.
    const auto frame = view->targetFrame(SearchHoverTarget::rowAt(inView.front() + 1));
    view->setPointerLocation(frame.center());
    EXPECT_EQ(view->model().selectedIndex(), inView.front() + 1);
    EXPECT_EQ(view->scrollOffset(), before) << "hover selects without scrolling";
    press(field, Qt::Key_Down);
    EXPECT_EQ(view->model().selectedIndex(), inView.front() + 2) << "keys continue from the hovered row";
}

TEST_F(PopupSearchPaletteViewTest, ClicksOnRowsBadgesAndEsc) {
    auto view = make(6);
    // A click both selects the row and runs it, with Shift making it secondary. The selection
    // matters below, where the badge has no row of its own and runs the selected one.
    click(*view, view->targetFrame(SearchHoverTarget::rowAt(1)).center(), Qt::ShiftModifier);
    EXPECT_EQ(calls, std::vector<std::string>{"perform t.lower secondary"});
    EXPECT_EQ(view->model().selectedIndex(), 1);
    // The footer's accented badge at the bottom right runs without replacing.
    click(*view, QPointF(view->width() - 24, view->height() - 16));
    EXPECT_EQ(calls.back(), "perform t.lower");
    click(*view, view->targetFrame(SearchHoverTarget::esc()).center());
    EXPECT_EQ(calls.back(), "exit");
    // One typed character is enough to swap esc for the clear button. A target that isn't shown
    // has an empty frame, so tests must not click its centre.
    type(view->field(), "x");
    EXPECT_EQ(view->targetFrame(SearchHoverTarget::esc()), QRectF()) << "the clear button replaces esc";
}

TEST_F(PopupSearchPaletteViewTest, PromptRowsAndEmptyStatePaint) {
    auto view = make(3, true);
    // No action matches this text, so the three rows are all AI prompts. Return runs the first
    // one, with the typed text as its input and the result applied.
    type(view->field(), "zzqx now");
    EXPECT_EQ(view->model().rowCount(), 3);
    EXPECT_EQ(view->rowsInView(), (std::vector<int>{0, 1, 2}));
    press(view->field(), Qt::Key_Return);
    EXPECT_EQ(calls, std::vector<std::string>{"prompt zzqx now apply"});
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view->render(&image);
    // (170, 138) is the centre of the 340 by 276 card. The image began transparent, so a high
    // alpha there must come from the card's own painting.
    EXPECT_GT(qAlpha(image.pixel(170, 138)), 200) << "the card is opaque";
    // For a look by eye when asked for.
    if (const char* folder = std::getenv("VELLOQ_PALETTE_PNG")) {
        image.save(QString::fromUtf8(folder) + "/palette-prompts.png");
        auto listed = make(40);
        type(listed->field(), "a");
        press(listed->field(), Qt::Key_Down);
        QImage rows(listed->size(), QImage::Format_ARGB32_Premultiplied);
        rows.fill(Qt::transparent);
        listed->render(&rows);
        rows.save(QString::fromUtf8(folder) + "/palette-rows.png");
    }

    // An empty catalog has no row to select or lay out. The final render has no expectation after
    // it: the point is that painting without rows completes.
    auto empty = make(0);
    EXPECT_EQ(empty->model().rowCount(), 0);
    EXPECT_TRUE(empty->rowsInView().empty());
    QImage blank(empty->size(), QImage::Format_ARGB32_Premultiplied);
    empty->render(&blank);
}

}  // namespace

namespace {

TEST_F(PopupSearchPaletteViewTest, FollowsTheStoresScope) {
    auto view = make(6);
    const auto group = palettetest::action("grp", "Case Tools");
    // Setting the store's scope is enough: the view follows it without a call of its own, showing
    // the scope's single member and naming the group in the placeholder.
    store.scope.set(app::SearchScope{group, {view->model().index()[1].action}});
    EXPECT_EQ(view->model().rowCount(), 1);
    EXPECT_EQ(view->field().placeholderText(), "Search within Case Tools…");
    press(view->field(), Qt::Key_Escape);
    // Removing the scope brings back the whole catalog of six and the general placeholder.
    store.scope.set(std::nullopt);
    EXPECT_EQ(view->model().rowCount(), 6);
    EXPECT_EQ(view->field().placeholderText(), "Search all actions…");
}

/// The children of an accessible object, by role.
std::vector<QAccessibleInterface*> childrenOf(QAccessibleInterface* parent, QAccessible::Role role) {
    std::vector<QAccessibleInterface*> found;
    for (int i = 0; i < parent->childCount(); ++i) {
        // A child may come back null and is skipped. The others keep their order, which callers
        // rely on when they take the first button.
        if (auto* child = parent->child(i); child && child->role() == role) found.push_back(child);
    }
    return found;
}

/// The accessible names of the rows the list marks selected.
std::vector<std::string> selectedRows(QAccessibleInterface* list) {
    std::vector<std::string> names;
    for (auto* row : childrenOf(list, QAccessible::ListItem)) {
        if (row->state().selected) names.push_back(row->text(QAccessible::Name).toStdString());
    }
    return names;
}

// Assistive technology reads the palette as its field, buttons and a list whose one selected
// row is the highlighted one; pressing a row or a button works as a click.
TEST_F(PopupSearchPaletteViewTest, AssistiveTechnologyReadsTheFieldTheListAndItsSelectedRow) {
    auto view = make(40);
    auto* palette = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_TRUE(palette);
    const auto fields = childrenOf(palette, QAccessible::EditableText);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->text(QAccessible::Name), "Search all actions…");
    const auto lists = childrenOf(palette, QAccessible::List);
    ASSERT_EQ(lists.size(), 1u);
    auto* list = lists[0];
    // The accessible list covers all 40 rows, though just six are laid out at a time; the ones out
    // of sight are marked offscreen instead of being left out.
    EXPECT_EQ(list->childCount(), 40);
    EXPECT_EQ(list->text(QAccessible::Description), "40 actions");
    EXPECT_EQ(selectedRows(list), std::vector<std::string>{"Uppercase"});

    press(view->field(), Qt::Key_Down);
    EXPECT_EQ(selectedRows(list), std::vector<std::string>{"Lowercase"});
    // One press was made above, so eight more bring the selection from row 1 to row 9, the tenth
    // row.
    for (int i = 0; i < 8; ++i) press(view->field(), Qt::Key_Down);
    auto* ninth = list->child(9);
    ASSERT_TRUE(ninth);
    EXPECT_TRUE(ninth->state().selected);
    EXPECT_FALSE(ninth->state().offscreen) << "the selected row was scrolled into view";
    EXPECT_TRUE(list->child(0)->state().offscreen);
    EXPECT_TRUE(list->rect().contains(ninth->rect()));
    // The shortcut number is the index plus one, so index 1 gives Ctrl+2. Index 9 would need a
    // tenth digit key and has no binding.
    EXPECT_EQ(list->child(1)->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              QStringList{"Ctrl+2"});
    EXPECT_TRUE(ninth->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()).isEmpty());

    std::vector<std::string> buttons;
    for (auto* button : childrenOf(palette, QAccessible::Button)) buttons.push_back(button->text(QAccessible::Name).toStdString());
    EXPECT_EQ(buttons, (std::vector<std::string>{"Exit search", "Run with Shift", "Run"}));

    // A new query: the list holds its rows, the first selected, and pressing one runs it.
    type(view->field(), "lower");
    // `list` was obtained before the query changed and is used again on purpose: the same
    // interface must report the new rows.
    EXPECT_EQ(list->childCount(), 1);
    EXPECT_EQ(selectedRows(list), std::vector<std::string>{"Lowercase"});
    EXPECT_EQ(childrenOf(palette, QAccessible::Button)[0]->text(QAccessible::Name), "Clear search");
    list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Events are processed before checking, so the press counts even if it is carried out after
    // doAction returns.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, std::vector<std::string>{"perform t.lower"});
    childrenOf(palette, QAccessible::Button)[0]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(view->field().text(), "") << "the clear button empties the query";
    EXPECT_EQ(list->childCount(), 40);
}

}  // namespace

namespace {

using Shown = PopupSearchPaletteView::Shown;

/// The palette's fades on a clock the test moves.
class PopupSearchPaletteFadeTest : public PopupSearchPaletteViewTest {
protected:
    // Prepares `look`, `extra` and the store before a test calls make(), which reads them when it
    // builds the view. The motion setting is a lambda that reads `reduce` when asked, so a test
    // can still change it after this.
    void SetUp() override {
        PopupSearchPaletteViewTest::SetUp();
        look.clock = clock;
        look.reduceMotion = [this] { return reduce; };
        // The inline action follows the numbered ones, so with make(2) it is the third row until a
        // query filters the others out.
        extra.push_back(action("calc", "Calculate", core::ActionChrome({.isInlineResult = true})));
        store.inlineResults.set({{"calc", "= 42"}});
    }

    static void ctrl(QWidget& field, QEvent::Type type) {
        // The modifiers are those that hold after the event: Control on the press, none on the
        // release.
        QKeyEvent event(type, Qt::Key_Control, type == QEvent::KeyPress ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(&field, &event);
    }

    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    bool reduce = false;
};

TEST_F(PopupSearchPaletteFadeTest, CtrlCrossFadesInlineResultsAndHints) {
    auto view = make(2);
    // Leaves the inline action as the only match, so it is row 0 and its hint is Ctrl+1.
    type(view->field(), "calc");
    ASSERT_EQ(view->model().rowCount(), 1);
    EXPECT_EQ(view->accessoriesShown(0), (std::vector<Shown>{{"= 42", 1}}));

    ctrl(view->field(), QEvent::KeyPress);
    EXPECT_TRUE(view->isFading());
    // About the middle of the swap, where both texts have an opacity near 0.5. The outgoing text
    // is listed first and the two opacities add up to 1. The next step brings the total to 0.23,
    // past the end.
    clock->advance(0.11);
    const auto halfway = view->accessoriesShown(0);
    ASSERT_EQ(halfway.size(), 2u) << "both share the place while the swap fades";
    EXPECT_EQ(halfway[0].text, "= 42");
    EXPECT_EQ(halfway[1].text, "Ctrl+1");
    EXPECT_NEAR(halfway[0].opacity, 0.5, 0.05);
    EXPECT_NEAR(halfway[0].opacity + halfway[1].opacity, 1, 1e-9);
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view->render(&image);  // both drawn, each at its opacity
    if (const char* folder = std::getenv("VELLOQ_PALETTE_PNG")) {
        image.save(QString::fromUtf8(folder) + "/palette-ctrl-fading.png");
    }
    clock->advance(0.12);
    EXPECT_FALSE(view->isFading());
    EXPECT_EQ(view->accessoriesShown(0), (std::vector<Shown>{{"Ctrl+1", 1}}));

    // Letting go fades the other way, so the value is now the incoming text and comes second.
    // After 0.25 in all, it is alone again at full opacity.
    ctrl(view->field(), QEvent::KeyRelease);
    clock->advance(0.05);
    ASSERT_EQ(view->accessoriesShown(0).size(), 2u);
    EXPECT_EQ(view->accessoriesShown(0)[1].text, "= 42");
    clock->advance(0.2);
    EXPECT_EQ(view->accessoriesShown(0), (std::vector<Shown>{{"= 42", 1}}));
}

TEST_F(PopupSearchPaletteFadeTest, RowsWithoutInlineResultsKeepTheirHintsWhileCtrlFades) {
    auto view = make(12);
    ctrl(view->field(), QEvent::KeyPress);
    clock->advance(0.11);
    ASSERT_TRUE(view->isFading());
    // This row shows the same hint before and after, so it has one entry at full opacity instead
    // of a hint fading into itself.
    EXPECT_EQ(view->accessoriesShown(0), (std::vector<Shown>{{"Ctrl+1", 1}}));
    EXPECT_EQ(view->accessoriesShown(9), std::vector<Shown>{}) << "the tenth row has no hint";
    ctrl(view->field(), QEvent::KeyRelease);
}

TEST_F(PopupSearchPaletteFadeTest, FooterCrossFadesBetweenActionAndAIBadges) {
    auto view = make(3, true);
    const std::vector<Shown> run{{"⇧⏎", 1}, {"Run ⏎", 1}};
    const std::vector<Shown> show{{"Replace ⇧⏎", 1}, {"Show ⏎", 1}};
    EXPECT_EQ(view->footerShown(), run);

    type(view->field(), "zzqx");  // no match: the AI's prompt rows, the first selected
    ASSERT_TRUE(view->model().isSelectedAI());
    // Near the middle of the footer's fade; the further 0.08 takes it to 0.155, past the end.
    clock->advance(0.075);
    const auto halfway = view->footerShown();
    // Two outgoing and two incoming badges, so index 0 is the first of the old pair and index 3
    // the last of the new one. Their opacities add up to 1.
    ASSERT_EQ(halfway.size(), 4u) << "the outgoing badges first";
    EXPECT_EQ(halfway[0].text, "⇧⏎");
    EXPECT_EQ(halfway[3].text, "Show ⏎");
    EXPECT_NEAR(halfway[0].opacity, 0.5, 0.05);
    EXPECT_NEAR(halfway[0].opacity + halfway[3].opacity, 1, 1e-9);
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&image);
    clock->advance(0.08);
    EXPECT_EQ(view->footerShown(), show);
}

TEST_F(PopupSearchPaletteFadeTest, ReducedMotionSwapsAtOnce) {
    // Set before the view is built, so it holds for the first change too.
    reduce = true;
    auto view = make(3, true);
    type(view->field(), "calc");
    ctrl(view->field(), QEvent::KeyPress);
    EXPECT_FALSE(view->isFading());
    // The clock is never advanced in this test, so the hint must already be at full opacity right
    // after the key event.
    EXPECT_EQ(view->accessoriesShown(0), (std::vector<Shown>{{"Ctrl+1", 1}}));
    view->field().clear();
    type(view->field(), "zzqx");
    EXPECT_FALSE(view->isFading());
    EXPECT_EQ(view->footerShown(), (std::vector<Shown>{{"Replace ⇧⏎", 1}, {"Show ⏎", 1}}));
    EXPECT_EQ(clock->pendingTimers(), 0u) << "no frame timer runs";
}

}  // namespace
