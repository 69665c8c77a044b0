/*
 * Decides whether a text holds anything visible and trims what is invisible from its ends. It
 * walks the UTF-8 bytes scalar by scalar, and isInvisible judges each one, so the tests and the
 * trimming share one definition. A malformed sequence counts as visible in both directions.
 * Offsets are 32-bit, so a text must be shorter than 2 GiB.
 */
#include "Gleaner/TextSanitizer.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace gleaner {

namespace {

// The scalar at byte `i`, advancing `i`; a malformed sequence gives U+FFFD (visible).
char32_t nextScalar(std::string_view text, int32_t& i) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    return c < 0 ? char32_t(0xFFFD) : char32_t(c);
}

}  // namespace

bool TextSanitizer::isInvisible(char32_t scalar) {
    switch (scalar) {
        case 0x0000: case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085:
        case 0x00A0: case 0x200B: case 0x200C: case 0x200D: case 0x200E: case 0x200F: case 0x202A:
        case 0x202B: case 0x202C: case 0x202D: case 0x202E: case 0x2060: case 0xFEFF:
            return true;
        default: break;
    }
    // The category catches what the list above does not name: U+3000 is a space separator and
    // U+00AD a format character, so both are invisible.
    switch (u_charType(static_cast<UChar32>(scalar))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

bool TextSanitizer::isSubstantial(std::optional<std::string_view> text) {
    if (!text || text->empty()) return false;
    for (int32_t i = 0; i < static_cast<int32_t>(text->size());) {
        if (!isInvisible(nextScalar(*text, i))) return true;
    }
    return false;
}

bool TextSanitizer::isSelectionText(std::optional<std::string_view> text) {
    if (!isSubstantial(text)) return false;
    // U+FFFC is three bytes in UTF-8: EF BF BC.
    static constexpr std::string_view objectReplacement = "\xEF\xBF\xBC";
    std::string rest;
    rest.reserve(text->size());
    // Going byte by byte cannot split a character of valid UTF-8, because EF only ever starts a
    // sequence.
    for (std::size_t i = 0; i < text->size();) {
        if (text->compare(i, objectReplacement.size(), objectReplacement) == 0) {
            i += objectReplacement.size();
            continue;
        }
        rest.push_back((*text)[i++]);
    }
    // An equal size means no object was removed, so the first check still holds. U+FFFC followed
    // by a newline passes that check, but leaves only the newline here and is refused.
    return rest.size() == text->size() || isSubstantial(rest);
}

std::string TextSanitizer::trimInvisible(std::string_view text) {
    int32_t start = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (start < length) {
        int32_t next = start;
        if (!isInvisible(nextScalar(text, next))) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // Steps back one scalar, never before `start`. For two spaces, "a" and a newline, start
        // stops at 2 and end goes from 4 to 3, leaving "a"; invisible scalars between visible ones
        // stay.
        U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), start, previous, c);
        if (c >= 0 && !isInvisible(char32_t(c))) break;
        // A malformed sequence ends the trim and is kept, as in the forward loop.
        if (c < 0) break;
        end = previous;
    }
    return std::string(text.substr(std::size_t(start), std::size_t(end - start)));
}

std::optional<std::string> TextSanitizer::sanitize(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    auto trimmed = trimInvisible(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace gleaner
