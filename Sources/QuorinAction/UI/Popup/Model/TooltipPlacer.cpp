/*
 * Chooses between a tooltip position above and one below the button, by building both candidates
 * and comparing their penalties. Vertical overflow is left in the candidates so that the score can
 * see it, and is clamped only once a side has won. Callers can get the bounds from `screenBounds`
 * first, and afterwards turn the placement into the larger panel frame that leaves room for the
 * shadow.
 */
#include "QuorinAction/UI/Popup/Model/TooltipPlacer.hpp"

#include <algorithm>

#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

namespace {

double clampedX(double x, double width, const core::Rect& bounds, double padding) {
    return rect::clampKeepingStart(x, width, rect::minX(bounds) + padding, rect::maxX(bounds) - padding);
}

TooltipPlacement candidate(TooltipPlacementEdge edge, const core::Rect& target, core::Size size,
                           const core::Rect& bounds, double padding) {
    // Clamping x here gives both candidates the same horizontal position, so the scores differ
    // only through their vertical one.
    const double x = clampedX(rect::midX(target) - size.width / 2, size.width, bounds, padding);
    const double y = edge == TooltipPlacementEdge::above ? rect::minY(target) - TooltipPlacer::gap - size.height
                                                         : rect::maxY(target) + TooltipPlacer::gap;
    return {edge, {x, y}, size};
}

// Scores start at 0 and only fall. A tooltip with a quarter of its area outside the bounds loses
// 250, one fully covered by a single avoided rectangle loses 100, and one under the pointer loses
// 50. Penalties for several avoided rectangles add up, even where those overlap each other.
double score(const TooltipPlacement& placement, const core::Rect& bounds, const std::vector<core::Rect>& avoidance,
             std::optional<core::Point> cursor) {
    const core::Rect frame = placement.frame();
    // The floor of 1 keeps an empty tooltip from dividing by zero.
    const double area = std::max(rect::area(frame), 1.0);
    double result = 0;
    // The bounds are taken without padding, so reaching into the padding strip costs nothing here;
    // the final clamp in `place` deals with it.
    if (!rect::containsRect(bounds, frame)) {
        result -= 1000 * (1 - rect::area(rect::intersection(frame, bounds)) / area);
    }
    for (const auto& avoid : avoidance) {
        const core::Rect overlap = rect::intersection(frame, avoid);
        if (!rect::isEmpty(overlap)) result -= 100 * rect::area(overlap) / area;
    }
    if (cursor && rect::contains(rect::grown(frame, 2, 2), *cursor)) result -= 50;
    return result;
}

}  // namespace

std::string_view toRaw(TooltipPlacementEdge edge) {
    return edge == TooltipPlacementEdge::above ? "above" : "below";
}

TooltipPlacement TooltipPlacer::place(const core::Rect& targetScreenFrame, core::Size tooltipSize,
                                      const core::Rect& screenBounds, const std::vector<core::Rect>& avoidanceRects,
                                      std::optional<core::Point> cursorLocation, double padding) {
    const auto above = candidate(TooltipPlacementEdge::above, targetScreenFrame, tooltipSize, screenBounds, padding);
    const auto below = candidate(TooltipPlacementEdge::below, targetScreenFrame, tooltipSize, screenBounds, padding);
    const bool takeBelow = score(below, screenBounds, avoidanceRects, cursorLocation) >
                           score(above, screenBounds, avoidanceRects, cursorLocation);
    // The edge stays as chosen even when the clamp below moves the tooltip, so the distance to the
    // button can then differ from `gap`.
    TooltipPlacement winner = takeBelow ? below : above;
    // A tooltip taller than the padded bounds keeps its lower edge inside.
    winner.origin = {clampedX(winner.origin.x, winner.size.width, screenBounds, padding),
                     rect::clampKeepingEnd(winner.origin.y, winner.size.height, rect::minY(screenBounds) + padding,
                                           rect::maxY(screenBounds) - padding)};
    return winner;
}

core::Rect TooltipPlacer::screenBounds(const core::Rect& targetScreenFrame, const ScreenSpace& screens) {
    const auto& list = screens.screens();
    if (list.empty()) return ScreenSpace::fallbackArea;
    const core::Point centre = rect::center(targetScreenFrame);
    // All screens are tried by centre before any by overlap; a single combined pass could pick an
    // earlier screen that the button only touches with a corner.
    for (const auto& screen : list) {
        if (rect::contains(screen.frame(), centre)) return screen.workArea();
    }
    for (const auto& screen : list) {
        if (rect::intersects(screen.frame(), targetScreenFrame)) return screen.workArea();
    }
    return list.front().workArea();
}

// No maximum stays no limit, while a request of 10 becomes 40 and one of 300 is kept.
std::optional<double> TooltipPlacer::textWidthLimit(std::optional<double> maxWidth) {
    if (!maxWidth) return std::nullopt;
    return std::max(*maxWidth, minimumTextWidth);
}

// The default padding of 8 exceeds the shadow margin of 6, so a tooltip that fits the padded
// bounds keeps its panel inside the work area too.
core::Rect TooltipPlacer::panelFrame(const TooltipPlacement& placement) {
    return rect::grown(placement.frame(), shadowMargin, shadowMargin);
}

}  // namespace app
