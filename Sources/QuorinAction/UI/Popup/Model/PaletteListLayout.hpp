#pragma once

#include <vector>

#include "Core/Selection/Geometry.hpp"

namespace app {

/// Where the palette's rows sit in its scrolling list, so the view lays out and paints only the
/// rows in view: rows of 31 with 2 between them, the list padded 8 across and 4 at its ends.
/// Coordinates are the list's content coordinates. Pure.
namespace PaletteListLayout {

inline constexpr double horizontalPadding = 8;
inline constexpr double verticalPadding = 4;

struct PlacedRow {
    int index = 0;
    core::Rect frame;

    bool operator==(const PlacedRow&) const = default;
};

double contentHeight(int rowCount);
core::Rect rowFrame(int index, double listWidth);
/// The rows that meet the band [offset, offset + viewportHeight).
std::vector<PlacedRow> rowsInView(int rowCount, double listWidth, double offset, double viewportHeight);
/// The least scrolling that shows the row whole, from the current offset.
double offsetShowing(int index, int rowCount, double offset, double viewportHeight);
/// The offset kept within the content.
double clampedOffset(double offset, int rowCount, double viewportHeight);

}  // namespace PaletteListLayout

}  // namespace app
