#pragma once

#include <vector>

#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/Platform/WindowLayer.hpp"

namespace app {

/// Lets clicks in a popup panel's transparent margin reach the window below: the panel's input
/// shape is its clickable region. The panel's window calls `apply` whenever it is resized.
struct PanelInputShape {
    PanelInputShape() = delete;

    /// The input region of a panel `logicalSize` big, in its window's device pixels; empty
    /// (nothing takes the pointer) when the panel is no larger than its margins.
    static std::vector<core::Rect> region(core::Size logicalSize, double devicePixelRatio);
    static void apply(WindowLayer& layer, WindowLayer::WindowId window, core::Size logicalSize,
                      double devicePixelRatio);
};

}  // namespace app
