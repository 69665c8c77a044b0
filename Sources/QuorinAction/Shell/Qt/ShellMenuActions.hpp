#pragma once

#include <functional>
#include <optional>

#include "QuorinAction/UI/Controllers/StatusMenu.hpp"

namespace app {

class AppUpdateManager;

/// What the tray menu opens. The Settings window and the AI settings are not part of this
/// build: their items say so in the log.
class ShellMenuActions final : public StatusMenuActions {
public:
    /// `updates` answers the updater, which the start-up task makes after the icon shows; null
    /// before.
    explicit ShellMenuActions(std::function<AppUpdateManager*()> updates) : updates_(std::move(updates)) {}

    void showPreferences(std::optional<PreferenceTab> tab) override;
    void checkForUpdates() override;
    void openReportIssue() override;
    void quit() override;
    void setAIEnabled(bool enabled) override;

private:
    std::function<AppUpdateManager*()> updates_;
};

}  // namespace app
