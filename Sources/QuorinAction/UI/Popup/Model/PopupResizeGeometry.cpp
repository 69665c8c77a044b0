/*
 * Grows a surface by the pointer's travel during a resize drag, and limits sizes either to the
 * room beside a placed panel or to a whole work area. Sizes exclude the panel's shadow margins, so
 * both limits subtract them.
 */
#include "QuorinAction/UI/Popup/Model/PopupResizeGeometry.hpp"

#include <algorithm>

#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

namespace {

constexpr double panelMargins = 2 * PopupMetrics::popupShadowInset;

// The lower bound is applied last, so it wins when the bounds cross: 500 held between 320 and 200
// gives 320. `std::clamp` requires ordered bounds.
double bounded(double value, double lower, double upper) { return std::max(std::min(value, upper), lower); }

}  // namespace

core::Size PopupResizeGeometry::size(core::Size from, PopupResizeEdge edge, core::Point anchorMouse,
                                     core::Point mouse) {
    core::Size result = from;
    if (resizesWidth(edge)) result.width += mouse.x - anchorMouse.x;
    if (resizesHeight(edge)) result.height += mouse.y - anchorMouse.y;
    return result;
}

core::Size PopupResizeGeometry::clamp(core::Size size, core::Size minSize, core::Point panelTopLeft,
                                      const core::Rect& screenBounds) {
    // With an 8-pixel inset and 56 pixels of margins, a right edge at 1920 and a panel at x 1000
    // leave 1920 - 8 - 1000 - 56 = 856.
    const double availableWidth =
        (rect::maxX(screenBounds) - PopupMetrics::screenInset) - panelTopLeft.x - panelMargins;
    const double availableHeight =
        (rect::maxY(screenBounds) - PopupMetrics::screenInset) - panelTopLeft.y - panelMargins;
    return {bounded(size.width, minSize.width, availableWidth), bounded(size.height, minSize.height, availableHeight)};
}

core::Size PopupResizeGeometry::fit(core::Size size, core::Size minSize, const core::Rect& screenBounds) {
    return {bounded(size.width, minSize.width,
                    screenBounds.size.width - 2 * PopupMetrics::screenInset - panelMargins),
            bounded(size.height, minSize.height,
                    screenBounds.size.height - 2 * PopupMetrics::screenInset - panelMargins)};
}

}  // namespace app
