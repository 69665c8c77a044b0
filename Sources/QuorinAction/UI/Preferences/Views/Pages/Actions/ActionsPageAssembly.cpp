/*
 * Wires the Actions page to the application's services and to the state that the preferences root
 * shares. A shared parts object holds the catalogue adapter, and the page receives both references
 * into it and the shared pointer that keeps it alive. Deferred tasks go through a zero timer whose
 * context is the application, so they can still run after the page is destroyed; the page has to
 * guard for that itself.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsPageAssembly.hpp"

#include <QCoreApplication>
#include <QTimer>

#include "QuorinAction/UI/Preferences/Controllers/PreferencesRoot.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/CoreActionCommands.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/CoreActionsCatalog.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsPage.hpp"

namespace app {

namespace {

/// What the page's collaborators borrow, kept alive by the page.
struct ActionsPageParts {
    // Reads through services.catalogue without a test, so it must be set before the page is made.
    explicit ActionsPageParts(const PreferencesServices& services)
        : catalog({.coordinator = services.catalogue->coordinator,
                   .customizations = services.catalogue->customizations,
                   .bindings = services.catalogue->bindings,
                   .ai = services.ai,
                   .customIcons = services.catalogue->customIcons,
                   .observeLoaded = services.catalogue->observeLoaded}) {}

    CoreActionsCatalog catalog;
};

}  // namespace

QWidget* makeActionsPage(PreferencesServices& services, SettingsRouter& router, PreferencesRoot& root) {
    // The switches share the root's sets and package switching with the rest of the window.
    const auto enablement = root.enablementServices();
    auto* ai = &enablement.ai;
    // The catalogue and arranging collaborators both point into this object. The page's owned
    // field holds the pointer after this function returns; without it they would dangle.
    auto parts = std::make_shared<ActionsPageParts>(services);
    return new ActionsPage(ActionsPage::Collaborators{
        .catalog = parts->catalog,
        .state = {root.customizeQuery(), root.selectedRowIDs(),
                  [&root](std::set<std::string> ids) { root.setSelectedRowIDs(std::move(ids)); }},
        .disabledActionIDs = root.disabledActionIDsBinding(),
        .disabledPackages = root.disabledPackagesBinding(),
        .observeSwitches =
            [&root, ai](std::function<void()> changed) {
                // Two sources feed the same callback: the root's enablement sets and the AI
                // object. The caller must keep the returned subscriptions for as long as it wants
                // to be told.
                std::vector<core::Subscription> subscriptions;
                subscriptions.push_back(root.enablement().subscribe([changed](const auto&) { changed(); }));
                subscriptions.push_back(ai->objectWillChange().subscribe([changed](const auto&) { changed(); }));
                return subscriptions;
            },
        .enablement = enablement,
        .router = router,
        .uninstallPackage =
            [&root](const std::string& packageID) {
                // The package is looked up when the uninstall is confirmed, against the actions
                // present then. If it is no longer found, nothing is uninstalled.
                if (const auto info = InstalledExtensionInfo::info(packageID, root.catalogue().actions))
                    root.uninstallExtension(*info);
            },
        .later = [](std::function<void()> task) { QTimer::singleShot(0, qApp, std::move(task)); },
        .appearance = DesktopAppearance::shared(),
        .customIconsDirectory = services.catalogue->customIconsDirectory,
        .arranging = &parts->catalog,
        .commands = CoreActionCommands::make(services, router),
        .owned = parts,
    });
}

}  // namespace app
