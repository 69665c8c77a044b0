#pragma once

#include <cstddef>
#include <optional>

#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Model/PopupHorizontalAnchor.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"

namespace app {

/// The popup panel's own state, which its frame rule reads. The window holds one and passes
/// every frame it is given through `PopupPanelFrameRule::apply`.
struct PopupPanelState {
    bool allowsKey = false;              // the panel may take keyboard focus
    bool pinBottomEdgeOnResize = false;  // a height change keeps the bottom edge (grows upward)
    /// The bottom pin holds only until the panel first grows taller; that growth clears both.
    bool releasesBottomPinAfterGrowth = false;
    double heightCap = PopupMetrics::popupMaxHeight;
    PopupHorizontalAnchor horizontalAnchor = PopupHorizontalAnchor::none;
    bool isUserDragging = false;
    /// The screen chosen at show time (an index of the `ScreenSpace` of that showing) and its
    /// logical work area, which the frame rule clamps to; none without screens.
    std::optional<std::size_t> screen;
    std::optional<core::Rect> workArea;

    /// The user starts dragging or resizing by hand: automatic adjustment stops.
    void prepareForUserDrag() {
        horizontalAnchor = PopupHorizontalAnchor::none;
        isUserDragging = true;
    }
    void endUserDrag() { isUserDragging = false; }
    /// The end of a drag by hand: the card takes the screen under its centre.
    void endUserDrag(const core::Rect& frame, const ScreenSpace& screens);
    /// Keeps a screen of `screens` (chosen at show time) and its logical work area.
    void setScreen(const ScreenSpace& screens, std::optional<std::size_t> index);

    bool operator==(const PopupPanelState&) const = default;
};

}  // namespace app
