/*
 * Keeps the Settings window's toolbar, package details and on/off state in step with the current
 * page, the stored settings and the catalogue. Subscriptions made in the constructor bring in
 * changes, and `syncToolbar` works out the toolbar from the current state after them. Toolbar
 * actions travel the other way, through `handle`, to the router, the port or the enablement
 * bindings. `start` must follow construction, since it applies the initial page and does the first
 * load. Callbacks that may finish late check `alive_` before they touch this object.
 */
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRoot.hpp"

#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Overloaded.hpp"

namespace app {

namespace {

using K = core::SettingKeys;
using P = SettingsPage;

// These two pages share one search text, kept in `customizeQuery_` while other pages are shown.
bool hasCustomizeQuery(const SettingsPage& page) { return page.is<P::Customize>() || page.is<P::Shortcuts>(); }

}  // namespace

PreferencesRoot::PreferencesRoot(Collaborators collaborators, std::optional<PreferenceTab> initialTab)
    : c_(collaborators) {
    if (initialTab) initialPage_ = settingsPage(*initialTab);
    subscriptions_.push_back(c_.router.path().subscribe([this](const SettingsPath&) {
        syncToolbar();
        // The key changes with the package or the reload token, so a path change that keeps both
        // does not load again.
        if (packageDetailsKey() != loadingKey_) loadPackageDetails();
    }));
    subscriptions_.push_back(c_.hub.extensionsDidChange.observe([this](const NoObject&) {
        // Raised before the load so that the key differs even for the same package: "abc#3"
        // becomes "abc#4", and an answer still on its way for "abc#3" is dropped.
        ++packageReloadToken_;
        loadDisabledState();
        loadPackageDetails();
    }));
    subscriptions_.push_back(c_.hub.selectPreferencesTab.observe(
        [this](const PreferenceTab& tab) { c_.router.select(settingsPage(tab)); }));
    subscriptions_.push_back(c_.hub.openActionConfiguration.observe([this](const core::ConfigurationRequest& request) {
        // A request for an action that the catalogue does not hold is ignored.
        if (const auto action = catalogue().action(request.actionID)) c_.router.openConfiguration(*action, request);
    }));
    subscriptions_.push_back(c_.toolbar.actions.subscribe([this](const PreferencesToolbarAction& action) { handle(action); }));
    subscriptions_.push_back(c_.toolbar.searchQuery.subscribe([this](const std::string& query) {
        // The page test keeps the blank text shown on other pages from wiping the stored query.
        // The comparison stops an echo when the text came from `setCustomizeQuery`.
        if (hasCustomizeQuery(c_.toolbar.page.get()) && customizeQuery_.get() != query) customizeQuery_.set(query);
    }));
    subscriptions_.push_back(packageDetails_.subscribe([this](const auto&) { syncToolbar(); }));
    // The number has no meaning of its own; a new value tells observers that the rows need
    // refreshing.
    subscriptions_.push_back(enablement_.subscribe([this](const auto&) { rowsRevision_.set(rowsRevision_.get() + 1); }));
    subscriptions_.push_back(c_.port.observeCatalogue([this] {
        syncToolbar();
        rowsRevision_.set(rowsRevision_.get() + 1);
    }));
}

void PreferencesRoot::start() {
    if (!didApplyInitialPage_) {
        // Set before selecting, so a repeated `start` refreshes the state without sending the user
        // back to the initial page.
        didApplyInitialPage_ = true;
        if (initialPage_) c_.router.select(*initialPage_);
    }
    syncToolbar();
    loadDisabledState();
    // Selecting the initial page may already have loaded its details through the path
    // subscription; the key check avoids a second load.
    if (packageDetailsKey() != loadingKey_) loadPackageDetails();
}

void PreferencesRoot::syncToolbar() {
    const auto page = c_.router.currentPage();
    const auto catalogue = this->catalogue();
    auto& bar = c_.toolbar;
    // Only changes go out: each one repaints the top bar.
    const auto assign = [](auto& published, auto value) {
        if (!(published.get() == value)) published.set(std::move(value));
    };
    // The page must go out before the search text. When leaving Customize, the blank text would
    // otherwise arrive while the toolbar still names that page, and would erase the stored query.
    assign(bar.page, page);
    assign(bar.title, PreferencesPages::title(page, catalogue));
    assign(bar.pageToggle, PreferencesPages::pageToggle(page, catalogue.actions, enablement_.get()));
    assign(bar.pageMenuItems, PreferencesPages::pageMenuItems(page, catalogue.actions, packageDetails_.get()));
    assign(bar.searchQuery, hasCustomizeQuery(page) ? customizeQuery_.get() : std::string());
}

void PreferencesRoot::loadDisabledState() {
    EnablementSets sets{c_.settings.get(K::disabledActionIDs()), c_.settings.get(K::disabledPackages())};
    // Equal sets end the call here, so a reload that finds nothing new neither refreshes the rows
    // nor repaints the toolbar.
    if (sets == enablement_.get()) return;
    enablement_.set(std::move(sets));
    syncToolbar();
}

void PreferencesRoot::saveDisabledState() {
    c_.settings.set(K::disabledActionIDs(), enablement_.get().disabledActionIDs);
    c_.settings.set(K::disabledPackages(), enablement_.get().disabledPackages);
}

void PreferencesRoot::setEnablement(EnablementSets sets) {
    if (sets == enablement_.get()) return;
    // Must come before the save, which writes whatever `enablement_` holds.
    enablement_.set(std::move(sets));
    saveDisabledState();
    syncToolbar();
}

// The getter reads the state when it is called. The setter starts from a copy of the current sets
// and replaces one half, so the disabled packages are kept.
SetBinding PreferencesRoot::disabledActionIDsBinding() {
    return {[this] { return enablement_.get().disabledActionIDs; },
            [this](const std::set<std::string>& ids) {
                auto sets = enablement_.get();
                sets.disabledActionIDs = ids;
                setEnablement(std::move(sets));
            }};
}

SetBinding PreferencesRoot::disabledPackagesBinding() {
    return {[this] { return enablement_.get().disabledPackages; },
            [this](const std::set<std::string>& ids) {
                auto sets = enablement_.get();
                sets.disabledPackages = ids;
                setEnablement(std::move(sets));
            }};
}

// Stores the text first, then mirrors it to the toolbar. Typing "trim" on the page sets both; the
// toolbar's subscriber then finds the values equal and stops.
void PreferencesRoot::setCustomizeQuery(const std::string& query) {
    if (customizeQuery_.get() != query) customizeQuery_.set(query);
    if (hasCustomizeQuery(c_.toolbar.page.get()) && c_.toolbar.searchQuery.get() != query) c_.toolbar.searchQuery.set(query);
}

std::string PreferencesRoot::packageDetailsKey() const {
    const auto token = std::to_string(packageReloadToken_);
    if (const auto* package = std::get_if<P::ExtensionPackage>(&c_.router.currentPage().value)) {
        return package->id + "#" + token;
    }
    return "none#" + token;
}

void PreferencesRoot::loadPackageDetails() {
    // Recorded for pages without a package too, so an answer still due for the page just left no
    // longer matches.
    loadingKey_ = packageDetailsKey();
    const auto* package = std::get_if<P::ExtensionPackage>(&c_.router.currentPage().value);
    if (!package) {
        if (packageDetails_.get()) packageDetails_.set(std::nullopt);
        return;
    }
    std::weak_ptr<char> alive = alive_;
    c_.port.loadPackageDetails(package->id, [this, alive, key = loadingKey_](ExtensionPackageDetails details) {
        // A load for a page (or a reload token) that is no longer current is dropped.
        if (alive.expired() || key != loadingKey_) return;
        packageDetails_.set(std::move(details));
    });
}

void PreferencesRoot::selectSidebarPage(const std::optional<SettingsPage>& page) {
    if (page) c_.router.select(*page);
}

// Avoids stacking the same page twice. With the path A, B, C, asking for B gives A, B, while
// asking for D gives A, B, C, D.
void PreferencesRoot::addOrCutTo(const SettingsPage& page) {
    auto path = c_.router.path().get();
    const auto at = std::find(path.begin(), path.end(), page);
    if (at != path.end()) {
        path.erase(at + 1, path.end());
    } else {
        path.push_back(page);
    }
    c_.router.show(path, true);
}

void PreferencesRoot::handle(const PreferencesToolbarAction& action) {
    using A = PreferencesToolbarAction;
    std::visit(core::Overloaded{
                   [&](const A::SetPageToggle& toggle) { setPageToggle(toggle.isOn); },
                   [&](const A::PageMenuItem& item) { runPageMenuItem(item.id); },
                   [&](const A::NewGroup&) {
                       c_.router.push(P::newGroup(c_.port.groupCandidates(selectedRowIDs_.get())));
                   },
                   [&](const A::AddCustomAction&) { c_.router.push(P::newCustomAction(std::nullopt)); },
                   [&](const A::AddApplication&) { addOrCutTo(P::addApplication()); },
                   [&](const A::AddAIAction&) { addOrCutTo(P::aiNewPreset()); },
                   [&](const A::InstallExtensionFile&) { c_.port.presentInstallExtensionPanel(); },
                   [&](const A::OpenCustomActions&) { c_.router.select(P::customActions()); },
               },
               action.value);
}

void PreferencesRoot::setPageToggle(bool isOn) {
    const auto page = c_.router.currentPage();
    if (page.is<P::AI>()) {
        c_.port.setAIEnabled(isOn);
        // The AI switch lives outside the enablement sets, so their subscriptions do not report
        // its change and the toolbar is refreshed here.
        syncToolbar();
        return;
    }
    // The same rule as every other switch of the window: a package, or an extension command
    // whose package is off, is trusted only after the user agreed.
    const auto actions = catalogue().actions;
    // Stays empty when the page has no package info and no subject action; the toggle then changes
    // nothing.
    std::optional<BoolBinding> binding;
    if (const auto* package = std::get_if<P::ExtensionPackage>(&page.value)) {
        if (const auto info = InstalledExtensionInfo::info(package->id, actions)) {
            binding = ActionEnablement::packageBinding(package->id, info->gatedReason, disabledPackagesBinding(),
                                                       c_.port.enablement());
        }
    } else if (const auto action = PreferencesPages::subjectAction(page, actions)) {
        binding = ActionEnablement::binding(action, disabledActionIDsBinding(), disabledPackagesBinding(),
                                            c_.port.enablement());
    }
    // A locked switch is left alone, and so is one that already has the requested value, so no
    // needless question or save follows.
    if (binding && !binding->lockReason && binding->get() != isOn) binding->set(isOn);
    syncToolbar();
}

void PreferencesRoot::runPageMenuItem(const std::string& id) {
    const auto& details = packageDetails_.get();
    if (id == SettingsToolbarCommand::extensionReadme) {
        if (details && details->readmeURL) {
            // Without a known package folder, the folder that holds the readme is passed instead.
            c_.port.openReadme(*details->readmeURL, details->directoryURL.value_or(details->readmeURL->parent_path()));
        }
    } else if (id == SettingsToolbarCommand::extensionFinder) {
        if (details && details->directoryURL) c_.port.revealFolder(*details->directoryURL);
    } else if (id == SettingsToolbarCommand::extensionUninstall) {
        confirmUninstall();
    } else {
        // Ids not handled here belong to the current page, which receives them through the router.
        c_.router.sendPageCommand(id);
    }
}

void PreferencesRoot::confirmUninstall() {
    const auto actions = catalogue().actions;
    const auto packageID = PreferencesPages::uninstallPackageID(c_.router.currentPage(), actions);
    if (!packageID) return;
    auto info = InstalledExtensionInfo::info(*packageID, actions);
    if (!info) return;
    std::weak_ptr<char> alive = alive_;
    // Built before `info` is moved into the callback below. The callback owns its copy, so a
    // catalogue change while the question is open does not alter what gets removed.
    const auto question = localizedWith("Uninstall %@?", info->name);
    c_.router.confirmDestructive(question, "", core::L("Uninstall"),
                                 [this, alive, info = std::move(*info)] {
                                     if (!alive.expired()) uninstallExtension(info);
                                 });
}

void PreferencesRoot::uninstallExtension(const InstalledExtensionInfo& info) {
    std::weak_ptr<char> alive = alive_;
    // The hub is captured on its own because it outlives the Settings window, while this object
    // may be gone when the removal finishes.
    c_.port.uninstallExtension(info.uninstallActionID(), [this, alive, &hub = c_.hub,
                                                          packageID = info.packageID](std::exception_ptr error) {
        if (!error) {
            // Posted before the `alive` check, so other listeners learn of the removal even after
            // this object has gone. Only the page change needs this object.
            hub.extensionsDidChange.post();
            if (!alive.expired()) c_.router.select(P::customize());
            return;
        }
        const auto description = describeError(error);
        core::Log::extensions().error("Failed to uninstall extension '{}': {}", core::pub(packageID), description);
        if (!alive.expired()) {
            c_.router.notifyError(core::L("Remove Failed"),
                                  localizedWith("Velloq could not remove extension: %@", description));
        }
    });
}

}  // namespace app
