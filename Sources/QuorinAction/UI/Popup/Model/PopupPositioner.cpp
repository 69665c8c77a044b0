/*
 * Places the bar beside the point where the selection ended and answers related questions about
 * sides, the palette's centre and screens. The overload taking a `ScreenSpace` finds the screen
 * from the native point, converts the points to that screen's logical pixels and then uses the
 * same placement rule as the overload taking bounds. Horizontal position comes from the alignment
 * and is clamped to the screen; vertical position comes from a preferred side, with the other side
 * and then a screen edge as fallbacks.
 */
#include "QuorinAction/UI/Popup/Model/PopupPositioner.hpp"

#include <algorithm>

#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

namespace {

constexpr double releaseGap = 6;
// A drag counts as downward once the release lies this far below the press.
constexpr double downwardDragThreshold = 10;

}  // namespace

core::Rect PopupPositioner::placeNearReleasePoint(core::Point releasePoint, std::optional<core::Point> mouseDownPoint,
                                                  core::Size popupSize, const core::Rect& screenBounds,
                                                  core::PopupBarAlignment alignment,
                                                  core::PopupVerticalPosition verticalPosition) {
    const auto& s = screenBounds;
    // Only the width is cut to the screen; the height is used as given, and the side tests below
    // decide where it goes.
    const double width =
        std::max(0.0, std::min(popupSize.width, s.size.width - 2 * PopupMetrics::screenInset));
    const double height = popupSize.height;
    const double x = alignedX(releasePoint.x, width, s, alignment);

    bool preferBelow = false;
    switch (verticalPosition) {
        case core::PopupVerticalPosition::above: preferBelow = false; break;
        case core::PopupVerticalPosition::below: preferBelow = true; break;
        case core::PopupVerticalPosition::automatic:
            // The y axis grows downward: a press at 100 released at 115 prefers below, while a
            // release at 110 does not, since the distance must exceed 10. Without a known press
            // the bar prefers above.
            preferBelow = mouseDownPoint && releasePoint.y - mouseDownPoint->y > downwardDragThreshold;
            break;
    }
    // For a release at y 300 and a height of 85, above starts at 209 and ends 6 short of the
    // point, and below starts at 306.
    const double above = releasePoint.y - releaseGap - height;
    const double below = releasePoint.y + releaseGap;
    const bool aboveFits = above >= rect::minY(s) + PopupMetrics::screenInset;
    const bool belowFits = below + height <= rect::maxY(s) - PopupMetrics::screenInset;
    double y = 0;
    if (!preferBelow) {
        // If neither side has room, the bar lies against the inset of the preferred side, the top
        // here and the bottom in the other branch, and may then cover the release point.
        y = aboveFits ? above : belowFits ? below : rect::minY(s) + PopupMetrics::screenInset;
    } else {
        y = belowFits ? below : aboveFits ? above : rect::maxY(s) - height - PopupMetrics::screenInset;
    }
    return {{x, y}, {width, height}};
}

core::Rect PopupPositioner::calculateFrame(const core::SelectionContext& context, core::Size popupSize,
                                           const core::Rect& screenBounds, core::PopupBarAlignment alignment,
                                           core::PopupVerticalPosition verticalPosition) {
    return placeNearReleasePoint(context.cursorPosition, context.mouseDownLocation, popupSize, screenBounds,
                                 alignment, verticalPosition);
}

PopupPositioner::Placement PopupPositioner::calculateFrame(const core::SelectionContext& context,
                                                           core::Size popupSize, const ScreenSpace& screens,
                                                           core::PopupBarAlignment alignment,
                                                           core::PopupVerticalPosition verticalPosition) {
    Placement placement;
    // The lookup needs the native point, so it comes before any conversion.
    placement.screen = screens.screenAtNative(context.cursorPosition);
    placement.workArea = screens.workArea(placement.screen);
    placement.releasePoint = context.cursorPosition;
    placement.mouseDownPoint = context.mouseDownLocation;
    // Without a screen the points stay in native coordinates, as there is no screen to convert
    // them by.
    if (placement.screen) {
        placement.releasePoint = screens.toLogical(context.cursorPosition, *placement.screen);
        if (placement.mouseDownPoint) {
            // The press is converted by the release point's screen, even if it happened on
            // another, so that the drag distance compares two values in one coordinate space.
            placement.mouseDownPoint = screens.toLogical(*placement.mouseDownPoint, *placement.screen);
        }
    }
    placement.frame = placeNearReleasePoint(placement.releasePoint, placement.mouseDownPoint, popupSize,
                                            placement.workArea, alignment, verticalPosition);
    return placement;
}

bool PopupPositioner::isPlacedAbove(const core::Rect& frame, core::Point releasePoint) {
    // A bar whose bottom edge touches the release point's height still counts as above.
    return rect::maxY(frame) <= releasePoint.y;
}

bool PopupPositioner::opensContentAbove(const core::Rect& barFrame, const core::Rect& workArea) {
    // With the work area ending at 1000, a bar ending at 750 leaves 250 and opens content above;
    // one ending at 720 leaves exactly 280 and opens it below.
    return rect::maxY(workArea) - rect::maxY(barFrame) < PopupMetrics::cardAboveThreshold;
}

double PopupPositioner::alignedX(double releaseX, double width, const core::Rect& screenBounds,
                                 core::PopupBarAlignment alignment) {
    double x = 0;
    switch (alignment) {
        // Left and right alignment mirror each other: the release point lies the same offset in
        // from the bar's left or right edge, until clamping shifts the bar.
        case core::PopupBarAlignment::left: x = releaseX - firstActionCenterOffset; break;
        case core::PopupBarAlignment::center: x = releaseX - width / 2; break;
        case core::PopupBarAlignment::right: x = releaseX - width + firstActionCenterOffset; break;
    }
    const double lo = rect::minX(screenBounds) + PopupMetrics::screenInset;
    const double hi = rect::maxX(screenBounds) - PopupMetrics::screenInset - width;
    // A bar too wide for the insets starts at the left one, which also keeps `std::clamp` from
    // getting reversed bounds.
    return hi >= lo ? std::clamp(x, lo, hi) : lo;
}

double PopupPositioner::searchPaletteMidX(double buttonScreenMidX, double searchWidth, double barMaxX,
                                          const core::Rect& screenBounds) {
    const double half = searchWidth / 2;
    // Keeps the palette's right edge from passing the bar's: with the button at 900, a width of
    // 340 and the bar ending at 960, the centre becomes 790.
    const double mid = std::min(buttonScreenMidX, barMaxX - half);
    const double lo = rect::minX(screenBounds) + PopupMetrics::screenInset + half;
    // Raising the upper bound to `lo` keeps the clamp valid on a narrow screen, where the left
    // inset then wins. The screen clamp comes last, so it may move the palette past the bar's
    // right edge.
    const double hi = std::max(lo, rect::maxX(screenBounds) - PopupMetrics::screenInset - half);
    return std::clamp(mid, lo, hi);
}

std::optional<std::size_t> PopupPositioner::screen(core::Point containing, const std::vector<core::Rect>& screens) {
    if (screens.empty()) return std::nullopt;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        // The margin catches points lying just off a screen's edge. Grown neighbours can overlap,
        // and the earlier one in the list then wins.
        if (rect::contains(rect::grown(screens[i], 2, 2), containing)) return i;
    }
    // A point on none of the screens falls back to the first, so a list with entries always yields
    // an index.
    return 0;
}

}  // namespace app
