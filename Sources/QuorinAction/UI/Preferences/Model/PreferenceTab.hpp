#pragma once

#include <string>

#include "QuorinAction/Settings/PreferenceTab.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

/// The page a tab opens: customize and appearance the page titled "Customize", actions and
/// shortcuts the page titled "Actions", the others their own page.
SettingsPage settingsPage(PreferenceTab tab);
/// The static title of the tab's page, else the localized raw value.
std::string windowTitle(PreferenceTab tab);

}  // namespace app
