/*
 * Works out the text to show from a selection's plain, HTML and RTF forms, and counts over that
 * text. `formattedText` tries the forms in order and falls back to `text` when a conversion gives
 * nothing. `metrics` starts from its answer, so the counts match what is shown rather than the raw
 * `text`.
 */
#include "Gleaner/SelectionResult.hpp"

#include <unicode/utf8.h>

#include "Core/System/Text.hpp"
#include "Gleaner/HtmlTextExtractor.hpp"
#include "Gleaner/RtfReader.hpp"
#include "Gleaner/TextSanitizer.hpp"

namespace gleaner {

namespace {

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters pass through untouched.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The tag name at `at` (case-insensitive), followed by white space, "/" or ">".
bool blockTagAt(std::string_view html, std::size_t at) {
    static constexpr std::string_view kNames[] = {"br", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "p"};
    for (std::string_view name : kNames) {
        // `at` may equal the size, when "<" is the last character, but must not exceed it, or the
        // unsigned subtraction would wrap.
        if (html.size() - at < name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = asciiLower(html[at + i]) == name[i];
        if (!same) continue;
        const std::size_t after = at + name.size();
        // A name that ends the input has no delimiter after it and does not count.
        if (after >= html.size()) continue;
        if (html[after] == '/' || html[after] == '>') return true;
        // The delimiter is decoded as a whole character, since white space may be multi-byte. In
        // "<pre>" the name "p" matches, but "r" follows, so it is no block tag.
        auto index = static_cast<int32_t>(after);
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(html.data()), index, static_cast<int32_t>(html.size()), c);
        if (c >= 0 && core::text::isWhitespace(char32_t(c))) return true;
    }
    return false;
}

// Vertical tab and form feed are blank but do not separate pieces below: "a", U+000B, "b" is two
// words on one line.
bool isNewline(char32_t c) { return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85; }

// Counts the pieces between separators that hold something besides white space; a CR LF pair
// is one separator.
std::int64_t countNonBlankPieces(const std::vector<char32_t>& scalars, bool lineSeparatorBreaks) {
    // Blank pieces add nothing, so "a\r\n\r\nb" counts 2. U+2028 separates lines but not
    // paragraphs: "a", U+2028, "b" is two lines in one paragraph.
    std::int64_t count = 0;
    bool pieceHasContent = false;
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        const bool separator = c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2029 || (lineSeparatorBreaks && c == 0x2028);
        if (separator) {
            if (pieceHasContent) ++count;
            pieceHasContent = false;
            if (c == 0x0D && i + 1 < scalars.size() && scalars[i + 1] == 0x0A) ++i;
        } else if (!core::text::isWhitespace(c) && !isNewline(c)) {
            pieceHasContent = true;
        }
    }
    if (pieceHasContent) ++count;
    // Text made only of white space still counts as one.
    return std::max<std::int64_t>(count, 1);
}

}  // namespace

bool SelectionResult::hasBlockTags(std::string_view html) {
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (blockTagAt(html, at + 1)) return true;
    }
    return false;
}

std::optional<std::string> SelectionResult::plainTextFromHTML(std::string_view html) {
    auto text = HtmlTextExtractor::plainText(html);
    if (!text) return std::nullopt;
    return TextSanitizer::sanitize(*text);
}

std::optional<std::string> SelectionResult::plainTextFromRTF(std::string_view rtf) {
    // The stored string is decoded to bytes first. A failed decoding, a missing "{\rtf" start or a
    // document over the reader's cap all give nothing.
    const auto bytes = RichTextCoding::data(rtf);
    if (!bytes) return std::nullopt;
    auto text = RtfReader::plainText(*bytes);
    if (!text) return std::nullopt;
    return TextSanitizer::sanitize(*text);
}

std::string SelectionResult::formattedText() const {
    if (text.find_first_of("\r\n") != std::string::npos) return text;
    if (html && !html->empty() && hasBlockTags(*html)) {
        // An empty conversion does not end the search; the RTF is tried next.
        if (auto plain = plainTextFromHTML(*html); plain && !plain->empty()) return *plain;
    }
    if (rtf && !rtf->empty()) {
        if (auto plain = plainTextFromRTF(*rtf); plain && !plain->empty()) return *plain;
    }
    return text;
}

SelectionResult::ContentMetrics SelectionResult::metrics() const {
    const std::string formatted = formattedText();
    if (formatted.empty()) return {};
    ContentMetrics m;
    m.characters = static_cast<std::int64_t>(core::text::graphemeCount(formatted));
    const auto scalars = core::text::scalars(formatted);
    // A word is counted at its first character, so runs of blanks add nothing: " a  bc" gives 2.
    bool inWord = false;
    for (char32_t c : scalars) {
        const bool blank = core::text::isWhitespace(c) || isNewline(c);
        if (!blank && !inWord) ++m.words;
        inWord = !blank;
    }
    m.lines = countNonBlankPieces(scalars, true);
    m.paragraphs = countNonBlankPieces(scalars, false);
    return m;
}

}  // namespace gleaner
