/*
 * Gives each selection strategy its fixed text name and reads a name back by searching
 * kAllSelectionStrategies, so a strategy left out of that array could not be read back.
 */
#include "Gleaner/SelectionStrategy.hpp"

namespace gleaner {

std::string_view toRaw(SelectionStrategy strategy) {
    switch (strategy) {
        case SelectionStrategy::axTextControl: return "ax-text-control";
        case SelectionStrategy::axWebArea: return "ax-web-area";
        case SelectionStrategy::browserScript: return "browser-script";
        case SelectionStrategy::menuCopy: return "menu-copy";
        case SelectionStrategy::keyboardCopy: return "keyboard-copy";
        case SelectionStrategy::officeScript: return "office-script";
        case SelectionStrategy::primarySelection: return "primary-selection";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "ax-text-control";
}

}  // namespace gleaner

namespace core {
template <>
std::optional<gleaner::SelectionStrategy> fromRaw<gleaner::SelectionStrategy>(std::string_view raw) {
    return findRaw(gleaner::kAllSelectionStrategies, raw);
}
}  // namespace core
