#pragma once

#include <compare>
#include <string_view>

namespace app {

/// A font the palette measures with: pixel size, weight (100-900) and digit style.
struct PaletteFont {
    double pixelSize = 13;
    int weight = 400;
    bool monospacedDigits = false;

    bool operator==(const PaletteFont&) const = default;
    auto operator<=>(const PaletteFont&) const = default;

    /// Row titles.
    static PaletteFont title() { return {13, 400, false}; }
    /// Row shortcut hints.
    static PaletteFont shortcut() { return {11, 500, true}; }
};

/// The toolkit's text measurement: the width the text takes set in the font alone. Main thread.
class PaletteTextMeasuring {
public:
    virtual ~PaletteTextMeasuring() = default;
    virtual double width(std::string_view text, const PaletteFont& font) const = 0;
};

}  // namespace app
