#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"

namespace app {

/// The side of the hovered button where a tooltip goes.
enum class TooltipPlacementEdge { above, below };
std::string_view toRaw(TooltipPlacementEdge edge);

/// Where a tooltip goes: its edge and its frame (logical pixels, origin top-left).
struct TooltipPlacement {
    TooltipPlacementEdge edge = TooltipPlacementEdge::above;
    core::Point origin;  // top-left corner
    core::Size size;

    core::Rect frame() const { return {origin, size}; }
    bool operator==(const TooltipPlacement&) const = default;
};

/// Places a tooltip above or below its button by scoring both sides: on the screen, off the
/// popup's other surfaces, away from the pointer; a tie goes above.
struct TooltipPlacer {
    TooltipPlacer() = delete;

    /// Between the button's edge and the tooltip.
    static constexpr double gap = 4;
    /// Room around the tooltip inside its panel for the shadow.
    static constexpr double shadowMargin = 6;
    /// Distance kept from the work area's edges.
    static constexpr double padding = 8;
    /// The smallest text width limit a caller may ask for.
    static constexpr double minimumTextWidth = 40;

    static TooltipPlacement place(const core::Rect& targetScreenFrame, core::Size tooltipSize,
                                  const core::Rect& screenBounds, const std::vector<core::Rect>& avoidanceRects,
                                  std::optional<core::Point> cursorLocation, double padding = TooltipPlacer::padding);

    /// The work area a tooltip for this button stays in: that of the screen whose logical frame
    /// holds the button's centre, else one that the button overlaps, else the first; the
    /// fallback area without screens.
    static core::Rect screenBounds(const core::Rect& targetScreenFrame, const ScreenSpace& screens);
    /// The text width limit for a requested maximum width: at least `minimumTextWidth`; none
    /// for none.
    static std::optional<double> textWidthLimit(std::optional<double> maxWidth);
    /// The tooltip panel's frame: the placement grown by the shadow margin.
    static core::Rect panelFrame(const TooltipPlacement& placement);
};

}  // namespace app
