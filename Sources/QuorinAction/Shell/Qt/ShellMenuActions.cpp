/*
 * Carries out the tray menu's commands by handing them to the updater, the AI service manager or
 * Qt, or by only logging a notice.
 */
#include "QuorinAction/Shell/Qt/ShellMenuActions.hpp"

#include <QCoreApplication>

#include "Core/Log.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Updates/AppUpdateManager.hpp"

namespace app {

void ShellMenuActions::showPreferences(std::optional<PreferenceTab>) {
    core::Log::shell().notice("The Settings window is not part of this build");
}

void ShellMenuActions::checkForUpdates() {
    // Asked anew at each click and not kept, because the updater is made after the menu and is
    // null until then.
    if (auto* updates = updates_()) {
        updates->checkForUpdates();
    } else {
        core::Log::updates().info("Update check ignored: the updater cannot check right now");
    }
}

void ShellMenuActions::openReportIssue() { core::Log::shell().notice("No support page is configured for this build"); }

// Makes `exec()` return in `TrayApplication::run`, which then shuts the workers down, passing 500
// ms.
void ShellMenuActions::quit() { QCoreApplication::quit(); }

void ShellMenuActions::setAIEnabled(bool enabled) { AIServiceManager::shared().setAIEnabled(enabled); }

}  // namespace app
