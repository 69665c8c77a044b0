/*
 * Trims blank characters and splits text into lines for code that reads comment headers. Both
 * functions return views into the caller's text, so that text must outlive the results.
 */
#include "Core/Extensions/HeaderText.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace core::headerText {

namespace {

/// The length of the leading horizontal space of `text`, in bytes.
std::size_t leadingBlank(std::string_view text) {
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        std::int32_t next = offset;
        UChar32 scalar = 0;
        U8_NEXT(text.data(), next, length, scalar);
        // Malformed UTF-8 decodes to a negative scalar; trimming stops there, so such bytes stay
        // in the text.
        if (scalar < 0 || !u_isblank(scalar)) break;
        offset = next;
    }
    return static_cast<std::size_t>(offset);
}

std::size_t trailingBlank(std::string_view text) {
    std::int32_t end = static_cast<std::int32_t>(text.size());
    while (end > 0) {
        std::int32_t previous = end;
        UChar32 scalar = 0;
        U8_PREV(text.data(), 0, previous, scalar);
        if (scalar < 0 || !u_isblank(scalar)) break;
        end = previous;
    }
    return text.size() - static_cast<std::size_t>(end);
}

}  // namespace

std::string_view trimHorizontal(std::string_view text) {
    text.remove_prefix(leadingBlank(text));
    // Measured on the already shortened view: an all-blank text is empty by now, so no byte is
    // removed twice.
    text.remove_suffix(trailingBlank(text));
    return text;
}

std::vector<std::string_view> lines(std::string_view text, bool crlfCountsTwice) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find_first_of("\r\n", start);
        // The rest is added even when empty, so "a\n" gives "a" and "".
        if (end == std::string_view::npos) {
            result.push_back(text.substr(start));
            break;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
        // With this skip "a\r\nb" gives "a", "b"; without it the "\n" ends a line of its own: "a",
        // "", "b".
        if (text[end] == '\r' && start < text.size() && text[start] == '\n' && !crlfCountsTwice) ++start;
    }
    return result;
}

}  // namespace core::headerText
