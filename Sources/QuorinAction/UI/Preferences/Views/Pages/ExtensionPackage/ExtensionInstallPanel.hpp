#pragma once

class QFileDialog;
class QWidget;

namespace app {

class SettingsRouter;
struct NotificationHub;
struct PackagesAndRulesServices;

/// What the install panel picks: the add menu has one entry for each, since one file dialog of
/// this desktop picks either folders or files.
enum class ExtensionInstallPick { folder, archiveOrScript };

/// Shows the panel, a window of its own that blocks nothing, and answers it (for tests to
/// drive). The picked item goes to the extension manager unchanged, which checks it and installs
/// it gated; success posts "VelloqExtensionsDidChange", a failure shows "Extension Install
/// Failed" with the manager's message. Cancelling does nothing.
QFileDialog* presentInstallExtensionPanel(ExtensionInstallPick pick, PackagesAndRulesServices& services,
                                          SettingsRouter& router, NotificationHub& hub, QWidget* parent = nullptr);

}  // namespace app
