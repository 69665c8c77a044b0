#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gleaner {

/// Clipboard HTML to the text a reader sees, with libxml2's HTML parser. Nothing is loaded from
/// the network or the disk, and the document's own encoding declaration is ignored: the input
/// is UTF-8.
class HtmlTextExtractor {
public:
    HtmlTextExtractor() = delete;

    /// Larger documents are refused: room for a selection of the largest accepted size
    /// (10,485,760 bytes) with its markup.
    static constexpr std::size_t maxDocumentBytes = 16 * 1024 * 1024;

    /// Block elements and table rows start lines, "br" breaks a line, table cells are separated
    /// by tabs, white space collapses outside "pre", entities are decoded, and scripts, styles
    /// and the head are dropped. Nothing for input that is not UTF-8, exceeds the cap or cannot
    /// be parsed. The result is not trimmed.
    static std::optional<std::string> plainText(std::string_view html);
};

}  // namespace gleaner
