/*
 * Turns scanned packages and stored trust records into a plan of actions to register, records to
 * store and events to report. evaluate copies the records into the plan, groups the packages by
 * identifier and lets one PackageDecision settle each group. decide picks at most one candidate;
 * admit then adds its real actions, while gate adds a single placeholder instead. Decisions read
 * and write the plan's copies, so a hash stored by setHash is already visible when admit looks it
 * up.
 */
#include "Core/Extensions/Trust/ExtensionTrustGate.hpp"

#include <memory>

#include "Core/Extensions/Trust/ExtensionSource.hpp"
#include "Core/Extensions/Trust/ExtensionTrustState.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "Core/Extensions/Trust/SemanticVersion.hpp"

namespace core {

namespace {

std::optional<std::string> digestHash(const ScannedPackage& package) {
    if (!package.digest) return std::nullopt;
    return package.digest->hash;
}

std::optional<std::string> legacyHash(const ScannedPackage& package) {
    if (!package.manifestURL || !package.manifest) return std::nullopt;  // loose files have none
    return ExtensionPackageHashResolver::legacyPackageHash(*package.manifestURL, *package.manifest);
}

std::string displayName(const Action& first, const std::string& packageID) {
    const auto chrome = first.chrome();
    if (const auto* badge = std::get_if<ActionChrome::Badge::ExtensionPkg>(&chrome.badge().value)) {
        return badge->label;
    }
    return packageID;
}

/// Evaluates the packages of one identifier against its records.
class PackageDecision {
  public:
    // Keeps references to its arguments, so it must not outlive them. candidates must be non-empty
    // and its first package must have an action; evaluate ensures both by dropping packages
    // without actions.
    PackageDecision(const std::string& packageID, const std::vector<const ScannedPackage*>& candidates,
                    ExtensionGatePlan& plan, const ExtensionTrustRecords& records, const std::string& appVersion)
        : id_(packageID), candidates_(candidates), plan_(plan), records_(records), appVersion_(appVersion) {
        const auto& first = *candidates.front()->actions.front();
        name_ = displayName(first, id_);
        icon_ = first.icon();
    }

    void decide() {
        const auto trust = find(plan_.trust);
        const auto* single = candidates_.size() == 1 ? candidates_.front() : nullptr;
        std::optional<ExtensionSource> source;
        // A missing source leaves both flags below false, so an unapproved package of unknown
        // origin waits for the user.
        if (const auto raw = find(plan_.sources)) source = fromRaw<ExtensionSource>(*raw);
        const bool installed = source == ExtensionSource::store || source == ExtensionSource::package;
        const bool developer = source && isDeveloper(*source);

        if (trust == toRaw(ExtensionTrustState::revoked)) return gate({ExtensionGateReason::Revoked{}});
        if (!trust) {
            // Several folders claiming an identifier nobody approved yet: none is adopted.
            if (single && (installed || (!records_.isMigrated && developer))) {
                // Without a digest there is nothing to hold later runs against. The trust record
                // is left unwritten, so the next run tries again.
                if (!single->digest) return gate({ExtensionGateReason::FilesChanged{}});
                recordTrust(*single);
                return admit(*single);
            }
            setTrust(ExtensionTrustState::seen);
            return gate({ExtensionGateReason::NotEnabled{}});
        }
        if (*trust != toRaw(ExtensionTrustState::trusted)) return gate({ExtensionGateReason::NotEnabled{}});

        const auto recorded = find(plan_.hashes);
        if (recorded) {
            for (const auto* candidate : candidates_) {
                if (digestHash(*candidate) == recorded) return admit(*candidate);
            }
            // Records of the old scheme hold another kind of hash. On a match the current digest
            // replaces it, so later runs compare digests; a candidate without a digest is skipped
            // because it has none to store.
            if (records_.hashScheme <= 1) {
                for (const auto* candidate : candidates_) {
                    if (!candidate->digest || legacyHash(*candidate) != recorded) continue;
                    setHash(candidate->digest->hash);
                    return admit(*candidate);
                }
            }
        }
        // A sole developer package may change its files: if the record says aa and the digest is
        // now bb, bb is stored and the package runs. With two candidates this does not apply.
        if (single && developer && single->digest) {
            setHash(single->digest->hash);
            return admit(*single);
        }
        // Falling back to seen makes the next run with these records stop at the NotEnabled check,
        // so the change is reported once. A trusted package without a recorded hash ends here too,
        // unless the developer case took it.
        setTrust(ExtensionTrustState::seen);
        plan_.events.push_back(ExtensionTrustChange::tampered(id_, name_));
        gate({ExtensionGateReason::FilesChanged{}});
    }

  private:
    std::optional<std::string> find(const std::map<std::string, std::string>& map) const {
        const auto found = map.find(id_);
        if (found == map.end()) return std::nullopt;
        return found->second;
    }

    void setTrust(ExtensionTrustState state) {
        plan_.trust[id_] = std::string(toRaw(state));
        plan_.trustChanged = true;
    }
    void setHash(const std::string& hash) {
        plan_.hashes[id_] = hash;
        plan_.hashesChanged = true;
    }
    void recordTrust(const ScannedPackage& package) {
        setTrust(ExtensionTrustState::trusted);
        setHash(package.digest->hash);
    }

    void gate(ExtensionGateReason reason) {
        ActionChrome chrome({
            .badge = ActionChrome::Badge::extensionPkg(name_),
            .source = ActionChrome::Source::extensionPkg(id_),
        });
        plan_.actions.push_back(
            std::make_shared<GatedExtensionAction>(id_, name_, icon_, std::move(chrome), std::move(reason)));
    }

    void admit(const ScannedPackage& package) {
        std::optional<std::string> required;
        if (package.manifest) required = package.manifest->minVelloqVersion;
        // Checked after trust and hash were settled, so the approval holds and the package can run
        // once the application is new enough.
        if (!ExtensionTrustGate::isCompatible(appVersion_, required)) {
            return gate({ExtensionGateReason::NeedsNewerApp{*required}});
        }
        plan_.actions.insert(plan_.actions.end(), package.actions.begin(), package.actions.end());
        if (package.digest && find(plan_.hashes) == package.digest->hash) {
            plan_.verifiedPackages.push_back(VerifiedPackage{id_, package.root, package.digest->files});
        }
        for (const auto* other : candidates_) {
            if (other != &package) plan_.shadowedRoots.push_back(other->root);
        }
    }

    const std::string& id_;
    const std::vector<const ScannedPackage*>& candidates_;
    ExtensionGatePlan& plan_;
    const ExtensionTrustRecords& records_;
    const std::string& appVersion_;
    std::string name_;
    ActionIcon icon_;
};

}  // namespace

bool ExtensionTrustGate::isCompatible(const std::string& appVersion, const std::optional<std::string>& required) {
    if (!required) return true;
    const auto app = SemanticVersion::parse(appVersion);
    const auto needed = SemanticVersion::parse(*required);
    if (!app || !needed) return true;
    // Compares numbers, not text: 1.10.0 satisfies a required 1.9.3.
    return *app >= *needed;
}

ExtensionGatePlan ExtensionTrustGate::evaluate(const std::vector<ScannedPackage>& packages,
                                               const ExtensionTrustRecords& records, const std::string& appVersion) {
    ExtensionGatePlan plan;
    plan.trust = records.trust;
    plan.hashes = records.hashes;
    plan.sources = records.sources;
    plan.isMigrated = true;
    plan.migratedChanged = !records.isMigrated;
    // Raises an old scheme to 2 but keeps a higher stored one: 1 becomes 2 and counts as a change,
    // 3 stays 3 and does not.
    plan.hashScheme = std::max<std::int64_t>(records.hashScheme, 2);
    plan.hashSchemeChanged = records.hashScheme < 2;

    // Listing order within an identifier is kept; identifiers go in ascending order.
    std::map<std::string, std::vector<const ScannedPackage*>> byIdentifier;
    for (const auto& package : packages) {
        if (!package.actions.empty()) byIdentifier[package.packageID].push_back(&package);
    }
    for (const auto& [packageID, candidates] : byIdentifier) {
        PackageDecision(packageID, candidates, plan, records, appVersion).decide();
    }
    return plan;
}

}  // namespace core
