#include "QuorinAction/QuorinKit/QuorinTheme.hpp"

#include <algorithm>
#include <cmath>

namespace app {

KitColor QuorinTheme::whiteToAccent(double t) {
    // NaN counts as nothing of the accent.
    const double clamped = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
    return {1 - clamped * 203 / 255, 1 - clamped * 102 / 255, 1, 1};
}

}  // namespace app
