/*
 * Validates, converts, trims, segments and case-maps UTF-8 text. Scans that need only code points
 * walk the bytes with ICU's UTF-8 macros, while segmentation, normalization and most case mapping
 * go through a UTF-16 `UnicodeString` and back. ASCII input takes shortcuts where the result is
 * the same without ICU's data. When ICU cannot supply a break iterator or normalizer, the
 * functions return an empty or unchanged result instead of throwing.
 */
#include "Core/System/Text.hpp"
#include "Core/System/IcuString.hpp"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace core::text {
namespace {

using icustring::fromUTF8;
using icustring::toUTF8;

// Gives null when ICU reports a failure, so callers check the pointer, or pass it on where null
// has a meaning, as `capitalized` does.
std::unique_ptr<icu::BreakIterator> makeBreakIterator(bool words, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(words ? icu::BreakIterator::createWordInstance(locale, status)
                                                 : icu::BreakIterator::createCharacterInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    return it;
}

}  // namespace

bool isValidUTF8(std::string_view text) {
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    while (i < length) {
        UChar32 c;
        // Moves `i` past one sequence and makes `c` negative when that sequence is ill-formed;
        // since `i` advances either way, the loop ends.
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string decodeUTF8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    int32_t i = 0;
    const auto length = static_cast<int32_t>(bytes.size());
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            // The UTF-8 bytes of U+FFFD, one for each ill-formed sequence the macro steps over.
            // Being three bytes, it can make the output longer than the reserved size.
            out += "\xEF\xBF\xBD";
        } else {
            // Well-formed sequences are copied as their original bytes, from `start` to the
            // advanced `i`, so valid input comes back unchanged.
            out.append(bytes.data() + start, std::size_t(i - start));
        }
    }
    return out;
}

std::u16string toUTF16(std::string_view text) {
    const auto u = fromUTF8(text);
    // The length is passed explicitly because the buffer of a `UnicodeString` need not end in a
    // zero. The copy is made while `u` is still alive.
    return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), std::size_t(u.length()));
}

std::string toUTF8(std::u16string_view text) {
    icu::UnicodeString u(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
    return toUTF8(u);
}

std::size_t utf16Length(std::string_view text) { return std::size_t(fromUTF8(text).length()); }

bool isWhitespace(char32_t scalar) {
    // ASCII's white space, answered without ICU's property tables: text is mostly ASCII, and a
    // selection is trimmed at every gesture.
    if (scalar < 0x80) return scalar == ' ' || (scalar >= '\t' && scalar <= '\r');
    // Covers, for example, the no-break space U+00A0 and the line separator U+2028, but not the
    // zero width space U+200B, which lacks the property.
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_WHITE_SPACE);
}

std::string trim(std::string_view text) { return std::string(trimmedView(text)); }

// Moves `start` forward and `end` backward over white space and returns what lies between. The
// result points into the storage of `text`, so it must not outlive it. An ill-formed sequence
// counts as content and stops the trimming on its side.
std::string_view trimmedView(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        // Decoding moves a copy of the position, and `start` takes it over only once the scalar
        // proves to be white space; otherwise the first kept character would be cut off.
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isWhitespace(char32_t(c))) break;
        start = next;
    }
    int32_t end = length;
    // Stopping at `start` makes text of white space only come out empty: for two spaces `start` is
    // already 2, equal to `end`, and nothing is scanned backward.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, 0, previous, c);
        if (c < 0 || !isWhitespace(char32_t(c))) break;
        end = previous;
    }
    return text.substr(std::size_t(start), std::size_t(end - start));
}

bool isBlank(std::string_view text) { return trimmedView(text).empty(); }

std::vector<char32_t> scalars(std::string_view text) {
    std::vector<char32_t> out;
    // A scalar takes at least one byte, so the byte count is an upper bound and the vector does
    // not grow again.
    out.reserve(text.size());
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        out.push_back(c < 0 ? char32_t(0xFFFD) : char32_t(c));
    }
    return out;
}

std::string fromScalar(char32_t scalar) {
    uint8_t buffer[4];
    int32_t i = 0;
    UBool error = false;
    U8_APPEND(buffer, i, 4, UChar32(scalar), error);
    // The macro reports an error for values UTF-8 cannot encode, such as the surrogate U+D800 or
    // anything above U+10FFFF; these become U+FFFD.
    if (error) return "\xEF\xBF\xBD";
    return std::string(reinterpret_cast<const char*>(buffer), std::size_t(i));
}

std::string fromScalars(const std::vector<char32_t>& values) {
    std::string out;
    for (char32_t c : values) out += fromScalar(c);
    return out;
}

namespace {

bool textIsASCII(std::string_view text) {
    // The cast matters where `char` is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// ASCII lower-cased byte by byte: what any locale gives for ASCII without an "I" (Turkish and
/// Azeri lower it to a dotless i).
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> out;
    // ASCII without ICU, as `graphemeCount` counts it: a break iterator would load ICU's break
    // rules (a quarter of a megabyte of its data) for a toast's message.
    if (textIsASCII(text)) {
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // CR LF is a single cluster, so "a\r\nb" gives three entries, while a CR alone or at
            // the end stands by itself.
            const bool pair = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            out.emplace_back(text.substr(i, pair ? 2 : 1));
            if (pair) ++i;
        }
        return out;
    }
    const auto u = fromUTF8(text);
    // The root locale keeps the clusters independent of the user's language, matching
    // `graphemeCount`.
    auto it = makeBreakIterator(false, icu::Locale::getRoot());
    if (!it) return out;
    it->setText(u);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        // `start` and `end` are UTF-16 offsets, so they index `u` and not the UTF-8 `text`. The
        // temporary substring borrows the buffer of `u`, and converting it makes the copy that is
        // kept.
        out.push_back(toUTF8(u.tempSubStringBetween(start, end)));
    }
    return out;
}

std::size_t graphemeCount(std::string_view text) {
    // Making a break iterator costs far more than counting: ASCII's only cluster of two is CR LF.
    if (textIsASCII(text)) {
        std::size_t pairs = 0;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i - 1] == '\r' && text[i] == '\n') ++pairs;
        }
        // "a\r\nb" has four bytes and one pair, giving 3, the same number of entries as
        // `graphemes` returns.
        return text.size() - pairs;
    }
    const auto u = fromUTF8(text);
    auto it = makeBreakIterator(false, icu::Locale::getRoot());
    if (!it) return 0;
    it->setText(u);
    std::size_t count = 0;
    // Puts the iterator at the start boundary, which is not counted; each later boundary closes
    // one cluster.
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* normalizer = icu::Normalizer2::getNFCInstance(status);
    // The normalizer belongs to ICU and is not freed here. On failure the text is returned as
    // given, so `canonicallyEqual` then compares the raw bytes.
    if (U_FAILURE(status)) return std::string(text);
    const auto u = fromUTF8(text);
    auto normalized = normalizer->normalize(u, status);
    if (U_FAILURE(status)) return std::string(text);
    return toUTF8(normalized);
}

// Identical bytes skip normalization. Otherwise a precomposed "é" (U+00E9) equals "e" followed by
// U+0301, as both compose to the same scalar.
bool canonicallyEqual(std::string_view a, std::string_view b) { return a == b || nfc(a) == nfc(b); }

std::string lowercasedRoot(std::string_view text) {
    if (textIsASCII(text)) return asciiLowercased(text);
    return toUTF8(fromUTF8(text).toLower(icu::Locale::getRoot()));
}

std::string uppercasedRoot(std::string_view text) { return toUTF8(fromUTF8(text).toUpper(icu::Locale::getRoot())); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Folding can change the length, so "straße" equals "STRASSE"; comparing lower-cased texts
    // would keep them apart.
    return fromUTF8(a).caseCompare(fromUTF8(b), U_FOLD_CASE_DEFAULT) == 0;
}

std::string lowercased(std::string_view text) {
    // An "I" sends even ASCII text to ICU, because its lower-case form depends on the default
    // locale.
    if (textIsASCII(text) && text.find('I') == std::string_view::npos) return asciiLowercased(text);
    return toUTF8(fromUTF8(text).toLower(icu::Locale::getDefault()));
}

std::string uppercased(std::string_view text) { return toUTF8(fromUTF8(text).toUpper(icu::Locale::getDefault())); }

// The word iterator sets where a capital goes, and everything between those places is lowered:
// "hELLO wORLD" becomes "Hello World" in English. The flag makes ICU title-case exactly the
// character at each boundary instead of searching ahead for a better one.
std::string capitalized(std::string_view text) {
    auto u = fromUTF8(text);
    auto it = makeBreakIterator(true, icu::Locale::getDefault());
    // toTitle takes ownership of nothing; a null iterator means "words".
    u.toTitle(it.get(), icu::Locale::getDefault(), U_TITLECASE_NO_BREAK_ADJUSTMENT);
    return toUTF8(u);
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    const auto u = fromUTF8(text);
    auto it = makeBreakIterator(true, icu::Locale::getDefault());
    if (!it) return out;
    it->setText(u);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        const auto status = it->getRuleStatus();
        // The iterator also stops around spaces and punctuation; the rule status describes the
        // segment just passed, and this range marks those that are not words. "Hi, you" keeps "Hi"
        // and "you".
        if (status >= UBRK_WORD_NONE && status < UBRK_WORD_NONE_LIMIT) continue;
        out.push_back(toUTF8(u.tempSubStringBetween(start, end)));
    }
    return out;
}

// `substr` shortens the count to what is there, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size check must come first: without it the unsigned subtraction would wrap and `substr`
    // would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Returns one more part than there are separators, keeping empty ones: "a,,b" gives "a", "", "b",
// and an empty text gives one empty part. `join` with the same separator restores the text.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Tests the index rather than whether `out` is empty, so leading empty parts keep their
        // separators.
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace core::text
