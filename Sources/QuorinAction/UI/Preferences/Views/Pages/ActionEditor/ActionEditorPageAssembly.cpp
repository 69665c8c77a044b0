/*
 * Builds the page that edits one action, wiring it to the application's stores, options and
 * enablement sets. The helpers supply a bundle of objects the page keeps alive, two-way bindings
 * onto the root's enablement sets, and a manifest saver common to the pages. The builder gives up
 * early without a catalogue or a matching action. Otherwise it makes the bundle before the page,
 * because the enablement binding, and sometimes the icon manager pointer, refer into it.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/ActionEditor/ActionEditorPageAssembly.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtImageProbe.hpp"
#include "QuorinAction/Icons/CustomIconManager.hpp"
#include "QuorinAction/Secrets/SecretOptionStore.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/CoreActionCommands.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/ExtensionPackageSwitch.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRoot.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/ActionEditor/ActionEditorPage.hpp"

namespace app {

namespace {

/// What the editor's collaborators borrow, kept alive by the page.
struct ActionEditorParts {
    ActionEditorParts(const PreferencesServices& services, SettingsRouter& router)
        : trust(services.catalogue->extensions, services.catalogue->extensionsDirectory),
          packages(router, services.hub, trust, services.actions) {}

    // Declared before `packages`, whose constructor is handed this object; members are built in
    // declaration order, so swapping the two would pass an unbuilt object.
    CorePackageTrust trust;
    ExtensionPackageSwitch packages;
    /// Made here when the application's has not started yet.
    std::unique_ptr<CustomIconManager> customIcons;
};

// Reads and writes one member of the root's sets, picked by the member pointer. The root is
// captured by reference and so must outlive the binding.
SetBinding editorEnablementBinding(PreferencesRoot& root, std::set<std::string> EnablementSets::* set) {
    return {[&root, set] { return root.enablement().get().*set; },
            [&root, set](const std::set<std::string>& ids) {
                // The root takes both sets at once, so the current pair is copied and one member
                // replaced. Writing `disabledActionIDs` thus hands `disabledPackages` back as it
                // was read.
                auto sets = root.enablement().get();
                sets.*set = ids;
                root.setEnablement(std::move(sets));
            }};
}

/// One saver for every editor page, so the saves of one package never interleave even when two
/// pages of it come and go; it lives while a page or a pending save holds it.
std::shared_ptr<ManifestSaver> sharedManifestSaver(const CatalogueServices& catalogue) {
    // A weak pointer lets the saver go with its last holder. The catalogue argument counts only
    // when no saver is alive; otherwise the existing one is returned.
    static std::weak_ptr<ManifestSaver> current;
    if (auto saver = current.lock()) return saver;
    auto saver = std::make_shared<ManifestSaver>(makeCoreManifestFiles(catalogue.extensions, catalogue.extensionsDirectory));
    current = saver;
    return saver;
}

}  // namespace

QWidget* makeActionEditorPage(PreferencesServices& services, SettingsRouter& router, PreferencesRoot& root,
                              const std::string& actionID) {
    if (!services.catalogue) return nullptr;
    const auto actions = services.actions();
    const auto found = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a->id() == actionID; });
    if (found == actions.end()) return nullptr;
    const auto& catalogue = *services.catalogue;
    auto parts = std::make_shared<ActionEditorParts>(services, router);
    auto* ai = services.ai ? services.ai : &AIServiceManager::shared();

    auto* customIcons = services.customIcons ? services.customIcons() : nullptr;
    // Only a manager made here is owned by the bundle; one from the services is merely borrowed.
    // The raw pointer serves both cases.
    if (!customIcons) {
        parts->customIcons = std::make_unique<CustomIconManager>(catalogue.customIconsDirectory, &QtImageProbe::decodesAsImage);
        customIcons = parts->customIcons.get();
    }
    auto* options = services.optionStore ? services.optionStore() : nullptr;
    // The `later` tasks run on a following turn of the event loop. Their context is the
    // application, not the page, so a task already queued still runs after the page is deleted.
    auto controller = std::make_unique<ActionEditorController>(
        *found, ActionEditorController::Collaborators{
                    .stores = makeCoreActionEditorStores(services.catalogue),
                    .router = router,
                    .commands = CoreActionCommands::make(services, router),
                    .manifests = sharedManifestSaver(catalogue),
                    .clock = services.clock,
                    .later = [](std::function<void()> task) { QTimer::singleShot(0, qApp, std::move(task)); },
                    .customIconsDirectory = catalogue.customIconsDirectory,
                });
    // The page is made without a parent, so the caller has to place or delete it. Passing `parts`
    // as `owned` keeps `parts->packages` valid for the binding that refers to it.
    return new ActionEditorPage(
        ActionEditorPage::Parts{
            .controller = std::move(controller),
            .enabled = ActionEnablement::binding(*found,
                                                 editorEnablementBinding(root, &EnablementSets::disabledActionIDs),
                                                 editorEnablementBinding(root, &EnablementSets::disabledPackages),
                                                 {.ai = *ai, .packages = parts->packages}),
            .iconCatalogue = services.iconCatalogue ? services.iconCatalogue() : nullptr,
            .customIcons = customIcons,
            .hotkeys = services.hotkeys,
            .clock = services.clock,
            .optionReader = options,
            .optionWriter = options,
            .customIconsDirectory = catalogue.customIconsDirectory,
            .owned = parts,
        },
        DesktopAppearance::shared());
}

}  // namespace app
