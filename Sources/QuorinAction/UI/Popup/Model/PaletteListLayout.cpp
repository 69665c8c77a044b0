/*
 * Works out where palette rows sit, from a fixed row height plus gap, without keeping state.
 * `rowFrame` gives the positions that the visible-row search and the scrolling rule build on,
 * while `contentHeight` sets how far the list can scroll.
 */
#include "QuorinAction/UI/Popup/Model/PaletteListLayout.hpp"

#include <algorithm>
#include <cmath>

#include "QuorinAction/UI/Popup/Model/PaletteRows.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"

namespace app {

namespace {
constexpr double kRow = PopupMetrics::searchResultRowHeight;
constexpr double kPitch = kRow + PaletteRows::rowSpacing;
}  // namespace

double PaletteListLayout::contentHeight(int rowCount) {
    if (rowCount <= 0) return 2 * verticalPadding;
    // There is one gap fewer than rows: three rows of 31 take 8 + 93 + 4 = 105.
    return 2 * verticalPadding + kRow * rowCount + PaletteRows::rowSpacing * (rowCount - 1);
}

core::Rect PaletteListLayout::rowFrame(int index, double listWidth) {
    return {{horizontalPadding, verticalPadding + kPitch * index}, {std::max(listWidth - 2 * horizontalPadding, 0.0), kRow}};
}

std::vector<PaletteListLayout::PlacedRow> PaletteListLayout::rowsInView(int rowCount, double listWidth, double offset,
                                                                         double viewportHeight) {
    std::vector<PlacedRow> rows;
    if (rowCount <= 0 || viewportHeight <= 0) return rows;
    // Jumps to the first row whose bottom lies below the offset. With a pitch of 33, offset 100
    // gives floor(65 / 33) + 1 = 2: row 1 ends at 68, row 2 at 101.
    const int first = std::max(0, static_cast<int>(std::floor((offset - verticalPadding - kRow) / kPitch)) + 1);
    for (int i = first; i < rowCount; ++i) {
        const auto frame = rowFrame(i, listWidth);
        if (frame.origin.y >= offset + viewportHeight) break;
        if (frame.origin.y + kRow > offset) rows.push_back({i, frame});
    }
    return rows;
}

double PaletteListLayout::clampedOffset(double offset, int rowCount, double viewportHeight) {
    // The inner maximum keeps the upper bound from going negative when the content is shorter than
    // the viewport, as `std::clamp` needs ordered bounds.
    return std::clamp(offset, 0.0, std::max(contentHeight(rowCount) - viewportHeight, 0.0));
}

double PaletteListLayout::offsetShowing(int index, int rowCount, double offset, double viewportHeight) {
    if (index < 0 || index >= rowCount) return offset;
    const auto frame = rowFrame(index, 0);
    if (frame.origin.y < offset) offset = frame.origin.y;
    else if (frame.origin.y + kRow > offset + viewportHeight) offset = frame.origin.y + kRow - viewportHeight;
    return clampedOffset(offset, rowCount, viewportHeight);
}

}  // namespace app
