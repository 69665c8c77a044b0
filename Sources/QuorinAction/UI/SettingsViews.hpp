#pragma once

#include <functional>
#include <memory>

#include "QuorinAction/Shell/FirstRunPresenting.hpp"
#include "QuorinAction/UI/FirstRun/FirstRunAssembly.hpp"

class QWidget;

namespace app {

class FileManagerShowing;
class PreferencesRootPort;
class SettingsWindowController;
class SettingsWindowPort;
struct PreferencesServices;

/// The Settings window's and the first-run tour's views, which live in a library of their own
/// ("libvelloq-settings.so"; the tray's module has its own, linked against it): a start and an
/// idle tray neither load nor relocate their code, which is most of our widgets. The assemblies
/// make them through this on their first showing. Main thread.
class SettingsViews {
public:
    /// The window, and the root's services it borrows, which must outlive it.
    struct Window {
        std::unique_ptr<PreferencesRootPort> root;
        std::unique_ptr<SettingsWindowPort> window;
    };

    virtual ~SettingsViews() = default;

    /// The Settings window over `services` (look and defaults already filled in); `bringToFront`
    /// raises it on the current workspace.
    virtual Window makeWindow(PreferencesServices& services, SettingsWindowController& controller,
                              FileManagerShowing& fileManager, std::function<void(QWidget&)> bringToFront) = 0;
    /// The first-run guidance's views.
    virtual std::unique_ptr<FirstRunPresenting> makeFirstRun(FirstRunAssembly::Services services) = 0;

    /// The views, their library opened on the first call; null when it could not be loaded,
    /// which is logged once.
    static SettingsViews* shared();
    /// Opens the library that lies next to this one. Throws `core::Error` naming it when it
    /// cannot be loaded.
    static std::unique_ptr<SettingsViews> load();
};

}  // namespace app

/// The views library's entry point, looked up by name: the views, owned by the caller.
extern "C" __attribute__((visibility("default"))) app::SettingsViews* velloq_make_settings_views();
