#pragma once

#include "QuorinAction/QuorinKit/ColorScheme.hpp"
#include "QuorinAction/QuorinKit/KitColor.hpp"

namespace app {

/// A colour that follows the effective scheme: resolved each time it is drawn, never cached, so
/// a change of scheme shows without rebuilding anything.
struct AdaptiveColor {
    KitColor dark;
    KitColor light;

    constexpr KitColor resolve(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
    bool operator==(const AdaptiveColor&) const = default;
};

}  // namespace app
