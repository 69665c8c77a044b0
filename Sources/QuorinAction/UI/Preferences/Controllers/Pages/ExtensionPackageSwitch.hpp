#pragma once

#include <functional>
#include <optional>
#include <string>

#include <filesystem>

#include "Core/Actions/Action.hpp"
#include "Core/Extensions/ExtensionManager.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionEnablement.hpp"

namespace app {

class SettingsRouter;
struct NotificationHub;

/// Core's package trust as the switch uses it.
class PackageTrustPort {
  public:
    enum class Outcome { enabled, unavailable, changedSinceReview };
    virtual ~PackageTrustPort() = default;
    /// The digest of the package's files now; none when they cannot be read.
    virtual std::optional<std::string> digest(const std::string& packageID) const = 0;
    /// Trusts the files of `digest` and reloads; completes on the main thread.
    virtual void enable(const std::string& packageID, const std::string& digest, std::function<void(Outcome)> done) = 0;
    virtual void disable(const std::string& packageID, std::function<void()> done) = 0;
    /// Removes the package that provides `actionID`; `done` gets the error's text on failure.
    virtual void uninstall(const std::string& actionID, std::function<void(std::optional<std::string> error)> done) = 0;
};

/// The trust of Core's extension manager over the extensions folder.
class CorePackageTrust final : public PackageTrustPort {
  public:
    CorePackageTrust(core::ExtensionManager& extensions, std::filesystem::path folder)
        : extensions_(extensions), folder_(std::move(folder)) {}

    std::optional<std::string> digest(const std::string& packageID) const override;
    void enable(const std::string& packageID, const std::string& digest, std::function<void(Outcome)> done) override;
    void disable(const std::string& packageID, std::function<void()> done) override;
    void uninstall(const std::string& actionID, std::function<void(std::optional<std::string> error)> done) override;

  private:
    core::ExtensionManager& extensions_;
    std::filesystem::path folder_;
};

/// Switching packages from the Settings window. Enabling trusts code, so the user first sees a
/// confirmation that names the package and the commands it will trust; the files' digest is
/// taken when it is asked, and Core refuses to trust files changed after that. Each finished
/// change posts "VelloqExtensionsDidChange"; a refusal shows an error notice. Main thread; the
/// collaborators outlive it.
class ExtensionPackageSwitch final : public PackageSwitching {
  public:
    ExtensionPackageSwitch(SettingsRouter& router, NotificationHub& hub, PackageTrustPort& trust,
                           std::function<core::ActionList()> actions)
        : router_(router), hub_(hub), trust_(trust), actions_(std::move(actions)) {}

    void enable(const std::string& packageID, std::function<void()> approved) override;
    void disable(const std::string& packageID) override;
    /// Removes the package (through its group action, else its first command, else its id);
    /// a failure shows "Remove Failed".
    void uninstall(const std::string& packageID);

    /// The confirmation's title and message: the package's name and its command titles.
    static std::pair<std::string, std::string> confirmationTexts(const std::string& packageID,
                                                                 const core::ActionList& actions);

  private:
    SettingsRouter& router_;
    NotificationHub& hub_;
    PackageTrustPort& trust_;
    std::function<core::ActionList()> actions_;
};

}  // namespace app
