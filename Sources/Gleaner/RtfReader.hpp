#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gleaner {

/// A small reader of RTF documents for their text: groups, paragraph and line breaks, tabs,
/// table cells and rows, Unicode escapes with their fallbacks, hex escapes decoded in the code
/// page of the document or of the current font, and destinations that hold no text (font,
/// colour, style and list tables, pictures, document information, field instructions, "\*").
class RtfReader {
public:
    RtfReader() = delete;

    /// Larger documents are refused.
    static constexpr std::size_t maxDocumentBytes = 16 * 1024 * 1024;

    /// The document's text as UTF-8, not trimmed; nothing when the bytes do not start with
    /// "{\rtf" or exceed the cap.
    static std::optional<std::string> plainText(std::string_view bytes);
};

}  // namespace gleaner
