#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsPageAssembly.hpp"

#include <QCoreApplication>
#include <QTimer>

#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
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

SetBinding settingBinding(core::SettingsStore& settings, const core::SettingKey<std::set<std::string>>& key) {
    return {[&settings, key] { return settings.get(key); },
            [&settings, key](const std::set<std::string>& ids) { settings.set(key, ids); }};
}

}  // namespace

QWidget* makeActionsPage(PreferencesServices& services, SettingsRouter& router) {
    auto& settings = services.settings;
    auto* ai = services.ai ? services.ai : &AIServiceManager::shared();
    auto parts = std::make_shared<ActionsPageParts>(services, router);
    const auto disabledActions = core::SettingKeys::disabledActionIDs();
    const auto disabledPackages = core::SettingKeys::disabledPackages();
    return new ActionsPage(ActionsPage::Collaborators{
        .catalog = parts->catalog,
        .state = *services.actionsPage,
        .disabledActionIDs = settingBinding(settings, disabledActions),
        .disabledPackages = settingBinding(settings, disabledPackages),
        .observeSwitches =
            [&settings, ai, disabledActions, disabledPackages](std::function<void()> changed) {
                std::vector<core::Subscription> subscriptions;
                subscriptions.push_back(settings.publisher(disabledActions).subscribe([changed](const auto&) { changed(); }));
                subscriptions.push_back(settings.publisher(disabledPackages).subscribe([changed](const auto&) { changed(); }));
                subscriptions.push_back(ai->objectWillChange().subscribe([changed](const auto&) { changed(); }));
                return subscriptions;
            },
        .enablement = {.ai = *ai, .packages = parts->packages},
        .router = router,
        .uninstallPackage = [packages = &parts->packages](const std::string& packageID) { packages->uninstall(packageID); },
        .later = [](std::function<void()> task) { QTimer::singleShot(0, qApp, std::move(task)); },
        .appearance = DesktopAppearance::shared(),
        .customIconsDirectory = services.catalogue->customIconsDirectory,
        .owned = parts,
    });
}

}  // namespace app
