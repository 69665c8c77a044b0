#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"

namespace app {

/// What the catalogue knows of one installed extension package, from its actions alone: its
/// name and icon (from the container, else the gate placeholder, else the first action), the
/// container, the runnable commands and why it may not run. Rebuilt from the current catalogue
/// whenever it is needed; never touches the disk.
struct InstalledExtensionInfo {
    std::string packageID;
    std::string name;
    core::ActionIcon icon;
    std::optional<std::string> containerActionID;  // the action that opens the package's sub-actions
    core::ActionList commands;                     // catalogue order, no container, no gate placeholder
    std::optional<core::ExtensionGateReason> gatedReason;

    const std::string& id() const { return packageID; }
    bool isGroup() const { return containerActionID.has_value(); }
    /// The container, else the first command, else the package id.
    std::string uninstallActionID() const;

    /// One summary per extension package of the catalogue (the user's own script packages left
    /// out), by name in the file browser's order; equal names keep their first appearance.
    static std::vector<InstalledExtensionInfo> all(const core::ActionList& actions);
    /// The summary of exactly this package id, custom packages included; none when no action
    /// belongs to it.
    static std::optional<InstalledExtensionInfo> info(const std::string& packageID, const core::ActionList& actions);
    /// "com.custom." and "custom." packages are the user's own custom actions.
    static bool isCustomPackage(const std::string& packageID);
};

/// The localized `english` with its "%@" replaced by `value` (inserted, not part of the key).
std::string localizedWith(std::string_view english, const std::string& value);

/// The note shown for a gated package; none for one the user switched off.
std::optional<std::string> extensionGateDescription(const core::ExtensionGateReason& reason);

/// What a package's folder holds: its manifest, the folder and its README.
struct ExtensionPackageDetails {
    std::string packageID;
    std::optional<core::ExtensionMetadata> manifest;
    std::optional<std::filesystem::path> directoryURL;
    std::optional<std::filesystem::path> readmeURL;

    static constexpr const char* readmeNames[] = {"README.md", "readme.md", "README.markdown", "README.txt", "README"};

    static ExtensionPackageDetails empty(std::string packageID) { return {std::move(packageID), {}, {}, {}}; }
    /// Reads the extensions folder for the package whose manifest declares `packageID`: the
    /// first folder (never a dot folder) that matches, and its first README by `readmeNames`.
    /// Blocking; never fails (anything unreadable gives the empty details). Any thread.
    static ExtensionPackageDetails load(const std::string& packageID, const std::filesystem::path& folder);

    bool operator==(const ExtensionPackageDetails&) const = default;
};

}  // namespace app
