#pragma once

#include <QWidget>

#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRoot.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionEnablement.hpp"

namespace app {

class PreferencesRoot;
class SettingsRouter;

/// The Actions page over the application's catalogue and extension manager and the root's
/// shared state (the query, the selection, the enablement sets); needs `services.catalogue`.
/// One of the root's two enablement sets; a change is saved and re-syncs the top bar there.
SetBinding enablementBinding(PreferencesRoot& root, std::set<std::string> EnablementSets::* set);

QWidget* makeActionsPage(PreferencesServices& services, SettingsRouter& router, PreferencesRoot& root);

}  // namespace app
