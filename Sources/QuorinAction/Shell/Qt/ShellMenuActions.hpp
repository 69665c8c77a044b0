#pragma once

#include <functional>
#include <optional>

#include "QuorinAction/UI/Controllers/StatusMenu.hpp"

namespace app {

class AppUpdateManager;
class PreferencesAssembly;

/// What the tray menu opens: the Settings window (on a tab, or on an action's configuration),
/// the update check, the quit.
class ShellMenuActions final : public StatusMenuActions {
public:
    /// `updates` answers the updater, which the start-up task makes after the icon shows; null
    /// before.
    ShellMenuActions(std::function<AppUpdateManager*()> updates, PreferencesAssembly& preferences)
        : updates_(std::move(updates)), preferences_(preferences) {}

    void showPreferences(std::optional<PreferenceTab> tab) override;
    void openActionConfiguration(const core::ConfigurationRequest& request) override;
    void checkForUpdates() override;
    void openReportIssue() override;
    void quit() override;
    void setAIEnabled(bool enabled) override;

private:
    std::function<AppUpdateManager*()> updates_;
    PreferencesAssembly& preferences_;
};

}  // namespace app
