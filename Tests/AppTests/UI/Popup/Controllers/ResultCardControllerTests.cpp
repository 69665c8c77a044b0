/*
 * Exercises the popup's result card from opening to closing: its entry into the content mode, its
 * fitting to growing content, moves, resizes, the remembered size and the way back to the action
 * bar. A test sets the content's fitting size through the fixture's bar, shows a selection and
 * then a card in that showing's session, and sends gestures as began, changed and ended phases
 * with pointer positions. Results are read from the panel's frame, the store and the settings.
 * Work that the controller postpones runs when the test drains the main queue or advances the
 * clock, so tests that measure growth do both first. Coordinates have a top-left origin with y
 * growing downwards, unless a table says otherwise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AppTests/UI/Popup/Model/PopupModelSupport.hpp"
#include "AppTests/UI/Popup/Support/CardFixture.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"

namespace {

using app::PopupMode;
using app::PopupResizeEdge;
using Phase = app::ResultCardDragPhase;
using Keys = app::AppSettingKeys;

class ResultCardTest : public popuptest::CardFixture {
protected:
    /// A bar for a selection, then a card in its session.
    void showCard(core::Point release = {600, 300}, std::string text = "Result") {
        // The bar has to be showing first, because the card is accepted for a matching session and
        // takes the session ID from this showing. The queue is drained before the card opens but
        // not after it, so the card's own postponed refit and focus request are still pending when
        // this helper returns.
        controller->show(selection("hello world", release), true);
        mainQueue.drain();
        controller->resultCard().showResultCard(std::move(text), false, "Title", std::nullopt, false,
                                                controller->showing().sessionID, std::nullopt, false, true, std::nullopt);
    }
    app::ResultCardController& cardController() { return controller->resultCard(); }
    core::Rect frame() const { return panel->frame(); }
};

TEST_F(ResultCardTest, EnteringTheCardSwitchesTheShowingToContent) {
    bar->size = core::Size{320, 200};
    showCard();
    ASSERT_TRUE(card());
    // The "hello world" in the payload is not an argument of showResultCard; it comes from the
    // selection that opened the bar.
    EXPECT_EQ(*card(), (app::ResultCardPayload{"Result", false, "Title", std::nullopt, false, "hello world", false,
                                                true, std::nullopt}));
    EXPECT_EQ(store().mode.get(), PopupMode::content);
    EXPECT_FALSE(rows->active);
    EXPECT_TRUE(panel->state.allowsKey);
    // In content mode the panel may grow to the full 1080 of the screen's height; back in the bar
    // the cap is 312, as the leaving test checks.
    EXPECT_EQ(panel->state.heightCap, 1080);
    EXPECT_EQ(frame().size, (core::Size{320, 200}));
    // Focus is still unrequested here because the request waits in the main queue until the drain
    // below.
    EXPECT_EQ(cardFocusRequests, 0);
    // The content grows after showing: refitted on the next turn and 0.05 s later.
    bar->size = core::Size{320, 240};
    mainQueue.drain();  // the field takes focus a turn later
    EXPECT_EQ(cardFocusRequests, 1);
    EXPECT_EQ(frame().size.height, 240);
    bar->size = core::Size{320, 260};
    clock->advance(0.05);
    EXPECT_EQ(frame().size.height, 260);

    // Results of another session are dropped.
    cardController().showResultCard("late", false, "Old", std::nullopt, false, "another session", std::nullopt, false,
                                    true, std::nullopt);
    EXPECT_EQ(card()->text, "Result");

}

TEST_F(ResultCardTest, ACardAboveTheBarGrowsUpwardAndBelowItDownward) {
    struct Case {
        const char* name;
        core::Point release;
        bool above;
    };
    // The release point decides the side: at y = 1000 of 1080 the card opens above the bar, at y =
    // 100 below it.
    for (const auto& c : std::vector<Case>{{"bar low on the screen", {600, 1000}, true}, {"bar high", {600, 100}, false}}) {
        SCOPED_TRACE(c.name);
        bar->size = core::Size{320, 100};
        showCard(c.release);
        // Runs both postponed refits, so that the frame taken as the starting point is settled and
        // a leftover refit can't change it during the comparison.
        mainQueue.drain();
        clock->advance(0.05);
        ASSERT_EQ(store().searchResultsAbove.get(), c.above);
        const auto before = frame();
        bar->size = core::Size{320, 180};
        cardController().fitPanelToContent();
        const auto after = frame();
        if (c.above) {
            // With y growing downwards, origin plus height is the bottom edge. A card above the
            // bar must hold that edge near the bar, so growing from 100 to 180 moves its origin up
            // by 80.
            EXPECT_EQ(after.origin.y + after.size.height, before.origin.y + before.size.height);
        } else {
            EXPECT_EQ(after.origin.y, before.origin.y);
        }
        // Ends the showing, so that the next case picks its side again from its own release point.
        controller->hide();
    }
}

TEST_F(ResultCardTest, AGrowingCardKeepsTheCornerOfItsSideAlsoAfterADrag) {
    // Rows in bottom-left-origin numbers on the 1920 x 1080 screen, turned once into top-left.
    struct Case {
        const char* name;
        core::Point release;  // low on the screen: the card opens above the bar
        core::Rect draggedTo;  // the panel after the drag (bottom-left origin)
        core::Size grown;      // the content's new fitting size
        core::Rect expected;   // bottom-left origin
    };
    // Traced for the first row: bottom-left y 300 with height 100 is top-left y 1080 - 300 - 100 =
    // 680, so the bottom edge lies at 780. Grown to 180 the origin moves to 600 and the bottom
    // edge stays at 780. In the row below the bar, y 600 turns into 380, and 520 with height 180
    // gives 380 again, so there the top edge stays.
    const Case cases[] = {
        {"above the bar, dragged: the bottom-left corner stays", {600, 1000}, {{400, 300}, {320, 100}},
         {320, 180}, {{400, 300}, {320, 180}}},
        {"above the bar, dragged, wider and lower", {600, 1000}, {{400, 300}, {320, 100}}, {360, 90},
         {{400, 300}, {360, 90}}},
        {"above the bar, dragged near the top: it grows off the top, not the bottom", {600, 1000},
         {{400, 950}, {320, 100}}, {320, 180}, {{400, 950}, {320, 180}}},
        {"above the bar, taller than the cap: the bottom edge stays", {600, 1000}, {{400, 300}, {320, 100}},
         {320, 1200}, {{400, 300}, {320, 1080}}},
        {"below the bar, dragged: the top-left corner stays", {600, 100}, {{400, 600}, {320, 100}}, {320, 180},
         {{400, 520}, {320, 180}}},
    };
    const auto topLeft = [](const core::Rect& r) { return apptest::flipped(r, 1080); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The card opens with the size it has after the drag, so the gesture changes its position
        // alone.
        bar->size = c.draggedTo.size;
        showCard(c.release);
        mainQueue.drain();
        clock->advance(0.05);
        const auto target = topLeft(c.draggedTo);
        // Beginning the drag with the pointer on the panel's origin makes pointer and origin
        // coincide for the whole gesture, so a pointer at the target's origin puts the panel
        // exactly there.
        cardController().handleCardDrag(Phase::began, frame().origin);
        cardController().handleCardDrag(Phase::changed, target.origin);
        cardController().handleCardDrag(Phase::ended, target.origin);
        ASSERT_EQ(frame(), target);
        bar->size = c.grown;
        // The drag must not change the side chosen at opening: the card still grows away from the
        // edge it held before it was moved.
        cardController().fitPanelToContent();
        EXPECT_EQ(frame(), topLeft(c.expected));
        controller->hide();
    }
}

TEST_F(ResultCardTest, AnUnmovedCardIsKeptOnScreenAndAMovedOneIsLeftAlone) {
    bar->size = core::Size{320, 200};
    showCard({1800, 300});
    // Pushed past the right edge by hand: an unmoved card comes back 8 pixels inside.
    panel->setFrame({{1750, 900}, {320, 200}}, true);
    cardController().keepPanelOnScreen();
    // The frame set by hand overhangs on two sides, to 1750 + 320 = 2070 and 900 + 200 = 1100.
    // Both axes are pulled back, giving the origin (1592, 872).
    EXPECT_EQ(frame().origin, (core::Point{1920 - 8 - 320, 1080 - 8 - 200}));

    // After a drag it stays where the user put it, even partly off screen.
    cardController().handleCardDrag(Phase::began, core::Point{100, 100});
    cardController().handleCardDrag(Phase::changed, core::Point{300, 250});
    cardController().handleCardDrag(Phase::ended, core::Point{300, 250});
    const auto dragged = frame();
    // The pointer travelled (200, 150), which is added to the corrected origin. The right edge is
    // now at 1792 + 320 = 2112, beyond the 1920 wide screen, and the drag does not clamp it.
    EXPECT_EQ(dragged.origin, (core::Point{1592 + 200, 872 + 150}));
    // The move is remembered for the showing: it makes the card modal and turns the next
    // keepPanelOnScreen call into a no-op.
    EXPECT_TRUE(controller->showing().hasUserMovedCard);
    EXPECT_TRUE(controller->isCardModal());
    cardController().keepPanelOnScreen();
    EXPECT_EQ(frame(), dragged);
}

TEST_F(ResultCardTest, DragsMoveByThePointersTravelAndTakeTheScreenUnderTheCentre) {
    // Two monitors side by side, the second with 3840 x 2160 pixels and a scale of 2. The first
    // one's work area is 40 shorter than its frame.
    screens->screens = {{{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1},
                        {{{1920, 0}, {3840, 2160}}, {{1920, 0}, {3840, 2160}}, 2}};
    bar->size = core::Size{300, 200};
    showCard({600, 300});
    ASSERT_EQ(panel->state.screen, 0u);
    const auto start = frame();
    struct Step {
        Phase phase;
        std::optional<core::Point> mouse;
        core::Point origin;
    };
    // Without a location the current pointer is used.
    pointer = {500, 500};
    // Each position is the start plus the pointer's total travel since the drag began, not a sum
    // of single steps. From (500, 500) a pointer at (510, 480) gives (+10, -20), and one at (2000,
    // 600) gives (+1500, +100) whatever came between.
    const std::vector<Step> steps = {
        {Phase::changed, core::Point{900, 900}, start.origin},  // no drag began: nothing
        {Phase::began, std::nullopt, start.origin},
        {Phase::changed, core::Point{510, 480}, {start.origin.x + 10, start.origin.y - 20}},
        {Phase::changed, core::Point{2000, 600}, {start.origin.x + 1500, start.origin.y + 100}},
        {Phase::ended, core::Point{2000, 600}, {start.origin.x + 1500, start.origin.y + 100}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        cardController().handleCardDrag(steps[i].phase, steps[i].mouse);
        EXPECT_EQ(frame().origin, steps[i].origin);
    }
    // Ending the gesture drops the anchor, so a later change without a new beginning has nothing
    // to measure from.
    EXPECT_FALSE(cardController().cardDragAnchor());
    EXPECT_EQ(panel->state.screen, 1u);  // the card's centre is on the second monitor now
    // The second monitor's size is divided by its scale, 3840 x 2160 to 1920 x 1080, while its
    // origin stays at 1920.
    EXPECT_EQ(panel->state.workArea, (core::Rect{{1920, 0}, {1920, 1080}}));
}

TEST_F(ResultCardTest, ResizingKeepsTheCornerBetweenTheMinimumAndTheScreenEdge) {
    struct Case {
        const char* name;
        PopupResizeEdge edge;
        core::Point travel;
        core::Size card;
    };
    // The card starts at 300 x 200 with its panel's top-left at (100, 100).
    const std::vector<Case> cases = {
        {"right edge", PopupResizeEdge::right, {50, 70}, {350, 200}},
        {"bottom edge", PopupResizeEdge::bottom, {50, 70}, {300, 270}},
        {"corner", PopupResizeEdge::bottomRight, {50, 70}, {350, 270}},
        {"smaller than the minimum", PopupResizeEdge::bottomRight, {-200, -150}, {220, 200}},
        {"past the screen", PopupResizeEdge::bottomRight, {5000, 5000}, {1920 - 8 - 100 - 56, 1080 - 8 - 100 - 56}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar->size = core::Size{356, 256};
        showCard();
        mainQueue.drain();
        clock->advance(0.05);
        panel->setHorizontalAnchor(app::PopupHorizontalAnchor::none);
        // A fixed starting frame gives every case the same corner and the same room to the
        // screen's edges, independent of where the popup opened.
        panel->setFrame({{100, 100}, {356, 256}}, true);
        cardController().handleResize(c.edge, Phase::began, core::Point{400, 400});
        // The surface counts as sized by the user from the press on, before the pointer has
        // travelled.
        EXPECT_TRUE(store().isSurfaceUserSized.get());
        cardController().handleResize(c.edge, Phase::changed, core::Point{400 + c.travel.x, 400 + c.travel.y});
        EXPECT_EQ(store().resultCardSize.get(), c.card);
        EXPECT_EQ(frame(), (core::Rect{{100, 100}, {c.card.width + 56, c.card.height + 56}}));
        // A refit while the gesture runs keeps the top-left corner too.
        cardController().resizePanel({c.card.width + 56, c.card.height + 100});
        EXPECT_EQ(frame().origin, (core::Point{100, 100}));
        // The end carries no pointer location, and the size saved to the settings is still the one
        // from the last change.
        cardController().handleResize(c.edge, Phase::ended, std::nullopt);
        EXPECT_EQ(settings.get(Keys::resultCardWidth()), c.card.width);
        EXPECT_EQ(settings.get(Keys::resultCardHeight()), c.card.height);
        controller->hide();
    }
}

TEST_F(ResultCardTest, TheRememberedSizeOpensTheNextCardFittedToTheScreen) {
    bar->size = core::Size{356, 256};
    showCard();
    panel->setHorizontalAnchor(app::PopupHorizontalAnchor::none);
    panel->setFrame({{100, 100}, {356, 256}}, true);
    cardController().handleResize(PopupResizeEdge::bottomRight, Phase::began, core::Point{0, 0});
    // The travel of (200, 140) turns the 300 x 200 card into 500 x 340, the size expected in the
    // settings and in the next showing.
    cardController().handleResize(PopupResizeEdge::bottomRight, Phase::changed, core::Point{200, 140});
    cardController().handleResize(PopupResizeEdge::bottomRight, Phase::ended, core::Point{200, 140});
    EXPECT_EQ(settings.get(Keys::resultCardWidth()), 500);
    EXPECT_EQ(settings.get(Keys::resultCardHeight()), 340);
    controller->hide();

    showCard();  // a later showing
    EXPECT_EQ(store().resultCardSize.get(), (core::Size{500, 340}));
    // A size restored from the settings does not count as a resize by the user in this showing.
    EXPECT_FALSE(store().isSurfaceUserSized.get());
    controller->hide();

    struct Case {
        const char* name;
        double width;
        double height;
        std::optional<core::Size> size;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // One unusable dimension discards the pair, even if the other is fine. NaN needs its own row
    // because it compares false with every bound, so a range check can let it through. Usable
    // sizes are clamped: the upper limit leaves 8 on both sides and the panel's extra 56, so 1920
    // becomes 1848 and 1080 becomes 1008.
    const std::vector<Case> cases = {
        {"never resized", 0, 0, std::nullopt},
        {"negative", -5, 300, std::nullopt},
        {"not a number", nan, 300, std::nullopt},
        {"infinite", 400, infinity, std::nullopt},
        {"below the minimum", 100, 50, core::Size{220, 200}},
        {"larger than the screen", 5000, 5000, core::Size{1920 - 16 - 56, 1080 - 16 - 56}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.set(Keys::resultCardWidth(), c.width);
        settings.set(Keys::resultCardHeight(), c.height);
        EXPECT_EQ(cardController().rememberedSize(app::ResultCardController::ResizableSurface::card, std::nullopt),
                  c.size);
    }
    // Relies on the 5000 x 5000 left in the settings by the last row above. The given area
    // replaces the screen as the limit, and 72 is the same 16 + 56, which leaves 568 x 408.
    EXPECT_EQ(cardController().rememberedSize(app::ResultCardController::ResizableSurface::card,
                                              core::Rect{{0, 0}, {640, 480}}),
              (core::Size{640 - 72, 480 - 72}));
}

TEST_F(ResultCardTest, GesturesOutsideTheCardDoNothing) {
    // Only the bar is showing here, so a resize must leave no anchor and no stored card size
    // behind and must not touch the bar's frame.
    controller->show(selection(), true);
    const auto before = frame();
    cardController().handleResize(PopupResizeEdge::bottomRight, Phase::began, core::Point{0, 0});
    cardController().handleResize(PopupResizeEdge::bottomRight, Phase::changed, core::Point{100, 100});
    EXPECT_FALSE(cardController().resizeAnchor());
    EXPECT_FALSE(store().resultCardSize.get());
    EXPECT_EQ(frame(), before);
}

TEST_F(ResultCardTest, LeavingTheCardReturnsToTheBarAndGivesTheKeyboardBack) {
    focus->front = core::RunningApplication{};
    focus->ownActive = true;
    showCard();
    // The pin and the conversation are set so that the checks below prove they are cleared;
    // without them those checks would pass on untouched defaults.
    controller->pinCard();
    controller->resultCard().cardConversation() = app::AIConversation{"a", {}};
    controller->exitContent();
    EXPECT_EQ(store().mode.get(), PopupMode::actions);
    EXPECT_FALSE(card());
    EXPECT_FALSE(store().resultCardSize.get());
    EXPECT_FALSE(store().isCardPinned.get());
    EXPECT_FALSE(controller->showing().hasUserMovedCard);
    EXPECT_FALSE(controller->resultCard().cardConversation());
    EXPECT_EQ(panel->state.heightCap, 312);
    EXPECT_FALSE(panel->state.allowsKey);
    // Leaving the card hands the keyboard back once. The count is checked again after a second
    // exit, which must not reactivate anything more.
    EXPECT_EQ(focus->reactivated.size(), 1u);
    controller->exitContent();  // not in content: nothing
    EXPECT_EQ(focus->reactivated.size(), 1u);
}

TEST_F(ResultCardTest, CardButtonsHideFirstOnlyForResultsThatCloseThePopup) {
    showCard();
    // A text result goes out as an effect and leaves the panel open, while the copy result below
    // closes it and takes the other delivery path.
    controller->resultCard().performCardEffect(core::ActionResult{core::result::Text{"more"}});
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(delivery->calls, std::vector<std::string>{"effect"});
    controller->resultCard().performCardEffect(core::ActionResult{core::result::Copy{"text"}});
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(delivery->calls, (std::vector<std::string>{"effect", "result"}));
}

TEST_F(ResultCardTest, ThePanelFollowsTheThemeColourAndTheDesktop) {
    controller->show(selection(), true);
    struct Case {
        const char* setting;
        bool systemDark;
        app::PopupColorScheme scheme;
    };
    // The desktop's dark flag matters for "system" alone; the last two rows set it against the
    // fixed choice to show that it is ignored.
    const std::vector<Case> cases = {
        {"system", true, app::PopupColorScheme::dark},
        {"system", false, app::PopupColorScheme::light},
        {"light", true, app::PopupColorScheme::light},
        {"dark", false, app::PopupColorScheme::dark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (c.systemDark ? " dark" : " light"));
        settings.set(core::SettingKeys::popupThemeColor(), std::string(c.setting));
        appearance->dark = c.systemDark;
        controller->resultCard().syncPanelAppearance(*panel);
        // The list of applied schemes grows from case to case, so the newest entry is the one to
        // compare.
        EXPECT_EQ(appearance->applied.back(), c.scheme);
    }
}

// The input feed reaches the controller by another road than the card's own mouse events, so the
// press that began a drag may be reported once the card has already moved or shrunk away from it.
TEST_F(ResultCardTest, ThePressThatBeganADragIsTheCardsOwnWhenTheFeedReportsItLate) {
    using Kind = app::PopupInputEvent::Kind;
    for (const bool resize : {false, true}) {
        SCOPED_TRACE(resize ? "resize" : "move");
        // The card must be large enough for the resize to leave the press outside. The press lies
        // 670 from the left edge, and narrowing the 700 wide panel by 300 puts its right edge at
        // 400. In the move case the card travels 800 to the right, far past a press that was 60
        // from its left edge.
        bar->size = core::Size{700, 500};
        showCard();
        const auto start = frame();
        // The gestures go through the callbacks handed to the view, the road that the card's own
        // mouse events take. No ended phase is sent, so the gesture is still running when the feed
        // reports the press.
        const auto& callbacks = *bar->last().callbacks;
        // In the resize grip's corner, or on the header.
        const core::Point press = resize ? core::Point{start.origin.x + start.size.width - 30,
                                                       start.origin.y + start.size.height - 30}
                                         : core::Point{start.origin.x + 60, start.origin.y + 12};
        if (resize) {
            callbacks.onResize(PopupResizeEdge::bottomRight, Phase::began, press);
            callbacks.onResize(PopupResizeEdge::bottomRight, Phase::changed, {press.x - 300, press.y - 250});
        } else {
            callbacks.onCardDrag(Phase::began, press);
            callbacks.onCardDrag(Phase::changed, {press.x + 800, press.y + 500});
        }
        ASSERT_FALSE(app::rect::contains(frame(), press)) << "the card did not leave the press behind";
        // The feed's first report of this press is matched to the running gesture and used up by
        // it. The identical event sent after it has no such match and closes the popup, so the
        // exemption covers a single press and not the place on the screen.
        controller->pointer().handleInputEvent({Kind::leftMouseDown, press, false, false, {}});
        EXPECT_TRUE(controller->isVisible()) << "the drag's own press counted as one outside the card";
        // Any later press there is one outside.
        controller->pointer().handleInputEvent({Kind::leftMouseDown, press, false, false, {}});
        EXPECT_FALSE(controller->isVisible());
    }
}

}  // namespace
