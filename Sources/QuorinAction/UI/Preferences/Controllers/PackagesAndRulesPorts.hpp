#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/CustomAction.hpp"
#include "Core/Rules/RuleEngine.hpp"
#include "Core/Selection/RunningApplication.hpp"
#include "Core/System/Subject.hpp"

namespace app {

/// What the custom action, extension package and application rule pages change, over the
/// catalogue, the extension manager and the rule engine. Main thread; it outlives the window.
struct PackagesAndRulesServices {
    /// A failure's message for the user, none on success.
    using Outcome = std::function<void(std::optional<std::string> error)>;

    core::RuleEngine& rules;
    std::filesystem::path rulesFile;
    /// The services new custom actions are made with.
    std::function<std::shared_ptr<const core::CustomActionServices>()> customActionServices;
    /// Stores the custom action (replacing one of its id) and puts it in the catalogue.
    std::function<void(const core::CustomAction&)> saveCustomAction;
    /// Shows the action in the bar as this text instead of its icon.
    std::function<void(const std::string& actionID, const std::string& text)> setIconText;
    /// Installs a picked folder, zip archive or script file into the extensions folder, then
    /// reloads the packages (the gate admits what the user picked).
    std::function<void(const std::filesystem::path& item, Outcome done)> installExtension;
    /// The files the user would approve now: their digest, none when the package cannot be read.
    std::function<std::optional<std::string>(const std::string& packageID)> packageDigest;
    /// Trusts the package with the digest the user was shown; refuses when its files changed
    /// since.
    std::function<void(const std::string& packageID, const std::string& reviewedDigest, Outcome done)> enablePackage;
    std::function<void(const std::string& packageID, std::function<void()> done)> disablePackage;
    /// The applications with a window on the desktop now.
    std::function<std::vector<core::RunningApplication>()> runningApplications;
    /// This application's own identifier, never offered for a rule.
    std::string ownBundleIdentifier;
    /// The desktop-entry folders the add page lists; none: the usual ones.
    std::optional<std::vector<std::filesystem::path>> applicationFolders;
};

}  // namespace app
