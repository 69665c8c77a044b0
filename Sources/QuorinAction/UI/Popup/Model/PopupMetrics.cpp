/*
 * Turns size levels, screen width and the reduced-motion choice into the popup's widths, scale,
 * hide distance and animations.
 */
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"

#include <algorithm>

namespace app {

// Level 3 and any level outside 1 to 5 give 540, so a bad stored value still yields a usable
// width.
double PopupMetrics::barWidth(int level) {
    switch (level) {
        case 1: return 340;
        case 2: return 440;
        case 4: return 650;
        case 5: return widestBarWidth;
        default: return 540;
    }
}

double PopupMetrics::scaleMultiplier(int level) {
    switch (level) {
        case 1: return 0.85;
        case 2: return 0.925;
        case 4: return 1.1;
        case 5: return 1.22;
        default: return 1.0;
    }
}

// 12% of the screen width, held between the two limits: 1000 wide gives 120 before limiting.
double PopupMetrics::dismissalDistance(const core::Rect& screen) {
    return std::max(leastDismissalDistance, std::min(greatestDismissalDistance, 0.12 * screen.size.width));
}

PopupAnimation PopupMetrics::inlineSpring(bool reduceMotion) {
    return springOrImmediate(inlineSpringResponse, inlineSpringDamping, reduceMotion);
}

// Reduced motion ignores both spring values and uses a fixed-duration linear curve.
PopupAnimation PopupMetrics::springOrImmediate(double response, double dampingFraction, bool reduceMotion) {
    if (reduceMotion) {
        return {.curve = PopupAnimation::Curve::linear, .duration = PopupAnimation::reducedMotionDuration};
    }
    return {.curve = PopupAnimation::Curve::spring, .response = response, .dampingFraction = dampingFraction};
}

}  // namespace app
