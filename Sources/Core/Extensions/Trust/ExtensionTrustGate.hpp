#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Extensions/ExtensionScanner.hpp"

namespace core {

/// A package whose actions were let through, with the per-file digests the integrity registry
/// checks every script read against.
struct VerifiedPackage {
    std::string packageID;
    std::filesystem::path root;
    std::map<std::string, std::string> files;  // relative path -> SHA-256 hex
    bool operator==(const VerifiedPackage&) const = default;
};

/// A trust event of a load, for the application to tell the user about.
struct ExtensionTrustChange {
    /// A package seen for the first time (declared for reporting; the gate never raises it).
    struct NewPackage {
        std::string packageID;
        std::string name;
        bool operator==(const NewPackage&) const = default;
    };
    /// A trusted package whose files no longer match what the user approved.
    struct Tampered {
        std::string packageID;
        std::string name;
        bool operator==(const Tampered&) const = default;
    };
    std::variant<NewPackage, Tampered> value;

    static ExtensionTrustChange tampered(std::string packageID, std::string name) {
        return {Tampered{std::move(packageID), std::move(name)}};
    }
    bool operator==(const ExtensionTrustChange&) const = default;
};

/// What the stored trust records say before a gate run.
struct ExtensionTrustRecords {
    std::map<std::string, std::string> trust;   // package id -> "seen", "trusted", "revoked"
    std::map<std::string, std::string> hashes;  // package id -> digest recorded at approval
    std::map<std::string, std::string> sources;
    bool isMigrated = false;
    std::int64_t hashScheme = 1;
};

/// The gate's decision: what to register, what to store, what to report, what to watch.
struct ExtensionGatePlan {
    ActionList actions;
    std::map<std::string, std::string> trust;
    std::map<std::string, std::string> hashes;
    std::map<std::string, std::string> sources;
    bool isMigrated = true;
    std::vector<ExtensionTrustChange> events;
    bool trustChanged = false;
    bool hashesChanged = false;
    bool sourcesChanged = false;
    bool migratedChanged = false;
    std::int64_t hashScheme = 2;
    bool hashSchemeChanged = false;
    std::vector<VerifiedPackage> verifiedPackages;
    /// Package folders left out because another folder with the same identifier runs.
    std::vector<std::filesystem::path> shadowedRoots;
};

/// Decides which scanned packages may run: none that the user has not approved, none whose
/// files changed after approval. A pure function of its inputs; writes and logs nothing.
///
/// Trust is decided per scanned package (folder or loose file), not per identifier: when
/// several claim one identifier, only one whose digest matches the recorded one can run, and
/// none is reported as tampered while one matches.
class ExtensionTrustGate {
  public:
    ExtensionTrustGate() = delete;

    /// Written in place of a recorded digest when the package's files changed after approval;
    /// no digest ever equals it.
    static constexpr std::string_view kChangedAfterApproval = "changed-after-approval";

    /// Packages are handled in ascending order of identifier; one without actions contributes
    /// nothing.
    static ExtensionGatePlan evaluate(const std::vector<ScannedPackage>& packages, const ExtensionTrustRecords& records,
                                      const std::string& appVersion);

    /// True without a required version or when either does not parse as major.minor.patch;
    /// otherwise whether the application is at least the required version.
    static bool isCompatible(const std::string& appVersion, const std::optional<std::string>& required);
};

}  // namespace core
