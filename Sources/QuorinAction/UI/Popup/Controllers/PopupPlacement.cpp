/*
 * Pure geometry for placing the bar, its cards and the search palette within a screen's visible
 * area, with y growing downwards.
 */
#include "QuorinAction/UI/Popup/Controllers/PopupPlacement.hpp"

#include <algorithm>

namespace app::PopupPlacement {

namespace {
constexpr double edgeMargin = 8;
constexpr double gap = 10;  // between the release point and the bar

double clampAxis(double value, double length, double low, double high) {
    // A length that cannot fit between the margins is pinned to the low edge and overruns the far
    // one; this also keeps the bounds given to std::clamp in order.
    if (length + 2 * edgeMargin >= high - low) return low + edgeMargin;
    return std::clamp(value, low + edgeMargin, high - edgeMargin - length);
}
}  // namespace

core::Rect barFrame(core::Point releasePoint, core::Size size, const core::Rect& visible,
                    core::PopupBarAlignment alignment, core::PopupVerticalPosition vertical) {
    double x = releasePoint.x;
    if (alignment == core::PopupBarAlignment::center) x -= size.width / 2;
    if (alignment == core::PopupBarAlignment::right) x -= size.width;
    const double bottom = visible.origin.y + visible.size.height;
    const double below = releasePoint.y + gap;
    const double above = releasePoint.y - gap - size.height;
    double y = below;
    if (vertical == core::PopupVerticalPosition::above) {
        // Only automatic placement flips: with the visible bottom at 1080, a release at y 1050 and
        // height 40, below would end at 1100, past 1072, so the bar goes to y 1000.
        y = above;
    } else if (vertical == core::PopupVerticalPosition::automatic && below + size.height > bottom - edgeMargin) {
        y = above;
    }
    return {{clampAxis(x, size.width, visible.origin.x, visible.origin.x + visible.size.width),
             clampAxis(y, size.height, visible.origin.y, bottom)},
            size};
}

bool isPlacedAbove(const core::Rect& frame, core::Point releasePoint) {
    // Judges the final frame, so a bar that clamping pushed over the release point does not count
    // as above.
    return frame.origin.y + frame.size.height <= releasePoint.y;
}

bool opensAbove(const core::Rect& frame, const core::Rect& visible) {
    const double room = (visible.origin.y + visible.size.height) - (frame.origin.y + frame.size.height);
    return room < cardAboveThreshold;
}

double searchPaletteMidX(double buttonMidX, double searchWidth, double barMaxX, const core::Rect& visible) {
    const double half = searchWidth / 2;
    const double low = visible.origin.x + edgeMargin + half;
    const double high = visible.origin.x + visible.size.width - edgeMargin - half;
    // Keeps the palette's right edge within the bar's: width 400, button at 700 and bar end at 800
    // give 600.
    double mid = std::min(buttonMidX, barMaxX - half);
    // When the palette is wider than the screen allows, high falls below low; the max keeps the
    // range valid and the left margin wins.
    return std::clamp(mid, low, std::max(low, high));
}

}  // namespace app::PopupPlacement
