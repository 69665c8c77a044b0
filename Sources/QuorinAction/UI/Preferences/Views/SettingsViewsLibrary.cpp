/*
 * Implements the settings views behind the abstract interface and exports the function that
 * creates them, so that callers can open the window and the first-run guide without linking to
 * their classes. makeWindow() builds the root's services first and then a window that refers to
 * them.
 */
#include <memory>

#include "QuorinAction/UI/FirstRun/Views/FirstRunGuide.hpp"
#include "QuorinAction/UI/Preferences/PreferencesAssembly.hpp"
#include "QuorinAction/UI/Preferences/Views/PageFactory.hpp"
#include "QuorinAction/UI/Preferences/Views/PreferencesRootServices.hpp"
#include "QuorinAction/UI/Preferences/Views/PreferencesWindow.hpp"
#include "QuorinAction/UI/SettingsViews.hpp"

namespace app {

namespace {

class LibrarySettingsViews final : public SettingsViews {
public:
    Window makeWindow(PreferencesServices& services, SettingsWindowController& controller,
                      FileManagerShowing& fileManager, std::function<void(QWidget&)> bringToFront) override {
        auto root = std::make_unique<PreferencesRootServices>(services, controller.router(), fileManager);
        auto window = std::make_unique<PreferencesWindow>(
            controller, services.settings, PreferencesWindow::Root{services.hub, *root, services.customIconsDirectory},
            [&services, &controller](const SettingsPage& page, PreferencesRoot& pageRoot) {
                // Runs later, whenever the window needs a page, so the services and the controller
                // captured by reference must outlive the window.
                return PageFactory{services, controller.router(), pageRoot}.make(page);
            },
            std::move(bringToFront));
        // Moving the pointers leaves the root at its address, so the window's reference holds.
        return {std::move(root), std::move(window)};
    }

    std::unique_ptr<FirstRunPresenting> makeFirstRun(FirstRunAssembly::Services services) override {
        return std::make_unique<FirstRunGuide>(std::move(services));
    }
};

}  // namespace

// Here, beside the window's type, which the tray's module does not hold.
PreferencesWindow* PreferencesAssembly::window() const { return dynamic_cast<PreferencesWindow*>(controller_->window()); }

}  // namespace app

app::SettingsViews* velloq_make_settings_views() { return new app::LibrarySettingsViews(); }
