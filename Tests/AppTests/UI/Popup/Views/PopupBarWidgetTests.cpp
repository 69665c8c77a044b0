// The drawn bar offscreen: its elements for a showing, and what clicks, hover and chevrons
// report to the controller's callbacks, in order.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "Core/System/MainQueue.hpp"
#include "AppTests/UI/Popup/Support/BarActions.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Views/PopupBarWidget.hpp"
#include "QuorinAction/UI/Popup/Views/PopupDesktopLook.hpp"
#include "QuorinAction/UI/Popup/Views/PopupRootView.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Views/TooltipTiming.hpp"

namespace {

using app::PopupBarWidget;
using app::PopupHoverTarget;
using Intent = core::ActionResultDelivery::ClickIntent;
using namespace bartest;

// A look whose answers the test can change while a bar exists. It sends no notice of a change, so
// a test that sets `dark` must call `bar->update()` to have the bar drawn again.
class FixedLook final : public app::PopupDesktopLook {
public:
    bool isDark() const override { return dark; }
    bool reduceMotion() const override { return false; }
    // Transparency counts as reduced exactly when there is no compositor, so the default
    // `compositor = true` answers false.
    bool reduceTransparency() const override { return !compositor; }
    bool dark = false;
    bool compositor = true;
};

// Writes x and width only, cut to whole numbers: x 28.6 and width 34 give "28,34". Leaving out y
// and height lets a test build the expected text from `{x, 0}` and `{width, 0}`.
std::string rectText(const core::Rect& r) {
    return std::to_string(static_cast<int>(r.origin.x)) + "," + std::to_string(static_cast<int>(r.size.width));
}

// Drives a real bar offscreen and records every callback as a line of text in `journal`. A test
// binds actions, moves or clicks, and compares the whole list, so a missing, extra or misplaced
// call fails alike.
class PopupBarWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application has to exist before the widget below is made, which is why `bar` is
        // built here and not in a member initialiser: those run before SetUp.
        testsupport::qtApplication();
        look = std::make_shared<FixedLook>();
        bar = std::make_unique<PopupBarWidget>(PopupBarWidget::Environment{
            .presenter = &presenter, .measurer = std::make_shared<app::QtTextMeasurer>(), .look = look, .customIconsDirectory = {},
            .accent = [] { return QColor(0x34, 0x99, 0xFF); }});
        // One shared callbacks object for the whole test; `bind` hands the same one to each
        // showing.
        callbacks = std::make_shared<app::PopupBarCallbacks>(recordingCallbacks());
    }

    // Each callback holds its own share of the journal, so recording does not depend on the
    // fixture. The exception is `onClickIntent`, which captures `this` and needs the fixture
    // alive.
    app::PopupBarCallbacks recordingCallbacks() {
        app::PopupBarCallbacks c;
        auto j = journal;
        c.onEnterSearch = [j](std::optional<core::Rect> frame) { j->push_back("enterSearch " + (frame ? rectText(*frame) : "none")); };
        c.onHoveredActionChanged = [j](const core::ActionPtr& a) { j->push_back("hovered " + (a ? a->id() : "none")); };
        // The frame is optional, and "none" is written when the bar gives none, so a lost frame
        // shows as a difference in the journal.
        c.onEnteredScopedSearch = [j](const core::ActionPtr& a, std::optional<core::Rect> frame) {
            j->push_back("scopedSearch " + a->id() + (frame ? " " + rectText(*frame) : " none"));
        };
        c.onPaginationAnchor = [j](app::PopupHorizontalAnchor a) {
            j->push_back(a == app::PopupHorizontalAnchor::left ? "anchor left" : a == app::PopupHorizontalAnchor::right ? "anchor right" : "anchor other");
        };
        c.onActionPerformed = [j](const std::string& id) { j->push_back("performed " + id); };
        c.onWillPerformAction = [j](const core::ActionPtr& a, Intent i) {
            j->push_back("willPerform " + a->id() + (i == Intent::secondary ? " secondary" : " primary"));
        };
        // Answers with the fixture's current `intent`, read at the moment of the click. A test
        // therefore chooses a primary or secondary click by setting that field beforehand.
        c.onClickIntent = [j, this] {
            j->push_back("clickIntent");
            return intent;
        };
        c.onHideTooltip = [j] { j->push_back("hideTooltip"); };
        // The result is a variant; kinds other than text and paste are written as "result other",
        // so an unexpected kind still leaves an entry.
        c.onResult = [j](const core::ActionResult& r) {
            if (const auto* t = std::get_if<core::result::Text>(&r)) j->push_back("result text " + t->text);
            else if (const auto* p = std::get_if<core::result::Paste>(&r)) j->push_back("result paste " + p->text);
            else j->push_back("result other");
        };
        c.onRunAction = [j](const core::ActionPtr& a, Intent i) {
            j->push_back("run " + a->id() + (i == Intent::secondary ? " secondary" : " primary"));
        };
        c.onRunLoadingAction = [j](const core::ActionPtr& a, Intent) { j->push_back("runLoading " + a->id()); };
        c.onSubBarDwell = [j](const core::ActionPtr& a, int index, core::Rect frame) {
            j->push_back("dwell " + a->id() + " " + std::to_string(index) + " " + rectText(frame));
        };
        c.onCancelSubBarDwell = [j] { j->push_back("cancelDwell"); };
        // The button's frame is not recorded; the entry holds the text, the theme and whether it
        // is dark, as in "showTooltip copy light light".
        c.onShowTooltip = [j](const std::string& text, core::Rect, const std::string& theme, bool dark) {
            j->push_back("showTooltip " + text + " " + theme + (dark ? " dark" : " light"));
        };
        return c;
    }

    // Shows `actions` in the bar for a selection of `text`. The last step empties the journal, so
    // whatever binding itself reported does not reach the test's expectations.
    void bind(core::ActionList actions, std::string text = "some text", app::PopupBarSettings settings = {}) {
        app::PopupShowing showing;
        showing.actions = std::move(actions);
        showing.context.selection.text = std::move(text);
        showing.sessionID = "session";
        showing.callbacks = callbacks;
        bar->bind(store, showing, settings);
        journal->clear();
    }

    // Lists what is drawn, in the bar's own order, as a copy: after a click that changes the page
    // or the strip it has to be called again. Chevrons appear under their key, such as
    // "chevron.right".
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& e : bar->elements()) {
            switch (e.target.kind) {
                case PopupHoverTarget::Kind::action: out.push_back("action " + e.action->id()); break;
                case PopupHoverTarget::Kind::completion: out.push_back("word " + e.word); break;
                case PopupHoverTarget::Kind::chevron: out.push_back(e.target.key); break;
                case PopupHoverTarget::Kind::search: out.push_back("search"); break;
                case PopupHoverTarget::Kind::subAction: out.push_back("sub"); break;
            }
        }
        return out;
    }

    QImage grabBar() {
        // No window or layout sizes the bar offscreen, so it gets its preferred size before each
        // picture; otherwise an earlier showing's size would cut it off or leave empty space.
        bar->resize(bar->sizeHint());
        return bar->grab().toImage();
    }

    // `value()` throws when the target is not drawn, so a test aiming at a button that is not
    // there fails here and does not click some other place.
    QPointF centre(const PopupHoverTarget& target) const { return bar->frameOf(target).value().center(); }

    // Sends a press and a release to the bar as Qt would. `sendEvent` delivers before it returns,
    // so the journal is complete afterwards without pumping events.
    void mouseClick(QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The second button argument is the state after the event: the left button caused the
        // release and is no longer down, hence NoButton.
        QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar.get(), &press);
        QApplication::sendEvent(bar.get(), &release);
    }

    void mouseMove(QPointF at) {
        // No button is down, so the bar sees plain hovering and not a drag.
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar.get(), &move);
    }

    core::ScopedMainQueue mainQueue;
    PlainPresenter presenter;
    std::shared_ptr<FixedLook> look;
    app::PopupModeStore store;
    // Shared, because the callbacks keep it too; clearing it empties the same list they write to,
    // and no callback has to be made again.
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<app::PopupBarCallbacks> callbacks;
    // Declared after the presenter, look and store it uses, so it is destroyed before them.
    std::unique_ptr<PopupBarWidget> bar;
    Intent intent = Intent::primary;
};

// The paste action and the group's member are in the list but must not be drawn, and 20 more
// actions overflow the first page so that a next chevron appears.
TEST_F(PopupBarWidgetTest, ASnapshotShowsTheIslandsButtonsChevronsAndSearchInOrder) {
    core::ActionList many{contextual("builtin.calculate"), paste("paste"), group("group", {"member"}), plain("member")};
    for (int i = 0; i < 20; ++i) many.push_back(plain("a" + std::to_string(i)));
    // Set before binding, so that the first layout already leaves the paste action out.
    store.canPaste.set(false);
    bind(many);
    const auto shown = targets();
    // An assertion and not an expectation: the checks below index from both ends, and `size() - 2`
    // on a list shorter than two would wrap round to a huge index.
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown[0], "action builtin.calculate");
    EXPECT_EQ(shown[1], "action group") << "paste hidden, the member only in its group";
    EXPECT_EQ(shown[shown.size() - 2], "chevron.right");
    EXPECT_EQ(shown.back(), "search");
    // The contextual action stands in an island of its own, before the standard one with the other
    // buttons.
    ASSERT_EQ(bar->islands().size(), 2u);
    EXPECT_DOUBLE_EQ(bar->islands()[1].left() - bar->islands()[0].right(), 8) << "the island gap";
    // The button's 29 and 28 of transparent margin above and below: 85.
    EXPECT_EQ(bar->sizeHint().height(), 29 + 56);
    EXPECT_TRUE(saveArtifact(grabBar(), "bar-classic-light"));
    // The bar does not learn that this field changed; `update()` asks for a repaint, and the next
    // grab draws with the dark look.
    look->dark = true;
    bar->update();
    EXPECT_TRUE(saveArtifact(grabBar(), "bar-classic-dark"));
    app::PopupBarSettings glass;
    glass.theme = "glass";
    // The theme belongs to the settings given at binding, so the glass picture needs a new `bind`
    // where the dark one needed only a repaint.
    bind(many, "text", glass);
    EXPECT_EQ(bar->effectiveTheme(), "glass");
    EXPECT_TRUE(saveArtifact(grabBar(), "bar-glass"));
}

// Clicks each kind of button and compares the full list of callbacks. The bar only reports:
// running the action is left to whoever receives `run`, `runLoading` or `scopedSearch`.
TEST_F(PopupBarWidgetTest, ClicksReachTheCallbacksInThePartsOrderAndNothingIsPerformedHere) {
    // The plain "m" is a member of the group and is not drawn on its own, so the targets are copy
    // 0, slow 1, calc 2, group 3 and ask 4.
    bind({plain("copy"), loading("slow"), inlineAction("calc"), group("group", {"m"}), plain("m"), launchesAI("ask")});
    // Stored before the frames below are read, so the expected texts describe the bar as it will
    // be clicked.
    store.setInlineResult("calc", "42");
    struct Case {
        const char* name;
        PopupHoverTarget target;
        Intent intent;
        std::vector<std::string> expected;
    };
    // The frames come from the bar itself, since text widths depend on the fonts installed; only
    // the launcher's width is written out, as 34.
    const auto searchFrame = rectText({{bar->frameOf(PopupHoverTarget::search())->x(), 0}, {bar->frameOf(PopupHoverTarget::search())->width(), 0}});
    const auto groupFrame = rectText({{bar->frameOf(PopupHoverTarget::action(3))->x(), 0}, {bar->frameOf(PopupHoverTarget::action(3))->width(), 0}});
    // The kinds differ in how far they go. A regular button asks for the intent, announces, then
    // runs; a loading one skips the announcement; an inline one hands over its stored value in
    // place of running. A group and an AI launcher open a scoped search without asking for an
    // intent, and search does not cancel a dwell.
    const Case cases[] = {
        {"regular", PopupHoverTarget::action(0), Intent::primary,
         {"cancelDwell", "clickIntent", "willPerform copy primary", "performed copy", "run copy primary"}},
        {"regular, secondary", PopupHoverTarget::action(0), Intent::secondary,
         {"cancelDwell", "clickIntent", "willPerform copy secondary", "performed copy", "run copy secondary"}},
        {"loading", PopupHoverTarget::action(1), Intent::primary, {"cancelDwell", "clickIntent", "runLoading slow"}},
        {"inline with its value", PopupHoverTarget::action(2), Intent::primary,
         {"cancelDwell", "clickIntent", "willPerform calc primary", "performed calc", "result text 42"}},
        {"group", PopupHoverTarget::action(3), Intent::primary, {"cancelDwell", "scopedSearch group " + groupFrame}},
        {"AI launcher", PopupHoverTarget::action(4), Intent::primary,
         {"cancelDwell", "scopedSearch ask " + rectText({{bar->frameOf(PopupHoverTarget::action(4))->x(), 0}, {34, 0}})}},
        {"search", PopupHoverTarget::search(), Intent::primary, {"enterSearch " + searchFrame}},
    };
    // The bar is bound once for all cases, so a click must leave the same buttons in place; a case
    // that changed the page or the strip would spoil the ones after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal->clear();
        intent = c.intent;
        bar->click(c.target);
        EXPECT_EQ(*journal, c.expected);
    }
    // The mouse takes the same road: press and release on one button.
    journal->clear();
    // The last case left `intent` at primary, which the text below relies on. Only the last entry
    // is compared, because the full order was checked above.
    mouseClick(centre(PopupHoverTarget::action(0)));
    EXPECT_EQ(journal->back(), "run copy primary");
    journal->clear();
    // (5, 5) is inside the 28-point margin on both axes, so the press and release reach the widget
    // but no button.
    const QPointF margin(5, 5);
    mouseClick(margin);
    EXPECT_TRUE(journal->empty()) << "the transparent margin is no button";
}

// Walks from the completion strip to the actions, a page on, a page back and to the strip again.
// Switching between strip and actions reports the left anchor, paging reports the right one in
// both directions.
TEST_F(PopupBarWidgetTest, ChevronsPageWithTheRightAnchorFirstAndCompletionsWithTheLeft) {
    core::ActionList many{std::make_shared<CompletionAction>("complete", std::vector<std::string>{"alpha", "alphabet"})};
    for (int i = 0; i < 20; ++i) many.push_back(plain("a" + std::to_string(i)));
    // The selection has spaces around the word, and the strip must still open with both
    // completions.
    bind(many, " alph ");
    EXPECT_TRUE(bar->inCompletionMode()) << "a bar with completions opens on the strip";
    EXPECT_EQ(targets(), (std::vector<std::string>{"chevron.up", "word alpha", "word alphabet"}));
    EXPECT_TRUE(saveArtifact(grabBar(), "completion-strip"));
    look->dark = true;
    bar->update();
    EXPECT_TRUE(saveArtifact(grabBar(), "completion-strip-dark"));
    // Put back so that the rest of the test runs with the light look it began with.
    look->dark = false;
    bar->click(PopupHoverTarget::completion(1));
    // A chosen word goes out as a paste result; neither `run` nor `willPerform` is called for it.
    EXPECT_EQ(*journal, (std::vector<std::string>{"result paste alphabet"}));

    journal->clear();
    bar->click(PopupHoverTarget::chevron("chevron.up"));
    EXPECT_EQ(*journal, (std::vector<std::string>{"anchor left"}));
    EXPECT_FALSE(bar->inCompletionMode());
    auto shown = targets();
    EXPECT_EQ(shown.front(), "chevron.down") << "show completions comes first in the standard island";
    // The first page has nothing before it, so there is no chevron back.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "chevron.left"), 0);
    EXPECT_EQ(bar->layout().currentPage, 0);

    journal->clear();
    bar->click(PopupHoverTarget::chevron("chevron.right"));
    EXPECT_EQ(*journal, (std::vector<std::string>{"anchor right"}));
    EXPECT_EQ(bar->layout().currentPage, 1);
    // Read again, since the list from before the click still describes the first page.
    shown = targets();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "chevron.right"), 0) << "the last page has no next chevron";
    // Second from the end, because search stays last on every page checked here.
    EXPECT_EQ(shown[shown.size() - 2], "chevron.left");

    journal->clear();
    bar->click(PopupHoverTarget::chevron("chevron.left"));
    EXPECT_EQ(*journal, (std::vector<std::string>{"anchor right"}));
    EXPECT_EQ(bar->layout().currentPage, 0);

    journal->clear();
    bar->click(PopupHoverTarget::chevron("chevron.down"));
    EXPECT_EQ(*journal, (std::vector<std::string>{"anchor left"}));
    EXPECT_TRUE(bar->inCompletionMode());
}

TEST_F(PopupBarWidgetTest, AStripShownAgainAfterTheFontScaleOrDirectionChangedDrawsWhatANewBarDraws) {
    // The strip's words are shaped once and kept for the next showing: a kept shape of another
    // font, scale or direction must not be drawn.
    const core::ActionList actions{std::make_shared<CompletionAction>(
        "complete", std::vector<std::string>{"alpha", "alphabet", "Wave", "supercalifragilisticexpialidocious-extra"})};
    // Binds a new showing each time, even for the same actions, and returns the picture. Calling
    // it twice on one bar therefore goes the way of a strip shown again, where kept shapes could
    // be reused.
    const auto strip = [&](PopupBarWidget& widget, const app::PopupBarSettings& settings) {
        app::PopupShowing showing;
        showing.actions = actions;
        showing.context.selection.text = "alph";
        showing.callbacks = callbacks;
        widget.bind(store, showing, settings);
        widget.resize(widget.sizeHint());
        return widget.grab().toImage();
    };
    const QFont applicationFont = QApplication::font();
    QFont otherFamily = applicationFont;
    // The system's fixed-width family stands in as a font that draws the words differently,
    // without naming one that may not be installed.
    otherFamily.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    app::PopupBarSettings larger;
    larger.popupScale = 5;
    struct Case {
        const char* name;
        std::function<void()> change;
        app::PopupBarSettings settings;
        // True where the change must be visible. Without that check a change that had no effect
        // would pass, since both bars would draw the same old picture. For the direction only the
        // match with a new bar is asked for.
        bool looksDifferent;
    };
    const Case cases[] = {
        {"the application's font", [&] { QApplication::setFont(otherFamily); }, {}, true},
        {"the bar's scale", [] {}, larger, true},
        {"the direction", [&] { bar->setLayoutDirection(Qt::RightToLeft); }, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the change: this showing makes the bar shape the words in the old
        // state, which is what the later one could wrongly reuse.
        const QImage before = strip(*bar, {});
        c.change();
        // Built after the change and with a measurer of its own, so it has no shapes from the old
        // state and serves as the reference picture.
        PopupBarWidget fresh(PopupBarWidget::Environment{.presenter = &presenter,
                                                         .measurer = std::make_shared<app::QtTextMeasurer>(),
                                                         .look = look,
                                                         .customIconsDirectory = {},
                                                         .accent = [] { return QColor(0x34, 0x99, 0xFF); }});
        // The direction was set on the old bar alone, so the new one has to be given it; the font
        // is the application's, and the scale comes with the settings.
        fresh.setLayoutDirection(bar->layoutDirection());
        const QImage after = strip(*bar, c.settings);
        EXPECT_EQ(after, strip(fresh, c.settings));
        if (c.looksDifferent) {
            EXPECT_NE(after, before);
        }
        // The font belongs to the whole application, so it is put back after each case; otherwise
        // the next case and later tests would start with the wrong one.
        QApplication::setFont(applicationFont);
        bar->setLayoutDirection(Qt::LeftToRight);
    }
    {
        SCOPED_TRACE("the application's font while the strip shows, then a layout of the same showing");
        // Unlike `strip`, this does not bind: the showing must stay the same one, so that the new
        // layout comes from the store and not from a new showing.
        const auto drawn = [&](PopupBarWidget& widget) {
            widget.resize(widget.sizeHint());
            return widget.grab().toImage();
        };
        app::PopupShowing showing;
        showing.actions = actions;
        showing.context.selection.text = "alph";
        showing.callbacks = callbacks;
        bar->bind(store, showing, {});
        const QImage before = drawn(*bar);
        // Changed while the strip is bound, so the words already shaped for this showing are the
        // ones that have become outdated.
        QApplication::setFont(otherFamily);
        store.canPaste.set(true);  // the paste answer lays the bar out again
        PopupBarWidget fresh(PopupBarWidget::Environment{.presenter = &presenter,
                                                         .measurer = std::make_shared<app::QtTextMeasurer>(),
                                                         .look = look,
                                                         .customIconsDirectory = {},
                                                         .accent = [] { return QColor(0x34, 0x99, 0xFF); }});
        // The same store and showing as the old bar, so the two pictures can differ only through
        // what the old bar kept.
        fresh.bind(store, showing, {});
        const QImage after = drawn(*bar);
        EXPECT_EQ(after, drawn(fresh));
        EXPECT_NE(after, before);
        QApplication::setFont(applicationFont);
    }
}

// Checks the two sources of hover apart from each other, first the location set from outside and
// then the widget's own mouse events, and last that a static bar answers to neither.
TEST_F(PopupBarWidgetTest, HoverRequestsDwellsShowsTooltipsAndCancelsInThePartsOrder) {
    bind({group("g1", {"m"}), group("g2", {"m"}), plain("copy"), plain("m")});
    // Shows tooltips inside the hover call, with no delay, so their place between the other
    // entries is fixed and no clock is needed.
    bar->setTooltipTiming(std::make_shared<app::ImmediateTooltipTiming>());
    bar->setUsesGlobalMouseMonitoring(true);
    // Builds the frame part of a dwell entry from the bar's real layout. `rectText` leaves out y
    // and height, so they can be 0 here.
    const auto frame = [&](int i) {
        const auto f = *bar->frameOf(PopupHoverTarget::action(i));
        return rectText({{f.x(), 0}, {f.width(), 0}});
    };
    // Location-driven: group to group requests without a cancel; to a regular button cancels.
    bar->setPointerLocation(centre(PopupHoverTarget::action(0)));
    // From g1 straight to g2 there is no "hovered none" and no "cancelDwell": the new request
    // replaces the old one. Only the plain button, and then no location at all, cancel it.
    bar->setPointerLocation(centre(PopupHoverTarget::action(1)));
    bar->setPointerLocation(centre(PopupHoverTarget::action(2)));
    bar->setPointerLocation(std::nullopt);
    EXPECT_EQ(*journal, (std::vector<std::string>{
                            "hovered g1", "showTooltip g1 light light", "dwell g1 0 " + frame(0),
                            "hovered g2", "showTooltip g2 light light", "dwell g2 1 " + frame(1),
                            "hovered copy", "showTooltip copy light light", "cancelDwell",
                            "hovered none", "hideTooltip", "cancelDwell"}));

    // The widget's own events without global monitoring: leaving cancels, entering requests.
    bind({group("g1", {"m"}), group("g2", {"m"}), plain("copy"), plain("m")});
    // From here the mouse events drive the hover. Moving from g1 to g2 is now a leave followed by
    // an entry, so "hovered none", "hideTooltip" and "cancelDwell" come between the two groups.
    bar->setUsesGlobalMouseMonitoring(false);
    mouseMove(centre(PopupHoverTarget::action(0)));
    mouseMove(centre(PopupHoverTarget::action(1)));
    EXPECT_EQ(*journal, (std::vector<std::string>{
                            "hovered g1", "showTooltip g1 light light", "dwell g1 0 " + frame(0),
                            "hovered none", "hideTooltip", "cancelDwell",
                            "hovered g2", "showTooltip g2 light light", "dwell g2 1 " + frame(1)}));
    EXPECT_TRUE(saveArtifact(grabBar(), "bar-hovered-group"));

    // The static preview ignores hover.
    bind({group("g1", {"m"}), plain("m")});
    // Both paths are tried after this, the set location and the mouse event, and neither may leave
    // a journal entry or a hovered target.
    bar->setStatic(true);
    bar->setPointerLocation(centre(PopupHoverTarget::action(0)));
    mouseMove(centre(PopupHoverTarget::action(0)));
    EXPECT_TRUE(journal->empty());
    EXPECT_FALSE(bar->hoveredTarget());
}

// Checks through the root view what the store's mode puts on show: the bar, the palette, nothing,
// a card, and the bar again. The journal shows what the bar reports as it gives way.
TEST_F(PopupBarWidgetTest, LeavingActionsModeHidesTheTooltipAndCancelsTheDwell) {
    app::PopupRootView root(PopupBarWidget::Environment{.presenter = &presenter, .measurer = nullptr, .look = look,
                                                        .customIconsDirectory = {}, .accent = {}},
                            nullptr);
    app::PopupShowing showing;
    showing.actions = {plain("copy")};
    showing.callbacks = callbacks;
    // A panel that accepts each call and does nothing: it has no screen, is not visible, and its
    // content and screen coordinates are the same. The root view needs a port to bind to, and this
    // test does not look at what it does with it.
    struct NoPanel final : app::PopupPanelPort {
        core::Rect frame() const override { return {}; }
        void setFrame(const core::Rect&, bool) override {}
        bool isVisible() const override { return false; }
        void orderFrontWithoutActivation() override {}
        void orderOut() override {}
        void setAllowsKey(bool) override {}
        void makeKeyAndOrderFront() override {}
        void setPinBottomEdgeOnResize(bool) override {}
        bool pinsBottomEdgeOnResize() const override { return false; }
        void setReleasesBottomPinAfterGrowth(bool) override {}
        void setHorizontalAnchor(app::PopupHorizontalAnchor) override {}
        void setHeightCap(double) override {}
        void endUserDrag() override {}
        void setIgnoresMouseEvents(bool) override {}
        void setScreen(std::optional<std::size_t>, std::optional<core::Rect>) override {}
        std::optional<core::Rect> screenVisibleFrame() const override { return std::nullopt; }
        core::Point contentToScreen(core::Point p) const override { return p; }
        core::Point screenToContent(core::Point p) const override { return p; }
    } panel;
    root.bind(panel, store, showing);
    // Asserted, because the fitting size is optional and is dereferenced further down.
    ASSERT_TRUE(root.fittingSize());
    EXPECT_EQ(root.currentContent(), &root.bar());
    journal->clear();
    // The store tells its observers within `set`, so the journal can be compared on the next line
    // without processing events.
    store.mode.set(app::PopupMode::search);
    EXPECT_EQ(*journal, (std::vector<std::string>{"hideTooltip", "cancelDwell"}));
    EXPECT_NE(root.currentContent(), &root.bar()) << "the palette's placeholder";
    EXPECT_EQ(root.fittingSize()->width, 396);
    int made = 0;
    // Counts its calls, so that the check below shows the card's view was made once, and not
    // already when the mode changed without a card.
    root.setCardContentFactory([&](app::PopupModeStore&, const app::PopupShowing&) {
        ++made;
        return new QWidget;
    });
    // The mode is set before the card on purpose: between the two steps the root view has nothing
    // to show, and must show it as no content and not as an empty card.
    store.mode.set(app::PopupMode::content);
    EXPECT_EQ(root.currentContent(), nullptr) << "no card in the store: nothing";
    app::ResultCardPayload card;
    card.text = "result";
    // The mode is already `content`, so the arrival of the payload alone has to bring the card up.
    store.resultCard.set(card);
    EXPECT_EQ(made, 1);
    EXPECT_NE(root.currentContent(), nullptr);
    store.mode.set(app::PopupMode::actions);
    EXPECT_EQ(root.currentContent(), &root.bar());
}

}  // namespace

namespace {

// With the monitors' pointer and the widget's own events both reporting the pointer, each entry
// onto a group's button asks for its dwell once, whichever path reports it first: a second
// request would show an open sub-bar again at once, on its first page.
TEST_F(PopupBarWidgetTest, BothPointerPathsAskForOneDwellPerEntry) {
    bind({group("g1", {"m"}), group("g2", {"m"}), plain("copy"), plain("m")});
    bar->setUsesGlobalMouseMonitoring(true);
    // The points are taken once, which holds because no step binds or pages the bar, so the
    // buttons stay where they are.
    const auto g1 = centre(PopupHoverTarget::action(0));
    const auto g2 = centre(PopupHoverTarget::action(1));
    const auto copy = centre(PopupHoverTarget::action(2));
    // Takes the dwell entries out of the journal and empties it, so each step sees only its own.
    const auto dwells = [&] {
        std::vector<std::string> out;
        for (const auto& entry : *journal) {
            // Cuts the index and frame off: in "dwell g1 0 28,34" the first space from position 6
            // on is the one after "g1", which leaves "dwell g1". "cancelDwell" has no space, so it
            // stays whole.
            if (entry.starts_with("dwell") || entry == "cancelDwell") out.push_back(entry.substr(0, entry.find(' ', 6)));
        }
        journal->clear();
        return out;
    };
    struct Step {
        const char* name;
        std::function<void()> move;
        std::vector<std::string> expected;
    };
    // The steps form one path, each starting where the last one left the pointer. Whichever source
    // comes first makes the request and the second adds none. With the widget first, a cancel
    // precedes the request, as its events see a leave; off to a plain button both sources report,
    // so two cancels are expected.
    const Step steps[] = {
        {"onto g1, the monitors first", [&] { bar->setPointerLocation(g1); mouseMove(g1); }, {"dwell g1"}},
        {"on to g2, the monitors first", [&] { bar->setPointerLocation(g2); mouseMove(g2); }, {"dwell g2"}},
        {"back to g1, the widget first", [&] { mouseMove(g1); bar->setPointerLocation(g1); }, {"cancelDwell", "dwell g1"}},
        {"moving on the same button", [&] { mouseMove(g1 + QPointF(1, 0)); bar->setPointerLocation(g1 + QPointF(1, 0)); }, {}},
        {"off to a plain button", [&] { bar->setPointerLocation(copy); mouseMove(copy); }, {"cancelDwell", "cancelDwell"}},
        {"a new entry onto g1", [&] { bar->setPointerLocation(g1); mouseMove(g1); }, {"dwell g1"}},
    };
    // The order must stay as written: "moving on the same button" expects nothing only because the
    // step before ended on g1.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.move();
        EXPECT_EQ(dwells(), step.expected);
    }
}

}  // namespace

namespace {

/// How blue a pixel is against its red (the glow is blue and cyan, the classic bar grey).
int blueness(QRgb pixel) { return qBlue(pixel) - qRed(pixel); }

// While the view's own AI run is under way a blue band sweeps the standard island's outline;
// it goes when the run ends.
TEST_F(PopupBarWidgetTest, TheProcessingGlowSweepsTheStandardIslandsOutlineWhileARunIsUnderWay) {
    bind({plain("a1"), plain("a2"), plain("a3")});
    ASSERT_FALSE(bar->islands().empty());
    // Plain actions belong to the standard island, which is the last one whether or not a
    // contextual island stands before it.
    const QRectF island = bar->islands().back();
    // Finds the bluest pixel along the island's top row. One bright spot is enough, because the
    // band covers only part of the edge at a time. Reading pixels at widget positions assumes a
    // picture with one pixel per unit.
    const auto edgeBlueness = [&](const QImage& image) {
        // The lowest value `blueness` can give, no blue and full red, so the first pixel replaces
        // it whatever its colour.
        int most = -255;
        for (int x = int(island.left()); x < int(island.right()); ++x) {
            most = std::max(most, blueness(image.pixel(x, int(island.top()))));
        }
        return most;
    };
    // Measured before the run starts, as the level for both later checks: clearly above it while
    // the glow is on, and exactly this value again after.
    const int resting = edgeBlueness(grabBar());
    EXPECT_FALSE(bar->glowOffset());

    bar->setProcessingAI(true);
    // Asserted, since the offset is optional and the lines below dereference it; it has a value
    // only while a run is under way.
    ASSERT_TRUE(bar->glowOffset());
    EXPECT_GE(*bar->glowOffset(), -1.0);
    EXPECT_LE(*bar->glowOffset(), 1.0);
    // The sweep moves on the clock; once its brightest part is over the island, it shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(*bar->glowOffset() + 0.3) < 0.25; }, 10000));
    // Taken straight after the wait, because the band keeps moving. The wait ends with the offset
    // between -0.55 and -0.05, the stretch in which the bright part is over the island.
    const QImage glowing = grabBar();
    EXPECT_GT(edgeBlueness(glowing), resting + 60) << "no blue on the island's top edge";
    EXPECT_TRUE(saveArtifact(glowing, "bar-processing-glow-light"));
    look->dark = true;
    bar->update();
    EXPECT_TRUE(saveArtifact(grabBar(), "bar-processing-glow-dark"));
    // `resting` was measured with the light look, so the look goes back to light before the last
    // comparison; the dark bar's edge need not have the same value.
    look->dark = false;

    bar->setProcessingAI(false);
    EXPECT_FALSE(bar->glowOffset());
    // Equal and not merely lower: nothing of the glow may stay on the outline once the run has
    // ended.
    EXPECT_EQ(edgeBlueness(grabBar()), resting);
}

}  // namespace
