/*
 * Turns a Settings page into a stored identifier and back, with one list of restorable pages
 * ruling both directions. Remembering checks a page against that list before its id is saved.
 * Restoring hands the ids of the same list to the pane memory, with general's id as the default,
 * and looks the answer up in the list again.
 */
#include "QuorinAction/UI/Preferences/Model/SettingsPaneRestoration.hpp"

#include <algorithm>

namespace app {

const std::vector<SettingsPage>& SettingsPaneRestoration::restorablePages() {
    static const std::vector<SettingsPage> pages = [] {
        auto list = SettingsPage::systemPages();
        list.push_back(SettingsPage::ai());
        list.push_back(SettingsPage::customActions());
        return list;
    }();
    return pages;
}

bool SettingsPaneRestoration::isRestorable(const SettingsPage& page) {
    const auto& pages = restorablePages();
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

std::optional<SettingsPage> SettingsPaneRestoration::page(const std::string& identifier) {
    for (const auto& candidate : restorablePages()) {
        if (candidate.id() == identifier) return candidate;
    }
    return std::nullopt;
}

SettingsPage SettingsPaneRestoration::restore(const QuorinPaneMemory& memory) {
    std::vector<std::string> identifiers;
    for (const auto& candidate : restorablePages()) identifiers.push_back(candidate.id());
    // The second fallback covers an identifier that page() does not find, so the caller gets
    // general rather than an empty result.
    return page(memory.restoreIdentifier(identifiers, SettingsPage::general().id())).value_or(SettingsPage::general());
}

void SettingsPaneRestoration::remember(const SettingsPage& page, const QuorinPaneMemory& memory) {
    if (isRestorable(page)) memory.saveIdentifier(page.id());
}

}  // namespace app
