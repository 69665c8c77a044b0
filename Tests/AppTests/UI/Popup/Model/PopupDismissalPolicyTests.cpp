/*
 * Checks the rules that decide when a popup panel goes away, and the geometry of the part of it
 * that takes clicks. Most tests are tables: a row starts from bar(), changes a few Situation
 * fields, passes one event or a run of them to PopupDismissalPolicy::handle and compares the
 * Outcome. State goes in by reference and carries what must outlast one event, such as a pressed
 * right button or a scroll total, so its value afterwards is part of the result. Activation,
 * deactivation and loss of key status are asked through separate functions that return a bool.
 */
#include <gtest/gtest.h>

#include <optional>

#include "AppTests/UI/Popup/Model/PopupModelSupport.hpp"
#include "QuorinAction/UI/Popup/Model/PanelClickableRegion.hpp"
#include "QuorinAction/UI/Popup/Model/PopupDismissalPolicy.hpp"

namespace {

using app::PopupDismissalPolicy;
using app::PopupInputEvent;
using app::PopupMode;
using apptest::rect;
using Kind = PopupInputEvent::Kind;
using Outcome = PopupDismissalPolicy::Outcome;
using Phase = PopupInputEvent::ScrollPhase;
using Situation = PopupDismissalPolicy::Situation;
using State = PopupDismissalPolicy::State;
using Intent = PopupDismissalPolicy::ClickIntent;

// A bar 300 x 100 at (500, 400) on a 1440-wide screen (threshold 180).
Situation bar() {
    // Fields not set here keep their defaults, and rows that expect a hide rely on them: no modal
    // card, no AI run, no onboarding, and neither the palette's nor the card's mode.
    Situation s;
    s.panelFrame = rect(500, 400, 300, 100);
    s.visibleFrame = rect(0, 0, 1440, 900);
    return s;
}

// The fourth field is the Escape flag and the fifth the scroll data, which keyDown and wheel below
// fill instead.
PopupInputEvent event(Kind kind, core::Point at = {}, bool shift = false) { return {kind, at, shift, false, {}}; }
PopupInputEvent keyDown(bool escape) { return {Kind::keyDown, {}, false, escape, {}}; }
PopupInputEvent wheel(Phase phase, bool precise, double dx, double dy) {
    return {Kind::scrollWheel, {}, false, false, {phase, precise, dx, dy}};
}

// Rows compare the state as well as the outcome, because a flag left behind would spoil the next
// event. A right click is split in two: the press is only recorded, and the action or scoped
// search starts on release.
TEST(PopupDismissalPolicy, LeftAndRightClicks) {
    struct Case {
        const char* name;
        PopupInputEvent event;
        Situation situation;
        State before;
        Outcome expected;
        State after;
    };
    auto over = bar();
    over.overPanel = true;
    auto overSub = bar();
    overSub.subBarShowing = true;
    overSub.overSubBar = true;
    auto modal = bar();
    modal.mode = PopupMode::content;
    modal.cardIsModal = true;
    // Copied from over, so the pointer counts as on the panel. hoveredOutside below starts from
    // bar() instead: an action is still marked as hovered although the pointer is off the panel,
    // and the release must do nothing.
    auto hovered = over;
    hovered.hasHoveredAction = true;
    auto hoveredGroup = hovered;
    hoveredGroup.hoveredOpensScopedSearch = true;
    auto hoveredOutside = bar();
    hoveredOutside.hasHoveredAction = true;
    auto hoveredInPalette = hovered;
    hoveredInPalette.mode = PopupMode::search;
    // Fields in order: a menu is tracking, a right press is in progress, the scroll total, the
    // click intent.
    const State rightDown{false, true, 0, Intent::secondary};
    const State idle{};
    // A release after rightDown clears the press flag whatever the outcome, while the intent stays
    // secondary until a left press without Shift makes it primary. A tracking menu blocks even the
    // outside click that would otherwise hide.
    const Case cases[] = {
        {"click outside hides", event(Kind::leftMouseDown), bar(), idle, Outcome::hide, idle},
        {"click on the bar belongs to it", event(Kind::leftMouseDown), over, idle, Outcome::none, idle},
        {"click on the sub-bar belongs to it", event(Kind::leftMouseDown), overSub, idle, Outcome::none, idle},
        {"a modal card survives a click outside", event(Kind::leftMouseDown), modal, idle, Outcome::none, idle},
        {"Shift-click is secondary", event(Kind::leftMouseDown, {}, true), over, idle, Outcome::none,
         {false, false, 0, Intent::secondary}},
        {"a plain click after it is primary again", event(Kind::leftMouseDown), over, {false, false, 0, Intent::secondary},
         Outcome::none, idle},
        {"left release is ignored", event(Kind::leftMouseUp), bar(), idle, Outcome::none, idle},
        {"right press on the bar starts a secondary click", event(Kind::rightMouseDown), over, idle, Outcome::none,
         rightDown},
        {"right press on the sub-bar too", event(Kind::rightMouseDown), overSub, idle, Outcome::none, rightDown},
        {"right press outside hides", event(Kind::rightMouseDown), bar(), rightDown, Outcome::hide,
         {false, false, 0, Intent::secondary}},
        {"a modal card survives a right press outside", event(Kind::rightMouseDown), modal, idle, Outcome::none, idle},
        {"released over an action runs it secondary", event(Kind::rightMouseUp), hovered, rightDown,
         Outcome::runSecondary, {false, false, 0, Intent::secondary}},
        {"released over a group scopes the palette", event(Kind::rightMouseUp), hoveredGroup, rightDown,
         Outcome::enterScopedSearch, {false, false, 0, Intent::secondary}},
        {"released outside the bar does nothing", event(Kind::rightMouseUp), hoveredOutside, rightDown, Outcome::none,
         {false, false, 0, Intent::secondary}},
        {"released over the bar with nothing hovered", event(Kind::rightMouseUp), over, rightDown, Outcome::none,
         {false, false, 0, Intent::secondary}},
        {"released outside the bar's mode", event(Kind::rightMouseUp), hoveredInPalette, rightDown, Outcome::none,
         {false, false, 0, Intent::secondary}},
        {"a release without its press is ignored", event(Kind::rightMouseUp), hovered, idle, Outcome::none, idle},
        {"nothing while a menu tracks", event(Kind::leftMouseDown), bar(), {true, false, 0, Intent::primary},
         Outcome::none, {true, false, 0, Intent::primary}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State state = c.before;
        EXPECT_EQ(PopupDismissalPolicy::handle(c.event, c.situation, state), c.expected);
        EXPECT_EQ(state, c.after);
    }
}

// Distance runs to the nearest point of a frame, and the bar hides only beyond the threshold. Past
// a corner both axes count: (920, 620) is 120 right of and 120 below the corner (800, 500), about
// 169.7 away, so it stays.
TEST(PopupDismissalPolicy, PointerDistance) {
    struct Case {
        const char* name;
        core::Point pointer;
        Situation situation;
        Outcome expected;
    };
    auto wide = bar();
    // 12 percent of the width gives 240 here and 360 for the 3000-wide screen below, which the
    // upper limit cuts to 280.
    wide.visibleFrame = rect(0, 0, 2000, 1200);  // threshold 240
    auto huge = bar();
    huge.visibleFrame = rect(0, 0, 3000, 1600);  // capped at 280
    // The bar spans y 400 to 500 and the sub-bar y 300 to 390. Point (700, 120) is 280 above the
    // bar but 180 above the sub-bar, and the nearer of the two decides.
    auto withSub = bar();
    withSub.subBarShowing = true;
    withSub.subBarFrame = rect(600, 300, 200, 90);  // above the bar
    auto palette = bar();
    palette.mode = PopupMode::search;
    auto card = bar();
    card.mode = PopupMode::content;
    auto ai = bar();
    ai.isProcessingAI = true;
    auto onboarding = bar();
    onboarding.isOnboardingVisible = true;
    auto noPanel = bar();
    noPanel.panelFrame.reset();
    // The row at y 119 + 90 = 209 is 191 above the bar's top at 400, with no sub-bar to shorten
    // that. Rows at (1400, 880) lie 600 right of and 380 below the bar, so the mode, flag or
    // absent panel keeps them from hiding, not nearness.
    const Case cases[] = {
        {"inside the bar", {600, 450}, bar(), Outcome::none},
        {"170 right of it stays (1440: 180)", {970, 450}, bar(), Outcome::none},
        {"exactly the threshold stays", {980, 450}, bar(), Outcome::none},
        {"just past the threshold hides", {980.5, 450}, bar(), Outcome::hide},
        {"200 right of it hides", {1000, 450}, bar(), Outcome::hide},
        {"diagonal: hypot(150, 150) = 212 hides", {950, 650}, bar(), Outcome::hide},
        {"diagonal: hypot(120, 120) = 170 stays", {920, 620}, bar(), Outcome::none},
        {"2000 wide: 230 away stays", {1030, 450}, wide, Outcome::none},
        {"2000 wide: 250 away hides", {1050, 450}, wide, Outcome::hide},
        {"3000 wide: 279 away stays", {1079, 450}, huge, Outcome::none},
        {"3000 wide: 281 away hides", {1081, 450}, huge, Outcome::hide},
        {"within 16 of the box with the sub-bar never hides", {816, 300}, withSub, Outcome::none},
        {"distance to the sub-bar counts: 180 above it stays", {700, 120}, withSub, Outcome::none},
        {"181 above the sub-bar hides", {700, 119}, withSub, Outcome::hide},
        {"without the sub-bar the same point hides", {700, 119 + 90}, bar(), Outcome::hide},
        {"never in the palette", {1400, 880}, palette, Outcome::none},
        {"never on a card", {1400, 880}, card, Outcome::none},
        {"never while AI runs", {1400, 880}, ai, Outcome::none},
        {"never while onboarding shows", {1400, 880}, onboarding, Outcome::none},
        {"never without a panel", {1400, 880}, noPanel, Outcome::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State state;
        EXPECT_EQ(PopupDismissalPolicy::handle(event(Kind::mouseMoved, c.pointer), c.situation, state), c.expected);
        // The controller gathers nothing more for motion this near the bar: none of it may hide.
        if (c.situation.panelFrame &&
            PopupDismissalPolicy::isWithinLeastDismissalDistance(c.pointer, *c.situation.panelFrame)) {
            // The shortcut sees the panel frame alone and uses the smallest threshold, 180,
            // whatever the screen width. It may be false for a point that stays, but must not be
            // true for one where handle would hide, since such motion is dropped early.
            EXPECT_EQ(c.expected, Outcome::none);
        }
    }
    // The limit itself counts as near, just as handle hides only beyond its threshold: x 980 is
    // exactly 180 from the right edge at 800.
    EXPECT_TRUE(PopupDismissalPolicy::isWithinLeastDismissalDistance({980, 450}, *bar().panelFrame));
    EXPECT_FALSE(PopupDismissalPolicy::isWithinLeastDismissalDistance({980.5, 450}, *bar().panelFrame));
}

// Precise deltas add the length of each movement, not the sum of its axes: 5, then hypot(3, 4) =
// 5, makes 10, and 2 more reaches the limit of 12. The hide sets the total back to 0. A notch
// without precise deltas needs no total and hides at once on either axis.
TEST(PopupDismissalPolicy, ScrollAccumulatesPreciseDeltasAndHidesOnANotch) {
    struct Step {
        PopupInputEvent event;
        Outcome expected;
        double accumulated;
    };
    struct Case {
        const char* name;
        PopupMode mode;
        std::vector<Step> steps;
    };
    // An ended or cancelled phase clears the total and drops its own delta, so 8 before and 8
    // after lifting the fingers do not add up to 16. A began phase replaces the total: 11 followed
    // by a began of 2 leaves 2, not 13.
    const Case cases[] = {
        {"one wheel notch hides", PopupMode::actions, {{wheel(Phase::none, false, 0, 1), Outcome::hide, 0}}},
        {"a sideways notch too", PopupMode::actions, {{wheel(Phase::none, false, -1, 0), Outcome::hide, 0}}},
        {"a zero event adds nothing", PopupMode::actions, {{wheel(Phase::none, false, 0, 0), Outcome::none, 0}}},
        {"a trackpad gesture hides once it reaches 12",
         PopupMode::actions,
         {{wheel(Phase::began, true, 0, 5), Outcome::none, 5},
          {wheel(Phase::changed, true, 3, 4), Outcome::none, 10},
          {wheel(Phase::changed, true, 0, 2), Outcome::hide, 0}}},
        {"lifting the fingers starts the count afresh",
         PopupMode::actions,
         {{wheel(Phase::began, true, 0, 8), Outcome::none, 8},
          {wheel(Phase::ended, true, 0, 3), Outcome::none, 0},
          {wheel(Phase::began, true, 0, 8), Outcome::none, 8},
          {wheel(Phase::changed, true, 0, 3.9), Outcome::none, 11.9}}},
        {"began restarts the count",
         PopupMode::actions,
         {{wheel(Phase::changed, true, 0, 11), Outcome::none, 11}, {wheel(Phase::began, true, 0, 2), Outcome::none, 2}}},
        {"an empty may-begin is ignored",
         PopupMode::actions,
         {{wheel(Phase::began, true, 0, 6), Outcome::none, 6}, {wheel(Phase::mayBegin, true, 0, 0), Outcome::none, 6}}},
        {"cancelled resets", PopupMode::actions,
         {{wheel(Phase::began, true, 0, 6), Outcome::none, 6}, {wheel(Phase::cancelled, true, 0, 1), Outcome::none, 0}}},
        {"the palette never hides on scroll", PopupMode::search, {{wheel(Phase::none, false, 0, 1), Outcome::none, 0}}},
        {"nor the card", PopupMode::content, {{wheel(Phase::none, false, 0, -3), Outcome::none, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = bar();
        s.mode = c.mode;
        // One state serves the whole sequence, since later steps are judged against the total the
        // earlier ones built up.
        State state;
        for (const auto& step : c.steps) {
            EXPECT_EQ(PopupDismissalPolicy::handle(step.event, s, state), step.expected);
            // Checked after each step, so a wrong reset shows where it happens. Sums such as 8 +
            // 3.9 may be inexact in binary, hence the tolerant comparison.
            EXPECT_DOUBLE_EQ(state.accumulatedScrollDelta, step.accumulated);
        }
    }
}

// What a key does depends on the mode first, then on the sub-bar for the bar and on key status for
// a card. Escape peels off one layer at a time: with a sub-bar open it closes that and leaves the
// bar standing.
TEST(PopupDismissalPolicy, KeysPerMode) {
    struct Case {
        const char* name;
        PopupMode mode;
        bool subBarShowing;
        bool subBarActive;
        bool panelIsKey;
        PopupInputEvent event;
        Outcome expected;
    };
    // A change of modifiers is its own event kind, not a key press; otherwise holding Shift for a
    // secondary click would close the bar before the click arrived.
    const Case cases[] = {
        {"a key hides the bar", PopupMode::actions, false, false, false, keyDown(false), Outcome::hide},
        {"Escape hides the bar", PopupMode::actions, false, false, false, keyDown(true), Outcome::hide},
        {"Shift alone keeps the bar", PopupMode::actions, false, false, false, event(Kind::modifiersChanged, {}, true),
         Outcome::none},
        {"Escape closes an open sub-bar first", PopupMode::actions, true, true, false, keyDown(true), Outcome::closeSubBar},
        {"the store's flag alone counts as open", PopupMode::actions, false, true, false, keyDown(true),
         Outcome::closeSubBar},
        {"another key with the sub-bar open hides all", PopupMode::actions, true, true, false, keyDown(false),
         Outcome::hide},
        {"the palette keeps its keys", PopupMode::search, false, false, true, keyDown(true), Outcome::none},
        {"typing into the card keeps it", PopupMode::content, false, false, false, keyDown(false), Outcome::none},
        {"Escape hides a card that is not key", PopupMode::content, false, false, false, keyDown(true), Outcome::hide},
        {"Escape is the key card's own", PopupMode::content, false, false, true, keyDown(true), Outcome::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = bar();
        s.mode = c.mode;
        s.subBarShowing = c.subBarShowing;
        s.subBarActive = c.subBarActive;
        s.panelIsKey = c.panelIsKey;
        State state;
        EXPECT_EQ(PopupDismissalPolicy::handle(c.event, s, state), c.expected);
    }
}

// The three questions are asked of the same row to show where they differ. Activation weighs the
// owning process, the time since showing and a right click in progress. Deactivation ignores the
// first two but also holds back for a tracking menu. Loss of key status takes no State, so a right
// click or menu cannot hold it back.
TEST(PopupDismissalPolicy, ApplicationWindowAndDesktopNotices) {
    struct Case {
        const char* name;
        bool ownProcess;
        std::optional<double> shown;
        bool modal;
        State state;
        bool hidesOnActivation;
        bool hidesOnDeactivation;
        bool hidesOnResignKey;
    };
    const State idle{};
    const State tracking{true, false, 0, Intent::primary};
    const State rightClick{false, true, 0, Intent::secondary};
    // The grace ends at 0.3 inclusive, so 0.3 hides and 0.29 does not. An unknown show time counts
    // as past the grace.
    const Case cases[] = {
        {"another application after the grace", false, 0.3, false, idle, true, true, true},
        {"within the grace", false, 0.29, false, idle, false, true, true},
        {"unknown show time", false, std::nullopt, false, idle, true, true, true},
        {"our own window", true, 5.0, false, idle, false, true, true},
        {"a modal card", false, 5.0, true, idle, false, false, false},
        {"a right click in progress", false, 5.0, false, rightClick, false, false, true},
        {"a menu of ours tracking", false, 5.0, false, tracking, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = bar();
        s.cardIsModal = c.modal;
        if (c.modal) s.mode = PopupMode::content;
        EXPECT_EQ(PopupDismissalPolicy::hidesOnActivation(c.ownProcess, c.shown, s, c.state), c.hidesOnActivation);
        EXPECT_EQ(PopupDismissalPolicy::hidesOnDeactivation(s, c.state), c.hidesOnDeactivation);
        EXPECT_EQ(PopupDismissalPolicy::hidesOnPanelResignKey(s), c.hidesOnResignKey);
    }
}

// The margin is 28 on each side, so 356 x 101 leaves 300 x 45. A panel of 56 or less on either
// axis must give the zero rectangle, not a negative size: 30 - 56 would be -26 wide.
TEST(PanelClickableRegion, ContentInsetByTheShadowMargin) {
    struct Case {
        const char* name;
        core::Size panel;
        core::Rect expected;
    };
    const Case cases[] = {
        {"a bar", {356, 101}, rect(28, 28, 300, 45)},
        {"just larger than its margins", {57, 57}, rect(28, 28, 1, 1)},
        {"exactly its margins", {56, 56}, {}},
        {"smaller than its margins", {30, 80}, {}},
        {"empty", {0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::PanelClickableRegion::inPanel(c.panel), c.expected);
    }
    // The content of this frame spans x 128 to 428 and y 228 to 273. Its left and top edges belong
    // to it, its right edge does not.
    const auto frame = rect(100, 200, 356, 101);
    EXPECT_TRUE(app::PanelClickableRegion::contains(frame, {128, 228}));
    EXPECT_FALSE(app::PanelClickableRegion::contains(frame, {127.5, 228}));  // in the margin
    EXPECT_FALSE(app::PanelClickableRegion::contains(frame, {428, 250}));    // right edge of the content
    // Hover positions are relative to the frame's origin and include the margin: (110, 210) is
    // outside the clickable content yet yields (10, 10). A point left of the frame yields none.
    EXPECT_EQ(app::PanelClickableRegion::hoverLocation(frame, {110, 210}), (core::Point{10, 10}));
    EXPECT_EQ(app::PanelClickableRegion::hoverLocation(frame, {99, 210}), std::nullopt);
}

}  // namespace
