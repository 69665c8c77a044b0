#pragma once

#include <optional>
#include <string_view>

#include "Core/Selection/Geometry.hpp"

namespace app {

/// A font as the popup's sizing code names it: pixel size, weight (400 regular, 600 semibold),
/// design, and extra space between lines.
struct TextFont {
    double pixelSize = 13;
    int weight = 400;
    bool monospaced = false;
    double lineSpacing = 0;

    bool operator==(const TextFont&) const = default;
};

/// Measures text the way the views draw it, so the Qt-free sizing rules can ask for sizes. The
/// application answers with Qt's text layout; tests with a fixed advance per character.
class TextBlockMeasurer {
public:
    virtual ~TextBlockMeasurer() = default;

    /// The bounding size of `text` laid out in `font`: on one line per paragraph when `width` is
    /// none, else wrapped at `width`. Logical pixels, not rounded.
    virtual core::Size measure(std::string_view text, const TextFont& font, std::optional<double> width) const = 0;
};

}  // namespace app
