/*
 * Loads the extension packages of one folder and publishes their actions. loadExtensions starts a
 * scan on a worker, or merges the request into the one waiting load while a scan runs. The worker
 * posts its result to the main queue, where finishLoad either drops it for a newer request or
 * passes it through applyTrust and publish before the completions run. applyTrust writes back the
 * records the gate changed and has registerIntegrity fill the integrity registry, whose mismatch
 * handler leads back to loadExtensions. The manager's own fields are touched on the main thread;
 * the scan works on copies.
 */
#include "Core/Extensions/ExtensionManager.hpp"

#include <set>
#include <unordered_set>

#include "Core/Extensions/PackageFiles.hpp"
#include "Core/Extensions/ScriptAction.hpp"
#include "Core/Extensions/Trust/ContentFingerprint.hpp"
#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Text.hpp"

namespace core {

namespace fs = std::filesystem;

// alive_ carries no data: steps that come back through the main queue hold a weak_ptr to it and
// give up once it can no longer be locked, which tells them the manager is gone.
ExtensionManager::ExtensionManager(ExtensionIntegrity& integrity)
    : integrity_(integrity), appVersionProvider_([] { return std::string("0.0.0"); }),
      alive_(std::make_shared<char>(0)) {}

// workers_ is declared last and so destroyed first; once alive_ has gone too, results already
// posted to the main queue find an expired token and do nothing.
ExtensionManager::~ExtensionManager() = default;

ExtensionManager& ExtensionManager::shared() {
    static ExtensionManager manager(ExtensionIntegrity::shared());
    return manager;
}

// While a scan runs, a further request only replaces the folder of the waiting load and adds its
// completion there. Asked for A, then for B and C while A is scanned: A is dropped, C is scanned
// and published, B is never scanned, and all three completions run after C.
void ExtensionManager::loadExtensions(const fs::path& folder, std::function<void()> completion) {
    MainQueue::assertMainThread("ExtensionManager");
    if (running_) {
        if (!pending_) pending_.emplace();
        pending_->folder = folder;
        if (completion) pending_->completions.push_back(std::move(completion));
        return;
    }
    std::vector<std::function<void()>> completions;
    if (completion) completions.push_back(std::move(completion));
    startLoad(folder, std::move(completions));
}

void ExtensionManager::startLoad(fs::path folder, std::vector<std::function<void()>> completions) {
    // Stays true across a restart from finishLoad, so there is no gap in which loadExtensions
    // could start a second scan.
    running_ = true;
    std::weak_ptr<char> alive = alive_;
    // The worker gets its own copy, so setters called on the main thread meanwhile do not race
    // with the scan. The fallback maker below goes into this copy alone; services_ stays without
    // one, and each load builds it from the custom-action services of that moment.
    auto services = services_;
    if (!services.makeScriptAction && services.customActionServices) {
        // Core's own script action, run through the same runner and folders as custom actions
        // and checked against this manager's integrity registry.
        services.makeScriptAction = [shared = services.customActionServices,
                                     integrity = &integrity_](const ScriptActionSpec& spec) -> ActionPtr {
            return std::make_shared<ScriptAction>(shared->processRunner, shared->paths, *integrity, spec.id, spec.title,
                                                  spec.icon, spec.scriptURL, spec.chrome, spec.rules,
                                                  spec.packageDirectory);
        };
    }
    // Interrupted installs of earlier runs leave staging folders that nothing else removes.
    const bool cleanStaging = cleanedFolders_.insert(folder).second;
    // The worker uses only what the lambda owns; `this` merely travels on to the posted step,
    // which checks the token before touching it.
    workers_.start("Extension scan", [this, alive, folder = std::move(folder), services = std::move(services),
                                      completions = std::move(completions), cleanStaging]() mutable {
        if (cleanStaging) packageFiles::removeAbandonedStaging(folder);
        auto packages = ExtensionScanner::scan(folder, services);
        ContentFingerprint::releaseThreadState();
        MainQueue::post([this, alive, folder = std::move(folder), packages = std::move(packages),
                         completions = std::move(completions)]() mutable {
            // The manager is destroyed on the main thread too, so this check cannot race.
            if (!alive.lock()) return;
            finishLoad(folder, std::move(packages), std::move(completions));
        });
    });
}

void ExtensionManager::finishLoad(const fs::path& folder, std::vector<ScannedPackage> packages,
                                  std::vector<std::function<void()>> completions) {
    if (pending_) {
        // Asked again while this scan ran: its result may already be stale (a package removed
        // meanwhile), so only the newer scan publishes, and answers both requests.
        auto next = std::move(*pending_);
        // Emptied before startLoad, so requests made during the new scan collect in a fresh
        // waiting load. The older completions stay ahead of the newer ones.
        pending_.reset();
        completions.insert(completions.end(), std::make_move_iterator(next.completions.begin()),
                           std::make_move_iterator(next.completions.end()));
        startLoad(std::move(next.folder), std::move(completions));
        return;
    }
    ActionList actions;
    if (settingsStore_) {
        actions = applyTrust(folder, packages);
    } else {
        // Nothing is verified on this path, so entries registered by an earlier load must not stay
        // behind.
        integrity_.reset();
        for (const auto& package : packages) actions.insert(actions.end(), package.actions.begin(), package.actions.end());
    }
    publish(std::move(actions));
    // Cleared before the completions run: one that calls loadExtensions starts a scan at once
    // instead of being queued behind a scan that has already ended.
    running_ = false;
    for (const auto& completion : completions) completion();
}

// Needs a settings store, which finishLoad checks. The gate judges a snapshot of the records and
// answers with a plan; only records flagged as changed are written back.
ActionList ExtensionManager::applyTrust(const fs::path& folder, const std::vector<ScannedPackage>& packages) {
    auto& settings = *settingsStore_;
    ExtensionTrustRecords records;
    records.trust = settings.get(SettingKeys::extensionTrust());
    records.hashes = settings.get(SettingKeys::extensionTrustHashes());
    records.sources = settings.get(SettingKeys::extensionSources());
    records.isMigrated = settings.get(SettingKeys::extensionTrustMigrated());
    const auto appVersion = appVersionProvider_ ? appVersionProvider_() : std::string("0.0.0");
    records.hashScheme = settings.get(SettingKeys::extensionTrustHashScheme());

    auto plan = ExtensionTrustGate::evaluate(packages, records, appVersion);

    if (plan.trustChanged) settings.set(SettingKeys::extensionTrust(), plan.trust);
    if (plan.hashesChanged) settings.set(SettingKeys::extensionTrustHashes(), plan.hashes);
    if (plan.sourcesChanged) settings.set(SettingKeys::extensionSources(), plan.sources);
    if (plan.migratedChanged) settings.set(SettingKeys::extensionTrustMigrated(), plan.isMigrated);
    if (plan.hashSchemeChanged) settings.set(SettingKeys::extensionTrustHashScheme(), plan.hashScheme);

    registerIntegrity(plan.verifiedPackages, settings, folder);

    for (const auto& root : plan.shadowedRoots) {
        Log::extensions().warning("Extension {} claims the identifier of another package and was not loaded",
                                  pub(root.filename().string()));
    }
    // Reported after the records are stored and the registry is filled, so a hook that reads the
    // settings finds the new state; the actions are published only afterwards.
    for (const auto& event : plan.events) {
        if (onTrustChange_) onTrustChange_(event);
    }
    // A member of a local is not moved by a plain return; without std::move the list would be
    // copied.
    return std::move(plan.actions);
}

void ExtensionManager::registerIntegrity(const std::vector<VerifiedPackage>& packages, SettingsStore& settings,
                                         const fs::path& folder) {
    packageRootsByPath_.clear();
    auto storedDigests = settings.get(SettingKeys::extensionTrustFileDigests());
    bool changed = false;
    std::map<std::string, std::pair<fs::path, ExtensionIntegrity::FileDigests>> roots;
    for (const auto& package : packages) {
        const auto key = ExtensionIntegrity::rootKey(package.root);
        // Packages with the same root share one entry: their files are merged and the first path
        // is kept. Two packages under one root with one file each give one root with two files,
        // and two identifiers in packageRootsByPath_.
        auto& [root, files] = roots.try_emplace(key, package.root, ExtensionIntegrity::FileDigests{}).first->second;
        for (const auto& [path, digest] : package.files) files[path] = digest;
        packageRootsByPath_[key].push_back(package.packageID);

        json::Json object = json::Json::object();
        for (const auto& [path, digest] : package.files) object[path] = digest;
        const auto text = json::dump(object);
        // Only the stored copy is skipped for text that is not valid UTF-8; the digests collected
        // above still reach the registry.
        if (!text::isValidUTF8(text)) continue;
        if (const auto found = storedDigests.find(package.packageID); found == storedDigests.end() || found->second != text) {
            storedDigests[package.packageID] = text;
            changed = true;
        }
    }
    if (changed) settings.set(SettingKeys::extensionTrustFileDigests(), storedDigests);

    // One swap: no script read ever meets an emptied registry between two loads.
    std::map<fs::path, ExtensionIntegrity::FileDigests> registered;
    for (auto& [key, entry] : roots) registered[entry.first] = std::move(entry.second);
    integrity_.replaceAll(registered);

    std::weak_ptr<char> alive = alive_;
    // The handler only posts, so whichever thread made the failing read, the trust records are
    // changed on the main thread. It keeps this load's folder as the one to scan again.
    integrity_.setMismatchHandler([this, alive, folder](const std::string& rootKey) {
        MainQueue::post([this, alive, folder, rootKey] {
            if (alive.lock()) handleIntegrityMismatch(rootKey, folder);
        });
    });
}

void ExtensionManager::handleIntegrityMismatch(const std::string& rootKey, const fs::path& folder,
                                               std::function<void()> completion) {
    MainQueue::assertMainThread("ExtensionManager");
    if (!settingsStore_) return;
    const auto found = packageRootsByPath_.find(rootKey);
    if (found == packageRootsByPath_.end()) return;
    auto hashes = settingsStore_->get(SettingKeys::extensionTrustHashes());
    // The marker replaces the digest of every package under the root, because the key does not
    // tell which of them the changed file belongs to.
    for (const auto& packageID : found->second) hashes[packageID] = std::string(ExtensionTrustGate::kChangedAfterApproval);
    settingsStore_->set(SettingKeys::extensionTrustHashes(), hashes);
    loadExtensions(folder, std::move(completion));
}

// Identifiers missing from the new list are unregistered first, then the whole new list is
// registered, kept actions included. Going from {a, b} to {b, c} unregisters a, then hands over b
// and c together.
void ExtensionManager::publish(ActionList actions) {
    std::unordered_set<std::string> ids;
    for (const auto& action : actions) ids.insert(action->id());
    for (const auto& previous : loadedActions_) {
        const auto id = previous->id();
        if (!ids.contains(id) && onUnregister_) onUnregister_(id);
    }
    loadedActions_ = std::move(actions);
    if (onRegister_) onRegister_(loadedActions_);
}

// A mismatch already posted to the main queue has no effect after this: handleIntegrityMismatch
// finds neither a settings store nor a registered root and returns.
void ExtensionManager::reset() {
    MainQueue::assertMainThread("ExtensionManager");
    loadedActions_.clear();
    onRegister_ = nullptr;
    onUnregister_ = nullptr;
    services_ = {};
    optionWriter_.reset();
    optionReader_.reset();
    settingsStore_ = nullptr;
    processRunner_ = nullptr;
    onTrustChange_ = nullptr;
    packageRootsByPath_.clear();
    integrity_.reset();
    integrity_.setMismatchHandler(nullptr);
}

}  // namespace core
