/*
 * Derives a repeatable tile colour from an identifier: its bytes are hashed to a hue, which is
 * then converted to RGB at fixed saturation and brightness.
 */
#include "QuorinAction/UI/Preferences/Model/SettingsTint.hpp"

#include <cmath>

namespace app {

int SettingsTint::hue(std::string_view identifier) {
    unsigned h = 0;
    // The cast keeps bytes above 127 positive where char is signed, and the remainder at each step
    // keeps h below 360, so the product cannot overflow.
    for (const char byte : identifier) h = (h * 31 + static_cast<unsigned char>(byte)) % 360;
    const unsigned folded = h % 280;
    // Skips the 80 degrees from 190 on. For "ab", h is 97, then (97 * 31 + 98) % 360 = 225; folded
    // stays 225 and the hue becomes 305.
    return static_cast<int>(folded < 190 ? folded : folded + 80);
}

SettingsColor SettingsTint::extensionTint(std::string_view identifier) {
    return fixedColor(colorFromHSB(hue(identifier) / 360.0, 0.74, 0.88));
}

KitColor colorFromHSB(double hue, double saturation, double brightness) {
    // A hue of 1 gives 6, which wraps to sector 0 and so yields the same colour as hue 0.
    const double sector = std::fmod(hue * 6, 6.0);
    const int index = static_cast<int>(std::floor(sector));
    const double fraction = sector - index;
    const double p = brightness * (1 - saturation);
    const double q = brightness * (1 - saturation * fraction);
    const double t = brightness * (1 - saturation * (1 - fraction));
    switch (index) {
        case 0:
            return {brightness, t, p, 1};
        case 1:
            return {q, brightness, p, 1};
        case 2:
            return {p, brightness, t, 1};
        case 3:
            return {p, q, brightness, 1};
        case 4:
            return {t, p, brightness, 1};
        default:
            return {brightness, p, q, 1};
    }
}

}  // namespace app
