#pragma once

#include <algorithm>
#include <optional>

#include "Core/Selection/Geometry.hpp"

namespace app {

/// The Settings window's sizes and its geometry rules, in the desktop's top-left coordinates.
struct SettingsWindowGeometry {
    SettingsWindowGeometry() = delete;

    static constexpr core::Size defaultSize{860, 640};
    static constexpr core::Size minimumSize{760, 560};
    /// The settings-store key of the saved frame.
    static constexpr const char* frameKey = "VelloqSettingsWindow";
    /// How wide the top-level pages' scrolling content may be.
    static constexpr double paneWidth = 560;

    /// The frame a window shown again takes: lower than 640, it grows to 640 with its top edge
    /// kept, but its bottom edge goes no lower than the bottom of the screen's visible area
    /// (none when the window is on no screen); left edge and width stay.
    static core::Rect grownToMinimumShowingHeight(const core::Rect& frame, const std::optional<core::Rect>& visibleArea) {
        constexpr double height = defaultSize.height;
        if (frame.size.height >= height) return frame;
        core::Rect grown{frame.origin, {frame.size.width, height}};
        if (visibleArea) {
            const double lowest = visibleArea->origin.y + visibleArea->size.height;
            grown.origin.y = std::min(grown.origin.y, lowest - height);
        }
        return grown;
    }

    /// The margin on each side of a pane's scrolling content that centres a column of at most
    /// `maxWidth` in `availableWidth`; none in a narrower pane.
    static double paneMargin(double availableWidth, double maxWidth) {
        return std::max(0.0, (availableWidth - maxWidth) / 2);
    }
};

}  // namespace app
