#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Selection/Geometry.hpp"
#include "Gleaner/AppIdentity.hpp"
#include "Gleaner/PasteboardFlavor.hpp"
#include "Gleaner/SelectionStrategy.hpp"

namespace gleaner {

/// One selection as read. Equal when all eight fields are equal.
struct SelectionResult {
    /// Counts over `formattedText()`.
    struct ContentMetrics {
        std::int64_t characters = 0;  // grapheme clusters
        std::int64_t words = 0;       // runs of characters that are not white space
        std::int64_t lines = 0;       // non-blank lines, at least 1 for a non-empty text
        std::int64_t paragraphs = 0;  // non-blank paragraphs, at least 1 for a non-empty text

        bool operator==(const ContentMetrics&) const = default;
    };

    std::string text;
    std::optional<core::Rect> bounds;  // in screen coordinates, when the read gave them
    std::optional<std::string> html;   // from the clipboard, when a rich capture took it
    std::optional<std::string> rtf;    // RTF source as text, when captured
    std::vector<PasteboardFlavor> flavors;  // every clipboard flavor of a copy, in order; empty otherwise
    std::optional<RunningApplication> sourceApp;
    SelectionStrategy strategy = SelectionStrategy::axTextControl;
    bool isEditable = false;

    bool operator==(const SelectionResult&) const = default;

    /// The text to show or act on: `text` when it already holds a line break; else the text of
    /// the HTML when that has block tags, else the text of the RTF, when either gives any;
    /// else `text`.
    std::string formattedText() const;

    ContentMetrics metrics() const;

    /// Whether the HTML has a p, br, div, li, tr or h1-h6 tag (any letter case) followed by
    /// white space, "/" or ">".
    static bool hasBlockTags(std::string_view html);
    /// The HTML's text, trimmed of invisible characters; nothing when it gives none.
    static std::optional<std::string> plainTextFromHTML(std::string_view html);
    /// The RTF's text, trimmed of invisible characters; nothing when it gives none.
    static std::optional<std::string> plainTextFromRTF(std::string_view rtf);
};

}  // namespace gleaner
