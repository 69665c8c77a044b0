#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRootPort.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesToolbarModel.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Model/PreferenceTab.hpp"

namespace app {

/// The Settings window's root without its widgets: keeps the toolbar model in step with the
/// page on show, holds the state the pages share (the two enablement sets, mirrored to the
/// settings; the Actions page's selection and query; the sidebar's query; the shown package's
/// details), answers the top bar's commands, the page switch and the page menu, and the
/// notifications it hears. Lives as long as the window. Main thread.
class PreferencesRoot final {
public:
    struct Collaborators {
        core::SettingsStore& settings;
        NotificationHub& hub;
        SettingsRouter& router;
        PreferencesToolbarModel& toolbar;
        PreferencesRootPort& port;
    };

    /// Subscribes at once; `start` does the first showing's work.
    explicit PreferencesRoot(Collaborators collaborators, std::optional<PreferenceTab> initialTab = std::nullopt);
    PreferencesRoot(const PreferencesRoot&) = delete;
    PreferencesRoot& operator=(const PreferencesRoot&) = delete;

    /// On each appearance: the initial tab's page (the first time only), the toolbar, the
    /// enablement sets.
    void start();

    void syncToolbar();
    void loadDisabledState();
    void saveDisabledState();
    /// "<package id>#<token>" on a package page, else "none#<token>".
    std::string packageDetailsKey() const;
    /// Counts changes of what the sidebar's rows are made of (the catalogue, the user's titles
    /// and icons, AI, the enablement sets).
    const core::Published<int>& rowsRevision() const { return rowsRevision_; }

    const core::Published<EnablementSets>& enablement() const { return enablement_; }
    void setEnablement(EnablementSets sets);
    /// One of the two sets as a switch binds to it; a change is saved and re-syncs the top bar.
    SetBinding disabledActionIDsBinding();
    SetBinding disabledPackagesBinding();
    /// The port's side of every switch, for the pages' bindings.
    ActionEnablement::Services enablementServices() { return c_.port.enablement(); }
    const core::Published<std::set<std::string>>& selectedRowIDs() const { return selectedRowIDs_; }
    void setSelectedRowIDs(std::set<std::string> ids) { selectedRowIDs_.set(std::move(ids)); }
    const core::Published<std::string>& customizeQuery() const { return customizeQuery_; }
    void setCustomizeQuery(const std::string& query);
    const core::Published<std::string>& sidebarQuery() const { return sidebarQuery_; }
    void setSidebarQuery(const std::string& query) {
        if (sidebarQuery_.get() != query) sidebarQuery_.set(query);
    }
    const core::Published<std::optional<ExtensionPackageDetails>>& packageDetails() const { return packageDetails_; }
    int packageReloadToken() const { return packageReloadToken_; }

    PreferencesCatalogue catalogue() const { return c_.port.catalogue(); }
    std::string title(const SettingsPage& page) const { return PreferencesPages::title(page, catalogue()); }
    std::vector<SettingsSidebarRow> systemRows() const { return PreferencesPages::systemRows(); }
    std::vector<SettingsSidebarRow> secondGroupRows() const {
        return PreferencesPages::secondGroupRows(catalogue(), enablement_.get());
    }
    /// The sidebar's selection: the first page of the path. Choosing a row makes its page the
    /// whole path; none changes nothing.
    const SettingsPage& sidebarSelection() const { return c_.router.sidebarPage(); }
    void selectSidebarPage(const std::optional<SettingsPage>& page);

    void handle(const PreferencesToolbarAction& action);
    void setPageToggle(bool isOn);
    void runPageMenuItem(const std::string& id);
    void confirmUninstall();
    void uninstallExtension(const InstalledExtensionInfo& info);

private:
    void loadPackageDetails();
    void addOrCutTo(const SettingsPage& page);

    Collaborators c_;
    std::optional<SettingsPage> initialPage_;
    bool didApplyInitialPage_ = false;
    core::Published<EnablementSets> enablement_;
    core::Published<std::set<std::string>> selectedRowIDs_;
    core::Published<std::string> customizeQuery_;
    core::Published<std::string> sidebarQuery_;
    core::Published<std::optional<ExtensionPackageDetails>> packageDetails_;
    core::Published<int> rowsRevision_{0};
    int packageReloadToken_ = 0;
    /// The key the last details load ran for; a load whose key has changed is dropped.
    std::string loadingKey_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    std::vector<core::Subscription> subscriptions_;
};

}  // namespace app
