/*
 * Builds a selection result from a text control's snapshot. The reported selected text is tried
 * first; when it fails the check, the snapshot's value is cut at the selected range, and the cut
 * must pass the same check. Both paths carry the snapshot's bounds.
 */
#include "Gleaner/AXTextControlStrategy.hpp"

#include <unicode/utf8.h>

#include "Gleaner/TextSanitizer.hpp"

namespace gleaner {
namespace {

SelectionResult textControlResult(std::string text, std::optional<core::Rect> bounds) {
    return SelectionResult{std::move(text), bounds, std::nullopt, std::nullopt, {}, std::nullopt,
                           SelectionStrategy::axTextControl, true};
}

}  // namespace

std::optional<std::string> AXTextControlStrategy::cutUTF16(std::string_view text, TextRange range) {
    if (range.length <= 0 || range.location < 0) return std::nullopt;
    const std::int64_t end = range.location + range.length;
    // Walk the UTF-8 text counting UTF-16 units; the range must begin and end on a boundary.
    std::int64_t units = 0;
    // Each stays unset unless the walk lands exactly on its offset. In "a😀b" the offsets seen are
    // 0, 1, 3 and 4, so range {1, 2} cuts bytes 1 to 5, while {2, 1} starts inside the pair and
    // gives nothing.
    std::optional<std::size_t> startByte;
    std::optional<std::size_t> endByte;
    std::int32_t offset = 0;
    const auto size = static_cast<std::int32_t>(text.size());
    while (true) {
        if (units == range.location) startByte = static_cast<std::size_t>(offset);
        if (units == end) {
            endByte = static_cast<std::size_t>(offset);
            break;
        }
        // Tested after the two matches, so a range ending exactly at the end of the text still
        // succeeds.
        if (offset >= size || units > end) break;
        UChar32 scalar = 0;
        U8_NEXT(text.data(), offset, size, scalar);
        units += (scalar >= 0x10000) ? 2 : 1;
    }
    if (!startByte || !endByte) return std::nullopt;
    return std::string(text.substr(*startByte, *endByte - *startByte));
}

std::optional<SelectionResult> AXTextControlStrategy::read(const AXElementInspector::Target& target) {
    if (TextSanitizer::isSelectionText(target.selectedText)) return textControlResult(*target.selectedText, target.bounds);
    if (target.value && !target.value->empty() && target.selectedTextRange && target.selectedTextRange->range) {
        auto cut = cutUTF16(*target.value, *target.selectedTextRange->range);
        if (cut && TextSanitizer::isSelectionText(*cut)) return textControlResult(std::move(*cut), target.bounds);
    }
    return std::nullopt;
}

}  // namespace gleaner
