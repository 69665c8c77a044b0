/*
 * Sorts a mouse cursor into a kind, by exact name where the name is known and otherwise by the
 * silhouette of its opaque pixels. The image path counts opaque pixels per row, crops to their
 * bounding box, and tests the profile of row widths in a fixed order: beam, arrow, pointing hand.
 * A shape that fits none stays unknown. Nothing is kept between calls, so they need no order.
 */
#include "Gleaner/CursorClassifier.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

namespace gleaner::CursorClassifier {
namespace {

constexpr std::uint32_t opaqueAlpha = 24;  // alpha bytes above this count as opaque

double average(const std::vector<int>& rows, std::size_t first, std::size_t count) {
    if (count == 0) return 0;
    return static_cast<double>(std::accumulate(rows.begin() + static_cast<std::ptrdiff_t>(first),
                                               rows.begin() + static_cast<std::ptrdiff_t>(first + count), 0LL)) /
           static_cast<double>(count);
}

}  // namespace

CursorClass classifyName(std::string_view name) {
    // Names of the core cursor font and of the freedesktop cursor themes.
    static constexpr std::array<std::pair<std::string_view, CursorClass>, 17> names{{
        {"xterm", CursorClass::beam},
        {"text", CursorClass::beam},
        {"ibeam", CursorClass::beam},
        {"vertical-text", CursorClass::beam},
        {"left_ptr", CursorClass::arrow},
        {"default", CursorClass::arrow},
        {"arrow", CursorClass::arrow},
        {"top_left_arrow", CursorClass::arrow},
        {"hand1", CursorClass::pointingHand},
        {"hand2", CursorClass::pointingHand},
        {"pointer", CursorClass::pointingHand},
        {"pointing_hand", CursorClass::pointingHand},
        {"not-allowed", CursorClass::other},
        {"crossed_circle", CursorClass::other},
        {"no-drop", CursorClass::other},
        {"circle", CursorClass::other},
        {"forbidden", CursorClass::other},
    }};
    // The match is exact and case-sensitive: "XTERM" comes back as unknown.
    for (const auto& [known, kind] : names) {
        if (known == name) return kind;
    }
    return CursorClass::unknown;
}

CursorClass classify(const CursorImage& image) {
    const int w = image.width;
    const int h = image.height;
    // The loop below indexes w * h elements, so a shorter vector is refused; a longer one is
    // accepted and its tail ignored. Casting before multiplying keeps the product out of int range
    // limits.
    if (w < 1 || h < 1 || image.pixels.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
        return CursorClass::unknown;
    }
    std::vector<int> counts(static_cast<std::size_t>(h), 0);
    int minX = w, maxX = -1, minY = h, maxY = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t pixel = image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                                     static_cast<std::size_t>(x)];
            if (((pixel >> 24) & 0xFFu) <= opaqueAlpha) continue;
            ++counts[static_cast<std::size_t>(y)];
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // maxX still holds -1 only if no pixel was opaque. Past this point the box is at least 1 by 1,
    // so no division below is by zero.
    if (maxX < 0) return CursorClass::unknown;

    const int boxW = maxX - minX + 1;
    const int boxH = maxY - minY + 1;
    const std::vector<int> rows(counts.begin() + minY, counts.begin() + maxY + 1);
    const int m = *std::max_element(rows.begin(), rows.end());
    const double widest = m;
    const double aspect = static_cast<double>(boxH) / boxW;

    // Averages the middle half of the box. With boxH 16 that is rows 4 to 12; serifs 7 wide around
    // a stem 1 wide give widest 7 and midAverage 1, under the limit of 3.5, so the shape is a
    // beam.
    const auto midFirst = static_cast<std::size_t>(boxH / 4);
    const auto midLast = static_cast<std::size_t>(3 * boxH / 4);
    const double midAverage = average(rows, midFirst, midLast - midFirst + 1);
    if (aspect >= 1.4 && widest <= 0.65 * boxH && midAverage <= 0.5 * widest) return CursorClass::beam;

    // Takes the topmost row of the greatest width. With boxH 16, a peak at row 11 gives 0.6875 and
    // can be an arrow; row 10 gives 0.625 and cannot.
    const auto peak = static_cast<std::size_t>(std::find(rows.begin(), rows.end(), m) - rows.begin());
    const double peakPosition = static_cast<double>(peak) / boxH;
    // At least one row, since a height under 4 would divide to 0 and make both averages 0.
    const auto band = static_cast<std::size_t>(boxH < 8 ? 1 : boxH / 4);
    const double topAverage = average(rows, 0, band);
    const double bottomAverage = average(rows, rows.size() - band, band);
    if (aspect >= 0.7 && aspect <= 1.3 && peakPosition >= 0.65 && topAverage <= 0.5 * widest &&
        bottomAverage >= 0.7 * widest) {
        return CursorClass::arrow;
    }

    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // An odd height picks the same row twice (5 rows: index 2 and 2), an even one the two middle
    // rows (6 rows: 2 and 3).
    const double median = (sorted[static_cast<std::size_t>((boxH - 1) / 2)] + sorted[static_cast<std::size_t>(boxH / 2)]) / 2.0;
    if (aspect >= 0.95 && aspect <= 1.5 && median >= 0.6 * widest && peakPosition >= 0.35 && peakPosition <= 0.65 &&
        topAverage <= 0.6 * widest && bottomAverage <= 0.9 * widest) {
        return CursorClass::pointingHand;
    }
    return CursorClass::unknown;
}

CursorClass classify(std::string_view name, const CursorImage& image) {
    const CursorClass named = classifyName(name);
    // A name known as `other` also ends the search here, without a look at the image.
    return named != CursorClass::unknown ? named : classify(image);
}

}  // namespace gleaner::CursorClassifier
