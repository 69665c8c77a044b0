#pragma once

#include <cstdint>

namespace app {

/// An sRGB colour with components in 0 to 1, the kit's colours before any toolkit sees them.
struct KitColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    /// Splits 0xRRGGBB; bits above the lowest 24 are ignored.
    static constexpr KitColor fromHex(std::uint32_t hex, double alpha = 1) {
        return {static_cast<double>((hex >> 16) & 0xFF) / 255, static_cast<double>((hex >> 8) & 0xFF) / 255,
                static_cast<double>(hex & 0xFF) / 255, alpha};
    }
    constexpr KitColor withAlpha(double value) const { return {red, green, blue, value}; }

    bool operator==(const KitColor&) const = default;
};

}  // namespace app
