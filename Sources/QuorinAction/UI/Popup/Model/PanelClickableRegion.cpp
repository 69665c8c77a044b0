/*
 * Separates a panel's clickable content from its shadow margin, in panel or screen coordinates.
 */
#include "QuorinAction/UI/Popup/Model/PanelClickableRegion.hpp"

#include <algorithm>

#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

core::Rect PanelClickableRegion::inPanel(core::Size panelSize) {
    const double width = std::max(0.0, panelSize.width - 2 * margin);
    const double height = std::max(0.0, panelSize.height - 2 * margin);
    // Either side running out empties the whole region: a 300 x 50 panel gives an empty rectangle,
    // not one of 244 x 0.
    if (width <= 0 || height <= 0) return {};
    return {{margin, margin}, {width, height}};
}

bool PanelClickableRegion::contains(const core::Rect& panelFrame, core::Point p) {
    return rect::contains(rect::inset(panelFrame, margin), p);
}

std::optional<core::Point> PanelClickableRegion::hoverLocation(const core::Rect& panelFrame, core::Point p) {
    // Tests the full frame, unlike `contains`, so a point in the margin still gets a location.
    if (!rect::contains(panelFrame, p)) return std::nullopt;
    return core::Point{p.x - panelFrame.origin.x, p.y - panelFrame.origin.y};
}

}  // namespace app
