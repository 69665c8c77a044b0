/*
 * Reads a web selection from the richest source to the poorest: marker text already in the
 * snapshot, text fetched live for the marker range, then the plain selected text. The snapshot
 * path and the fresh poll share this order, but the poll has no snapshot to fall back on.
 */
#include "Gleaner/AXWebAreaStrategy.hpp"

#include "Gleaner/TextSanitizer.hpp"

namespace gleaner {
namespace {

SelectionResult webAreaResult(std::string text, std::optional<core::Rect> bounds) {
    return SelectionResult{std::move(text), bounds, std::nullopt, std::nullopt, {}, std::nullopt,
                           SelectionStrategy::axWebArea, false};
}

}  // namespace

std::optional<SelectionResult> AXWebAreaStrategy::read(const AXElementInspector::Target& target) {
    // The element that supplied the range is preferred for resolving it. All three candidates may
    // be empty, hence the owner checks below.
    const AXElementRef& owner = target.selectedTextMarkerRangeOwner ? target.selectedTextMarkerRangeOwner
                                : target.webArea                    ? target.webArea
                                                                    : target.focusedElement;
    const auto& range = target.selectedTextMarkerRange;
    if (TextSanitizer::isSelectionText(target.selectedMarkerText)) {
        // With a range the bounds come from it alone; a failed bounds query gives none.
        const auto bounds = (owner && range) ? owner->bounds(*range) : target.bounds;
        return webAreaResult(*target.selectedMarkerText, bounds);
    }
    // The snapshot held a range but no usable marker text, so the owner is asked for the text now.
    if (owner && range) {
        auto text = owner->string(*range);
        if (TextSanitizer::isSelectionText(text)) return webAreaResult(std::move(*text), owner->bounds(*range));
    }
    if (TextSanitizer::isSelectionText(target.selectedText)) return webAreaResult(*target.selectedText, target.bounds);
    return std::nullopt;
}

std::optional<SelectionResult> AXWebAreaStrategy::pollFresh(const AXElementRef& element) {
    if (!element) return std::nullopt;
    if (auto range = element->selectedTextMarkerRange()) {
        auto text = element->string(*range);
        if (TextSanitizer::isSelectionText(text)) return webAreaResult(std::move(*text), element->bounds(*range));
    }
    auto text = element->selectedText();
    // Bounds are queried for a marker range alone, so this fallback reports none.
    if (TextSanitizer::isSelectionText(text)) return webAreaResult(std::move(*text), std::nullopt);
    return std::nullopt;
}

}  // namespace gleaner
