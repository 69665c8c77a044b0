#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Popup/Model/TextMeasurer.hpp"

namespace testsupport {

/// Every character (scalar) is `advance` wide and every line `lineHeight` plus the font's line
/// spacing high; paragraphs break at "\n" and wrap at the width by character count.
class FixedAdvanceMeasurer final : public app::TextMeasurer {
public:
    static constexpr double advance = 7;
    static constexpr double lineHeight = 17;

    double width(std::string_view text, const app::TextFont&) const override {
        return static_cast<double>(core::text::scalars(text).size()) * advance;
    }

    core::Size measure(std::string_view text, const app::TextFont& font, std::optional<double> width) const override {
        ++calls;
        double widest = 0;
        double lines = 0;
        const double perLine = width ? std::max(1.0, std::floor(*width / advance)) : 0;
        for (const auto& paragraph : core::text::split(text, '\n')) {
            const double length = static_cast<double>(core::text::scalars(paragraph).size());
            const double paragraphLines = width ? std::max(1.0, std::ceil(length / perLine)) : 1;
            lines += paragraphLines;
            widest = std::max(widest, width ? std::min(length, perLine) * advance : length * advance);
        }
        return {widest, lines * (lineHeight + font.lineSpacing)};
    }

    mutable int calls = 0;
};

/// `count` lines of "line".
inline std::string manyLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? "\nline" : "line");
    return text;
}

}  // namespace testsupport
