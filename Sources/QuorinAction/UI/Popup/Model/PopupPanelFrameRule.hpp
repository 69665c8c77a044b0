#pragma once

#include <optional>

#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Model/PopupHorizontalAnchor.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelState.hpp"

namespace app {

/// The geometric rules of the popup's panels: every requested frame passes through them. Logical
/// pixels, origin top-left.
struct PopupPanelFrameRule {
    PopupPanelFrameRule() = delete;

    /// The frame the popup panel takes, and whether the frame cleared both bottom-pin flags.
    struct Outcome {
        core::Rect frame;
        bool clearedBottomPin = false;
        bool operator==(const Outcome&) const = default;
    };

    /// The popup panel's rule: width at most the work area less 16; height at most
    /// `heightCap`, the top edge kept unless the bottom is pinned; while anchored, the anchor's
    /// edge or centre and the top (or pinned bottom) edge of `current` stay still, and x keeps 8
    /// pixels inside the work area. `current` is the panel's frame now (zero size before it
    /// first shows). Only `state.workArea` is consulted for the screen.
    static Outcome apply(const core::Rect& requested, const core::Rect& current, const PopupPanelState& state);
    /// `apply`, with the cleared flags written back into `state`: the panel's own setFrame.
    static core::Rect setFrame(const core::Rect& requested, const core::Rect& current, PopupPanelState& state);

    /// The sub-bar panel's rule: the width cut to the work area less 16 and, while anchored, the
    /// anchor's edge or centre of `current` kept, x 8 pixels inside the work area; y and height
    /// as requested.
    static core::Rect applySubBar(const core::Rect& requested, const core::Rect& current,
                                  PopupHorizontalAnchor anchor, const std::optional<core::Rect>& workArea);

    /// Whether a point (in the panel's own top-left-origin coordinates) lies in the clickable
    /// part of a panel's bounds: inside the 28-pixel transparent shadow margin.
    static bool isInsideClickableRegion(core::Point point, const core::Rect& bounds);
};

}  // namespace app
