/*
 * Computes the rectangle of a panel that takes the pointer, scales it to device pixels and sets it
 * as the window's input region.
 */
#include "QuorinAction/UI/Popup/Controllers/PanelInputShape.hpp"

#include "QuorinAction/UI/Popup/Model/PanelClickableRegion.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

std::vector<core::Rect> PanelInputShape::region(core::Size logicalSize, double devicePixelRatio) {
    const auto clickable = PanelClickableRegion::inPanel(logicalSize);
    if (rect::isEmpty(clickable)) return {};
    // A zero, negative or NaN ratio counts as 1. At 1.5, a clickable origin of (10, 10) and size
    // of 200 by 40 become (15, 15) and 300 by 60.
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    return {{{clickable.origin.x * ratio, clickable.origin.y * ratio},
             {clickable.size.width * ratio, clickable.size.height * ratio}}};
}

void PanelInputShape::apply(WindowLayer& layer, WindowLayer::WindowId window, core::Size logicalSize,
                            double devicePixelRatio) {
    layer.setInputRegion(window, region(logicalSize, devicePixelRatio));
}

}  // namespace app
