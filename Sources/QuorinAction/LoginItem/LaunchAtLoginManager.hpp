#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"

namespace app {

/// The state of the application's login item.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

/// Where the login item lives. `registerItem` and `unregisterItem` throw core::Error.
class LoginItemService {
  public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() const = 0;
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

/// The login item as an XDG autostart entry. Enabled means the file exists and neither says
/// Hidden=true nor X-GNOME-Autostart-enabled=false; there is never an approval to wait for.
class XdgAutostartLoginItem final : public LoginItemService {
  public:
    /// `entryFile` is normally "$XDG_CONFIG_HOME/autostart/velloq.desktop"; `executable` is the
    /// program the session starts.
    XdgAutostartLoginItem(std::filesystem::path entryFile, std::filesystem::path executable)
        : entryFile_(std::move(entryFile)), executable_(std::move(executable)) {}

    /// "$XDG_CONFIG_HOME/autostart/velloq.desktop".
    static std::filesystem::path defaultEntryFile();

    LoginItemStatus status() const override;
    /// Writes the whole entry anew (so an entry the user switched off is on again).
    void registerItem() override;
    void unregisterItem() override;

    /// An entry that is on but starts another program (a build folder's copy, say) is written
    /// anew for this one; answers whether it was. Throws core::Error as `registerItem` does.
    bool followExecutable();

  private:
    std::filesystem::path entryFile_;
    std::filesystem::path executable_;
};

/// Lets the user start the application at login: publishes whether the login item is on and
/// whether it waits for approval, and hands every change of the switch to `apply`. Main thread.
class LaunchAtLoginManager {
  public:
    /// Both collaborators are borrowed and must outlive the manager. Creating it changes nothing.
    LaunchAtLoginManager(LoginItemService& service, core::SettingsStore& settings);

    const core::Published<bool>& isEnabled() const { return isEnabled_; }
    const core::Published<bool>& requiresApproval() const { return requiresApproval_; }

    /// Applies the value (also when unchanged), then re-reads whether approval is pending.
    void setEnabled(bool enabled);
    /// Re-reads the status; a differing on/off state is assigned through `setEnabled`.
    void syncStatus();

    /// Registers for true unless already enabled, unregisters for false when enabled or waiting
    /// for approval; stores "startAtLogin" when that worked or was not needed, logs otherwise.
    void updateServiceStatus(bool enabled);

    /// Carries a new state out; `updateServiceStatus` by default.
    std::function<void(bool)> apply;

  private:
    LoginItemService& service_;
    core::SettingsStore& settings_;
    core::Published<bool> isEnabled_;
    core::Published<bool> requiresApproval_;
};

}  // namespace app
