#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/Action.hpp"
#include "Core/Selection/Geometry.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupShowingState.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarCallbacks.hpp"
#include "QuorinAction/UI/Popup/Model/PopupDismissalPolicy.hpp"
#include "QuorinAction/UI/Popup/Model/PopupInputEvent.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"

namespace app {

/// The pointer, the keyboard's owner and the desktop around a showing: the dismissal rules,
/// the hover published to the bar's views, the group sub-bar and the tooltip. Owned by the popup
/// window controller, whose showing it reads and updates through `Host`. Geometry is in the
/// logical pixels of the panel's screen, origin top-left. Main thread only; deferred steps hold
/// it weakly.
class PopupPointerController final {
public:
    /// The popup window controller as the pointer sees it. The references are its members and
    /// outlive this object.
    struct Host {
        core::SettingsStore& settings;
        std::shared_ptr<core::Clock> clock;
        PopupShowingState& showing;
        PopupModeStore& store;
        /// The panel, once a showing made it.
        const std::unique_ptr<PopupPanelPort>& panel;
        std::shared_ptr<PopupScreens> screens;
        std::shared_ptr<PopupActionSource> actions;
        // A panel this build lacks is absent (null) and its steps are skipped.
        std::shared_ptr<PopupSubBarControlling> subBar;
        std::shared_ptr<PopupTooltipControlling> tooltip;
        std::shared_ptr<PopupEventMonitors> monitors;
        /// Where the bar's pointer location is published; null: nowhere.
        PopupHoverState* hoverState = nullptr;
        /// Whether the desktop's appearance is dark; none: light.
        std::function<bool()> systemIsDark;
        std::function<bool()> isVisible;
        std::function<bool()> isCardModal;
        /// Hides the popup for a dismissal rule; `why` goes to the log.
        std::function<void(std::string_view why)> dismiss;
        std::function<void(const core::ActionPtr& group)> enterScopedSearch;
        /// A right click on the hovered action.
        std::function<void(const core::ActionPtr&)> runSecondaryClick;
        /// What the sub-bar's buttons run, asked each time it opens.
        std::function<SubBarCallbacks()> subBarCallbacks;
    };

    explicit PopupPointerController(Host host);
    PopupPointerController(const PopupPointerController&) = delete;
    PopupPointerController& operator=(const PopupPointerController&) = delete;

    /// Over the bar panel's clickable content (its transparent margin excluded).
    bool isOverPanelContent(core::Point screenPoint) const;
    /// A frame in the panel's content (origin top-left) on the screen; zero without a panel.
    core::Rect convertHoverFrameToScreen(const core::Rect& localFrame) const;

    // Dismissal: the input monitors and the desktop's notices

    /// One pointer, key or wheel event from the monitors: hover, then the dismissal rules.
    void handleInputEvent(const PopupInputEvent& event);
    /// A menu of this application opened or closed (the tray menu's show and hide).
    void menuDidBeginTracking() { h_.showing.pointer.isMenuTracking = true; }
    void menuDidEndTracking() { h_.showing.pointer.isMenuTracking = false; }
    void appDidDeactivate();
    /// The bar's own panel lost the keyboard.
    void panelDidResignKey();
    void workspaceDidActivateWindow(bool ownProcess);
    void workspaceDesktopDidChange();

    // Hover and the tooltip: the bar view's requests

    void updateHoveredAction(const core::ActionPtr& action) { h_.showing.pointer.hoveredAction = action; }
    void updatePopupHover(const core::Point& screenPoint);
    void presentTooltip(const std::string& text, const core::Rect& localFrame, const std::string& effectiveTheme,
                        bool isDark);
    void hideTooltip();

    // The sub-bar: the bar view's requests for a group's button at `index`, `frame` in the
    // panel's content

    void handleSubBarDwell(const core::ActionPtr& group, int index, const core::Rect& frame);
    void handleSubBarToggle(const core::ActionPtr& group, int index, const core::Rect& frame);
    void handleCancelSubBarDwell();
    void updateSubBarHover(const core::Point& screenPoint);
    void closeSubBar();

private:
    template <typename Body>
    auto weakly(Body body) const;
    PopupDismissalPolicy::State policyState() const;
    void takePolicyState(const PopupDismissalPolicy::State& state);
    PopupDismissalPolicy::Situation dismissalSituation(core::Point pointer) const;
    /// Only what the distance rule reads: mode, AI, onboarding and the bar's and sub-bar's frames.
    /// Refreshed in place on each call, as motion asks for it on every event.
    const PopupDismissalPolicy::Situation& pointerDistanceSituation() const;
    void showSubBar(const core::ActionPtr& group, int index, const core::Rect& frame, bool isPinned);
    std::optional<int> hoveredActionIndex() const;

    Host h_;
    mutable PopupDismissalPolicy::Situation distanceSituation_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace app
