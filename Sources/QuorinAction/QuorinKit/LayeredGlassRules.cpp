/*
 * Picks the glass colours by scheme. Only the rim takes the reduced-transparency flag, so a caller
 * must swap the material and scrim for an opaque fill itself.
 */
#include "QuorinAction/QuorinKit/LayeredGlassRules.hpp"

namespace app {

KitColor LayeredGlassRules::material(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? KitColor::fromHex(0x2A2A2A, 0.55) : KitColor::fromHex(0xF4F4F4, 0.55);
}

KitColor LayeredGlassRules::scrim(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? KitColor{0, 0, 0, 0.38} : KitColor{1, 1, 1, 0.26};
}

std::vector<KitColor> LayeredGlassRules::rimStops(ColorScheme scheme, bool reduceTransparency, KitColor primary) {
    // withAlpha replaces the alpha that primary came with. This list has two stops, the others
    // three.
    if (reduceTransparency) return {primary.withAlpha(0.15), primary.withAlpha(0.08)};
    if (scheme == ColorScheme::dark) return {{1, 1, 1, 0.40}, {1, 1, 1, 0.14}, {0, 0, 0, 0.22}};
    return {{1, 1, 1, 0.70}, {1, 1, 1, 0.25}, {0, 0, 0, 0.16}};
}

}  // namespace app
