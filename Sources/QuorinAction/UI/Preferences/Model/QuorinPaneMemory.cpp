/*
 * Chooses between tabs and a sidebar for a settings window, and saves and restores its last pane
 * as a string in the settings store.
 */
#include "QuorinAction/UI/Preferences/Model/QuorinPaneMemory.hpp"

#include <algorithm>

#include "Core/Settings/SettingsStore.hpp"

namespace app {

QuorinSettingsNavigationStyle QuorinSettingsNavigation::recommended(int pageCount, bool hasDrillDown) {
    // The limit itself still fits: 7 pages give tabs and 8 a sidebar, while drill-down gives a
    // sidebar at any count.
    return hasDrillDown || pageCount > maxToolbarTabs ? QuorinSettingsNavigationStyle::sidebar
                                                      : QuorinSettingsNavigationStyle::toolbarTabs;
}

QuorinPaneMemory::QuorinPaneMemory(core::SettingsStore& store, std::string key, std::optional<std::string> suiteName)
    : store_(&store), key_(std::move(key)), suiteName_(std::move(suiteName)) {}

void QuorinPaneMemory::saveIdentifier(const std::string& identifier) const {
    store_->setRawObject(core::PropertyList(identifier), key_);
}

std::optional<std::string> QuorinPaneMemory::storedIdentifier() const {
    const auto object = store_->rawObject(key_);
    if (!object) return std::nullopt;
    // A stored value of another type counts as nothing stored.
    if (const auto* text = object->getIf<std::string>()) return *text;
    return std::nullopt;
}

std::string QuorinPaneMemory::restoreIdentifier(const std::vector<std::string>& valid,
                                                const std::string& fallback) const {
    const auto stored = storedIdentifier();
    // A stored pane that is no longer offered gives the fallback, which is returned without being
    // checked against the valid list.
    if (stored && std::find(valid.begin(), valid.end(), *stored) != valid.end()) return *stored;
    return fallback;
}

}  // namespace app
