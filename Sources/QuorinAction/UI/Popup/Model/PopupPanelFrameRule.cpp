/*
 * Turns a requested frame into the one a panel takes. Size is settled first, by cutting the width
 * to the work area and the height to the cap; position follows, because the anchored edges are
 * worked out from the final size and the current frame. `apply` only reports that the bottom pin
 * has ended, and `setFrame` is what writes that into the state.
 */
#include "QuorinAction/UI/Popup/Model/PopupPanelFrameRule.hpp"

#include <algorithm>

#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

namespace {

double anchoredX(PopupHorizontalAnchor anchor, const core::Rect& current, double width, double requestedX) {
    switch (anchor) {
        // A panel at x 100 and 200 wide that becomes 300 wide moves to x 50, keeping its centre at
        // 200.
        case PopupHorizontalAnchor::center: return rect::midX(current) - width / 2;
        case PopupHorizontalAnchor::left: return rect::minX(current);
        case PopupHorizontalAnchor::right: return rect::maxX(current) - width;
        case PopupHorizontalAnchor::none: break;
    }
    return requestedX;
}

double clampedX(double x, double width, const core::Rect& area) {
    const double lo = rect::minX(area) + PopupMetrics::screenInset;
    const double hi = rect::maxX(area) - PopupMetrics::screenInset - width;
    // When the width leaves no room between the insets, the left inset wins; `std::clamp` must not
    // be called with its bounds reversed.
    return hi >= lo ? std::clamp(x, lo, hi) : lo;
}

double cutWidth(double width, const std::optional<core::Rect>& area) {
    if (!area) return width;
    // A work area 1000 wide allows 984; one narrower than 16 gives 0 instead of a negative width.
    return std::min(width, std::max(area->size.width - 2 * PopupMetrics::screenInset, 0.0));
}

}  // namespace

PopupPanelFrameRule::Outcome PopupPanelFrameRule::apply(const core::Rect& requested, const core::Rect& current,
                                                        const PopupPanelState& state) {
    const auto& area = state.workArea;
    double x = requested.origin.x;
    double y = requested.origin.y;
    const double width = cutWidth(requested.size.width, area);
    const double height = std::min(state.heightCap, requested.size.height);
    // A cut height keeps the requested top edge, or the requested bottom edge while pinned.
    if (height != requested.size.height && state.pinBottomEdgeOnResize) {
        y = rect::maxY(requested) - height;
    }

    bool cleared = false;
    if (state.horizontalAnchor != PopupHorizontalAnchor::none) {
        // A zero current width means there is no edge to hold yet, so the requested x stands,
        // unclamped. The comparison uses the cut width, so a request that is cut back to the
        // present width does not count as a change.
        if (current.size.width > 0 && current.size.width != width) {
            x = anchoredX(state.horizontalAnchor, current, width, x);
            if (area) x = clampedX(x, width, *area);
        }
        // The second condition matters for a panel already at its cap: its height stays the same,
        // yet a taller request must still hold the current edge and not take the requested y.
        if (current.size.height > 0 &&
            (height != current.size.height || requested.size.height > state.heightCap)) {
            if (state.pinBottomEdgeOnResize) {
                y = rect::maxY(current) - height;
                // Only real growth ends a temporary pin; shrinking or staying at the same height
                // keeps it for a later change.
                cleared = state.releasesBottomPinAfterGrowth && height > current.size.height;
            } else {
                y = rect::minY(current);
            }
        }
    }
    return {{{x, y}, {width, height}}, cleared};
}

core::Rect PopupPanelFrameRule::setFrame(const core::Rect& requested, const core::Rect& current,
                                         PopupPanelState& state) {
    // The frame is computed with the pin still set, so the growth that releases it still goes
    // upward.
    const auto outcome = apply(requested, current, static_cast<const PopupPanelState&>(state));
    if (outcome.clearedBottomPin) {
        state.pinBottomEdgeOnResize = false;
        state.releasesBottomPinAfterGrowth = false;
    }
    return outcome.frame;
}

core::Rect PopupPanelFrameRule::applySubBar(const core::Rect& requested, const core::Rect& current,
                                            PopupHorizontalAnchor anchor, const std::optional<core::Rect>& workArea) {
    const double width = cutWidth(requested.size.width, workArea);
    double x = requested.origin.x;
    if (current.size.width > 0 && anchor != PopupHorizontalAnchor::none && width != current.size.width) {
        x = anchoredX(anchor, current, width, x);
        if (workArea) x = clampedX(x, width, *workArea);
    }
    return {{x, requested.origin.y}, {width, requested.size.height}};
}

bool PopupPanelFrameRule::isInsideClickableRegion(core::Point point, const core::Rect& bounds) {
    // A panel 396 wide has a clickable width of 340.
    return rect::contains(rect::inset(bounds, PopupMetrics::popupShadowInset), point);
}

}  // namespace app
