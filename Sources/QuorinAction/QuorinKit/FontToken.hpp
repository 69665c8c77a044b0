#pragma once

#include <optional>

#include "QuorinAction/QuorinKit/FontWeight.hpp"

namespace app {

/// A system font of the kit: a size in pixels (the design's points at scale 1) and a weight,
/// none meaning the system's default weight.
struct FontToken {
    double pixelSize = 13;
    std::optional<FontWeight> weight;

    bool operator==(const FontToken&) const = default;
};

}  // namespace app
