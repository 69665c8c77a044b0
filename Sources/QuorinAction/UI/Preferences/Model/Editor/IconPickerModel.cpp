/*
 * Decides what the icon picker shows from plain values, with no state between calls. The icon
 * string's prefix picks the tab, and the search text is normalised by query() before entries()
 * filters the catalogue with it.
 */
#include "QuorinAction/UI/Preferences/Model/Editor/IconPickerModel.hpp"

#include "Core/Actions/ActionIcon.hpp"
#include "Core/System/Text.hpp"

namespace app {

IconPickerModel::Tab IconPickerModel::tabFor(std::string_view iconString) {
    const bool custom = iconString.starts_with(core::ActionIcon::customIconPrefix) || iconString.starts_with("/") ||
                        iconString.starts_with("file:");
    return custom ? Tab::custom : Tab::native;
}

std::string IconPickerModel::query(std::string_view searchText) {
    return core::text::lowercasedRoot(core::text::trim(searchText));
}

std::vector<IconEntry> IconPickerModel::entries(const std::vector<IconEntry>& catalogue, std::string_view searchText) {
    const auto wanted = query(searchText);
    std::vector<IconEntry> found;
    for (const auto& entry : catalogue) {
        // Tested before the match, so the scan stops at the first entry after the list is full and
        // the earliest catalogue matches win. A search for " Folder " becomes "folder" and finds
        // an id such as "folder.fill".
        if (found.size() == resultLimit) break;
        if (wanted.empty() || entry.id.find(wanted) != std::string::npos) found.push_back(entry);
    }
    return found;
}

std::optional<double> IconPickerModel::symbolGridCap(bool fillsAvailableHeight) {
    return fillsAvailableHeight ? std::nullopt : std::optional(symbolGridMaxHeight);
}

std::optional<double> IconPickerModel::savedGridCap(bool fillsAvailableHeight) {
    return fillsAvailableHeight ? std::nullopt : std::optional(savedGridMaxHeight);
}

}  // namespace app
