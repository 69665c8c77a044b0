#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "Core/Selection/Geometry.hpp"
#include "Core/Selection/SelectionContext.hpp"
#include "Core/Settings/PopupBarAlignment.hpp"
#include "Core/Settings/PopupVerticalPosition.hpp"
#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"

namespace app {

/// Places the action bar beside the release point and centres the search palette under its
/// button. Logical pixels, origin top-left: "above" is the smaller y.
struct PopupPositioner {
    PopupPositioner() = delete;

    /// From the bar panel's left edge to the centre of its first button (the 28-pixel shadow
    /// margin plus half a 34-pixel button).
    static constexpr double firstActionCenterOffset = 45;

    /// The bar panel's frame for a release point (and the mouse-down point of a drag), the
    /// panel's size and the work area to stay in (that of the screen holding the release point).
    static core::Rect placeNearReleasePoint(core::Point releasePoint, std::optional<core::Point> mouseDownPoint,
                                            core::Size popupSize, const core::Rect& screenBounds,
                                            core::PopupBarAlignment alignment,
                                            core::PopupVerticalPosition verticalPosition);
    /// The same for a selection whose points are already in the space of `screenBounds`.
    static core::Rect calculateFrame(const core::SelectionContext& context, core::Size popupSize,
                                     const core::Rect& screenBounds, core::PopupBarAlignment alignment,
                                     core::PopupVerticalPosition verticalPosition);

    /// A placement across screens: the screen is chosen natively from the release point and
    /// kept; every logical value is in that screen's frame.
    struct Placement {
        core::Rect frame;                   // logical
        std::optional<std::size_t> screen;  // none only without screens
        core::Rect workArea;                // logical; the fallback area without screens
        core::Point releasePoint;           // logical
        std::optional<core::Point> mouseDownPoint;  // logical, in the same screen's frame
        bool operator==(const Placement&) const = default;
    };
    /// The selection's points are native X pixels (as captured).
    static Placement calculateFrame(const core::SelectionContext& context, core::Size popupSize,
                                    const ScreenSpace& screens, core::PopupBarAlignment alignment,
                                    core::PopupVerticalPosition verticalPosition);

    /// Whether the frame's bottom edge is at or above the release point.
    static bool isPlacedAbove(const core::Rect& frame, core::Point releasePoint);
    /// Whether the card and the palette results open above the bar: less than
    /// `PopupMetrics::cardAboveThreshold` of the work area lies below the frame.
    static bool opensContentAbove(const core::Rect& barFrame, const core::Rect& workArea);
    /// The horizontal part of the placement on its own.
    static double alignedX(double releaseX, double width, const core::Rect& screenBounds,
                           core::PopupBarAlignment alignment);
    /// The palette's horizontal centre when it opens from the bar's search button: not past the
    /// bar's right edge, and 8 pixels inside the work area.
    static double searchPaletteMidX(double buttonScreenMidX, double searchWidth, double barMaxX,
                                    const core::Rect& screenBounds);
    /// Of a list of screen frames, the first that, grown by 2 on every side, contains the point;
    /// else the first; none for an empty list.
    static std::optional<std::size_t> screen(core::Point containing, const std::vector<core::Rect>& screens);
};

}  // namespace app
