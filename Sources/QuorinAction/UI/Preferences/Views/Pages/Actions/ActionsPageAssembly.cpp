#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsPageAssembly.hpp"

#include <QCoreApplication>
#include <QTimer>

#include "QuorinAction/UI/Preferences/Controllers/PreferencesRoot.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/CoreActionCommands.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/CoreActionsCatalog.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/ExtensionPackageSwitch.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsPage.hpp"

namespace app {

namespace {

/// What the page's collaborators borrow, kept alive by the page.
struct ActionsPageParts {
    ActionsPageParts(const PreferencesServices& services, SettingsRouter& router)
        : catalog({.coordinator = services.catalogue->coordinator,
                   .customizations = services.catalogue->customizations,
                   .bindings = services.catalogue->bindings,
                   .ai = services.ai,
                   .customIcons = services.catalogue->customIcons,
                   .observeLoaded = services.catalogue->observeLoaded}),
          trust(services.catalogue->extensions, services.catalogue->extensionsDirectory),
          packages(router, services.hub, trust, services.actions) {}

    CoreActionsCatalog catalog;
    CorePackageTrust trust;
    ExtensionPackageSwitch packages;
};

/// One of the root's two enablement sets; a change is saved and re-syncs the top bar there.
SetBinding enablementBinding(PreferencesRoot& root, std::set<std::string> EnablementSets::* set) {
    return {[&root, set] { return root.enablement().get().*set; },
            [&root, set](const std::set<std::string>& ids) {
                auto sets = root.enablement().get();
                sets.*set = ids;
                root.setEnablement(std::move(sets));
            }};
}

}  // namespace

QWidget* makeActionsPage(PreferencesServices& services, SettingsRouter& router, PreferencesRoot& root) {
    auto* ai = services.ai ? services.ai : &AIServiceManager::shared();
    auto parts = std::make_shared<ActionsPageParts>(services, router);
    return new ActionsPage(ActionsPage::Collaborators{
        .catalog = parts->catalog,
        .state = {root.customizeQuery(), root.selectedRowIDs(),
                  [&root](std::set<std::string> ids) { root.setSelectedRowIDs(std::move(ids)); }},
        .disabledActionIDs = enablementBinding(root, &EnablementSets::disabledActionIDs),
        .disabledPackages = enablementBinding(root, &EnablementSets::disabledPackages),
        .observeSwitches =
            [&root, ai](std::function<void()> changed) {
                std::vector<core::Subscription> subscriptions;
                subscriptions.push_back(root.enablement().subscribe([changed](const auto&) { changed(); }));
                subscriptions.push_back(ai->objectWillChange().subscribe([changed](const auto&) { changed(); }));
                return subscriptions;
            },
        .enablement = {.ai = *ai, .packages = parts->packages},
        .router = router,
        .uninstallPackage = [packages = &parts->packages](const std::string& packageID) { packages->uninstall(packageID); },
        .later = [](std::function<void()> task) { QTimer::singleShot(0, qApp, std::move(task)); },
        .appearance = DesktopAppearance::shared(),
        .customIconsDirectory = services.catalogue->customIconsDirectory,
        .arranging = &parts->catalog,
        .commands = CoreActionCommands::make(services, router),
        .owned = parts,
    });
}

}  // namespace app
