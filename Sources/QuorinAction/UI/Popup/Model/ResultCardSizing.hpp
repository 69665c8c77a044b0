#pragma once

#include <optional>
#include <string_view>

#include "Core/Actions/FileOutputKind.hpp"
#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Model/TextMeasurer.hpp"

namespace app {

/// What the result card's size depends on, read from the payload, the popup and the loaded
/// preview facts.
struct ResultCardSizeInput {
    /// The body text as drawn: the plain result, or every change segment joined when the
    /// changes show (deleted passages stay in the text, so they count).
    std::string_view measuredText;
    std::string_view title;
    /// The change-highlighting toggle shows in the header (changes found, no file).
    bool showsDiffToggle = false;
    bool showsFollowUp = false;
    /// The file's kind after a failed text load counts as other; none without a file.
    std::optional<core::FileOutputKind> fileKind;
    /// When user-sized, the size the user gave the card; else an upper bound.
    std::optional<core::Size> maxSize;
    bool isUserSized = false;
    std::optional<core::Size> previewImageSize;
    std::optional<core::Size> previewPDFPageSize;
    std::optional<std::string_view> previewFileText;
};

/// The result card's sizing: natural text sizes measured through a `TextMeasurer`, bounded by
/// floors, ceilings, the popup's size and the user's. Logical pixels. Pure.
struct ResultCardSizing {
    ResultCardSizing() = delete;

    static constexpr double headerHeight = 44;
    static constexpr double footerHeight = 46;
    static constexpr double textHorizontalPadding = 16;
    static constexpr double textVerticalPadding = 8;
    static constexpr double extraTextWidth = 33;
    static constexpr double extraTextHeight = 106;
    static constexpr double widthFloor = 220;
    static constexpr double followUpWidthFloor = 340;
    static constexpr double widthCeiling = 320;
    static constexpr double followUpWidthCeiling = 400;
    static constexpr double heightFloor = 200;
    static constexpr double heightCeiling = 280;
    static constexpr double blankTitleHeaderWidth = 220;

    /// The body font (13.5 regular, 3.5 between lines), the title font (13 semibold) and a
    /// text file's font (12 regular, monospaced).
    static TextFont bodyFont();
    static TextFont titleFont();
    static TextFont fileTextFont();

    /// `value` between `lo` and `hi`; the maximum never falls below the minimum.
    static double bounded(double value, double lo, double hi);

    static double naturalTextWidth(std::string_view measuredText, const TextMeasurer& measurer);
    static double naturalHeaderWidth(std::string_view title, bool showsDiffToggle, const TextMeasurer& measurer);
    static double fileTextNaturalWidth(std::optional<std::string_view> fileText, const TextMeasurer& measurer);

    /// A text card's width from its natural width: default bounds without a user width; the
    /// user width (at least the floor) when user-sized; else bounded by the user width.
    static double cardWidth(double naturalWidth, bool showsFollowUp, bool isUserSized,
                            std::optional<double> userWidth);
    /// An image or PDF card's size from the preview's size; rounded up to whole pixels.
    static core::Size imageCardSize(std::optional<core::Size> imageSize, std::optional<core::Size> userSize,
                                    bool isUserSized);

    static double width(const ResultCardSizeInput& input, const TextMeasurer& measurer);
    static double height(const ResultCardSizeInput& input, double cardWidth, const TextMeasurer& measurer);
    static core::Size size(const ResultCardSizeInput& input, const TextMeasurer& measurer);
};

}  // namespace app
