#pragma once

#include <optional>

#include "Core/Actions/ActionResultDelivery.hpp"
#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMode.hpp"
#include "QuorinAction/UI/Popup/Model/PopupInputEvent.hpp"

namespace app {

/// When the popup goes away, from the user's input and the desktop's notices. Pure: the popup
/// controller gathers a snapshot of its showing, asks, and carries the answer out; the few flags
/// the rules keep between events live in `State`.
struct PopupDismissalPolicy {
    PopupDismissalPolicy() = delete;

    using ClickIntent = core::ActionResultDelivery::ClickIntent;

    /// Around the box spanning the bar and an open sub-bar, the pointer never hides the bar.
    static constexpr double subBarKeepMargin = 16;
    /// Scrolled points (a wheel notch counts this much) that hide the bar.
    static constexpr double scrollThreshold = 12;

    /// What the rules remember between events of one showing.
    struct State {
        bool isMenuTracking = false;          // a menu of ours is open: input is ignored
        bool isRightClickInProgress = false;  // the right button went down over the popup
        double accumulatedScrollDelta = 0;    // points of the current scroll gesture
        ClickIntent pendingClickIntent = ClickIntent::primary;

        bool operator==(const State&) const = default;
    };

    /// The showing as the controller sees it when an event arrives.
    struct Situation {
        PopupMode mode = PopupMode::actions;
        bool isProcessingAI = false;
        bool isOnboardingVisible = false;
        bool cardIsModal = false;
        /// The bar's panel frame; none without a panel.
        std::optional<core::Rect> panelFrame;
        bool panelIsKey = false;
        /// The work area of the panel's screen (else the primary one's, else the panel frame).
        core::Rect visibleFrame;
        bool overPanel = false;  // the pointer is over the bar's clickable content
        bool subBarShowing = false;
        bool subBarActive = false;  // the store says a sub-bar is open
        bool overSubBar = false;    // the pointer is over the sub-bar's clickable content
        std::optional<core::Rect> subBarFrame;
        /// A bar action is hovered and the showing has an action context.
        bool hasHoveredAction = false;
        /// The hovered action opens sub-actions or launches AI: a right click scopes the palette.
        bool hoveredOpensScopedSearch = false;
    };

    enum class Outcome {
        none,
        hide,
        closeSubBar,        // only the sub-bar closes; the bar stays
        runSecondary,       // the hovered action runs as a secondary click
        enterScopedSearch,  // the palette opens scoped to the hovered action
    };

    /// The rules for one input event; updates `state`. With a menu tracking, nothing happens.
    static Outcome handle(const PopupInputEvent& event, const Situation& situation, State& state);

    /// This application stopped being the active one.
    static bool hidesOnDeactivation(const Situation& situation, const State& state);
    /// The bar's own panel lost the keyboard.
    static bool hidesOnPanelResignKey(const Situation& situation);
    /// Another window became active: `ownProcess` when it is one of ours; `secondsShown` since
    /// the showing began, none when unknown.
    static bool hidesOnActivation(bool ownProcess, std::optional<double> secondsShown, const Situation& situation,
                                  const State& state);

    /// From a point to a rectangle: 0 inside, else the straight-line distance to its edge.
    static double distance(core::Point point, const core::Rect& rect);
    /// The pointer has gone far enough from the bar (and an open sub-bar) to hide it.
    static bool isBeyondDismissalDistance(core::Point point, const Situation& situation);
    /// The pointer is no farther from the bar's frame than the least dismissal distance: its
    /// motion hides nothing there, whatever the screen, the sub-bar or the mode, so the rest of
    /// the situation need not be gathered for it.
    static bool isWithinLeastDismissalDistance(core::Point point, const core::Rect& panelFrame);
    /// The points one scroll event adds to the gesture.
    static double scrollStep(const PopupInputEvent::Scroll& scroll);
};

}  // namespace app
