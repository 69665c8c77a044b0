#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Extensions/ActionFactory.hpp"
#include "Core/Extensions/ExtensionManaging.hpp"
#include "Core/Extensions/ExtensionScanner.hpp"
#include "Core/Extensions/ProcessRunner.hpp"
#include "Core/Extensions/Trust/ExtensionIntegrity.hpp"
#include "Core/Extensions/Trust/ExtensionTrustGate.hpp"
#include "Core/Settings/ActionOptionReading.hpp"
#include "Core/Settings/ActionOptionWriting.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Workers.hpp"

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
    /// The installed package's actions, or the error that stopped the install.
    using InstallCompletion = std::function<void(ActionList actions, std::exception_ptr error)>;
    /// The identifier of the copy's counterpart of the duplicated action, or the error.
    using DuplicateCompletion = std::function<void(std::string actionID, std::exception_ptr error)>;
    using UninstallCompletion = std::function<void(std::exception_ptr error)>;

    static constexpr const char* errorDomain = "ExtensionManager";
    static constexpr std::int64_t notFoundCode = 404;

    enum class EnableOutcome {
        enabled,
        unavailable,         // no settings store, or no package of that identifier could be hashed
        changedSinceReview,  // the files differ from what the user reviewed; nothing was written
    };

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
    /// Runs the archive tool of installs; borrowed. Without one, a runner of the manager's own.
    void setProcessRunner(ProcessRunner* runner) { processRunner_ = runner; }
    void setOnTrustChange(TrustChangeHook hook) { onTrustChange_ = std::move(hook); }
    /// "0.0.0" until the application gives its own.
    void setAppVersionProvider(AppVersionProvider provider) { appVersionProvider_ = std::move(provider); }

    /// The actions of the last load to publish, in published order.
    const ActionList& loadedActions() const { return loadedActions_; }
    /// Whether a load is running.
    bool isLoading() const { return running_; }
    /// Whether a load or the file work of an install is under way.
    bool isBusy() const { return running_ || installsInFlight_ > 0; }

    /// Back to the initial state (the version provider stays): no actions, hooks or
    /// collaborators, an empty integrity registry without a mismatch handler. No hook is called.
    void reset();

    /// A verified read found changed files under `rootKey`: the recorded digest of every
    /// package registered there is spoilt and the folder is loaded again, so the gate decides
    /// afresh. Nothing without a settings store or for an unknown root.
    void handleIntegrityMismatch(const std::string& rootKey, const std::filesystem::path& folder,
                                 std::function<void()> completion = {});

    // Package management. Each operation calls its completion exactly once, on the main thread
    // and never before it has returned; one that changed anything first reloads `targetDir` and
    // completes when that load has published. Errors: core::Error in `errorDomain` (404: no such
    // item; 400: an archive refused), file-system and runner errors unchanged.

    /// Puts a picked folder, zip archive or single script file into `targetDir` and reloads.
    /// Never loses the only copy: an item already inside `targetDir` is only reloaded, anything
    /// else is copied (or extracted) beside its destination and swapped in by one rename. The
    /// file work runs off the main thread. `source` (else "package" for a package not seen
    /// before) is recorded as where the package came from.
    void installExtension(const std::filesystem::path& from, const std::filesystem::path& targetDir,
                          std::optional<std::string> source, InstallCompletion completion);
    /// Records `source` as where `packageID` came from; nothing without a settings store.
    void prepareInstall(const std::string& source, const std::string& packageID);

    /// Trusts the package with `reviewedDigest`, the digest of the files the user was shown
    /// (`ExtensionPackageHashResolver::packageHash`), and reloads; refuses when the files have
    /// changed since.
    void enablePackage(const std::string& packageID, const std::filesystem::path& folder,
                       const std::string& reviewedDigest, std::function<void(EnableOutcome)> completion);
    /// Revokes the package (its recorded digest stays) and reloads.
    void disablePackage(const std::string& packageID, const std::filesystem::path& folder,
                        std::function<void()> completion);
    /// After the application itself rewrote files of the package: a trusted package whose digest
    /// before the edit (`digestBeforeEdit`) was the recorded one is trusted with its new digest;
    /// any other is only reloaded, so an edit never launders files changed behind the user's back.
    void retrustAfterAuthorizedEdit(const std::string& packageID, const std::filesystem::path& folder,
                                    const std::optional<std::string>& digestBeforeEdit,
                                    std::function<void()> completion);

    /// Removes the package that most specifically provides `actionID`: its option values
    /// (secrets included) first, then its files, its records and its loaded actions; reloads.
    void uninstallExtension(const std::string& actionID, const std::filesystem::path& targetDir,
                            UninstallCompletion completion);
    /// Copies the package that provides `actionID` beside it under a new identifier, carries its
    /// option values over and reloads. The copy is trusted only when the original is trusted and
    /// unchanged since its approval; otherwise the user enables it like any new package.
    void duplicateExtension(const std::string& actionID, const std::filesystem::path& targetDir,
                            DuplicateCompletion completion);

    /// Entries of the extensions folder, the one that most specifically provides `actionID`
    /// first; equal matches keep their order. Nothing is dropped or added.
    static std::vector<std::filesystem::path> itemsByMatchSpecificity(const std::vector<std::filesystem::path>& items,
                                                                      const std::string& actionID);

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
    void finishInstall(const std::filesystem::path& destination, const std::filesystem::path& targetDir,
                       const std::optional<std::string>& source, InstallCompletion completion);
    void writeTrust(const std::string& packageID, const std::string& state, const std::optional<std::string>& digest);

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
    ProcessRunner* processRunner_ = nullptr;
    bool running_ = false;
    int installsInFlight_ = 0;
    /// Folders whose abandoned staging folders were already removed: the first load of a folder
    /// does it, once.
    std::set<std::filesystem::path> cleanedFolders_;
    std::optional<PendingLoad> pending_;
    std::shared_ptr<char> alive_;
    // Last: its runs are cancelled before anything they read goes.
    Workers workers_{"Extensions"};
};

}  // namespace core
