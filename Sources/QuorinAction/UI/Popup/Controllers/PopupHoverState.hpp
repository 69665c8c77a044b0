#pragma once

#include <optional>

#include "Core/Selection/Geometry.hpp"
#include "Core/System/Subject.hpp"

namespace app {

/// The pointer over one popup panel, as the controller's input monitors see it, for the views
/// that hit-test their buttons against it. The popup assembly owns two: one for the bar and the
/// palette, one for the group sub-bar. Main thread only.
class PopupHoverState final {
public:
    PopupHoverState() = default;
    PopupHoverState(const PopupHoverState&) = delete;
    PopupHoverState& operator=(const PopupHoverState&) = delete;

    /// In the panel's coordinates (origin top-left); none when the pointer is outside it.
    core::Published<std::optional<core::Point>> location{std::nullopt};
    /// True while the global input drives hover; false: views track hover themselves.
    core::Published<bool> usesGlobalMouseMonitoring{false};

    /// Publishes a location only when it differs from the last one, so views redraw only for
    /// real movement; answers whether it published (and so may have run the views). Inline: it
    /// runs on every pointer move over a panel.
    bool setLocation(const std::optional<core::Point>& value) {
        if (location.get() == value) return false;
        // Set from the coordinates rather than a copy of the caller's optional: that optional was
        // just written field by field, and reading it back whole stalls on every pointer move.
        if (value) {
            location.set(core::Point{value->x, value->y});
        } else {
            location.set(std::nullopt);
        }
        return true;
    }
};

}  // namespace app
