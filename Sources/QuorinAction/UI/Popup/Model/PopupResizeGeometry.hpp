#pragma once

#include "Core/Selection/Geometry.hpp"

namespace app {

/// The resize handle being dragged on a resizable surface (the result card).
enum class PopupResizeEdge { right, bottom, bottomRight };
inline bool resizesWidth(PopupResizeEdge edge) { return edge != PopupResizeEdge::bottom; }
inline bool resizesHeight(PopupResizeEdge edge) { return edge != PopupResizeEdge::right; }

/// The phase of a drag of the card or of one of its resize handles.
enum class ResultCardDragPhase { began, changed, ended };

/// Turns a resize drag into a surface size and keeps sizes within what the screen shows.
/// Sizes are the surface's, 56 pixels smaller in each dimension than its panel. Logical pixels,
/// origin top-left: dragging down makes the surface taller.
struct PopupResizeGeometry {
    PopupResizeGeometry() = delete;

    /// The size during a drag: the size when it began, grown by the pointer's travel since then
    /// along the dimensions the edge resizes.
    static core::Size size(core::Size from, PopupResizeEdge edge, core::Point anchorMouse, core::Point mouse);
    /// Between `minSize` and the room the work area leaves right of and below the panel's
    /// top-left corner (8 pixels from its edges); the minimum wins when the room is smaller.
    static core::Size clamp(core::Size size, core::Size minSize, core::Point panelTopLeft,
                            const core::Rect& screenBounds);
    /// A remembered size kept within a work area (16 pixels less, and the panel's margins),
    /// never below the minimum.
    static core::Size fit(core::Size size, core::Size minSize, const core::Rect& screenBounds);
};

}  // namespace app
