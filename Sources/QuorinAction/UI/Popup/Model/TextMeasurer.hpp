#pragma once

#include <compare>
#include <optional>
#include <string_view>

#include "Core/Selection/Geometry.hpp"

namespace app {

/// A font as the popup's views and sizing rules name it: pixel size, weight (100-900; 400
/// regular, 600 semibold), design, and extra space between lines.
struct TextFont {
    double pixelSize = 13;
    int weight = 400;
    bool monospaced = false;
    double lineSpacing = 0;

    bool operator==(const TextFont&) const = default;
    auto operator<=>(const TextFont&) const = default;
};

/// Measures text the way the popup's views draw it, so the Qt-free sizing rules (the bar's
/// buttons, the palette's rows, the card) can ask for sizes. The application answers with Qt's
/// fonts and text layout; tests with a fixed advance per character. Main thread.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;

    /// The advance width of `text` set on one line in `font`, in logical pixels.
    virtual double width(std::string_view text, const TextFont& font) const = 0;
    /// The bounding size of `text` laid out in `font`: on one line per paragraph when `width` is
    /// none, else wrapped at `width`. Logical pixels, not rounded.
    virtual core::Size measure(std::string_view text, const TextFont& font, std::optional<double> width) const = 0;
};

}  // namespace app
