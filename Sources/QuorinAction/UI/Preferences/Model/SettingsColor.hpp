#pragma once

#include <variant>

#include "QuorinAction/QuorinKit/AdaptiveColor.hpp"
#include "QuorinAction/QuorinKit/ColorScheme.hpp"
#include "QuorinAction/QuorinKit/KitColor.hpp"

namespace app {

/// Colours the desktop gives, read anew each time they are drawn.
enum class SystemColor { accent, windowBackground };

/// A colour of the Settings window before any toolkit sees it: the kit's adaptive colour (a
/// fixed one has the same value for both schemes) or one of the desktop's.
using SettingsColor = std::variant<AdaptiveColor, SystemColor>;

/// What the desktop says now about the colours it gives.
struct SystemColors {
    KitColor accent;
    KitColor windowBackground;
};

constexpr SettingsColor fixedColor(KitColor color) { return AdaptiveColor{color, color}; }
constexpr SettingsColor fixedColor(double red, double green, double blue) {
    return fixedColor(KitColor{red, green, blue, 1});
}

/// The colour drawn under `scheme` with the desktop's colours `system`.
KitColor resolve(const SettingsColor& color, ColorScheme scheme, const SystemColors& system);

}  // namespace app
