#pragma once

#include <vector>

#include "QuorinAction/QuorinKit/ColorScheme.hpp"
#include "QuorinAction/QuorinKit/KitColor.hpp"

namespace app {

/// The colours of the glass look of floating surfaces: a thin translucent fill with a scrim over
/// it and a 1 px rim graded from top to bottom. With transparency reduced (no compositor, or the
/// user asked) the fill is the opaque window colour and the rim a faint primary-colour line.
struct LayeredGlassRules {
    LayeredGlassRules() = delete;

    /// The thin material under the scrim. The desktop blurs nothing behind a window, so the
    /// material is a translucent window tint.
    static KitColor material(ColorScheme scheme);
    /// Black at 0.38 in the dark scheme, white at 0.26 in the light one.
    static KitColor scrim(ColorScheme scheme);
    /// The rim's evenly spaced gradient stops, top to bottom; `primary` is the scheme's text
    /// colour, used only when transparency is reduced.
    static std::vector<KitColor> rimStops(ColorScheme scheme, bool reduceTransparency, KitColor primary);

    static constexpr double rimWidth = 1;
};

}  // namespace app
