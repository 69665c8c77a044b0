#pragma once

#include <QWidget>

#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"

namespace app {

class SettingsRouter;

/// The Actions page over the application's catalogue, settings and extension manager; needs
/// `services.catalogue` and `services.actionsPage`.
QWidget* makeActionsPage(PreferencesServices& services, SettingsRouter& router);

}  // namespace app
