#pragma once

#include <QWidget>

#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"

namespace app {

class PreferencesRoot;
class SettingsRouter;

/// The Actions page over the application's catalogue and extension manager and the root's
/// shared state (the query, the selection, the enablement sets); needs `services.catalogue`.
QWidget* makeActionsPage(PreferencesServices& services, SettingsRouter& router, PreferencesRoot& root);

}  // namespace app
