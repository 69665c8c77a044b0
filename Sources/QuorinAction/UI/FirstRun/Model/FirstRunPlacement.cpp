/*
 * Works out where the onboarding panel and the coach mark stand, from sizes and screen frames
 * alone, without touching a window. The panel needs just one screen frame. The coach mark takes
 * three steps: choose a screen, find a position from the anchor or the work area, then push the
 * card back inside that work area.
 */
#include "QuorinAction/UI/FirstRun/Model/FirstRunPlacement.hpp"

#include <algorithm>

namespace app {

namespace {

// An empty rectangle overlaps nothing, and neither do two that only share an edge, as the
// comparisons are strict.
bool overlaps(const core::Rect& a, const core::Rect& b) {
    const bool empty = a.size.width <= 0 || a.size.height <= 0 || b.size.width <= 0 || b.size.height <= 0;
    return !empty && a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

}  // namespace

core::Rect FirstRunPlacement::onboardingPanelFrame(core::Size size, const std::optional<core::Rect>& screenFrame) {
    const auto screen = screenFrame.value_or(fallbackPanelScreen);
    return {{screen.origin.x + screen.size.width / 2 - size.width / 2, screen.origin.y}, size};
}

core::Rect FirstRunPlacement::coachMarkFrame(core::Size card, const std::optional<core::Rect>& anchor,
                                             const std::vector<Screen>& screens) {
    // The front screen stays chosen when there is no anchor or the anchor meets no frame.
    const Screen* screen = screens.empty() ? nullptr : &screens.front();
    if (anchor) {
        const auto meeting = std::ranges::find_if(screens, [&](const Screen& s) { return overlaps(s.frame, *anchor); });
        if (meeting != screens.end()) screen = &*meeting;
    }
    const auto bounds = screen ? screen->workArea : fallbackCoachBounds;
    core::Point origin;
    if (anchor) {
        origin = {anchor->origin.x + anchor->size.width / 2 - card.width / 2, anchor->origin.y + anchor->size.height + 6};
    } else {
        origin = {bounds.origin.x + bounds.size.width / 2 - card.width / 2, bounds.origin.y + 8};
    }
    // For a card 300 wide, an anchor at x 1800 that is 24 wide asks for x 1662; a work area ending
    // at 1920 pulls it back to 1620.
    const double minX = bounds.origin.x, maxX = bounds.origin.x + bounds.size.width;
    const double minY = bounds.origin.y, maxY = bounds.origin.y + bounds.size.height;
    // Too wide, the card keeps to the left edge; too tall, to the bottom edge.
    origin.x = std::min(std::max(origin.x, minX), std::max(minX, maxX - card.width));
    origin.y = std::min(std::max(origin.y, minY), maxY - card.height);
    return {origin, card};
}

}  // namespace app
