/*
 * Opens, places and closes the panel with a group's sub-actions, driven by hover. startDwell()
 * delays opening, show() fills and places the panel, and startGrace() delays closing so the
 * pointer can travel between button and panel. At most one dwell and one grace timer are pending;
 * their ids are kept in dwellTask_ and graceTask_, where 0 means none. activeState_ describes the
 * open group and is set by show() and cleared by hide().
 */
#include "QuorinAction/UI/Popup/Controllers/SubBarPanelController.hpp"

#include <cmath>
#include <cstdlib>

#include "QuorinAction/UI/Popup/Model/PanelClickableRegion.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"
#include "QuorinAction/UI/Popup/Model/SubBarPlacement.hpp"

namespace app {

namespace {

// The clock takes fractional seconds: 250 ms becomes 0.25.
double subBarSeconds(std::chrono::milliseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

// For callbacks handed to the panel's content, which may fire after the controller is gone; they
// then do nothing.
template <typename Body>
auto SubBarPanelController::weakly(Body body) const {
    return [alive = std::weak_ptr<char>(alive_), body = std::move(body)](auto&&... args) {
        if (alive.lock()) body(std::forward<decltype(args)>(args)...);
    };
}

SubBarPanelController::SubBarPanelController(Collaborators collaborators) : c_(std::move(collaborators)) {}

SubBarPanelController::~SubBarPanelController() {
    // The timers reach the controller directly; none may outlive it.
    cancelDwellTask();
    cancelGrace();
}

bool SubBarPanelController::isShowing() const { return c_.panel->isVisible(); }

core::Rect SubBarPanelController::panelFrame() const { return c_.panel->frame(); }

bool SubBarPanelController::isOverContent(core::Point point) const {
    return isShowing() && PanelClickableRegion::contains(c_.panel->frame(), point);
}

// With the open group's button at index 3, indices 2, 3 and 4 count; with no open group, none
// does.
bool SubBarPanelController::isImmediateNeighbor(int actionIndex) const {
    return activeState_ && std::abs(actionIndex - activeState_->parentIndex) <= 1;
}

// Returns whether the panel ended up above the main bar. An empty or missing group closes the
// panel and returns false. Entries of subActions must not be null, as their ids are read here.
bool SubBarPanelController::show(const SubBarShowRequest& request) {
    cancelDwellTask();
    cancelGrace();
    if (request.subActions.empty() || !request.group) {
        hide();
        return false;
    }
    std::vector<std::string> ids;
    ids.reserve(request.subActions.size());
    for (const auto& action : request.subActions) ids.push_back(action->id());
    activeState_ = ActiveSubGroupState{request.group->id(), request.parentIndex, std::move(ids), request.isPinned,
                                       request.parentButtonScreenFrame};
    // Kept for showTooltip(), which has the tooltip avoid the main bar.
    mainBarScreenFrame_ = request.mainBarScreenFrame;
    c_.panel->setHorizontalAnchor(PopupHorizontalAnchor::none);

    SubBarPanelPort::Content content;
    content.subActions = request.subActions;
    content.effectiveTheme = request.effectiveTheme;
    content.isDark = request.isDark;
    content.scale = request.scale;
    content.context = request.context;
    content.modeStore = request.modeStore;
    content.callbacks = request.callbacks;
    // Leaving the content only starts the countdown; coming back before it ends cancels it.
    content.onHoverChange = weakly([this](bool hovering) {
        if (hovering) {
            cancelGrace();
        } else {
            startGrace();
        }
    });
    content.onPaginationAnchor = weakly([this](PopupHorizontalAnchor anchor) { c_.panel->setHorizontalAnchor(anchor); });
    content.onContentSizeChange = weakly([this](core::Size size) { resizePanel(size, std::nullopt); });
    content.onShowTooltip = weakly([this](const std::string& text, const core::Rect& frame, const std::string& theme,
                                          bool isDark) { showTooltip(text, frame, theme, isDark); });
    content.onHideTooltip = weakly([this] {
        if (c_.tooltip) c_.tooltip->hide();
    });
    // Must come before the placement below, which measures fittingSize() and would otherwise get
    // the size of the former content.
    c_.panel->present(std::move(content));

    // The main bar's known side wins, even when it is false; the side of the search results counts
    // only when that is not given.
    const bool preferAbove = request.mainBarAbove.value_or(request.searchResultsAbove);
    const auto placed = SubBarPlacement::place(request.parentButtonScreenFrame, request.mainBarScreenFrame,
                                               c_.panel->fittingSize(), preferAbove, c_.screens->screenSpace());
    c_.panel->setFrame(placed.frame);
    if (c_.ordersPanelFront) c_.panel->orderFrontWithoutActivation();
    return placed.placedAbove;
}

void SubBarPanelController::hide() {
    cancelDwellTask();
    cancelGrace();
    // Goes on if either the panel or the state is left over, and returns when both are gone, so a
    // repeated hide() does not report a second dismissal.
    if (!c_.panel->isVisible() && !activeState_) return;
    activeState_.reset();
    mainBarScreenFrame_.reset();
    if (c_.hover) c_.hover->setLocation(std::nullopt);
    c_.panel->setHorizontalAnchor(PopupHorizontalAnchor::none);
    c_.panel->orderOut();
    c_.panel->removeContent();
    // Comes last, so a handler that opens another group does not have it torn down by the
    // remaining steps.
    if (onDismiss_) onDismiss_();
}

// Each call replaces the pending dwell, so of several buttons crossed quickly only the last one
// opens its group.
void SubBarPanelController::startDwell(std::function<void()> action) {
    cancelDwellTask();
    cancelGrace();
    if (isShowing()) {
        // Moving from one open group to another switches at once.
        if (action) action();
        return;
    }
    dwellTask_ = c_.clock->after(subBarSeconds(SubBarPlacement::dwell), [this, action = std::move(action)] {
        // Cleared before the action runs: the timer has fired and must not be cancelled any more,
        // and clearing it afterwards would lose the id of a dwell the action itself starts.
        dwellTask_ = 0;
        if (action) action();
    });
}

void SubBarPanelController::cancelDwell(bool startGraceToo) {
    cancelDwellTask();
    if (startGraceToo && !isPinned() && isShowing()) startGrace();
}

// Pinned panels never start a countdown. A pointer within hoverSlop of the panel or of the parent
// button counts as still there and ends a running countdown.
void SubBarPanelController::startGrace() {
    if (isPinned() || !isShowing()) return;
    const auto pointer = c_.pointerLocation ? c_.pointerLocation() : core::Point{};
    const double slop = SubBarPlacement::hoverSlop;
    const bool nearPanel = rect::contains(rect::grown(c_.panel->frame(), slop, slop), pointer);
    const bool nearButton =
        activeState_ && rect::contains(rect::grown(activeState_->parentButtonFrame, slop, slop), pointer);
    if (nearPanel || nearButton) {
        cancelGrace();
        return;
    }
    // A running countdown is not restarted, so repeated leave events cannot put off the closing.
    if (graceTask_ != 0) return;
    // When the time is up, hide() runs without looking at the pointer again; a return in the
    // meantime has to have called cancelGrace().
    graceTask_ = c_.clock->after(subBarSeconds(SubBarPlacement::grace), [this] {
        graceTask_ = 0;
        hide();
    });
}

void SubBarPanelController::cancelGrace() {
    if (graceTask_ != 0) c_.clock->cancel(graceTask_);
    graceTask_ = 0;
}

void SubBarPanelController::resizePanel(core::Size size, std::optional<core::Point> mouseLocation) {
    if (!isShowing()) return;
    const auto frame = SubBarPlacement::resizedFrame(c_.panel->frame(), size);
    if (!frame) return;
    c_.panel->setFrame(*frame);
    // The frame changed under a pointer that may be resting, so its place in the panel is computed
    // anew without a mouse event.
    updateHoverLocation(mouseLocation);
}

// Returns whether the panel is showing after the update. A hidden panel clears the hover location;
// without a given point the current pointer position is used.
bool SubBarPanelController::updateHoverLocation(const std::optional<core::Point>& point) {
    const bool showing = isShowing();
    if (!c_.hover) return showing;
    // The panel is asked again only when the hover published, which runs the sub-bar's view.
    if (!showing) return c_.hover->setLocation(std::nullopt) ? isShowing() : false;
    const auto p = point ? *point : (c_.pointerLocation ? c_.pointerLocation() : core::Point{});
    return c_.hover->setLocation(PanelClickableRegion::hoverLocation(c_.panel->frame(), p)) ? isShowing() : true;
}

void SubBarPanelController::showTooltip(const std::string& text, const core::Rect& localFrame,
                                        const std::string& theme, bool isDark) {
    if (!c_.tooltip || !isShowing()) return;
    const auto panel = c_.panel->frame();
    // The view reports the frame relative to the panel: local (20, 10) in a panel at (300, 100)
    // becomes (320, 110) on screen.
    const core::Rect screenFrame{{localFrame.origin.x + panel.origin.x, localFrame.origin.y + panel.origin.y},
                                 localFrame.size};
    if (rect::isEmpty(screenFrame)) return;
    std::vector<core::Rect> avoid;
    if (mainBarScreenFrame_ && !rect::isEmpty(*mainBarScreenFrame_)) avoid.push_back(*mainBarScreenFrame_);
    // The last value limits the tooltip's width to the panel's, less a fixed reserve.
    c_.tooltip->show({text, screenFrame, std::move(avoid), std::nullopt, theme, isDark,
                      panel.size.width - SubBarPlacement::tooltipWidthReserve});
}

// The id is zeroed even when nothing was pending, so calling this repeatedly has no further
// effect.
void SubBarPanelController::cancelDwellTask() {
    if (dwellTask_ != 0) c_.clock->cancel(dwellTask_);
    dwellTask_ = 0;
}

}  // namespace app
