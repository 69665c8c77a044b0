/*
 * Answers the settings window's requests by passing them to the application's services, with a
 * substitute where a service is absent. Reads assemble a fresh catalogue on each call, and changes
 * from several sources are joined into one subscription that reports on a later event loop turn.
 * The objects behind the enablement switches are created on first request and kept, since callers
 * receive references to them. Installing, uninstalling and loading package details report through
 * callbacks, and readmes and folders go to the desktop.
 */
#include "QuorinAction/UI/Preferences/Views/PreferencesRootServices.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QTimer>
#include <QUrl>

#include "Core/Actions/ActionCoordinator.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/BuiltinActions/FileManagerShowing.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/ExtensionPackageSwitch.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionsPageRules.hpp"
#include "QuorinAction/UI/Preferences/Model/ReadmeOpening.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/ExtensionPackage/ExtensionInstallPanel.hpp"

namespace app {

namespace {

using K = core::SettingKeys;

/// Without Core's extension manager nothing can be trusted: every change is refused.
class NoPackageTrust final : public PackageTrustPort {
  public:
    std::optional<std::string> digest(const std::string&) const override { return std::nullopt; }
    // The answer is posted to the event loop, so a caller gets it after this call has returned and
    // not in the middle of its own code.
    void enable(const std::string&, const std::string&, std::function<void(Outcome)> done) override {
        QTimer::singleShot(0, qApp, [done = std::move(done)] { done(Outcome::unavailable); });
    }
    void disable(const std::string&, std::function<void()> done) override { QTimer::singleShot(0, qApp, std::move(done)); }
    void uninstall(const std::string&, std::function<void(std::optional<std::string>)> done) override {
        QTimer::singleShot(0, qApp, [done = std::move(done)] { done(core::L("no extension manager")); });
    }
};

/// Holds several subscriptions as one.
core::Subscription together(std::vector<core::Subscription> parts) {
    // The closure keeps the parts alive through the shared vector; running it clears the vector
    // and so drops every part at once.
    auto held = std::make_shared<std::vector<core::Subscription>>(std::move(parts));
    return core::Subscription([held] { held->clear(); });
}

}  // namespace

PreferencesRootServices::PreferencesRootServices(PreferencesServices& services, SettingsRouter& router,
                                                 FileManagerShowing& fileManager)
    : services_(services), router_(router), fileManager_(fileManager),
      workers_(std::make_unique<core::Workers>("Settings")) {}

PreferencesRootServices::~PreferencesRootServices() = default;

PreferencesCatalogue PreferencesRootServices::catalogue() const {
    PreferencesCatalogue catalogue;
    // A missing source gives an empty list, so the catalogue can be read before actions are
    // supplied.
    catalogue.actions = services_.actions ? services_.actions() : core::ActionList{};
    if (auto* customizations = services_.customizations) {
        // The closures hold plain pointers to the managers, so a catalogue must not be used after
        // those are gone. Without a customization manager both functions keep their default.
        catalogue.displayTitle = [customizations](const core::Action& action) { return customizations->displayTitle(action); };
        catalogue.tableIcon = [customizations](const core::Action& action) { return customizations->tableIcon(action); };
    }
    auto* ai = services_.ai;
    // The manager's answer wins when there is one; otherwise the stored setting is read, the same
    // one that setAIEnabled writes in that case.
    catalogue.aiEnabled = ai ? ai->isAIEnabled() : services_.settings.get(K::isAIEnabled());
    if (ai) {
        catalogue.presetTitle = [ai](const std::string& id) -> std::optional<std::string> {
            for (const auto& preset : ai->presets()) {
                if (preset.id == id) return preset.title;
            }
            // An id that matches no preset has no title; the caller gets no value, not an empty
            // string.
            return std::nullopt;
        };
    }
    return catalogue;
}

core::Subscription PreferencesRootServices::observeCatalogue(std::function<void()> changed) {
    // Told before or while the change happens: read it on a later turn, once it has settled.
    auto later = [changed = std::move(changed)] { QTimer::singleShot(0, qApp, changed); };
    // Up to three sources are joined, each with its own copy of the callback. Reports are not
    // merged: two sources changing in one turn cause two calls.
    std::vector<core::Subscription> parts;
    if (services_.observeCatalogue) parts.push_back(services_.observeCatalogue(later));
    if (auto* customizations = services_.customizations) {
        parts.push_back(customizations->overrides().subscribe([later](const auto&) { later(); }));
    }
    if (auto* ai = services_.ai) parts.push_back(ai->objectWillChange().subscribe([later](const auto&) { later(); }));
    return together(std::move(parts));
}

void PreferencesRootServices::setAIEnabled(bool isOn) {
    if (services_.ai) {
        services_.ai->setAIEnabled(isOn);
    } else {
        services_.settings.set(K::isAIEnabled(), isOn);
    }
}

ActionEnablement::Services PreferencesRootServices::enablement() {
    // The result needs a reference to a manager even when the services have none. The own one
    // works on the same settings and is kept in a member so that the reference stays valid after
    // the return.
    if (!services_.ai && !ownAI_) ownAI_ = std::make_unique<AIServiceManager>(services_.settings);
    auto& ai = services_.ai ? *services_.ai : *ownAI_;
    // The first call decides which trust port is used, and later calls reuse it. trust_ has to
    // exist before packages_, which refers to it; being declared earlier, it is also destroyed
    // later.
    if (!packages_) {
        if (services_.extensions) {
            trust_ = std::make_unique<CorePackageTrust>(*services_.extensions, services_.extensionsDirectory);
        } else {
            trust_ = std::make_unique<NoPackageTrust>();
        }
        packages_ = std::make_unique<ExtensionPackageSwitch>(router_, services_.hub, *trust_, services_.actions);
    }
    return {.ai = ai, .packages = *packages_};
}

std::vector<std::string> PreferencesRootServices::groupCandidates(const std::set<std::string>& selectedRowIDs) const {
    // The Actions page's rule, over the loaded catalogue.
    const auto* coordinator = services_.catalogue ? services_.catalogue->coordinator() : nullptr;
    // Eligibility is the coordinator's decision, so without one no row can be offered for a group.
    if (!coordinator) return {};
    return CustomizePage::groupCandidates(selectedRowIDs, coordinator->actions(), coordinator->actionGroupDefs(),
                                          [coordinator](const std::string& id) {
                                              return coordinator->isEligibleForGrouping(id);
                                          });
}

void PreferencesRootServices::presentInstallExtensionPanel() {
    // The panel that also takes a package folder, where the application gives its services.
    if (services_.packagesAndRules) {
        // The app:: prefix is needed: inside this method the plain name finds the member itself,
        // which hides the free function.
        app::presentInstallExtensionPanel(*services_.packagesAndRules, router_, services_.hub);
        return;
    }
    auto* extensions = services_.extensions;
    if (!extensions) return;
    const auto chosen = QFileDialog::getOpenFileName(nullptr, QString::fromStdString(core::L("Select Extension to Install")),
                                                     {}, QString::fromStdString(core::L("Extensions")) + " (*.zip *.js *.sh *.py)");
    // An empty name means the user cancelled, which is no error and is not reported.
    if (chosen.isEmpty()) return;
    extensions->installExtension(chosen.toStdString(), services_.extensionsDirectory, std::nullopt,
                                 [this, &hub = services_.hub](core::ActionList, std::exception_ptr error) {
                                     if (!error) {
                                         hub.extensionsDidChange.post();
                                         return;
                                     }
                                     router_.notifyError(core::L("Extension Install Failed"), describeError(error));
                                 });
}

void PreferencesRootServices::uninstallExtension(const std::string& actionID, std::function<void(std::exception_ptr)> done) {
    if (!services_.extensions) {
        // Posted like the answers of the substitute trust port, so done does not run before this
        // call returns. With a manager, done is handed over to it.
        QTimer::singleShot(0, qApp, [done] { done(std::make_exception_ptr(std::runtime_error("no extension manager"))); });
        return;
    }
    services_.extensions->uninstallExtension(actionID, services_.extensionsDirectory, std::move(done));
}

void PreferencesRootServices::loadPackageDetails(const std::string& packageID,
                                                 std::function<void(ExtensionPackageDetails)> done) {
    // The job holds its own copies of the id and the folder, because it can still be running when
    // the caller's string is gone.
    workers_->start<ExtensionPackageDetails>(
        "Package details", [packageID, folder = services_.extensionsDirectory] { return ExtensionPackageDetails::load(packageID, folder); },
        std::move(done));
}

void PreferencesRootServices::openReadme(const std::filesystem::path& readme, const std::filesystem::path& packageFolder) {
    // By default Qt judges the type from both the file name and the content. The check below takes
    // this type together with both paths, and a refused readme leads to the package folder being
    // shown instead.
    const auto type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(readme.string())).name().toStdString();
    if (!isViewableReadme(readme, packageFolder, type)) {
        core::Log::shell().info("README of type {} not opened; the package folder is shown", core::pub(type));
        revealFolder(packageFolder);
        return;
    }
    // The result says whether the desktop accepted the request; it is logged and leads to no
    // second attempt.
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(readme.string())));
    core::Log::shell().info("README of type {} handed to the desktop's viewer: {}", core::pub(type), core::pub(opened));
}

void PreferencesRootServices::revealFolder(const std::filesystem::path& folder) {
    // The file manager is asked first. If it reports that it could not show the item, the folder
    // is opened with the desktop's default handler. The callback copies the path because it may
    // run after the caller's reference has ended.
    fileManager_.showItem(core::URL::fileURL(folder), [folder](bool shown) {
        if (!shown) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    });
}

}  // namespace app
