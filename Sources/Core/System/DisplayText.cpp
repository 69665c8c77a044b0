/*
 * Turns text into a short single line for display. One pass over the scalars drops controls and
 * direction marks, folds line breaks into spaces and notes whether a right-to-left letter was
 * kept. The result is then cut by grapheme clusters, and the isolate goes on last, so the cut
 * cannot lose its closing mark.
 */
#include "Core/System/DisplayText.hpp"

#include <unicode/uchar.h>

#include <vector>

#include "Core/System/Text.hpp"

namespace core::displaytext {
namespace {

constexpr char32_t kFirstStrongIsolate = 0x2068;
constexpr char32_t kPopDirectionalIsolate = 0x2069;
// No cluster of real text holds this many scalars; a longer one is cut like a long title.
constexpr std::size_t kScalarsPerCluster = 16;

bool breaksLine(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool isDirectionFormatting(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool isRightToLeft(char32_t c) {
    const auto direction = u_charDirection(static_cast<UChar32>(c));
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

}  // namespace

std::string shown(std::string_view text, std::size_t maxCharacters) {
    const std::string valid = text::isValidUTF8(text) ? std::string(text) : text::decodeUTF8Lossy(text);
    // Only a bounded head is looked at closely: a title of a million characters costs no more
    // than one that fits.
    const std::size_t scalarLimit = (maxCharacters + 1) * kScalarsPerCluster;
    std::vector<char32_t> kept;
    bool pendingSpace = false;
    bool rightToLeft = false;
    bool cutShort = false;
    for (const char32_t c : text::scalars(valid)) {
        // With the default limit of 100 the pass stops at 101 × 16 = 1616 kept scalars. The flag
        // forces the ellipsis even if those form few clusters.
        if (kept.size() >= scalarLimit) {
            cutShort = true;
            break;
        }
        // Must come before isControl, which also matches tabs and line feeds and would drop them
        // without a space. The space waits for the next kept scalar: "a\n\nb" gives "a b", and a
        // trailing break adds nothing.
        if (breaksLine(c)) {
            pendingSpace = !kept.empty() && kept.back() != U' ';
            continue;
        }
        if (c == U' ' && kept.empty()) continue;
        if (isControl(c) || isDirectionFormatting(c)) continue;
        if (pendingSpace) kept.push_back(U' ');
        pendingSpace = false;
        rightToLeft = rightToLeft || isRightToLeft(c);
        kept.push_back(c);
    }
    while (!kept.empty() && kept.back() == U' ') kept.pop_back();
    std::string result = text::fromScalars(kept);
    auto clusters = text::graphemes(result);
    if (clusters.size() > maxCharacters || cutShort) {
        // The ellipsis takes one place: 101 clusters under a limit of 100 keep 99.
        clusters.resize(std::min(clusters.size(), maxCharacters > 0 ? maxCharacters - 1 : 0));
        while (!clusters.empty() && clusters.back() == " ") clusters.pop_back();
        result = text::join(clusters, "") + "…";
    }
    if (rightToLeft) result = text::fromScalar(kFirstStrongIsolate) + result + text::fromScalar(kPopDirectionalIsolate);
    return result;
}

}  // namespace core::displaytext
