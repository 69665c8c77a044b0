#pragma once

#include <memory>
#include <optional>

#include "Core/Actions/ConfigurationRequest.hpp"
#include "QuorinAction/UI/Preferences/Model/PreferenceTab.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsWindowController.hpp"

namespace app {

class FileManagerShowing;
class PreferencesRootPort;
class PreferencesWindow;

/// The Settings window as the shell sees it: the controller with its router, made at once
/// (cheap), and the window with its pages, made on the first `present`. Main thread, after the
/// QApplication; the services outlive it.
class PreferencesAssembly final {
public:
    struct Options {
        /// Whether the last top-level page is remembered (not under a test host).
        bool remembersPane = true;
    };

    explicit PreferencesAssembly(PreferencesServices services, Options options);
    explicit PreferencesAssembly(PreferencesServices services) : PreferencesAssembly(std::move(services), Options{}) {}
    ~PreferencesAssembly();
    PreferencesAssembly(const PreferencesAssembly&) = delete;
    PreferencesAssembly& operator=(const PreferencesAssembly&) = delete;

    SettingsWindowController& controller() { return *controller_; }
    /// The window once it exists. Defined in the views' library beside the window's type (the
    /// tray never asks for it).
    PreferencesWindow* window() const;

    void present(std::optional<PreferenceTab> tab = std::nullopt) { controller_->present(tab); }
    void openConfiguration(const core::ConfigurationRequest& request) { controller_->openConfiguration(request); }

private:
    class QtActivation;

    PreferencesServices services_;
    std::unique_ptr<QtActivation> activation_;
    std::unique_ptr<FileManagerShowing> fileManager_;
    std::unique_ptr<SettingsWindowController> controller_;
    // Made with the window, which borrows it; the controller (and with it the window) goes first.
    std::unique_ptr<PreferencesRootPort> rootServices_;
};

}  // namespace app
