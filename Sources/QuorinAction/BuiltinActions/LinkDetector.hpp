#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    /// Whether `label` (any case) is a top-level domain of the public-suffix list's ICANN part.
    static bool isTopLevelDomain(std::string_view label);
    /// `text` as a URL: a non-ASCII host in its IDNA ASCII form, other non-ASCII bytes and
    /// stray "%" percent-encoded. Nothing when that still does not parse.
    static std::optional<core::URL> toURL(std::string_view text);
    /// Calls `visit` with each run of text between white space (with its offset in UTF-16 units)
    /// for which `mayMatch` holds. One pass over the bytes.
    static void forEachWord(std::string_view text, const std::function<bool(std::string_view)>& mayMatch,
                            const std::function<void(std::string_view word, std::size_t utf16Offset)>& visit);
    /// Whether a word has what every link has: "://", "@", or a dot before a letter.
    static bool mayHoldLink(std::string_view word);
    /// The first `count` characters (grapheme clusters) of `text`, reading no further than needed.
    static std::string_view prefix(std::string_view text, std::size_t count);
};

}  // namespace app
