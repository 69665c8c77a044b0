#pragma once

#include "Core/Selection/Geometry.hpp"
#include "Core/Settings/PopupBarAlignment.hpp"
#include "Core/Settings/PopupVerticalPosition.hpp"

namespace app::PopupPlacement {

// The placement arithmetic the controller asks of the popup's model, in one place: screen
// coordinates, origin top left, so "above" is the smaller y.

/// The search palette's width.
inline constexpr double searchPanelWidth = 396;
/// The panel's height cap while the bar shows.
inline constexpr double barHeightCap = 312;
/// Less room than this below the bar opens the card and the palette's results above it.
inline constexpr double cardAboveThreshold = 280;

/// The bar's frame beside the selection's release point, inside the visible area.
core::Rect barFrame(core::Point releasePoint, core::Size size, const core::Rect& visible,
                    core::PopupBarAlignment alignment, core::PopupVerticalPosition vertical);
/// The bar lies above the release point (its bottom edge at or above it).
bool isPlacedAbove(const core::Rect& frame, core::Point releasePoint);
/// Less than `cardAboveThreshold` of the visible area lies below the frame.
bool opensAbove(const core::Rect& frame, const core::Rect& visible);
/// The palette's horizontal centre for a search button at `buttonMidX`: inside the visible
/// area less 8 on each side, and not past the bar's right edge unless the screen forces it.
double searchPaletteMidX(double buttonMidX, double searchWidth, double barMaxX, const core::Rect& visible);

}  // namespace app::PopupPlacement
