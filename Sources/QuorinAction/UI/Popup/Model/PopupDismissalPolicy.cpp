/*
 * Turns each input event, together with a snapshot of the showing, into one outcome for the popup.
 * `handle` keeps in `State` what must outlast a single event: the click intent, a right press
 * awaiting its release and the running scroll total. Pointer moves go through the distance
 * functions, which measure from the bar and an open sub-bar. The `hidesOn...` functions answer for
 * focus changes, and two of them read the same `State`, so it has to be carried from event to
 * event.
 */
#include "QuorinAction/UI/Popup/Model/PopupDismissalPolicy.hpp"

#include <algorithm>
#include <cmath>

#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

namespace {

using Kind = PopupInputEvent::Kind;
using Phase = PopupInputEvent::ScrollPhase;

// Distance counts only for the plain action bar. Without a panel frame there is nothing to measure
// from, so the pointer hides nothing.
bool ignoresPointerDistance(const PopupDismissalPolicy::Situation& s) {
    return s.mode != PopupMode::actions || s.isProcessingAI || s.isOnboardingVisible || !s.panelFrame;
}

}  // namespace

// Each axis gives the gap to the nearer edge, or 0 between the edges. For a frame spanning x 100
// to 300 and y 50 to 90, the point (306, 98) has gaps 6 and 8, so the distance is 10.
double PopupDismissalPolicy::distance(core::Point p, const core::Rect& r) {
    const double dx = std::max({rect::minX(r) - p.x, p.x - rect::maxX(r), 0.0});
    const double dy = std::max({rect::minY(r) - p.y, p.y - rect::maxY(r), 0.0});
    // Beside or over the frame one axis is zero and the distance is the other, exactly as
    // `hypot` gives it; only the corners need the root.
    if (dx == 0) return dy;
    if (dy == 0) return dx;
    return std::hypot(dx, dy);
}

bool PopupDismissalPolicy::isBeyondDismissalDistance(core::Point p, const Situation& s) {
    if (!s.panelFrame) return false;
    const auto& frame = *s.panelFrame;
    const double threshold = PopupMetrics::dismissalDistance(s.visibleFrame);
    double d = distance(p, frame);
    // Both are needed: a frame left from a sub-bar that is not showing must not widen the area.
    if (s.subBarShowing && s.subBarFrame) {
        const auto& sub = *s.subBarFrame;
        // The box also covers the space between bar and sub-bar, so the pointer can cross it. A
        // bar from x 100 to 500 and a sub-bar from 300 to 700 keep x 84 to 716.
        const double x0 = std::min(rect::minX(frame), rect::minX(sub)) - subBarKeepMargin;
        const double y0 = std::min(rect::minY(frame), rect::minY(sub)) - subBarKeepMargin;
        const double x1 = std::max(rect::maxX(frame), rect::maxX(sub)) + subBarKeepMargin;
        const double y1 = std::max(rect::maxY(frame), rect::maxY(sub)) + subBarKeepMargin;
        // Closed on every side: a point on the grown box's edge is still near enough.
        if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) return false;
        // Outside the box the nearer of the two frames counts, against the same threshold.
        d = std::min(d, distance(p, sub));
    }
    return d > threshold;
}

bool PopupDismissalPolicy::isWithinLeastDismissalDistance(core::Point p, const core::Rect& panelFrame) {
    // The threshold is never below the least distance, and the sub-bar only ever keeps the bar.
    return distance(p, panelFrame) <= PopupMetrics::leastDismissalDistance;
}

// Precise deltas (3, 4) add 5 points. A wheel event with any movement adds 12, however large its
// delta, and one without movement adds 0.
double PopupDismissalPolicy::scrollStep(const PopupInputEvent::Scroll& scroll) {
    const double m = std::hypot(scroll.deltaX, scroll.deltaY);
    if (scroll.hasPreciseDeltas) return m;
    return m > 0 ? scrollThreshold : 0;  // a wheel notch counts as a full step
}

PopupDismissalPolicy::Outcome PopupDismissalPolicy::handle(const PopupInputEvent& event, const Situation& s,
                                                           State& state) {
    // Returning before the switch also leaves `state` untouched, so a click in the menu does not
    // change the pending intent.
    if (state.isMenuTracking) return Outcome::none;
    switch (event.kind) {
        case Kind::leftMouseDown:
            // Recorded before the hide test, so even a press that hides the popup sets it.
            state.pendingClickIntent = event.shift ? ClickIntent::secondary : ClickIntent::primary;
            if (s.overPanel || s.overSubBar || s.cardIsModal) return Outcome::none;
            return Outcome::hide;
        case Kind::rightMouseDown:
            if (s.overPanel || (s.subBarShowing && s.overSubBar)) {
                state.pendingClickIntent = ClickIntent::secondary;
                // Until the release, this flag also stops `hidesOnDeactivation` and
                // `hidesOnActivation` from hiding the popup.
                state.isRightClickInProgress = true;
                return Outcome::none;
            }
            // Clears a press whose release never arrived, so the coming release is ignored.
            state.isRightClickInProgress = false;
            return s.cardIsModal ? Outcome::none : Outcome::hide;
        case Kind::rightMouseUp:
            if (!state.isRightClickInProgress) return Outcome::none;
            // Cleared before the remaining tests, so the press ends wherever the button is
            // released.
            state.isRightClickInProgress = false;
            // Released over the sub-bar or outside, the click does nothing.
            if (!s.overPanel || !s.hasHoveredAction || s.mode != PopupMode::actions) return Outcome::none;
            return s.hoveredOpensScopedSearch ? Outcome::enterScopedSearch : Outcome::runSecondary;
        case Kind::mouseMoved:
            if (ignoresPointerDistance(s)) return Outcome::none;
            return isBeyondDismissalDistance(event.location, s) ? Outcome::hide : Outcome::none;
        case Kind::keyDown:
            switch (s.mode) {
                case PopupMode::search: return Outcome::none;  // the palette's own keys
                case PopupMode::content:
                    // Typing into the card's field never hides it.
                    if (!event.isEscape || (s.panelFrame && s.panelIsKey)) return Outcome::none;
                    return Outcome::hide;
                case PopupMode::actions:
                    // Escape works in steps: the first closes the sub-bar, the next hides the bar.
                    // Other keys hide the bar at once.
                    if (event.isEscape && (s.subBarShowing || s.subBarActive)) return Outcome::closeSubBar;
                    return Outcome::hide;
            }
            return Outcome::none;
        case Kind::scrollWheel: {
            if (s.mode != PopupMode::actions) return Outcome::none;
            const auto& scroll = event.scroll;
            // These carry no movement, so the total stays as it is.
            if ((scroll.phase == Phase::mayBegin || scroll.phase == Phase::cancelled) && scroll.deltaX == 0 &&
                scroll.deltaY == 0) {
                return Outcome::none;
            }
            const double step = scrollStep(scroll);
            if (scroll.phase == Phase::began) {
                // Assigned, not added, so nothing left from an earlier gesture counts.
                state.accumulatedScrollDelta = step;
            } else if (scroll.phase == Phase::ended || scroll.phase == Phase::cancelled) {
                state.accumulatedScrollDelta = 0;
                return Outcome::none;
            } else {
                // Precise steps of 5, 4 and 3 reach 12 and hide the bar; one wheel notch does so
                // alone.
                state.accumulatedScrollDelta += step;
            }
            if (state.accumulatedScrollDelta >= scrollThreshold) {
                state.accumulatedScrollDelta = 0;
                return Outcome::hide;
            }
            return Outcome::none;
        }
        case Kind::leftMouseUp:
        case Kind::modifiersChanged:  // Shift held to extend a selection keeps the bar
            return Outcome::none;
    }
    return Outcome::none;
}

bool PopupDismissalPolicy::hidesOnDeactivation(const Situation& s, const State& state) {
    return !state.isMenuTracking && !state.isRightClickInProgress && !s.cardIsModal;
}

bool PopupDismissalPolicy::hidesOnPanelResignKey(const Situation& s) { return !s.cardIsModal; }

bool PopupDismissalPolicy::hidesOnActivation(bool ownProcess, std::optional<double> secondsShown, const Situation& s,
                                             const State& state) {
    if (ownProcess) return false;
    // An unknown time skips the grace period, so the popup may hide at once.
    if (secondsShown && *secondsShown < PopupMetrics::focusSwitchGracePeriod) return false;
    return !s.cardIsModal && !state.isRightClickInProgress;
}

}  // namespace app
