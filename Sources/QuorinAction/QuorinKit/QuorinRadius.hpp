#pragma once

#include <array>

namespace app {

/// The kit's corner radii, in pixels.
struct QuorinRadius {
    QuorinRadius() = delete;

    static constexpr double small = 6;
    static constexpr double row = 10;
    static constexpr double card = 16;
    static constexpr double panel = 24;
    static constexpr std::array<double, 4> all = {small, row, card, panel};

    /// The nearest of `all`; a tie keeps the smaller radius.
    static double snapped(double value);
};

}  // namespace app
