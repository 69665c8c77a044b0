#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/ActionResult.hpp"
#include "Core/Actions/ActionResultDelivery.hpp"
#include "Core/Actions/BarActionList.hpp"
#include "Core/Actions/PasteRequiringAction.hpp"
#include "Core/Actions/StatusFeedback.hpp"
#include "Core/Selection/Geometry.hpp"
#include "Core/Selection/RunningApplication.hpp"
#include "Core/Selection/SelectionContext.hpp"
#include "Core/System/Task.hpp"
#include "QuorinAction/Inline/InlineResultEvaluating.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupControlling.hpp"
#include "QuorinAction/UI/Popup/Controllers/ActiveSubGroupState.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupInputHandlers.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarShowRequest.hpp"
#include "QuorinAction/UI/Popup/Controllers/TooltipRequest.hpp"
#include "QuorinAction/UI/Popup/Model/PopupHorizontalAnchor.hpp"
#include "QuorinAction/UI/Popup/Model/PopupResizeGeometry.hpp"
#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"

// What the popup window controller drives, each behind a narrow interface: the application
// wires the desktop's implementations, the tests fakes. All of them are called on the main
// thread only.

namespace app {

class PopupBarButtons;

class PopupModeStore;

/// The floating panel of the bar. Frames are in screen coordinates (logical pixels, origin top
/// left); `setFrame` passes the request through the panel's frame rule (`PopupPanelFrameRule`:
/// cap, pins, anchor, the kept screen's work area).
class PopupPanelPort {
public:
    virtual ~PopupPanelPort() = default;

    virtual core::Rect frame() const = 0;
    virtual void setFrame(const core::Rect& frame, bool display) = 0;
    virtual bool isVisible() const = 0;
    /// On screen above other windows, without taking the keyboard.
    virtual void orderFrontWithoutActivation() = 0;
    virtual void orderOut() = 0;
    virtual void setAllowsKey(bool allowsKey) = 0;
    virtual void makeKeyAndOrderFront() = 0;
    virtual void setPinBottomEdgeOnResize(bool pin) = 0;
    /// A height change keeps the bottom edge: the panel grows upward.
    virtual bool pinsBottomEdgeOnResize() const = 0;
    virtual void setReleasesBottomPinAfterGrowth(bool release) = 0;
    virtual void setHorizontalAnchor(PopupHorizontalAnchor anchor) = 0;
    virtual void setHeightCap(double height) = 0;
    /// Clears the flag of a drag by the user.
    virtual void endUserDrag() = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    /// Keeps the screen chosen at show time (an index of that showing's screen space) and its
    /// logical work area, which the frame rule clamps to; none without screens.
    virtual void setScreen(std::optional<std::size_t> screen, std::optional<core::Rect> workArea) = 0;
    /// The work area of the panel's screen; none when it has none.
    virtual std::optional<core::Rect> screenVisibleFrame() const = 0;
    /// Between the panel's content coordinates and the screen.
    virtual core::Point contentToScreen(core::Point point) const = 0;
    virtual core::Point screenToContent(core::Point point) const = 0;
    /// The panel has the keyboard.
    virtual bool isKeyWindow() const { return false; }
    /// In key mode and not yet given the keyboard: a loss the window system reports meanwhile
    /// is one of an earlier stretch of key mode, reported late. False by default.
    virtual bool isAwaitingKeyboard() const { return false; }
    /// In key mode and holding the keyboard now, as the window system last told it. False by
    /// default.
    virtual bool holdsKeyboard() const { return false; }
    /// Called when the panel loses the keyboard while it may hold it; giving it up by leaving
    /// key mode first is no loss. Nothing by default.
    virtual void setOnResignKey(std::function<void()> onResignKey) { (void)onResignKey; }
};

/// The screens as they are now, in native and logical pixels; the first is the primary one.
class PopupScreens {
public:
    virtual ~PopupScreens() = default;
    virtual ScreenSpace screenSpace() const = 0;
};

/// The application the user works in, remembered while the popup takes the keyboard.
class PopupFocus {
public:
    virtual ~PopupFocus() = default;
    /// The front window as process and window; none when there is none or it is one of ours.
    virtual std::optional<core::RunningApplication> frontmost() = 0;
    /// One of this application's windows is the active one.
    virtual bool isOwnApplicationActive() const = 0;
    virtual void reactivate(const core::RunningApplication& application) = 0;
};

/// The action catalogue's answers for the bar and the palette.
class PopupActionSource {
public:
    virtual ~PopupActionSource() = default;
    virtual core::ActionList resolveActions(const core::ActionContext& context) = 0;
    virtual core::ActionList searchCatalog(const core::ActionContext& context) = 0;
    /// The bar's actions resolved as far as they are read; without `pasteTargets`, those that
    /// need a paste target left out. By default the whole list of `resolveActions`. The context
    /// is the showing's, shared and never changed.
    virtual std::shared_ptr<core::BarActionList> barActions(std::shared_ptr<const core::ActionContext> context,
                                                            bool pasteTargets) {
        auto actions = resolveActions(*context);
        if (!pasteTargets) {
            std::erase_if(actions, [](const core::ActionPtr& action) {
                return dynamic_cast<const core::PasteRequiringAction*>(action.get()) != nullptr;
            });
        }
        return core::BarActionList::of(std::move(actions));
    }
    /// The palette's candidates with an inline result; by default those of `searchCatalog`.
    virtual core::ActionList paletteInlineActions(const core::ActionContext& context) {
        auto actions = searchCatalog(context);
        std::erase_if(actions, [](const core::ActionPtr& action) { return !action->chrome().isInlineResult(); });
        return actions;
    }
};

/// Whether an application's focused element takes a paste, answered off the main thread.
class PopupPasteProbe {
public:
    virtual ~PopupPasteProbe() = default;
    virtual std::optional<PopupControlling::PasteProbe> prepare(const gleaner::RunningApplication& application,
                                                                const core::AppPolicyContext& policy) = 0;
};

/// The nine palette-row hotkeys, on only while the palette shows.
class PaletteRowSwitch {
public:
    virtual ~PaletteRowSwitch() = default;
    virtual void setActive(bool active) = 0;
};

/// The one toast panel: the popup is the only component that shows and hides toasts.
class PopupToastControlling {
public:
    using OnCancel = std::function<void()>;

    virtual ~PopupToastControlling() = default;
    virtual std::optional<core::StatusFeedback> currentFeedback() const = 0;
    virtual bool isLoading() const = 0;
    virtual void hide() = 0;
    /// Replaces whatever toast is up. Without an anchor (screen frame) the last one stays in
    /// force; `onCancel` is used by a loading feedback only.
    virtual void show(const core::StatusFeedback& feedback, std::optional<core::Rect> anchorFrame,
                      OnCancel onCancel) = 0;
    /// A loading toast of `message` (info, no symbol), up until replaced or hidden.
    virtual void showLoading(const std::string& message, std::optional<core::Rect> anchorFrame, OnCancel onCancel) = 0;
    /// Another feedback at the same place, without a cancel action.
    virtual void swapTo(const core::StatusFeedback& feedback) = 0;
};

/// The sub-bar of groups.
class PopupSubBarControlling {
public:
    virtual ~PopupSubBarControlling() = default;
    virtual void hide() = 0;
    /// Replaces the callback run when the sub-bar dismisses itself.
    virtual void setOnDismiss(std::function<void()> onDismiss) = 0;

    // Opening, hover and timers; a build without a sub-bar answers "closed".
    virtual bool isShowing() const { return false; }
    virtual core::Rect panelFrame() const { return {}; }
    virtual std::optional<ActiveSubGroupState> activeState() const { return std::nullopt; }
    /// Over the visible sub-bar, its transparent margin excluded.
    virtual bool isOverContent(core::Point) const { return false; }
    /// Shows or replaces the sub-bar; answers whether it was placed above its button.
    virtual bool show(const SubBarShowRequest&) { return false; }
    /// Runs `action` after the dwell, or at once while a sub-bar shows.
    virtual void startDwell(std::function<void()>) {}
    virtual void cancelDwell(bool /*startGrace*/) {}
    virtual void startGrace() {}
    virtual void cancelGrace() {}
    /// Republishes the sub-bar's hover location for a screen point (none: the pointer's);
    /// answers `isShowing()` as it stands afterwards, so that pointer motion asks once.
    virtual bool updateHoverLocation(const std::optional<core::Point>&) { return isShowing(); }
};

/// The shared tooltip panel.
class PopupTooltipControlling {
public:
    virtual ~PopupTooltipControlling() = default;
    virtual void hide() = 0;
    virtual void show(const TooltipRequest&) {}
};

/// The event monitors of a showing and the published pointer locations of hover tracking.
class PopupEventMonitors {
public:
    virtual ~PopupEventMonitors() = default;
    /// Installs the monitors of a showing, removing any earlier ones first.
    virtual void setup() = 0;
    virtual void remove() = 0;
    /// Forgets the pointer locations of the bar and the sub-bar.
    virtual void clearHoverLocations() = 0;
    /// Where the monitors deliver; set once by the popup controller.
    virtual void setHandlers(PopupInputHandlers) {}
};

/// What the bar view calls back. Every callback the controller hands out holds it weakly; those
/// that report for a showing are given its session id, and reports of another session are
/// dropped.
struct PopupBarCallbacks {
    std::function<void(std::optional<core::CancellationToken>)> registerStreamingTask;
    std::function<void(std::optional<core::Rect>)> onEnterSearch;  // the search button's frame in the panel
    std::function<void()> onExitSearch;
    std::function<void()> onDismissContent;
    std::function<void()> onPinCard;
    /// With the session id of the showing the view was bound to.
    std::function<void(bool processing, const std::string& sessionID)> onAIStateChange;
    /// The view's own AI run's output (text, is-error, title, is-streaming), with the session id
    /// of the showing the view was bound to.
    std::function<void(const std::string&, bool, const std::string&, bool, const std::string& sessionID)> onAIResult;
    std::function<void(const core::ActionPtr&)> onHoveredActionChanged;
    std::function<void(const core::ActionPtr&, std::optional<core::Rect>)> onEnteredScopedSearch;
    std::function<void(PopupHorizontalAnchor)> onPaginationAnchor;
    std::function<void(const std::string& actionID)> onActionPerformed;
    std::function<void(const core::ActionPtr&, core::ActionResultDelivery::ClickIntent)> onWillPerformAction;
    /// The click intent of the next run.
    std::function<core::ActionResultDelivery::ClickIntent()> onClickIntent;
    std::function<void()> onHideTooltip;
    // What the drawn bar reports besides; a callback left empty is skipped.
    /// A result the bar holds already: an inline result's text, a completion's paste.
    std::function<void(const core::ActionResult&)> onResult;
    /// Performs a button's action and delivers its result; the bar never performs one itself.
    std::function<void(const core::ActionPtr&, core::ActionResultDelivery::ClickIntent)> onRunAction;
    std::function<void(const core::ActionPtr&, core::ActionResultDelivery::ClickIntent)> onRunLoadingAction;
    // Hover over a group's button (its index on the bar, its frame in the panel) and tooltips
    std::function<void(const core::ActionPtr&, int, const core::Rect&)> onSubBarDwell;
    std::function<void(const core::ActionPtr&, int, const core::Rect&)> onSubBarToggle;
    std::function<void()> onCancelSubBarDwell;
    /// Text, the hovered part's frame in the panel, the effective theme and darkness.
    std::function<void(const std::string&, const core::Rect&, const std::string&, bool)> onShowTooltip;
    // The result card and AI runs; a callback left empty is skipped.
    std::function<void()> onExitContent;
    /// Drag and resize phases; the controller reads the pointer itself.
    /// The pointer where the gesture is, on screen (logical): motion is compressed, so the
    /// pointer read later may be far on already.
    std::function<void(ResultCardDragPhase, core::Point)> onCardDrag;
    std::function<void(PopupResizeEdge, ResultCardDragPhase, core::Point)> onResize;
    /// A card button's result (paste, copy, save of the card's text or file).
    std::function<void(const core::ActionResult&)> onCardEffect;
    std::function<void(const std::string& instruction)> onFollowUp;
    std::function<void()> onCancelFollowUp;
    /// Runs the AI preset of an action id (an unknown id runs nothing).
    std::function<void(const std::string& actionID)> onRunAI;
    /// The card's own size changed outside a new payload (a loaded preview, the follow-up row).
    std::function<void()> onCardSizeChanged;
    // The palette's AI prompt rows: the typed instruction run with or without the selection, or
    // saved as an AI tool and run; a callback left empty is skipped.
    std::function<void(const std::string& instruction, bool replace, bool includeContext)> onRunAIPrompt;
    std::function<void(const std::string& instruction, bool replace)> onSaveAIPrompt;
};

/// One showing as the bar view is bound to it.
struct PopupShowing {
    /// The bar's actions after the paste filter, read only as far as the bar shows them; when
    /// absent, `actions` is the whole list (previews and tests).
    std::shared_ptr<core::BarActionList> list;
    core::ActionList actions;
    core::ActionContext context;
    bool initialAICardAboveBar = false;
    std::string sessionID;
    /// The controller's callbacks, the same object for every showing.
    std::shared_ptr<const PopupBarCallbacks> callbacks;
    /// The buttons found of `list` so far (the controller bounds its first inline results with
    /// them); the bar finds the rest in it. None: the bar finds them itself.
    std::shared_ptr<PopupBarButtons> buttons;
};

/// The root view of the panel: the bar, the palette or the card, by the store's mode.
class PopupBarView {
public:
    virtual ~PopupBarView() = default;
    /// Builds the view for a showing, installs it as the panel's content and lays it out.
    virtual void bind(PopupPanelPort& panel, PopupModeStore& store, const PopupShowing& showing) = 0;
    /// The laid-out content's size; none when there is no content.
    virtual std::optional<core::Size> fittingSize() const = 0;
    /// Makes the palette's text field the panel's first responder; false when it has none.
    virtual bool focusSearchField() = 0;
};

/// Whether panels are put on screen. Tests configure and fill them but never order them front
/// or make them key.
struct PopupPresentationPolicy {
    bool ordersPanelsFront = true;
};

}  // namespace app
