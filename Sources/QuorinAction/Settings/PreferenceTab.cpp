/*
 * Maps each settings tab to a fixed English text and back; the same text is also the lookup key
 * for the localized title.
 */
#include "QuorinAction/Settings/PreferenceTab.hpp"

#include "Core/System/Localization.hpp"

namespace app {

std::string_view rawValue(PreferenceTab tab) {
    switch (tab) {
        case PreferenceTab::general: return "General";
        case PreferenceTab::customize: return "Customize";
        case PreferenceTab::appearance: return "Appearance";
        case PreferenceTab::actions: return "Actions";
        case PreferenceTab::shortcuts: return "Shortcuts";
        case PreferenceTab::ai: return "AI";
        case PreferenceTab::appRules: return "App Rules";
        case PreferenceTab::about: return "About";
    }
    // Reached only by a value that is no named tab. The switch has no default case, so a compiler
    // can warn when a new tab is not handled.
    return "General";
}

std::optional<PreferenceTab> preferenceTab(std::string_view text) {
    for (const auto tab : allPreferenceTabs) {
        if (rawValue(tab) == text) return tab;
    }
    return std::nullopt;
}

std::string localizedTitle(PreferenceTab tab) { return core::L(rawValue(tab)); }

}  // namespace app
