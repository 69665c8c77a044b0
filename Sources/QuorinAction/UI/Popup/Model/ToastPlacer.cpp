/*
 * Computes the toast's panel frame from its content size, centring it on an anchor or, before any
 * anchor was given, on the pointer's screen. The anchor is the only state, and `place` alone
 * updates it, so results depend on earlier calls. Centring and clamping work on the content; the
 * transparent inset is added last.
 */
#include "QuorinAction/UI/Popup/Model/ToastPlacer.hpp"

#include <algorithm>
#include <cmath>

#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

namespace {

core::Rect panelFrame(core::Point contentOrigin, core::Size contentSize, double inset) {
    return {{contentOrigin.x - inset, contentOrigin.y - inset},
            {contentSize.width + 2 * inset, contentSize.height + 2 * inset}};
}

}  // namespace

core::Rect ToastPlacer::place(core::Size contentSize, double inset, const std::optional<core::Rect>& anchorFrame,
                              const ScreenSpace& screens, std::optional<std::size_t> pointerScreen) {
    // Stored before use, so a later call without an anchor reuses this one.
    if (anchorFrame) lastAnchorFrame_ = anchorFrame;
    if (!lastAnchorFrame_) return centerOnScreen(contentSize, inset, screens, pointerScreen);
    const core::Rect anchor = *lastAnchorFrame_;

    std::optional<std::size_t> screen;
    const auto& list = screens.screens();
    // Either test is enough, so an earlier screen the anchor merely overlaps wins over a later one
    // holding its corner.
    for (std::size_t i = 0; i < list.size() && !screen; ++i) {
        const core::Rect frame = list[i].frame();
        if (rect::contains(frame, anchor.origin) || rect::intersects(frame, anchor)) screen = i;
    }
    // This may still be none, in which case `workArea` yields the fallback area.
    if (!screen) screen = pointerScreen;
    const core::Rect area = screens.workArea(screen);

    // Content larger than the work area keeps its left and its lower edge inside.
    const double x = rect::clampKeepingStart(rect::midX(anchor) - contentSize.width / 2, contentSize.width,
                                             rect::minX(area), rect::maxX(area));
    const double y = rect::clampKeepingEnd(rect::midY(anchor) - contentSize.height / 2, contentSize.height,
                                           rect::minY(area), rect::maxY(area));
    // The inset may reach past the work area: content 200 wide clamped to x 800 in an area ending
    // at 1000, with inset 20, gives a panel from 780 to 1020.
    return panelFrame({x, y}, contentSize, inset);
}

core::Rect ToastPlacer::centerOnScreen(core::Size contentSize, double inset, const ScreenSpace& screens,
                                       std::optional<std::size_t> pointerScreen) {
    const core::Rect area = screens.workArea(pointerScreen);
    return panelFrame({rect::midX(area) - contentSize.width / 2, rect::midY(area) - contentSize.height / 2},
                      contentSize, inset);
}

// Only the difference is rounded: fitting width 180, cancel text 74.5 and message 60 give 180 + 15
// = 195. A message wider than the cancel text adds nothing.
double ToastPlacer::reservedWidth(double fittingWidth, double cancelTextWidth, double messageWidth) {
    return fittingWidth + std::max(0.0, std::ceil(cancelTextWidth - messageWidth));
}

}  // namespace app
