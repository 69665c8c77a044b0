#pragma once

#include <optional>

#include "Core/Selection/Geometry.hpp"

namespace app {

/// The part of a popup panel (bar, palette, card, sub-bar) that takes the pointer: its content
/// less the transparent shadow margin on every side. Clicks in the margin reach the window
/// below, hover ignores it, and the panel's input shape is this region.
struct PanelClickableRegion {
    PanelClickableRegion() = delete;

    static constexpr double margin = 28;

    /// In the panel's own coordinates (origin top-left); empty when the panel is no larger than
    /// its margins.
    static core::Rect inPanel(core::Size panelSize);
    /// Whether a screen point lies over the clickable content of a panel at `panelFrame`.
    static bool contains(const core::Rect& panelFrame, core::Point screenPoint);
    /// A screen point in the panel's coordinates (origin top-left) when it lies in the panel's
    /// frame, margin included; none outside it.
    static std::optional<core::Point> hoverLocation(const core::Rect& panelFrame, core::Point screenPoint);
};

}  // namespace app
