/*
 * Maps a preference tab to the settings page it opens, and takes the window title from that page.
 */
#include "QuorinAction/UI/Preferences/Model/PreferenceTab.hpp"

namespace app {

SettingsPage settingsPage(PreferenceTab tab) {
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
    // Reached only by a value outside the listed enumerators, since each case returns.
    return SettingsPage::general();
}

std::string windowTitle(PreferenceTab tab) {
    // The localized title is computed even when the page has a static one, because value_or
    // evaluates its argument first.
    return settingsPage(tab).staticTitle().value_or(localizedTitle(tab));
}

}  // namespace app
