#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Extensions/ActionFactory.hpp"
#include "Core/Extensions/ExtensionManaging.hpp"
#include "Core/Extensions/ExtensionScanner.hpp"
#include "Core/Extensions/Trust/ExtensionIntegrity.hpp"
#include "Core/Extensions/Trust/ExtensionTrustGate.hpp"
#include "Core/Settings/ActionOptionReading.hpp"
#include "Core/Settings/ActionOptionWriting.hpp"
#include "Core/Settings/SettingsStore.hpp"

namespace core {

/// Owns the actions of the installed extension packages: scans the extensions folder off the
/// main thread, lets the result through the trust gate with the trust records of the settings,
/// stores what the gate changed, registers the admitted packages' files with the integrity
/// registry, reports trust events and hands the actions to the catalogue through its hooks.
///
/// Main thread only. Loads are single-flight: one runs, at most one more waits; a scan that
/// finishes while another load was asked for is thrown away unpublished, so a package removed
/// meanwhile is never published again by a stale scan.
class ExtensionManager final : public ExtensionManaging {
  public:
    using TrustChangeHook = std::function<void(const ExtensionTrustChange&)>;
    /// The running application's version; callable from any thread.
    using AppVersionProvider = std::function<std::string()>;

    /// `integrity` is borrowed and outlives the manager (the application passes the shared
    /// registry).
    explicit ExtensionManager(ExtensionIntegrity& integrity);
    /// The process's manager, over the shared integrity registry; created on first use.
    static ExtensionManager& shared();
    ~ExtensionManager() override;
    ExtensionManager(const ExtensionManager&) = delete;
    ExtensionManager& operator=(const ExtensionManager&) = delete;

    // ExtensionManaging
    void setOnRegister(RegisterHook hook) override { onRegister_ = std::move(hook); }
    void setOnUnregister(UnregisterHook hook) override { onUnregister_ = std::move(hook); }
    /// `completion` runs once the load that covers this request has published.
    void loadExtensions(const std::filesystem::path& folder, std::function<void()> completion) override;

    // Collaborators, installed by the application before the first load; all start empty.
    void setActionFactory(ActionFactoryPtr factory) { services_.factory = std::move(factory); }
    const ActionFactoryPtr& actionFactory() const { return services_.factory; }
    /// Without one, script entries become `ScriptAction`s over the custom-action services.
    void setScriptActionMaker(ScriptActionMaker maker) { services_.makeScriptAction = std::move(maker); }
    void setCustomActionServices(std::shared_ptr<const CustomActionServices> services) {
        services_.customActionServices = std::move(services);
    }
    /// Borrowed; without one no trust gate runs and every scanned action is published.
    void setSettingsStore(SettingsStore* store) { settingsStore_ = store; }
    SettingsStore* settingsStore() const { return settingsStore_; }
    void setOptionWriter(std::shared_ptr<ActionOptionWriting> writer) { optionWriter_ = std::move(writer); }
    const std::shared_ptr<ActionOptionWriting>& optionWriter() const { return optionWriter_; }
    void setOptionReader(std::shared_ptr<const ActionOptionReading> reader) { optionReader_ = std::move(reader); }
    const std::shared_ptr<const ActionOptionReading>& optionReader() const { return optionReader_; }
    /// What loads build actions with; installing a single file uses them with the factory.
    const ExtensionScanServices& scanServices() const { return services_; }
    void setOnTrustChange(TrustChangeHook hook) { onTrustChange_ = std::move(hook); }
    /// "0.0.0" until the application gives its own.
    void setAppVersionProvider(AppVersionProvider provider) { appVersionProvider_ = std::move(provider); }

    /// The actions of the last load to publish, in published order.
    const ActionList& loadedActions() const { return loadedActions_; }
    /// Whether a load is running.
    bool isLoading() const { return running_; }

    /// Back to the initial state (the version provider stays): no actions, hooks or
    /// collaborators, an empty integrity registry without a mismatch handler. No hook is called.
    void reset();

    /// A verified read found changed files under `rootKey`: the recorded digest of every
    /// package registered there is spoilt and the folder is loaded again, so the gate decides
    /// afresh. Nothing without a settings store or for an unknown root.
    void handleIntegrityMismatch(const std::string& rootKey, const std::filesystem::path& folder,
                                 std::function<void()> completion = {});

  private:
    struct PendingLoad {
        std::filesystem::path folder;
        std::vector<std::function<void()>> completions;
    };

    void startLoad(std::filesystem::path folder, std::vector<std::function<void()>> completions);
    void finishLoad(const std::filesystem::path& folder, std::vector<ScannedPackage> packages,
                    std::vector<std::function<void()>> completions);
    ActionList applyTrust(const std::filesystem::path& folder, const std::vector<ScannedPackage>& packages);
    void registerIntegrity(const std::vector<VerifiedPackage>& packages, SettingsStore& settings,
                           const std::filesystem::path& folder);
    void publish(ActionList actions);

    ExtensionIntegrity& integrity_;
    RegisterHook onRegister_;
    UnregisterHook onUnregister_;
    ActionList loadedActions_;
    ExtensionScanServices services_;
    std::shared_ptr<ActionOptionWriting> optionWriter_;
    std::shared_ptr<const ActionOptionReading> optionReader_;
    SettingsStore* settingsStore_ = nullptr;
    AppVersionProvider appVersionProvider_;
    TrustChangeHook onTrustChange_;
    /// Root key -> the packages registered under it, in registration order.
    std::map<std::string, std::vector<std::string>> packageRootsByPath_;
    bool running_ = false;
    std::optional<PendingLoad> pending_;
    std::shared_ptr<char> alive_;
};

}  // namespace core
