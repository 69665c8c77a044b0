#pragma once

#include <string_view>

#include "QuorinAction/QuorinKit/FontWeight.hpp"

namespace app {

/// How heavy a symbol looks, so filled, thin and wide symbols come out alike in one row.
enum class IconOpticalCategory { solidOrFilled, thinLine, wideAspect, standard };

struct IconOpticalCategories {
    IconOpticalCategories() = delete;

    /// The factor on the symbol's size.
    static double opticalMultiplier(IconOpticalCategory category);
    static FontWeight symbolWeight(IconOpticalCategory category);
    /// The table's category for a known name (lower-cased first), else the first fragment group
    /// the name contains: filled, wide, thin, else standard.
    static IconOpticalCategory classify(std::string_view symbolName);
};

}  // namespace app
