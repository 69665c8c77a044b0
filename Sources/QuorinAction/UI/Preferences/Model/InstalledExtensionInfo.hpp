#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"

namespace app {

/// What the catalogue knows of one installed extension package, from its actions alone.
struct InstalledExtensionInfo {
    std::string packageID;
    std::string name;
    core::ActionIcon icon;
    /// The action whose click opens the package's sub-bar; none for a package without.
    std::optional<std::string> containerActionID;
    /// The runnable actions in catalogue order: neither the container nor a gate placeholder.
    core::ActionList commands;
    std::optional<core::ExtensionGateReason> gatedReason;

    const std::string& id() const { return packageID; }
    bool isGroup() const { return containerActionID.has_value(); }
    /// What the uninstall of the action list is given: the container, else the first command,
    /// else the package itself.
    std::string uninstallActionID() const;

    /// Every installed package of the catalogue, the user's own script packages left out,
    /// sorted by name as a file browser sorts (digit runs by value), equal names in catalogue
    /// order.
    static std::vector<InstalledExtensionInfo> all(const core::ActionList& actions);
    /// The package with exactly this identifier, custom packages included; none when no action
    /// belongs to it.
    static std::optional<InstalledExtensionInfo> info(const std::string& packageID, const core::ActionList& actions);
    /// The packages the user made from their own scripts ("com.custom." and "custom.").
    static bool isCustomPackage(const std::string& packageID);
    /// The package an action comes from, none for one that is not a package's.
    static std::optional<std::string> packageOf(const core::Action& action);
};

/// The note shown for a package the gate holds back; none for one the user switched off.
std::optional<std::string> extensionGateDescription(const core::ExtensionGateReason& reason);

/// What the package's folder holds: the manifest that declares the identifier, the folder, and
/// its readme.
struct ExtensionPackageDetails {
    std::string packageID;
    std::optional<core::ExtensionMetadata> manifest;
    std::optional<std::filesystem::path> directory;
    std::optional<std::filesystem::path> readme;

    /// The readme file names in order of preference.
    static const std::vector<std::string>& readmeNames();
    static ExtensionPackageDetails empty(std::string packageID) { return {std::move(packageID), {}, {}, {}}; }

    /// Blocking file reads: callers run it on a worker. The first folder of `extensionsFolder`
    /// (dot folders skipped) whose manifest declares `packageID`; empty details otherwise,
    /// whatever fails.
    static ExtensionPackageDetails load(const std::string& packageID, const std::filesystem::path& extensionsFolder);

    /// "Version x · author", either alone, or none.
    std::optional<std::string> byline() const;
    /// The manifest's description in the user's language, none without one.
    std::optional<std::string> description() const;

    bool operator==(const ExtensionPackageDetails&) const = default;
};

}  // namespace app
