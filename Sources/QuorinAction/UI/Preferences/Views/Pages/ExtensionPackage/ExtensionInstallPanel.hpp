#pragma once

class QFileDialog;
class QWidget;

namespace app {

class SettingsRouter;
struct NotificationHub;
struct PackagesAndRulesServices;

/// Shows the panel, a window of its own that blocks nothing, and answers it (for tests to
/// drive). One dialog picks a package folder, a zip archive or a script file: choosing a file
/// takes it, choosing a folder takes the folder (a double click opens it). The item goes to the
/// extension manager unchanged, which checks it and installs it gated; success posts
/// "VelloqExtensionsDidChange", a failure shows "Extension Install Failed" with the manager's
/// message. Cancelling does nothing.
QFileDialog* presentInstallExtensionPanel(PackagesAndRulesServices& services, SettingsRouter& router, NotificationHub& hub,
                                          QWidget* parent = nullptr);

}  // namespace app
