#pragma once

#include <string_view>

#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"

namespace app {

/// The tints of the Settings window's icon tiles, and the one an extension package gets from
/// its identifier.
struct SettingsTint {
    SettingsTint() = delete;

    // The desktop has no named grey of its own: the system grey of the source platform.
    static constexpr SettingsColor general =
        AdaptiveColor{KitColor::fromHex(0x98989D), KitColor::fromHex(0x8E8E93)};
    static constexpr SettingsColor appearance = fixedColor(0.95, 0.35, 0.60);
    static constexpr SettingsColor customize = fixedColor(0.65, 0.35, 0.95);
    static constexpr SettingsColor shortcuts = fixedColor(0.68, 0.35, 0.98);
    static constexpr SettingsColor appRules = fixedColor(0.98, 0.52, 0.12);
    static constexpr SettingsColor store = fixedColor(0.05, 0.52, 0.98);
    static constexpr SettingsColor about = fixedColor(0.20, 0.78, 0.42);
    static constexpr SettingsColor neutral = AdaptiveColor{{0.22, 0.22, 0.25, 1}, {0.55, 0.55, 0.58, 1}};
    static constexpr SettingsColor velloq = SystemColor::accent;

    /// A hue in whole degrees, 0 to 189 or 270 to 359, folded from the identifier's UTF-8 bytes
    /// (the blues of 190 to 269 stay the accent's).
    static int hue(std::string_view identifier);
    /// The package's tint: that hue at saturation 0.74 and brightness 0.88, the same in every run.
    static SettingsColor extensionTint(std::string_view identifier);
};

/// The opaque sRGB colour of a hue (0 to 1), saturation and brightness.
KitColor colorFromHSB(double hue, double saturation, double brightness);

}  // namespace app
