#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Selection/Geometry.hpp"

namespace app {

/// A tooltip for a hovered button. Screen coordinates in logical pixels, origin top-left.
struct TooltipRequest {
    std::string text;
    core::Rect targetScreenFrame;
    /// Other popup surfaces the tooltip should not cover (an open sub-bar, the bar).
    std::vector<core::Rect> avoidanceRects;
    /// None: the pointer's current location.
    std::optional<core::Point> cursorLocation;
    std::string effectiveTheme = "glass";
    bool isDark = true;
    std::optional<double> maxWidth;

    bool operator==(const TooltipRequest&) const = default;
};

}  // namespace app
