/*
 * Computes the result card's size from its text, title, file kind and limits. The width is settled
 * first, because the text height comes from wrapping at that width. Without a file, the body and
 * header widths compete and the larger is bounded; images and PDF pages go by aspect ratio, text
 * files by their own text, and other files by fixed numbers. A size set by the user overrides most
 * of this.
 */
#include "QuorinAction/UI/Popup/Model/ResultCardSizing.hpp"

#include <algorithm>
#include <cmath>

#include "Core/System/Text.hpp"

namespace app {

namespace {

bool isBlankOrNone(std::optional<std::string_view> text) {
    return !text || core::text::trimmedView(*text).empty();
}

double textWidth(std::string_view text, const TextFont& font, const TextMeasurer& measurer) {
    const auto trimmed = core::text::trimmedView(text);
    if (trimmed.empty()) return 0;
    // Measured without a wrap width, so a long line reports its full length. A width of 120.3
    // becomes 121 + 33 = 154.
    return std::ceil(measurer.measure(trimmed, font, std::nullopt).width) + ResultCardSizing::extraTextWidth;
}

double textHeight(std::string_view text, const TextFont& font, double cardWidth, const TextMeasurer& measurer) {
    const auto trimmed = core::text::trimmedView(text);
    if (trimmed.empty()) return ResultCardSizing::heightFloor;
    // A 320 wide card wraps its text at 320 - 2 * 16 = 288; the zero floor keeps a card narrower
    // than its padding from passing a negative width.
    const double wrapWidth = std::max(0.0, cardWidth - 2 * ResultCardSizing::textHorizontalPadding);
    return std::ceil(measurer.measure(trimmed, font, wrapWidth).height) + ResultCardSizing::extraTextHeight;
}

}  // namespace

TextFont ResultCardSizing::bodyFont() { return {13.5, 400, false, 3.5}; }
TextFont ResultCardSizing::titleFont() { return {13, 600, false, 0}; }
TextFont ResultCardSizing::fileTextFont() { return {12, 400, true, 0}; }

double ResultCardSizing::bounded(double value, double lo, double hi) {
    // When the limits cross, the lower one wins: bounded(300, 340, 250) gives 340. std::clamp
    // would be undefined there.
    return std::min(std::max(value, lo), std::max(lo, hi));
}

double ResultCardSizing::naturalTextWidth(std::string_view measuredText, const TextMeasurer& measurer) {
    return textWidth(measuredText, bodyFont(), measurer);
}

double ResultCardSizing::naturalHeaderWidth(std::string_view title, bool showsDiffToggle,
                                            const TextMeasurer& measurer) {
    const auto trimmed = core::text::trimmedView(title);
    if (trimmed.empty()) return blankTitleHeaderWidth;
    // A title measuring 100.4 needs 101 + 86 + 74 = 261 with the toggle and 235 without it.
    return std::ceil(measurer.measure(trimmed, titleFont(), std::nullopt).width) + 86 + (showsDiffToggle ? 74 : 48);
}

double ResultCardSizing::fileTextNaturalWidth(std::optional<std::string_view> fileText,
                                              const TextMeasurer& measurer) {
    if (isBlankOrNone(fileText)) return 0;
    return textWidth(*fileText, fileTextFont(), measurer);
}

double ResultCardSizing::cardWidth(double naturalWidth, bool showsFollowUp, bool isUserSized,
                                   std::optional<double> userWidth) {
    const double floor = showsFollowUp ? followUpWidthFloor : widthFloor;
    // The ceiling applies only without a user width. A natural width of 500 with the follow-up
    // field gives 400 here, but stays 500 under an upper bound of 600.
    if (!userWidth) return bounded(naturalWidth, floor, showsFollowUp ? followUpWidthCeiling : widthCeiling);
    if (isUserSized) return std::max(*userWidth, floor);
    return bounded(naturalWidth, floor, *userWidth);
}

core::Size ResultCardSizing::imageCardSize(std::optional<core::Size> imageSize, std::optional<core::Size> userSize,
                                           bool isUserSized) {
    // The user's size is taken as it is, with no floor and no rounding.
    if (isUserSized && userSize) return *userSize;
    const auto rounded = [](double w, double h) { return core::Size{std::ceil(w), std::ceil(h)}; };
    // Covers a preview that has not loaded, and keeps a zero height out of the division below.
    if (!imageSize || imageSize->width <= 0 || imageSize->height <= 0) {
        return rounded(userSize ? std::max(userSize->width, 340.0) : 370, 290);
    }
    if (imageSize->width <= 160 && imageSize->height <= 160) {
        return rounded(userSize ? std::max(userSize->width, 320.0) : 320, 240);
    }
    const double aspect = imageSize->width / imageSize->height;
    // A tall image of aspect 0.8 gives 0.8 * 238 + 64 = 254.4, which is raised to 320, for a card
    // of 320 by 380.
    if (aspect < 0.85) return rounded(std::clamp(aspect * (380 - 142) + 64, 320.0, 370.0), 380);
    if (aspect <= 1.35) return rounded(350, 330);
    const double height = aspect > 2 ? 250 : 275;
    const double raw = aspect * (height - 142) + 56;
    // Aspect 3 gives 3 * 108 + 56 = 380, which is used as it is. Aspect 4 gives 488, cut to 460
    // unless the user width is larger: with 600 it stays 488.
    const double cap = userSize && userSize->width > 460 ? userSize->width : 460;
    return rounded(raw <= 370 ? 370 : std::min(raw, cap), height);
}

double ResultCardSizing::width(const ResultCardSizeInput& input, const TextMeasurer& measurer) {
    const std::optional<double> userWidth =
        input.maxSize ? std::optional<double>(input.maxSize->width) : std::nullopt;
    if (!input.fileKind) {
        double natural = naturalTextWidth(input.measuredText, measurer);
        // The title can widen only a card that sizes itself; a user-sized card keeps its width
        // however long the title is.
        if (!input.isUserSized) {
            natural = std::max(natural, naturalHeaderWidth(input.title, input.showsDiffToggle, measurer));
        }
        return cardWidth(natural, input.showsFollowUp, input.isUserSized, userWidth);
    }
    switch (*input.fileKind) {
        case core::FileOutputKind::image:
            return imageCardSize(input.previewImageSize, input.maxSize, input.isUserSized).width;
        case core::FileOutputKind::pdf:
            return imageCardSize(input.previewPDFPageSize, input.maxSize, input.isUserSized).width;
        case core::FileOutputKind::text:
            // The follow-up field never shows with a file.
            return cardWidth(fileTextNaturalWidth(input.previewFileText, measurer), false, input.isUserSized,
                             userWidth);
        case core::FileOutputKind::other:
            return userWidth ? std::max(*userWidth, 340.0) : 370;
    }
    return widthCeiling;
}

double ResultCardSizing::height(const ResultCardSizeInput& input, double cardWidth, const TextMeasurer& measurer) {
    // The user's height is exact, so even the floor does not apply; otherwise maxSize only caps
    // the height, and a cap below 200 still yields 200 for text.
    if (input.isUserSized && input.maxSize) return input.maxSize->height;
    const double maxCardHeight = input.maxSize ? input.maxSize->height : heightCeiling;
    if (!input.fileKind) {
        return bounded(textHeight(input.measuredText, bodyFont(), cardWidth, measurer), heightFloor, maxCardHeight);
    }
    switch (*input.fileKind) {
        case core::FileOutputKind::image:
            return imageCardSize(input.previewImageSize, input.maxSize, input.isUserSized).height;
        case core::FileOutputKind::pdf:
            return imageCardSize(input.previewPDFPageSize, input.maxSize, input.isUserSized).height;
        case core::FileOutputKind::text: {
            // The blank check also guards the dereference, since the text is none until it has
            // loaded.
            const double natural = isBlankOrNone(input.previewFileText)
                                       ? heightFloor
                                       : textHeight(*input.previewFileText, fileTextFont(), cardWidth, measurer);
            return bounded(natural, heightFloor, maxCardHeight);
        }
        case core::FileOutputKind::other:
            return 340;
    }
    return heightFloor;
}

core::Size ResultCardSizing::size(const ResultCardSizeInput& input, const TextMeasurer& measurer) {
    // The same width must go into height, or the text would be measured at a different wrap from
    // the one drawn.
    const double w = width(input, measurer);
    return {w, height(input, w, measurer)};
}

}  // namespace app
