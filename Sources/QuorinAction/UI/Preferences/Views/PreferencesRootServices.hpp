#pragma once

#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRootPort.hpp"

#include <memory>

namespace core {
class Workers;
}

namespace app {

class AIServiceManager;
class FileManagerShowing;
class PackageTrustPort;
class SettingsRouter;

/// The Settings root's port over the application: the catalogue and the user's titles from
/// the services, the AI manager, Core's extension manager, the desktop's viewer and file
/// manager. Main thread; the services outlive it.
class PreferencesRootServices final : public PreferencesRootPort {
public:
    /// `fileManager` shows a package folder; borrowed, it outlives the services.
    PreferencesRootServices(PreferencesServices& services, SettingsRouter& router, FileManagerShowing& fileManager);
    ~PreferencesRootServices() override;

    PreferencesCatalogue catalogue() const override;
    core::Subscription observeCatalogue(std::function<void()> changed) override;
    void setAIEnabled(bool isOn) override;
    ActionEnablement::Services enablement() override;
    std::vector<std::string> groupCandidates(const std::set<std::string>& selectedRowIDs) const override;
    void presentInstallExtensionPanel() override;
    void uninstallExtension(const std::string& actionID, std::function<void(std::exception_ptr)> done) override;
    void loadPackageDetails(const std::string& packageID, std::function<void(ExtensionPackageDetails)> done) override;
    void openReadme(const std::filesystem::path& readme, const std::filesystem::path& packageFolder) override;
    void revealFolder(const std::filesystem::path& folder) override;

private:
    PreferencesServices& services_;
    SettingsRouter& router_;
    FileManagerShowing& fileManager_;
    /// The package switching the window's switches share, made on first use.
    std::unique_ptr<AIServiceManager> ownAI_;
    std::unique_ptr<PackageTrustPort> trust_;
    std::unique_ptr<PackageSwitching> packages_;
    // Last: its runs are cancelled before anything they read goes.
    std::unique_ptr<core::Workers> workers_;
};

}  // namespace app
