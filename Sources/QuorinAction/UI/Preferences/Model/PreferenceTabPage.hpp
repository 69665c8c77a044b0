#pragma once

#include "QuorinAction/Settings/PreferenceTab.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

/// The page a coarse tab opens: customize and appearance the page titled "Customize", actions
/// and shortcuts the page titled "Actions", the others their own page.
inline SettingsPage settingsPage(PreferenceTab tab) {
    switch (tab) {
        case PreferenceTab::general: return SettingsPage::general();
        case PreferenceTab::customize:
        case PreferenceTab::appearance: return SettingsPage::appearance();
        case PreferenceTab::actions:
        case PreferenceTab::shortcuts: return SettingsPage::customize();
        case PreferenceTab::ai: return SettingsPage::ai();
        case PreferenceTab::appRules: return SettingsPage::appRules();
        case PreferenceTab::about: return SettingsPage::about();
    }
    return SettingsPage::general();
}

}  // namespace app
