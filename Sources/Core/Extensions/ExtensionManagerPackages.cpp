// Installing and managing packages: the operations of ExtensionManager that change what lies in
// the extensions folder or how far it is trusted, each ending with a load.

#include <sys/stat.h>

#include <algorithm>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Extensions/ExtensionArchive.hpp"
#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/Extensions/Manifest/ManifestValidator.hpp"
#include "Core/Extensions/PackageFiles.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/Extensions/Trust/ExtensionSource.hpp"
#include "Core/Extensions/Trust/ExtensionTrustState.hpp"
#include "Core/Log.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/UUID.hpp"

namespace core {

namespace fs = std::filesystem;
using Resolver = ExtensionPackageHashResolver;

namespace {

// Scores for how closely an item matches an action, spaced so that the kinds cannot overlap: the
// package itself, then one of its entries, then a mere identifier prefix, to which the
// identifier's length is added.
constexpr std::int64_t kPackageMatch = 3'000'000;
constexpr std::int64_t kActionMatch = 2'000'000;
constexpr std::int64_t kPrefixMatch = 1'000'000;
// Bounds the search of withDeclaredIdentifier to the head of a script, so a similar line further
// down in its body is left alone.
constexpr std::size_t kPackageHeaderLines = 50;

Error managerError(std::int64_t code, std::string message) {
    return Error(ExtensionManager::errorDomain, code, std::move(message));
}

Error notFound(const std::string& actionID) {
    return managerError(ExtensionManager::notFoundCode, "No extension found for action " + actionID + ".");
}

// Built on first use, so a process whose installs always have a runner set never creates this one.
ProcessRunner& ownRunner() {
    static ShellProcessRunner runner;
    return runner;
}

bool isHiddenName(const fs::path& item) { return item.filename().string().starts_with('.'); }

// A link whose target is gone counts as missing, and a file-system error reads as false instead of
// throwing.
bool existsFollowingLinks(const fs::path& item) {
    std::error_code ec;
    return fs::exists(item, ec);
}

// A link to a folder counts as a folder; an error reads as false.
bool isFolder(const fs::path& item) {
    std::error_code ec;
    return fs::is_directory(item, ec);
}

/// The identifier a loose script file is loaded under.
std::string standalonePackageID(const fs::path& script) {
    // The fallback keeps the extension, so resize.sh becomes com.custom.resize.sh and does not
    // collide with resize.py. duplicateExtension and finishInstall build the same form and have to
    // stay in step with it.
    return Resolver::declaredIdentifier(script).value_or("com.custom." + script.filename().string());
}

/// Whether a manifest package provides the action: as a whole, by one of its entries at any
/// depth, or by the identifier's prefix.
bool provides(const ExtensionMetadata& manifest, const std::string& actionID) {
    // The dot is part of the prefix test: com.a provides com.a.run but not com.abc.run.
    return manifest.identifier == actionID || actionID.starts_with(manifest.identifier + ".") ||
           ExtensionManifestStore::entryHolding(manifest, actionID).has_value();
}

// Zero means the item does not provide the action. A loose script matches fully or not at all; a
// folder is tried from the closest kind of match to the loosest, and one without a readable
// manifest scores zero. The cases together are those `provides` accepts, so a change to one needs
// the same change to the other.
std::int64_t matchScore(const fs::path& item, const std::string& actionID) {
    if (isHiddenName(item) || !existsFollowingLinks(item)) return 0;
    if (!isFolder(item)) return Resolver::standaloneScript(item, actionID) ? kPackageMatch : 0;
    const auto located = ExtensionManifestStore::firstReadableManifest(item);
    if (!located) return 0;
    const auto& identifier = located->manifest.identifier;
    if (identifier == actionID) return kPackageMatch;
    if (ExtensionManifestStore::entryHolding(located->manifest, actionID)) return kActionMatch;
    if (actionID.starts_with(identifier + ".")) {
        // The length lets the longer, more specific identifier win. For com.a.tools.run, a package
        // com.a scores 1,000,005 and com.a.tools scores 1,000,011, while a package that lists the
        // action as an entry is ahead of both with 2,000,000.
        return kPrefixMatch + static_cast<std::int64_t>(text::graphemeCount(identifier));
    }
    return 0;
}

/// The installed package that provides an action.
struct FoundPackage {
    fs::path item;
    // The key under which sources, trust states and digests are recorded.
    std::string packageID;
    std::optional<LocatedManifest> manifest;  // package folders only
};

// Sorting drops nothing, so items that do not match are still in the list and each one is tested
// again before it is accepted. Listing the folder throws when it cannot be read; both callers call
// this inside their try block, which turns that into an error for the completion.
std::optional<FoundPackage> findPackage(const fs::path& targetDir, const std::string& actionID) {
    std::vector<fs::path> items;
    for (const auto& entry : fs::directory_iterator(targetDir)) items.push_back(entry.path());
    for (const auto& item : ExtensionManager::itemsByMatchSpecificity(items, actionID)) {
        if (isHiddenName(item) || !existsFollowingLinks(item)) continue;
        if (isFolder(item)) {
            auto located = ExtensionManifestStore::firstReadableManifest(item);
            if (!located || !provides(located->manifest, actionID)) continue;
            // Copied out first, because `located` is moved into the result on the next line.
            auto packageID = located->manifest.identifier;
            return FoundPackage{item, std::move(packageID), std::move(located)};
        }
        if (Resolver::standaloneScript(item, actionID)) return FoundPackage{item, standalonePackageID(item), std::nullopt};
    }
    return std::nullopt;
}

// A type that names no known kind is read as a plain string option.
ExtensionOption optionFrom(const ExtensionOptionMetadata& declaration) {
    return ExtensionOption{
        .identifier = declaration.identifier,
        .label = declaration.label,
        // Manifests write types in any case ("Secret"); a secret read as text would leave its
        // keyring entry behind at uninstall.
        .type = fromRaw<ExtensionOptionType>(text::lowercasedRoot(declaration.type)).value_or(ExtensionOptionType::string),
        .defaultValue = declaration.defaultValue,
        .options = declaration.values,
    };
}

/// Every option of the entry at `index`: the package's own, then the entry's.
std::vector<ExtensionOption> optionsOf(const ExtensionMetadata& manifest, std::size_t index) {
    // `index` must be a valid position in manifest.actions. The package's own options are repeated
    // for each entry, since values are read, written and cleared per action identifier.
    std::vector<ExtensionOption> options;
    if (manifest.options) {
        for (const auto& declaration : *manifest.options) options.push_back(optionFrom(declaration));
    }
    if (const auto& own = manifest.actions[index].options) {
        for (const auto& declaration : *own) options.push_back(optionFrom(declaration));
    }
    return options;
}

// An action without an owning package compares unequal in the first test; it still belongs when
// its own identifier is the package's, as finishInstall assumes for loose scripts.
bool belongsTo(const Action& action, const std::string& packageID) {
    const auto owner = ActionIdentity::extensionPackageID(action);
    return owner == packageID || action.id() == packageID;
}

/// Refuses (code 400) a package folder whose manifest would not load: installing it would
/// report success and hand back nothing of it. A folder without any manifest holds loose scripts
/// and is left to the scan.
void checkPackageManifest(const fs::path& root) {
    const auto file = ExtensionManifestStore::manifestFileURL(root);
    if (!file) return;
    const auto name = file->filename().string();
    std::string bytes;
    ExtensionMetadata manifest;
    try {
        bytes = ExtensionManifestStore::readManifestBytes(*file);
        manifest = ExtensionManifestStore::decodeManifest(bytes);
    } catch (const Error& failure) {
        throw ExtensionArchive::refusal("The package manifest " + name + " is not valid: " + failure.description());
    }
    // Decoding passes over an action list it cannot read (and loads the package without
    // actions); an install names what is wrong instead.
    if (manifest.actions.empty()) {
        // Parses the raw bytes a second time only to find the reason. fromJson is called for the
        // error it throws and its result is dropped; the first of the two spellings that holds an
        // array is the one examined. A list that really is empty passes.
        try {
            constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
            std::string_view data = bytes;
            // The mark is not part of the JSON text, so it is cut off before parsing.
            if (data.starts_with(kByteOrderMark)) data.remove_prefix(kByteOrderMark.size());
            const auto object = json::parseOrThrow(data);
            for (const auto* key : {"actions", "Actions"}) {
                if (!json::has(object, key) || !object.at(key).is_array()) continue;
                for (const auto& entry : object.at(key)) ExtensionActionMetadata::fromJson(entry);
                break;
            }
        } catch (const Error& failure) {
            throw ExtensionArchive::refusal("The package manifest " + name + " is not valid: " + failure.description());
        }
    }
    // Sources and trust are recorded under the identifier, so a blank one is refused by name
    // before the general validation.
    if (text::isBlank(manifest.identifier)) {
        throw ExtensionArchive::refusal("The package manifest " + name + " has no identifier.");
    }
    // The validator sees both the decoded manifest and the raw bytes. All its issues go into one
    // message, so the user need not fix them one install at a time.
    const auto record = ManifestValidator::shared().validate(manifest, bytes);
    if (!record.isValid()) {
        std::vector<std::string> issues;
        for (const auto& issue : record.issues) issues.push_back(issue.description());
        throw ExtensionArchive::refusal("The package manifest " + name + " is not valid: " + text::join(issues, "; "));
    }
}

/// Where a picked item lands in the extensions folder; the file work of an install. Runs off
/// the main thread. Everything is checked in the staging copy, before the one rename that
/// makes it live.
fs::path placeItem(ProcessRunner& runner, const fs::path& from, const fs::path& targetDir) {
    // Private: another local user able to write here could rewrite an approved package.
    if (!existsFollowingLinks(targetDir)) files::createDirectories(targetDir, 0700);
    // Also catches a link whose target is gone, which fs::canonical below would report as a
    // file-system error instead of a 404.
    if (!existsFollowingLinks(from)) {
        throw managerError(ExtensionManager::notFoundCode, "Extension file does not exist.");
    }
    // Picked from the extensions folder itself: copying it over itself could only lose it.
    if (Constants::isPathSafe(from, targetDir)) return from;

    // The item behind a picked link is what gets copied, while the name comes from the path that
    // was picked: a link Tools pointing at tools-v2 installs as Tools.
    const auto source = fs::canonical(from);
    const auto name = files::lastPathComponent(from.string());
    const bool folder = isFolder(source);
    // The staging folder lies in targetDir, so copying a folder that contains targetDir would copy
    // the staging copy into itself.
    if (folder && Constants::isPathSafe(targetDir, source)) {
        throw managerError(ExtensionArchive::refusedCode, "The extensions folder cannot be installed into itself.");
    }
    // Decided by the picked name, in any case: Tools.ZIP is treated as an archive.
    if (!folder && text::lowercasedRoot(fs::path(name).extension().string()) == ".zip") {
        const packageFiles::StagingFolder stagingFolder(targetDir);
        const auto& staging = stagingFolder.path();
        // The order matters: the listing is checked before anything is written, and the extracted
        // tree is searched for links and devices before packageRoot and the steps after it work on
        // it. Without explicit limits the defaults hold: 64 MiB for one entry and 256 MiB for all
        // together.
        ExtensionArchive::validateZipEntries(runner, source, staging);
        ExtensionArchive::extract(runner, source, staging);
        ExtensionArchive::refuseSpecialEntries(staging);

        const auto root = ExtensionArchive::packageRoot(staging);
        if (!Constants::isPathSafe(root, staging)) throw ExtensionArchive::refusal("Archive contains an unsafe path.");
        // Named after the folder inside the archive, not after the archive: tools-1.2.zip holding
        // a folder Tools installs as Tools, so a later archive with the same folder lands on the
        // same package.
        const auto destination = targetDir / root.filename();
        if (!Constants::isPathSafe(destination, targetDir)) {
            throw ExtensionArchive::refusal("Archive destination is unsafe.");
        }
        // Done before the swap, so the package is never live with the modes the archive gave it,
        // and before the manifest is read, since it also gives the owner read access.
        ExtensionArchive::restrictPermissions(root);
        checkPackageManifest(root);
        packageFiles::swapInto(root, destination);
        return destination;
    }

    const auto destination = targetDir / name;
    const packageFiles::StagingFolder staging(targetDir);
    const auto fresh = staging.path() / name;
    packageFiles::copyItem(source, fresh);
    // A script that was executable stays so for its owner: 0755 becomes 0700, 0644 becomes 0600.
    ExtensionArchive::restrictPermissions(fresh);
    // A loose script has no manifest to check.
    if (folder) checkPackageManifest(fresh);
    packageFiles::swapInto(fresh, destination);
    return destination;
}

/// `text` with the value of its identifier header line replaced; unchanged without one.
std::string withDeclaredIdentifier(const std::string& text, const std::string& identifier) {
    // Looks line by line for the first identifier header, with leading blanks allowed. Only the
    // text between the prefix and the line end is replaced: "# Identifier: com.old" with com.new
    // becomes "# Identifier: com.new", and the indentation, the line ending and the rest of the
    // script stay as they were.
    std::size_t start = 0;
    for (std::size_t line = 0; line < kPackageHeaderLines && start <= text.size(); ++line) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        auto begin = text.find_first_not_of(" \t", start);
        // Reached when only blanks are left up to the end of the text; the piece is then empty and
        // matches no prefix.
        if (begin == std::string::npos || begin > end) begin = end;
        const std::string_view piece(text.data() + begin, end - begin);
        for (const std::string_view prefix : {"# Identifier:", "// Identifier:", "// identifier:"}) {
            if (!piece.starts_with(prefix)) continue;
            const auto valueStart = begin + prefix.size();
            return text.substr(0, valueStart) + " " + identifier + text.substr(end);
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    return text;
}

/// The copy's manifest: new identifier, names and entry ids; everything else as read.
ExtensionMetadata copiedManifest(const ExtensionMetadata& original, const std::string& copyID) {
    // Also the title of entries that have none of their own.
    const auto copyName = original.name + " Copy";
    auto fields = original;
    fields.identifier = copyID;
    fields.name = copyName;
    // Localized names would still show the original's name, so they are dropped here and for each
    // entry below.
    fields.localizedName = std::nullopt;
    // Refilled in the original order, one entry for one. duplicateExtension relies on this when it
    // carries the options of entry i over to entry i of the copy.
    fields.actions.clear();
    for (const auto& action : original.actions) {
        auto entry = action;
        if (action.id) {
            // Entry identifiers move under the copy's identifier. With copyID com.a.copy.3f9a1c,
            // both "run" and "com.a.run" become com.a.copy.3f9a1c.run. An entry without an
            // identifier stays without one.
            if (action.id->find('.') == std::string::npos) {
                entry.id = copyID + "." + *action.id;
            } else {
                std::string last;
                std::size_t start = 0;
                while (start <= action.id->size()) {
                    auto end = action.id->find('.', start);
                    if (end == std::string::npos) end = action.id->size();
                    // Empty parts are passed over, so "com.a.run." still yields "run". An
                    // identifier made of dots alone leaves `last` empty and is appended whole.
                    if (end > start) last = action.id->substr(start, end - start);
                    start = end + 1;
                }
                entry.id = copyID + "." + (last.empty() ? *action.id : last);
            }
        }
        entry.title = action.title ? *action.title + " Copy" : copyName;
        entry.localizedTitle = std::nullopt;
        fields.actions.push_back(ExtensionActionMetadata::make(std::move(entry)));
    }
    return ExtensionMetadata::make(std::move(fields));
}

}  // namespace

std::vector<fs::path> ExtensionManager::itemsByMatchSpecificity(const std::vector<fs::path>& items,
                                                                const std::string& actionID) {
    std::vector<std::pair<std::int64_t, fs::path>> scored;
    scored.reserve(items.size());
    // Each item is scored once, before sorting: matchScore reads manifests from disk, and a
    // comparison that read them again would be slow and could change its answer in the middle of
    // the sort.
    for (const auto& item : items) scored.emplace_back(matchScore(item, actionID), item);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> ordered;
    ordered.reserve(scored.size());
    for (auto& [score, item] : scored) ordered.push_back(std::move(item));
    return ordered;
}

// Runs in three steps: the runner is chosen here on the main thread, placeItem does the file work
// on a worker, and the posted step either reports the error or goes on to finishInstall, which
// records the source and reloads. The worker uses only captured copies and the runner, so a
// borrowed runner has to live until that work has ended.
void ExtensionManager::installExtension(const fs::path& from, const fs::path& targetDir,
                                        std::optional<std::string> source, InstallCompletion completion) {
    MainQueue::assertMainThread("ExtensionManager");
    ++installsInFlight_;
    ProcessRunner* runner = processRunner_ ? processRunner_ : &ownRunner();
    std::weak_ptr<char> alive = alive_;
    workers_.start("Extension install", [this, alive, runner, from, targetDir, source = std::move(source),
                                         completion = std::move(completion)]() mutable {
        std::optional<fs::path> destination;
        std::exception_ptr error;
        // Anything thrown is carried to the main thread as an exception_ptr, so the completion
        // gets the original error with its type.
        try {
            destination = placeItem(*runner, from, targetDir);
        } catch (...) {
            error = std::current_exception();
        }
        // The worker keeps no reference to the error: its last owner is the main thread.
        MainQueue::post([this, alive, destination = std::move(destination), error = std::move(error),
                         targetDir = std::move(targetDir), source = std::move(source),
                         completion = std::move(completion)]() mutable {
            if (!alive.lock()) return;
            // Lowered before either path goes on, so a completion that is told of a failure no
            // longer finds this install counted in isBusy. On success the load started by
            // finishInstall keeps the manager busy from here.
            --installsInFlight_;
            if (error) {
                if (completion) completion({}, error);
                return;
            }
            finishInstall(*destination, targetDir, source, std::move(completion));
        });
    });
}

// Works out the identifier the installed item will be known by, records its source under it before
// the load, and afterwards picks out that package's actions. A folder without a readable manifest
// gives no identifier: no source is recorded and the completion gets an empty list.
void ExtensionManager::finishInstall(const fs::path& destination, const fs::path& targetDir,
                                     const std::optional<std::string>& source, InstallCompletion completion) {
    std::optional<std::string> packageID;
    if (isFolder(destination)) {
        if (const auto file = ExtensionManifestStore::manifestFileURL(destination)) {
            if (const auto manifest = ExtensionManifestStore::readManifest(*file)) packageID = manifest->identifier;
        }
    } else if (const auto action =
                   ExtensionScanner::loadStandaloneScriptExtension(destination, services_, services_.factory.get())) {
        packageID = ActionIdentity::extensionPackageID(*action).value_or(action->id());
    } else {
        // A script that yields no action is still recorded, under the name-based identifier
        // standalonePackageID falls back to.
        packageID = "com.custom." + destination.filename().string();
    }

    if (packageID) {
        // A given source replaces the recorded one. Without one, only a package with no recorded
        // source is marked, so installing a known package again keeps what was recorded first.
        if (source) {
            prepareInstall(*source, *packageID);
        } else if (!settingsStore_ || !settingsStore_->get(SettingKeys::extensionSources()).contains(*packageID)) {
            prepareInstall(std::string(toRaw(ExtensionSource::package)), *packageID);
        }
    }
    // Capturing `this` is sound because load completions run from finishLoad, which is reached
    // only after the token check.
    loadExtensions(targetDir, [this, packageID, completion = std::move(completion)] {
        ActionList belonging;
        if (packageID) {
            for (const auto& action : loadedActions_) {
                if (belongsTo(*action, *packageID)) belonging.push_back(action);
            }
        }
        // Only the new package's own: an empty list rather than somebody else's actions.
        if (completion) completion(std::move(belonging), nullptr);
    });
}

// The setting is one map for all packages, so it is read, changed in one place and written back
// whole; the other packages' entries have to survive.
void ExtensionManager::prepareInstall(const std::string& source, const std::string& packageID) {
    if (!settingsStore_) return;
    auto sources = settingsStore_->get(SettingKeys::extensionSources());
    sources[packageID] = source;
    settingsStore_->set(SettingKeys::extensionSources(), sources);
}

// Needs a settings store; callers check first. Without a digest the recorded one is left as it is,
// which disablePackage relies on.
void ExtensionManager::writeTrust(const std::string& packageID, const std::string& state,
                                  const std::optional<std::string>& digest) {
    auto trust = settingsStore_->get(SettingKeys::extensionTrust());
    trust[packageID] = state;
    settingsStore_->set(SettingKeys::extensionTrust(), trust);
    if (!digest) return;
    auto hashes = settingsStore_->get(SettingKeys::extensionTrustHashes());
    hashes[packageID] = *digest;
    settingsStore_->set(SettingKeys::extensionTrustHashes(), hashes);
}

void ExtensionManager::enablePackage(const std::string& packageID, const fs::path& folder,
                                     const std::string& reviewedDigest, std::function<void(EnableOutcome)> completion) {
    MainQueue::assertMainThread("ExtensionManager");
    // The one way out for all three outcomes. Those known at once are posted rather than called,
    // so the completion never runs before this method has returned.
    auto finish = [completion = std::move(completion)](EnableOutcome outcome) {
        if (completion) completion(outcome);
    };
    // The files are hashed again now instead of relying on what the caller saw. Without a settings
    // store there is no digest either, so both cases end as unavailable.
    const auto digest = settingsStore_ ? Resolver::packageHash(packageID, folder) : std::nullopt;
    if (!digest) return MainQueue::post([finish] { finish(EnableOutcome::unavailable); });
    if (*digest != reviewedDigest) return MainQueue::post([finish] { finish(EnableOutcome::changedSinceReview); });
    // The digest stored is the one just compared with the reviewed digest, so trust is tied to the
    // files the user was shown.
    writeTrust(packageID, std::string(toRaw(ExtensionTrustState::trusted)), digest);
    loadExtensions(folder, [finish] { finish(EnableOutcome::enabled); });
}

void ExtensionManager::disablePackage(const std::string& packageID, const fs::path& folder,
                                      std::function<void()> completion) {
    MainQueue::assertMainThread("ExtensionManager");
    if (!settingsStore_) return MainQueue::post([completion] { if (completion) completion(); });
    writeTrust(packageID, std::string(toRaw(ExtensionTrustState::revoked)), std::nullopt);
    loadExtensions(folder, std::move(completion));
}

void ExtensionManager::retrustAfterAuthorizedEdit(const std::string& packageID, const fs::path& folder,
                                                  const std::optional<std::string>& digestBeforeEdit,
                                                  std::function<void()> completion) {
    MainQueue::assertMainThread("ExtensionManager");
    if (!settingsStore_) return MainQueue::post([completion] { if (completion) completion(); });
    const auto trust = settingsStore_->get(SettingKeys::extensionTrust());
    const auto hashes = settingsStore_->get(SettingKeys::extensionTrustHashes());
    const auto state = trust.find(packageID);
    const auto recorded = hashes.find(packageID);
    // Needs all three: the state is trusted, a digest is recorded, and it equals the digest from
    // before the edit, which the caller must therefore take before writing. With "a1" recorded, a
    // digest before the edit of "a1" lets the new one be stored; "c3", or none at all, leaves the
    // records alone.
    const bool wasIntact = state != trust.end() && state->second == toRaw(ExtensionTrustState::trusted) &&
                           recorded != hashes.end() && digestBeforeEdit == recorded->second;
    if (wasIntact) {
        const auto digest = Resolver::packageHash(packageID, folder);
        if (!digest) return MainQueue::post([completion] { if (completion) completion(); });
        writeTrust(packageID, std::string(toRaw(ExtensionTrustState::trusted)), digest);
    }
    loadExtensions(folder, std::move(completion));
}

// Everything that can fail by throwing on the files comes first. If the package is not found or
// cannot be removed, the error is posted and the records and loaded actions below stay untouched.
void ExtensionManager::uninstallExtension(const std::string& actionID, const fs::path& targetDir,
                                          UninstallCompletion completion) {
    MainQueue::assertMainThread("ExtensionManager");
    std::string packageID;
    try {
        const auto found = findPackage(targetDir, actionID);
        if (!found) throw notFound(actionID);
        packageID = found->packageID;
        // Option values go first: a secret left in the keyring after its package is gone is a
        // secret nobody can see or remove any more.
        if (found->manifest && optionWriter_) {
            const auto& manifest = found->manifest->manifest;
            for (std::size_t index = 0; index < manifest.actions.size(); ++index) {
                // Option values are kept per action identifier, so the package-wide options are
                // cleared once under each entry.
                const auto id = manifest.uniformActionID(index);
                for (const auto& option : optionsOf(manifest, index)) optionWriter_->clearValue(id, option);
            }
        }
        // Removes an item that is itself a link without following it; the folder it points at
        // stays.
        fs::remove_all(found->item);
    } catch (...) {
        return MainQueue::post([completion, error = std::current_exception()] { if (completion) completion(error); });
    }

    // Erased before the reload, so the gate does not judge later packages by the source, trust
    // state or digest of the removed one.
    if (settingsStore_) {
        for (const auto& key : {SettingKeys::extensionSources(), SettingKeys::extensionTrust(),
                                SettingKeys::extensionTrustHashes()}) {
            auto map = settingsStore_->get(key);
            map.erase(packageID);
            settingsStore_->set(key, map);
        }
    }
    const auto isGone = [&packageID](const ActionPtr& action) {
        return belongsTo(*action, packageID) || action->id().starts_with(packageID + ".");
    };
    // The hooks run while the actions are still in the list. Once they are erased, publish no
    // longer finds them among the previous actions and does not unregister them a second time.
    for (const auto& action : loadedActions_) {
        if (isGone(action) && onUnregister_) onUnregister_(action->id());
    }
    std::erase_if(loadedActions_, isGone);
    loadExtensions(targetDir, [completion] { if (completion) completion(nullptr); });
}

// Builds the copy in a staging folder, gives it its own identifier, moves it into place and hashes
// both sides. Only when all that has succeeded are source and trust recorded and the folder
// reloaded; any error goes to the completion with an empty identifier.
void ExtensionManager::duplicateExtension(const std::string& actionID, const fs::path& targetDir,
                                          DuplicateCompletion completion) {
    MainQueue::assertMainThread("ExtensionManager");
    std::string copyID;
    std::string resultID;
    std::optional<std::string> copyDigest;
    bool originalIntact = false;
    try {
        const auto found = findPackage(targetDir, actionID);
        if (!found) throw notFound(actionID);
        // One suffix serves both the file name and the identifier. With 3f9a1c, a folder Tools of
        // package com.a becomes Tools-copy-3f9a1c with the identifier com.a.copy.3f9a1c.
        const auto suffix = text::lowercasedRoot(makeUUID().substr(0, 6));
        std::optional<std::string> originalDigest;

        if (found->manifest) {
            const auto& original = found->manifest->manifest;
            const auto manifestName = found->manifest->manifestURL.filename();
            // The entry whose counterpart is reported back; the first one when the action was
            // matched by the package's identifier or prefix alone.
            const auto index = ExtensionManifestStore::entryHolding(original, actionID).value_or(0);
            copyID = original.identifier + ".copy." + suffix;
            const auto copy = copiedManifest(original, copyID);
            const auto destination = targetDir / (found->item.filename().string() + "-copy-" + suffix);

            const packageFiles::StagingFolder staging(targetDir);
            const auto fresh = staging.path() / destination.filename();
            packageFiles::copyItem(found->item, fresh);
            // The copied manifest may be a link kept as a link: writing through it would rewrite
            // the file it points at, perhaps the original's.
            fs::remove(fresh / manifestName);
            ExtensionManifestStore::writeManifest(copy, fresh / manifestName);
            packageFiles::moveIntoPlace(fresh, destination);

            if (optionReader_ && optionWriter_) {
                for (std::size_t i = 0; i < original.actions.size(); ++i) {
                    const auto from = original.uniformActionID(i);
                    const auto to = copy.uniformActionID(i);
                    for (const auto& option : optionsOf(original, i)) {
                        const auto value = optionReader_->stringValue(from, option);
                        // The copy declares the same defaults, so a value equal to the default, or
                        // empty, need not be written.
                        if (value.empty() || value == option.defaultValue.value_or("")) continue;
                        try {
                            optionWriter_->setStringValue(value, to, option);
                        } catch (const std::exception& failure) {
                            // The copy still works; the option reads as its default until set.
                            Log::extensions().error("Could not copy option {} to {}: {}", pub(option.identifier),
                                                    pub(to), pub(std::string(failure.what())));
                        }
                    }
                }
            }
            // Taken after the manifest was rewritten, so it covers the files as the next load
            // finds them. The original is hashed with the current scheme too; a recorded digest
            // that differs for any reason, the scheme included, leaves the copy untrusted.
            copyDigest = Resolver::currentSchemePackageHash(destination / manifestName);
            originalDigest = Resolver::currentSchemePackageHash(found->manifest->manifestURL);
            // A package without entries has no counterpart to name, so the copy's own identifier
            // is returned.
            resultID = copy.actions.empty() ? copyID : copy.uniformActionID(static_cast<std::size_t>(index));
        } else {
            const fs::path name = found->item.filename();
            const auto stem = name.stem().string();
            const auto extension = name.extension().string();
            const auto copyName = stem + " Copy " + suffix + extension;
            // For resize.sh and the suffix 3f9a1c the file is "resize Copy 3f9a1c.sh" and the
            // identifier com.custom. followed by that name. A script that declares no identifier
            // is loaded under exactly this one, so only a declared identifier has to be rewritten
            // below.
            copyID = "com.custom." + copyName;
            const auto destination = targetDir / copyName;

            const packageFiles::StagingFolder staging(targetDir);
            const auto fresh = staging.path() / copyName;
            packageFiles::copyItem(found->item, fresh);
            if (Resolver::declaredIdentifier(fresh)) {
                // Both would otherwise claim one identifier, and the gate loads neither.
                const auto text = files::readRegularFile(fresh);
                if (!text) throw managerError(ExtensionManager::notFoundCode, "Extension file does not exist.");
                // The rewrite is given the mode explicitly, so the copy keeps its execute bit.
                const auto mode = static_cast<mode_t>(fs::status(fresh).permissions() & fs::perms::mask);
                files::atomicWrite(fresh, withDeclaredIdentifier(*text, copyID), mode);
            }
            packageFiles::moveIntoPlace(fresh, destination);
            copyDigest = Resolver::fileHash(destination);
            originalDigest = Resolver::fileHash(found->item);
            resultID = copyID;
        }

        if (settingsStore_) {
            const auto trust = settingsStore_->get(SettingKeys::extensionTrust());
            const auto hashes = settingsStore_->get(SettingKeys::extensionTrustHashes());
            const auto state = trust.find(found->packageID);
            const auto recorded = hashes.find(found->packageID);
            // An original that could not be hashed has no digest and compares unequal, so its copy
            // is not trusted.
            originalIntact = state != trust.end() && state->second == toRaw(ExtensionTrustState::trusted) &&
                             recorded != hashes.end() && originalDigest == recorded->second;
        }
    } catch (...) {
        return MainQueue::post(
            [completion, error = std::current_exception()] { if (completion) completion({}, error); });
    }

    if (settingsStore_) {
        prepareInstall(std::string(toRaw(ExtensionSource::developer)), copyID);
        // A trusted copy is stored with its own digest, since its identifier line or manifest
        // makes it differ from the original. Otherwise it is marked as seen and gets no digest,
        // leaving the decision to the user.
        const auto state = originalIntact ? ExtensionTrustState::trusted : ExtensionTrustState::seen;
        writeTrust(copyID, std::string(toRaw(state)), originalIntact ? copyDigest : std::nullopt);
    }
    loadExtensions(targetDir, [completion, resultID] { if (completion) completion(resultID, nullptr); });
}

}  // namespace core
