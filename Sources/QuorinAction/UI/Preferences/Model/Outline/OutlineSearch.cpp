/*
 * Tests actions against a search text that is trimmed and lower-cased once, at construction, so
 * that each test only has to lower-case the candidate.
 */
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineSearch.hpp"

#include "Core/System/Text.hpp"

namespace app {

// Both stores are kept by reference and must outlive this object.
OutlineSearch::OutlineSearch(std::string_view query, const core::ActionCustomizationManager& customizations,
                             const core::ActionBindingStore& bindings)
    : query_(prepared(query)), customizations_(customizations), bindings_(bindings) {}

std::string OutlineSearch::prepared(std::string_view query) { return core::text::lowercased(core::text::trim(query)); }

bool OutlineSearch::matchesText(std::string_view text) const {
    return core::text::lowercased(text).find(query_) != std::string::npos;
}

bool OutlineSearch::matches(const core::Action& action) const {
    if (!isFiltering()) return true;
    if (matchesText(customizations_.displayTitle(action))) return true;
    // An action without an alias goes on to its keywords.
    if (const auto alias = bindings_.alias(action.id()); alias && matchesText(*alias)) return true;
    for (const auto& keyword : action.keywords()) {
        if (matchesText(keyword)) return true;
    }
    return false;
}

}  // namespace app
