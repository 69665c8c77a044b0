#pragma once

#include <unicode/utf8.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Core/System/Text.hpp"
#include "Core/System/URL.hpp"

namespace app {

/// Finds the links a reader would click in a text: URLs with a scheme, mail addresses, and bare
/// domain names whose last label is a top-level domain of the public-suffix list (read once from
/// Debian's list). Links of every scheme are reported, so that callers can skip the ones they do
/// not open while the text inside them (the domain of a mail address) is not found again.
/// Thread-safe.
class LinkDetector final {
public:
    struct Link {
        std::size_t location = 0;  // UTF-16 units into the text searched
        std::size_t length = 0;    // UTF-16 units
        std::string matched;       // the characters of the range
        /// The link's URL text, not yet encoded (`toURL` makes it a URL): as written for a URL
        /// with a scheme, "http://" + the text for a bare domain, "mailto:" + the text for a
        /// mail address.
        std::string url;
    };

    LinkDetector() = delete;

    /// The links of `text` in order of appearance, none overlapping.
    static std::vector<Link> links(std::string_view text);
    /// Appends the links of one word (a run of text without white space) that starts
    /// `wordUTF16Offset` units into the text searched; for callers that walk the words themselves.
    static void addLinks(std::string_view word, std::size_t wordUTF16Offset, std::vector<Link>& found);
    /// Whether `label` (any case) is a top-level domain of the public-suffix list's ICANN part.
    static bool isTopLevelDomain(std::string_view label);
    /// `text` as a URL: a non-ASCII host in its IDNA ASCII form, other non-ASCII bytes and
    /// stray "%" percent-encoded. Nothing when that still does not parse.
    static std::optional<core::URL> toURL(std::string_view text);
    /// Calls `visit` with each run of text between white space (with its offset in UTF-16 units)
    /// for which `mayMatch` holds. One pass over the bytes, ended early when `visit` answers false
    /// (a `visit` answering nothing walks the whole text).
    template <class MayMatch, class Visit>
    static void forEachWord(std::string_view text, MayMatch&& mayMatch, Visit&& visit);
    /// Whether a word has what every link has: "://", "@", or a dot before a letter.
    static bool mayHoldLink(std::string_view word);
    /// Whether a word could hold a local or private network address: "localhost" in any case, or
    /// a digit followed by a dot.
    static bool mayHoldLocalAddress(std::string_view word);
    /// The first `count` characters (grapheme clusters) of `text`, reading no further than needed.
    static std::string_view prefix(std::string_view text, std::size_t count);
};

template <class MayMatch, class Visit>
void LinkDetector::forEachWord(std::string_view text, MayMatch&& mayMatch, Visit&& visit) {
    std::size_t utf16Position = 0;  // of byte `i`
    std::size_t wordUTF16Offset = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    bool walking = true;
    auto finish = [&](std::size_t end) {
        if (end <= start) return;
        const auto word = text.substr(start, end - start);
        if (!mayMatch(word)) return;
        if constexpr (std::is_same_v<decltype(visit(word, wordUTF16Offset)), bool>) {
            walking = visit(word, wordUTF16Offset);
        } else {
            visit(word, wordUTF16Offset);
        }
    };
    while (walking && i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t scalar = c;
        if (c >= 0x80) {
            // One scalar; a malformed sequence counts as one unit that is no space (U+FFFD).
            auto at = static_cast<int32_t>(i);
            UChar32 decoded = 0;
            U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), decoded);
            length = static_cast<std::size_t>(at) - i;
            scalar = decoded < 0 ? 0xFFFD : static_cast<char32_t>(decoded);
        }
        const std::size_t units = scalar > 0xFFFF ? 2 : 1;
        const bool space = c < 0x80 ? (c == ' ' || (c >= 0x09 && c <= 0x0D)) : core::text::isWhitespace(scalar);
        if (space) {
            finish(i);
            if (!walking) return;
            start = i + length;
            wordUTF16Offset = utf16Position + units;
        }
        utf16Position += units;
        i += length;
    }
    finish(text.size());
}

}  // namespace app
