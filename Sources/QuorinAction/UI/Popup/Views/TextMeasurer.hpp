#pragma once

#include <string_view>

namespace app {

/// Measures one line of text in the system font: the one place the popup's views ask a font
/// how wide a text is (page layout estimates, it never measures).
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    /// The advance width in logical pixels of `text` at `pixelSize` and `weight` (100-900).
    virtual double width(std::string_view text, double pixelSize, int weight) const = 0;
    /// The line height at `pixelSize`.
    virtual double lineHeight(double pixelSize, int weight) const = 0;
};

}  // namespace app
