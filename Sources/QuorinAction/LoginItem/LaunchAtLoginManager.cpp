/*
 * Keeps the start-at-login switch, the stored setting and the desktop's autostart entry in step.
 * `XdgAutostartLoginItem` treats the entry file itself as the state, reading it afresh for each
 * query. `LaunchAtLoginManager` publishes that state; a change goes from `setEnabled` through
 * `apply` to `updateServiceStatus`, which alters the service first and stores the setting
 * afterwards.
 */
#include "QuorinAction/LoginItem/LaunchAtLoginManager.hpp"

#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Files.hpp"
#include "QuorinAction/Apps/DesktopEntry.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

// An item waiting for approval counts as on, because the user has already asked for it.
bool isOn(LoginItemStatus status) {
    return status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval;
}

}  // namespace

fs::path XdgAutostartLoginItem::defaultEntryFile() { return core::files::configHome() / "autostart" / "velloq.desktop"; }

LoginItemStatus XdgAutostartLoginItem::status() const {
    const auto entry = DesktopEntry::read(entryFile_);
    if (!entry) return LoginItemStatus::notRegistered;
    if (entry->boolean("Hidden") || entry->value("X-GNOME-Autostart-enabled") == "false") {
        return LoginItemStatus::notRegistered;
    }
    return LoginItemStatus::enabled;
}

void XdgAutostartLoginItem::registerItem() {
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Velloq\n"
                             "Comment=Actions for the text you select\n"
                             "Exec=" + DesktopEntry::escape(DesktopEntry::execProgram(executable_)) + "\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n";
    core::files::createDirectories(entryFile_.parent_path(), 0700);
    core::files::atomicWrite(entryFile_, text, 0600);
}

bool XdgAutostartLoginItem::followExecutable() {
    // An entry that is missing or switched off is left alone, so following the program does not
    // turn autostart back on.
    if (status() != LoginItemStatus::enabled) return false;
    const auto entry = DesktopEntry::read(entryFile_);
    if (!entry || entry->value("Exec") == DesktopEntry::execProgram(executable_)) return false;
    registerItem();
    return true;
}

void XdgAutostartLoginItem::unregisterItem() {
    std::error_code ec;
    // Removing a file that does not exist is not an error here, so unregistering twice succeeds.
    fs::remove(entryFile_, ec);
    if (ec) throw core::Error("Velloq.LoginItem", ec.value(), ec.message());
}

LaunchAtLoginManager::LaunchAtLoginManager(LoginItemService& service, core::SettingsStore& settings)
    : apply([this](bool enabled) { updateServiceStatus(enabled); }),
      service_(service),
      settings_(settings) {
    // Sets the published values directly instead of through `setEnabled`, so neither the service
    // nor the settings are written.
    const auto status = service_.status();
    requiresApproval_.set(status == LoginItemStatus::requiresApproval);
    isEnabled_.set(isOn(status));
}

void LaunchAtLoginManager::setEnabled(bool enabled) {
    isEnabled_.set(enabled);
    if (apply) apply(enabled);
    requiresApproval_.set(service_.status() == LoginItemStatus::requiresApproval);
}

void LaunchAtLoginManager::syncStatus() {
    const auto status = service_.status();
    // If the entry was switched on elsewhere, this runs `apply(true)`; registration is skipped as
    // already enabled, and only the setting is stored.
    if (isOn(status) != isEnabled_.get()) setEnabled(isOn(status));
    const bool waiting = status == LoginItemStatus::requiresApproval;
    if (waiting != requiresApproval_.get()) requiresApproval_.set(waiting);
}

void LaunchAtLoginManager::updateServiceStatus(bool enabled) {
    const auto status = service_.status();
    try {
        if (enabled && status != LoginItemStatus::enabled) service_.registerItem();
        if (!enabled && isOn(status)) service_.unregisterItem();
    } catch (const std::exception& error) {
        core::Log::settings().error("SMAppService failed to update launch at login status: {}", std::string(error.what()));
        // Leaves the stored setting as it was. The published switch keeps the requested value
        // until `syncStatus` compares it with the service again.
        return;
    }
    settings_.set(core::SettingKeys::startAtLogin(), enabled);
}

}  // namespace app
