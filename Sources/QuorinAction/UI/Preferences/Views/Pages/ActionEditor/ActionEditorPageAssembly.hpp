#pragma once

#include <QWidget>

#include <string>

#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"

namespace app {

class PreferencesRoot;
class SettingsRouter;

/// The editor of the catalogue's action `actionID` over the application's stores, the root's
/// enablement sets and the editing controls' services; null when there is no catalogue or no
/// such action (the factory then shows the placeholder).
QWidget* makeActionEditorPage(PreferencesServices& services, SettingsRouter& router, PreferencesRoot& root,
                              const std::string& actionID);

}  // namespace app
