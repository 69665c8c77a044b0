/*
 * Turns a settings colour into a drawable one: an adaptive colour chooses by scheme, a system
 * colour is looked up in the desktop colours passed in.
 */
#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"

namespace app {

KitColor resolve(const SettingsColor& color, ColorScheme scheme, const SystemColors& system) {
    if (const auto* adaptive = std::get_if<AdaptiveColor>(&color)) return adaptive->resolve(scheme);
    switch (std::get<SystemColor>(color)) {
        case SystemColor::accent:
            return system.accent;
        case SystemColor::windowBackground:
            return system.windowBackground;
    }
    // Reached only by a value that is no enumerator.
    return system.accent;
}

}  // namespace app
