/*
 * Computes the sub-bar's panel frame beside its group button, and the frame after a content
 * change. Positions are worked out for the visible sub-bar and then shifted by the transparent
 * margin, because the result is the larger panel. The horizontal position is settled first, then a
 * side is chosen by whether the whole panel fits there.
 */
#include "QuorinAction/UI/Popup/Model/SubBarPlacement.hpp"

#include <algorithm>
#include <cmath>

#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

SubBarPlacement::Result SubBarPlacement::place(const core::Rect& parentButtonFrame,
                                               const std::optional<core::Rect>& mainBarFrame, core::Size fittingSize,
                                               bool preferAbove, const core::Rect& workArea) {
    const double width = std::max(minimumWidth, fittingSize.width);
    const double height = std::max(minimumHeight, fittingSize.height);
    const auto& button = parentButtonFrame;

    double x = rect::minX(button);
    if (mainBarFrame) {
        // The minimum panel width is less than two margins, so the visible width could go negative
        // without the floor at 0.
        const double visibleWidth = std::max(width - 2 * margin, 0.0);
        const core::Rect inner = rect::inset(*mainBarFrame, margin);
        const double overshoot = x + visibleWidth - rect::maxX(inner);
        if (overshoot > 0) {
            // With x 300, visible width 100 and the bar's content ending at 360, the overshoot is
            // 40 and x becomes 300 - 22 = 278. The other two terms stop the move at the bar's left
            // content edge and where the right edges of sub-bar and button meet.
            x = std::max({x - overshootShare * overshoot, rect::minX(inner), rect::maxX(button) - visibleWidth});
        }
    }
    x -= margin;
    const double lo = rect::minX(workArea) + screenInset;
    // The upper limit is raised to `lo`, so a panel too wide for the work area keeps its left edge
    // inside.
    x = std::max(lo, std::min(x, std::max(lo, rect::maxX(workArea) - width - screenInset)));

    // The visible sub-bar's bottom edge `gap` above the button, or its top edge `gap` below.
    const double above = rect::minY(button) - gap + margin - height;
    // The panel overlaps the button by its empty margin: for a button top of 200 and height 96,
    // `above` is 126, the panel ends at 222 and the visible part at 194.
    const double below = rect::maxY(button) + gap - margin;
    const bool aboveFits = above >= rect::minY(workArea) + screenInset;
    const bool belowFits = below + height <= rect::maxY(workArea) - screenInset;
    double y = 0;
    if (preferAbove) {
        y = aboveFits ? above : belowFits ? below : above;
    } else {
        y = belowFits ? below : aboveFits ? above : below;
    }
    // `y` is an unmodified copy of one candidate, so exact comparison works.
    return {{{x, y}, {width, height}}, y == above};
}

SubBarPlacement::Result SubBarPlacement::place(const core::Rect& parentButtonFrame,
                                               const std::optional<core::Rect>& mainBarFrame, core::Size fittingSize,
                                               bool preferAbove, const ScreenSpace& screens) {
    const auto screen = screens.screenAtLogical(rect::center(parentButtonFrame));
    return place(parentButtonFrame, mainBarFrame, fittingSize, preferAbove, screens.workArea(screen));
}

// The minimums apply before the comparison, so content shrinking below them causes no resize. A
// frame at y 100 with height 50 that grows to 80 moves to y 70, its bottom still at 150.
std::optional<core::Rect> SubBarPlacement::resizedFrame(const core::Rect& current, core::Size contentSize) {
    const double width = std::max(minimumWidth, contentSize.width);
    const double height = std::max(minimumHeight, contentSize.height);
    if (std::abs(width - current.size.width) <= resizeTolerance &&
        std::abs(height - current.size.height) <= resizeTolerance) {
        return std::nullopt;
    }
    // The bottom-left corner stays: a taller sub-bar grows upward.
    return core::Rect{{current.origin.x, rect::maxY(current) - height}, {width, height}};
}

}  // namespace app
