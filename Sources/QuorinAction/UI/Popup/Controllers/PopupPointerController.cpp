#include "QuorinAction/UI/Popup/Controllers/PopupPointerController.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Core/Actions/SubActionResolver.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/UI/Popup/Model/PanelClickableRegion.hpp"
#include "QuorinAction/UI/Popup/Model/PopupGesturePolicy.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

namespace {
using K = core::SettingKeys;
}  // namespace

template <typename Body>
auto PopupPointerController::weakly(Body body) const {
    return [alive = std::weak_ptr<char>(alive_), body = std::move(body)](auto&&... args) {
        if (alive.lock()) body(std::forward<decltype(args)>(args)...);
    };
}

PopupPointerController::PopupPointerController(Host host) : h_(std::move(host)) {
    if (h_.subBar) {
        h_.subBar->setOnDismiss(weakly([this] {
            h_.store.isSubBarActive.set(false);
            h_.store.activeSubGroupID.set(std::nullopt);
        }));
    }
    if (h_.monitors) {
        // Input runs on every pointer move: it only asks whether the controller is gone (a load)
        // rather than locking it, as the others do; both run on the main thread alone.
        h_.monitors->setHandlers({[this, alive = std::weak_ptr<char>(alive_)](const PopupInputEvent& event) {
                                      if (!alive.expired()) handleInputEvent(event);
                                  },
                                  weakly([this](bool ownProcess) { workspaceDidActivateWindow(ownProcess); }),
                                  weakly([this] { workspaceDesktopDidChange(); }),
                                  weakly([this](bool tracking) {
                                      if (tracking) {
                                          menuDidBeginTracking();
                                      } else {
                                          menuDidEndTracking();
                                      }
                                  })});
    }
}

// Dismissal

PopupDismissalPolicy::State PopupPointerController::policyState() const {
    const auto& pointer = h_.showing.pointer;
    return {pointer.isMenuTracking, pointer.isRightClickInProgress, pointer.accumulatedScrollDelta,
            h_.showing.clickIntent};
}

void PopupPointerController::takePolicyState(const PopupDismissalPolicy::State& state) {
    auto& pointer = h_.showing.pointer;
    pointer.isRightClickInProgress = state.isRightClickInProgress;
    pointer.accumulatedScrollDelta = state.accumulatedScrollDelta;
    h_.showing.clickIntent = state.pendingClickIntent;
}

const PopupDismissalPolicy::Situation& PopupPointerController::pointerDistanceSituation() const {
    // Every field this sets is set on every call; the others keep their defaults.
    auto& s = distanceSituation_;
    s.mode = h_.store.mode.get();
    s.isProcessingAI = h_.store.isProcessingAI.get();
    s.isOnboardingVisible = h_.showing.isOnboardingVisible;
    s.panelFrame.reset();
    s.visibleFrame = {};
    if (const auto& panel = h_.panel) {
        const auto frame = panel->frame();
        s.panelFrame = frame;
        if (const auto visible = panel->screenVisibleFrame()) {
            s.visibleFrame = *visible;
        } else if (const auto space = h_.screens->screenSpace(); !space.empty()) {
            s.visibleFrame = space.workArea(0);
        } else {
            s.visibleFrame = frame;
        }
    }
    s.subBarShowing = false;
    s.subBarFrame.reset();
    if (h_.subBar && h_.subBar->isShowing()) {
        s.subBarShowing = true;
        s.subBarFrame = h_.subBar->panelFrame();
    }
    return s;
}

PopupDismissalPolicy::Situation PopupPointerController::dismissalSituation(core::Point pointer) const {
    auto s = pointerDistanceSituation();
    s.cardIsModal = h_.isCardModal();
    if (h_.panel) s.panelIsKey = h_.panel->isKeyWindow();
    s.overPanel = isOverPanelContent(pointer);
    s.subBarActive = h_.store.isSubBarActive.get();
    if (s.subBarShowing) s.overSubBar = h_.subBar->isOverContent(pointer);
    if (const auto& hovered = h_.showing.pointer.hoveredAction) {
        s.hasHoveredAction = h_.showing.context != nullptr;
        s.hoveredOpensScopedSearch =
            PopupGesturePolicy::of(*hovered).singleClick == PopupGesturePolicy::SingleClick::openSubActions ||
            hovered->chrome().launchesAI();
    }
    return s;
}

void PopupPointerController::handleInputEvent(const PopupInputEvent& event) {
    auto& pointer = h_.showing.pointer;
    if (pointer.isMenuTracking) return;  // a menu of ours is open: nothing dismisses meanwhile
    if (event.kind == PopupInputEvent::Kind::leftMouseDown && pointer.dragPress) {
        // The input feed may report the press that began a drag of the card only once the card
        // has moved or shrunk away from it: that press is the card's own, never one outside.
        const auto press = *pointer.dragPress;
        const bool ownPress = std::hypot(event.location.x - press.x, event.location.y - press.y) <= 2;
        pointer.dragPress.reset();
        if (ownPress) return;
    }
    if (event.kind == PopupInputEvent::Kind::mouseMoved) {
        updatePopupHover(event.location);
        updateSubBarHover(event.location);
        // Motion hides only by distance, and never near the bar (where it nearly always is):
        // there the work area, the sub-bar and the rules' state are not gathered. The frame is
        // asked again, as the hover just published may have run the views.
        if (h_.panel && PopupDismissalPolicy::isWithinLeastDismissalDistance(event.location, h_.panel->frame())) return;
    }
    auto state = policyState();
    // Motion can only hide by distance: the hover, click and key facts are not gathered for it.
    const bool moved = event.kind == PopupInputEvent::Kind::mouseMoved;
    // Two calls rather than one over a conditional, which would copy the motion's situation.
    const auto outcome = moved ? PopupDismissalPolicy::handle(event, pointerDistanceSituation(), state)
                               : PopupDismissalPolicy::handle(event, dismissalSituation(event.location), state);
    takePolicyState(state);
    using Outcome = PopupDismissalPolicy::Outcome;
    switch (outcome) {
        case Outcome::none: break;
        case Outcome::hide: h_.dismiss("input outside the popup"); break;
        case Outcome::closeSubBar: closeSubBar(); break;
        case Outcome::runSecondary: h_.runSecondaryClick(pointer.hoveredAction); break;
        case Outcome::enterScopedSearch: h_.enterScopedSearch(pointer.hoveredAction); break;
    }
}

void PopupPointerController::appDidDeactivate() {
    if (std::exchange(h_.showing.pointer.handingKeyboardBack, false)) return;
    if (!h_.isVisible()) return;
    // The toolkit tells of a deactivation later than the window system tells the panel of its
    // keyboard. With the keyboard on its way to the panel (the card just shown), or in it now,
    // the deactivation reported is one of an earlier stretch of key mode (the palette gone).
    if (h_.panel && (h_.panel->isAwaitingKeyboard() || h_.panel->holdsKeyboard())) return;
    if (PopupDismissalPolicy::hidesOnDeactivation(dismissalSituation({}), policyState())) {
        h_.dismiss("the application lost the keyboard");
    }
}

void PopupPointerController::panelDidResignKey() {
    if (h_.isVisible() && PopupDismissalPolicy::hidesOnPanelResignKey(dismissalSituation({}))) {
        h_.dismiss("the panel lost the keyboard");
    }
}

void PopupPointerController::workspaceDidActivateWindow(bool ownProcess) {
    if (!h_.isVisible()) return;
    std::optional<double> shown;
    if (const auto since = h_.showing.showTime; since != core::Clock::SteadyTimePoint{}) {
        shown = std::chrono::duration<double>(h_.clock->steadyNow() - since).count();
    }
    if (PopupDismissalPolicy::hidesOnActivation(ownProcess, shown, dismissalSituation({}), policyState())) {
        h_.dismiss("another window became active");
    }
}

void PopupPointerController::workspaceDesktopDidChange() {
    if (h_.isVisible()) h_.dismiss("the desktop changed");  // even a moved or pinned card
}

// Hover and the tooltip

bool PopupPointerController::isOverPanelContent(core::Point screenPoint) const {
    const auto& panel = h_.panel;
    return panel && panel->isVisible() && PanelClickableRegion::contains(panel->frame(), screenPoint);
}

void PopupPointerController::updatePopupHover(const core::Point& screenPoint) {
    if (!h_.hoverState) return;
    const auto& panel = h_.panel;
    if (!panel || !panel->isVisible() || !rect::contains(panel->frame(), screenPoint)) {
        h_.hoverState->setLocation(std::nullopt);
        return;
    }
    // The margin is published too: no button lies there, so nothing is hovered.
    h_.hoverState->setLocation(panel->screenToContent(screenPoint));
}

core::Rect PopupPointerController::convertHoverFrameToScreen(const core::Rect& localFrame) const {
    if (!h_.panel) return {};
    return {h_.panel->contentToScreen(localFrame.origin), localFrame.size};
}

void PopupPointerController::presentTooltip(const std::string& text, const core::Rect& localFrame,
                                            const std::string& effectiveTheme, bool isDark) {
    const auto& panel = h_.panel;
    if (!h_.tooltip || !panel || !panel->isVisible()) return;
    const auto screenFrame = convertHoverFrameToScreen(localFrame);
    if (rect::isEmpty(screenFrame)) return;
    std::vector<core::Rect> avoid;
    if (h_.subBar && h_.subBar->isShowing()) avoid.push_back(h_.subBar->panelFrame());
    h_.tooltip->show({text, screenFrame, std::move(avoid), std::nullopt, effectiveTheme, isDark,
                      panel->frame().size.width - 32});
}

void PopupPointerController::hideTooltip() {
    if (h_.tooltip) h_.tooltip->hide();
}

// The sub-bar

void PopupPointerController::handleSubBarDwell(const core::ActionPtr& group, int index, const core::Rect& frame) {
    if (!h_.subBar) return;
    h_.subBar->startDwell(weakly([this, group, index, frame] { showSubBar(group, index, frame, false); }));
}

void PopupPointerController::handleSubBarToggle(const core::ActionPtr& group, int index, const core::Rect& frame) {
    if (!h_.subBar || !group) return;
    const auto open = h_.subBar->activeState();
    if (h_.subBar->isShowing() && open && open->groupID == group->id()) {
        closeSubBar();
        return;
    }
    showSubBar(group, index, frame, false);
}

void PopupPointerController::handleCancelSubBarDwell() {
    if (!h_.subBar) return;
    const auto open = h_.subBar->activeState();
    const auto index = hoveredActionIndex();
    if (open && index && std::abs(*index - open->parentIndex) <= 1) {
        // The group's own button or its neighbour: the sub-bar stays.
        h_.subBar->cancelDwell(false);
        h_.subBar->cancelGrace();
        return;
    }
    h_.subBar->cancelDwell(true);
}

void PopupPointerController::updateSubBarHover(const core::Point& screenPoint) {
    if (!h_.subBar) return;
    if (!h_.subBar->updateHoverLocation(screenPoint)) return;
    const auto open = h_.subBar->activeState();
    if (open && open->isPinned) return;
    const double slop = 4;
    const bool nearSubBar = rect::contains(rect::grown(h_.subBar->panelFrame(), slop, slop), screenPoint);
    const bool overBar = isOverPanelContent(screenPoint);
    bool onGroupOrNeighbour = false;
    if (const auto& hovered = h_.showing.pointer.hoveredAction; open && hovered) {
        const auto index = hoveredActionIndex();
        onGroupOrNeighbour = hovered->id() == open->groupID || (index && std::abs(*index - open->parentIndex) <= 1);
    }
    if (nearSubBar || (overBar && onGroupOrNeighbour)) {
        h_.subBar->cancelGrace();
    } else if (overBar) {
        h_.subBar->hide();  // another button or empty bar: at once
    } else {
        h_.subBar->startGrace();
    }
}

void PopupPointerController::showSubBar(const core::ActionPtr& group, int index, const core::Rect& frame,
                                        bool isPinned) {
    const auto& showing = h_.showing;
    if (!h_.subBar || !showing.context || !group) return;
    // The sub-bar is where the rest of the bar's list is first needed.
    const auto catalogue = showing.actions ? showing.actions->all() : h_.actions->resolveActions(*showing.context);
    auto members = core::SubActionResolver().subActions(*group, catalogue);
    if (members.empty()) {
        closeSubBar();
        return;
    }
    const auto screenFrame = convertHoverFrameToScreen(frame);
    h_.store.isSubBarActive.set(true);
    h_.store.activeSubGroupID.set(group->id());

    const bool systemIsDark = h_.systemIsDark && h_.systemIsDark();
    const auto storedTheme = h_.settings.get(K::popupTheme());
    const auto appearance = h_.settings.get(K::popupThemeColor());
    SubBarShowRequest request;
    request.group = group;
    request.parentIndex = index;
    request.subActions = std::move(members);
    request.parentButtonScreenFrame = screenFrame;
    if (h_.panel) request.mainBarScreenFrame = h_.panel->frame();
    request.isPinned = isPinned;
    request.searchResultsAbove = h_.store.searchResultsAbove.get();
    if (h_.panel && showing.context) request.mainBarAbove = showing.barAboveReleasePoint;
    request.effectiveTheme = PopupThemeModel::effectiveTheme(storedTheme, appearance, systemIsDark);
    request.isDark = PopupThemeModel::effectiveScheme(appearance, systemIsDark) == PopupColorScheme::dark;
    request.scale = PopupMetrics::scaleMultiplier(static_cast<int>(h_.settings.get(K::popupScale())));
    request.context = *showing.context;
    request.modeStore = &h_.store;
    request.callbacks = h_.subBarCallbacks();
    h_.store.subBarAbove.set(h_.subBar->show(request));
}

void PopupPointerController::closeSubBar() {
    if (h_.subBar) h_.subBar->hide();
    h_.store.isSubBarActive.set(false);
    h_.store.activeSubGroupID.set(std::nullopt);
}

std::optional<int> PopupPointerController::hoveredActionIndex() const {
    const auto& hovered = h_.showing.pointer.hoveredAction;
    if (!hovered || !h_.showing.actions) return std::nullopt;
    const auto& actions = &h_.showing.actions->all();
    const auto id = hovered->id();
    for (std::size_t i = 0; i < actions->size(); ++i) {
        if ((*actions)[i]->id() == id) return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace app
