#pragma once

#include <string>
#include <vector>

class QWidget;

namespace app {

class SettingsRouter;
struct PreferencesServices;

/// The editor of the catalogue's group action with this id; none when the catalogue has not
/// loaded or the action is no group (its editor is the action editor).
QWidget* makeGroupEditorPage(const std::string& actionID, PreferencesServices& services, SettingsRouter& router);
/// The new-group page for these ids; none without a catalogue.
QWidget* makeNewGroupPage(const std::vector<std::string>& memberIDs, PreferencesServices& services, SettingsRouter& router);

}  // namespace app
