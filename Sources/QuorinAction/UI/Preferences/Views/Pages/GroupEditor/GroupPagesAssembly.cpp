/*
 * Decides whether a group page can be built and wires it to a newly made editing port and the
 * shared appearance. Both factories return null while there is no catalogue, so callers must be
 * ready for that.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/GroupEditor/GroupPagesAssembly.hpp"

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/CoreGroupEditing.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/GroupEditor/GroupEditorPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/NewGroup/NewGroupPage.hpp"

namespace app {

namespace {

// Dereferences the catalogue without a test, so both callers check it first.
std::shared_ptr<GroupEditingPort> groupEditing(const PreferencesServices& services) {
    return std::make_shared<CoreGroupEditing>(services.catalogue->coordinator, services.catalogue->customizations);
}

}  // namespace

QWidget* makeGroupEditorPage(const std::string& actionID, PreferencesServices& services, SettingsRouter& router) {
    if (!services.catalogue) return nullptr;
    auto port = groupEditing(services);
    const auto action = GroupPageRules::action(port->actions(), actionID);
    // An unknown id and an action whose row style is not actionGroup end the same way, with null;
    // the port made above is then simply released.
    if (!action || action->chrome().rowStyle() != core::ActionChrome::RowStyle::actionGroup) return nullptr;
    return new GroupEditorPage(actionID, std::move(port), services, router, DesktopAppearance::shared());
}

QWidget* makeNewGroupPage(const std::vector<std::string>& memberIDs, PreferencesServices& services, SettingsRouter& router) {
    if (!services.catalogue) return nullptr;
    return new NewGroupPage(memberIDs, groupEditing(services), services, router, DesktopAppearance::shared());
}

}  // namespace app
