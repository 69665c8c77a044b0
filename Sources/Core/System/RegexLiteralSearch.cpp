/*
 * Reduces a pattern to a literal UTF-16 phrase and scans for it with a table of shifts. `of`
 * strips comments and the outer `\b`s and gives nothing if any other syntax is left; the
 * constructor then derives the shifts, which `find` only reads. The folding functions stand apart:
 * `find` does not consult them, so for a case-insensitive search the caller has to test the text's
 * units with `foldsToAscii` itself.
 */
#include "Core/System/RegexLiteralSearch.hpp"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <bitset>
#include <memory>

namespace core {

namespace {

// Characters that stand for themselves in the engine's syntax (outside sets, without the
// free-spacing flag, which a phrase cannot switch on).
bool plain(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // Bytes from 0x80 up are refused as well, so a phrase is pure ASCII and its units can index
    // the 128-entry `skip_`.
    return std::string_view(" _-,:;@/!%&=<>~'\"`").find(c) != std::string_view::npos;
}

char16_t lower(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
}

struct AsciiFolding {
    std::bitset<0x10000> units;
};

AsciiFolding makeAsciiFolding() {
    AsciiFolding out;
    bool supplementary = false;
    const auto add = [&](UChar32 c) {
        if (c < 0x80) return;
        if (c > 0xFFFF) {
            supplementary = true;
        } else {
            out.units.set(static_cast<std::size_t>(c));
        }
    };
    for (UChar32 c = 0x80; c <= 0xFFFF; ++c) {
        if (RegexLiteralSearch::foldingHasAscii(c)) add(c);
    }
    // Beyond the BMP only characters that change when folded can fold to anything else.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet changing(u"[[:Changes_When_Casefolded:]&[\\U00010000-\\U0010FFFF]]", status);
    // Without the set nothing is known about these characters, so all surrogates are counted.
    if (U_FAILURE(status)) {
        supplementary = true;
    } else {
        for (int32_t r = 0; r < changing.getRangeCount(); ++r) {
            for (UChar32 c = changing.getRangeStart(r); c <= changing.getRangeEnd(r); ++c) {
                if (RegexLiteralSearch::foldingHasAscii(c)) add(c);
            }
        }
    }
    // What the engine's case closure puts beside ASCII characters.
    icu::UnicodeSet closure(0, 0x7F);
    closure.closeOver(USET_CASE_INSENSITIVE);
    for (int32_t r = 0; r < closure.getRangeCount(); ++r) {
        for (UChar32 c = closure.getRangeStart(r); c <= closure.getRangeEnd(r); ++c) add(c);
    }
    // A lone UTF-16 unit does not tell which supplementary character it belongs to, so one such
    // character marks the whole surrogate range.
    if (supplementary) {
        for (UChar32 c = 0xD800; c <= 0xDFFF; ++c) out.units.set(static_cast<std::size_t>(c));
    }
    return out;
}

}  // namespace

std::optional<RegexLiteralSearch> RegexLiteralSearch::of(std::string_view pattern, bool caseInsensitive) {
    // Comments first: they may stand anywhere and end at the first parenthesis.
    std::string bare;
    // With comments gone first, `(?#x)\bcopy\b` becomes `\bcopy\b`, and the checks below find both
    // `\b`s at the ends.
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.substr(i, 3) == "(?#") {
            const auto end = pattern.find(')', i);
            if (end == std::string_view::npos) return std::nullopt;
            i = end + 1;
        } else {
            bare.push_back(pattern[i++]);
        }
    }
    std::string_view rest = bare;
    bool bounded = false;
    if (rest.starts_with("\\b")) {
        bounded = true;
        rest.remove_prefix(2);
    }
    if (rest.ends_with("\\b")) {
        bounded = true;
        rest.remove_suffix(2);
    }
    // A pattern of nothing but `\b` or comments stops here, because `find` reads the phrase's last
    // unit and needs one to exist.
    if (rest.empty()) return std::nullopt;
    std::u16string phrase;
    for (const char c : rest) {
        if (!plain(c)) return std::nullopt;
        const auto unit = static_cast<char16_t>(c);
        phrase.push_back(caseInsensitive ? lower(unit) : unit);
    }
    return RegexLiteralSearch(std::move(phrase), caseInsensitive, bounded);
}

RegexLiteralSearch::RegexLiteralSearch(std::u16string phrase, bool caseInsensitive, bool bounded)
    : phrase_(std::move(phrase)), caseInsensitive_(caseInsensitive), bounded_(bounded) {
    const auto n = static_cast<int32_t>(phrase_.size());
    skip_.fill(n);
    // Later occurrences overwrite earlier ones, keeping the smallest shift. The last unit is left
    // out, since its shift of 0 would stall the scan: "copy" gives c 3, o 2, p 1 and y the full 4.
    for (int32_t i = 0; i + 1 < n; ++i) skip_[phrase_[static_cast<std::size_t>(i)]] = n - 1 - i;
}

char16_t RegexLiteralSearch::key(char16_t unit) const { return caseInsensitive_ ? lower(unit) : unit; }

int32_t RegexLiteralSearch::find(const char16_t* text, int32_t length, int32_t from) const {
    const auto n = static_cast<int32_t>(phrase_.size());
    const char16_t last = phrase_.back();
    // For "copy" in "a copy" the first window ends at "o", shifts by 2 and matches at 2. A text
    // shorter than the phrase makes the bound negative and gives -1.
    for (int32_t at = from < 0 ? 0 : from; at <= length - n;) {
        const char16_t end = key(text[at + n - 1]);
        if (end == last) {
            int32_t i = 0;
            while (i < n - 1 && key(text[at + i]) == phrase_[static_cast<std::size_t>(i)]) ++i;
            if (i == n - 1) return at;
        }
        // A unit that is not ASCII is in no phrase: the window moves past it.
        at += end < 0x80 ? skip_[end] : n;
    }
    return -1;
}

bool RegexLiteralSearch::foldingHasAscii(char32_t scalar) {
    const auto c = static_cast<UChar32>(scalar);
    if (u_foldCase(c, U_FOLD_CASE_DEFAULT) < 0x80) return true;
    UChar source[2];
    int32_t sourceLength = 0;
    // The single-character folding above misses expansions: ß becomes "ss" only in the full string
    // folding.
    U16_APPEND_UNSAFE(source, sourceLength, c);
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(folded, 8, source, sourceLength, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return true;  // longer than any folding: count it, to be safe
    for (int32_t i = 0; i < length; ++i) {
        if (folded[i] < 0x80) return true;
    }
    return false;
}

bool RegexLiteralSearch::foldsToAscii(char16_t unit) {
    if (unit < 0x80) return false;
    // Built by the first call with a non-ASCII unit; concurrent first callers wait for that one
    // build.
    static const auto table = std::make_unique<const AsciiFolding>(makeAsciiFolding());
    return table->units.test(unit);
}

}  // namespace core
