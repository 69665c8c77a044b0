#pragma once

#include <optional>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/ActionResultDelivery.hpp"
#include "Core/Actions/BarActionList.hpp"
#include "Core/Selection/Geometry.hpp"
#include "Core/Selection/RunningApplication.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/Task.hpp"

namespace app {

class PopupBarButtons;

/// One showing of the popup: what the bar, the palette and the card of one selection share. The
/// window controller owns the one value and lends it by reference to the card, the AI runs and
/// the pointer; `hide()` puts it back to its defaults, a new session id aside.
struct PopupShowingState {
    using ClickIntent = core::ActionResultDelivery::ClickIntent;

    /// What the bar announced of the action it is about to report a result for.
    struct PendingAction {
        std::optional<core::ActionDelivery> delivery;
        std::optional<std::string> title;
        std::optional<core::ActionIcon> icon;
        std::optional<std::string> id;
        std::optional<core::ExtensionResultDelivery> recommendedResult;
        std::optional<core::ExtensionOutputKind> outputKind;
    };

    /// The runs hiding or a new session cancels.
    struct Tasks {
        std::optional<core::CancellationToken> streaming;
        /// The loading run whose toast is up, and its id, so only its own end forgets it.
        std::optional<core::CancellationToken> loading;
        std::optional<std::string> loadingID;
    };

    /// What the dismissal rules read and update of the pointer, the keyboard and the menus.
    struct Pointer {
        core::ActionPtr hoveredAction;
        /// A menu of this application is open: nothing dismisses meanwhile.
        bool isMenuTracking = false;
        bool isRightClickInProgress = false;
        double accumulatedScrollDelta = 0;
        /// Where the latest drag or resize of the card was pressed, until the feed's next press.
        std::optional<core::Point> dragPress;
        /// The palette gave the keyboard back to the source window while the bar stays: the one
        /// deactivation that follows is ours, not the user leaving.
        bool handingKeyboardBack = false;
    };

    /// Drawn afresh for each showing and on each hide; the card and the runs drop what another
    /// session reports.
    std::string sessionID;
    /// None while hidden.
    /// Shared with the showing's bar list, which tests its actions against it; replaced whole.
    std::shared_ptr<const core::ActionContext> context;
    /// The bar's actions, read as far as the bar and the sub-bar need them; none while hidden.
    std::shared_ptr<core::BarActionList> actions;
    /// Which of them are buttons, as far as found; over `actions`.
    std::shared_ptr<PopupBarButtons> buttons;
    /// The application the selection came from, captured once per showing, never this one.
    std::optional<core::RunningApplication> previousFrontmostApp;
    ClickIntent clickIntent = ClickIntent::primary;
    PendingAction pendingAction;
    Tasks tasks;
    /// The user dragged, resized or pinned the card: it stays where it is and is modal.
    bool hasUserMovedCard = false;
    /// The palette and the card open above the bar.
    bool cardAbove = false;
    /// The bar sits above the selection's release point (the sub-bar's preferred side).
    bool barAboveReleasePoint = false;
    /// The hotkey opened the palette: leaving it hides the popup.
    bool openedDirectlyInSearch = false;
    /// The bar's frame when it was placed.
    std::optional<core::Rect> lastPopupFrame;
    /// The bar's frame before the palette first opened in this showing.
    std::optional<core::Rect> preSearchFrame;
    /// Steady time of the last `show`; zero while hidden.
    core::Clock::SteadyTimePoint showTime{};
    /// The onboarding window shows a bar of its own; kept across showings.
    bool isOnboardingVisible = false;
    Pointer pointer;
};

}  // namespace app
