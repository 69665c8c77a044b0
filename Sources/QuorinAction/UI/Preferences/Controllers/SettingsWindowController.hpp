#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Core/Actions/ConfigurationRequest.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/UI/Preferences/Model/PreferenceTab.hpp"
#include "QuorinAction/UI/Preferences/Controllers/AppActivationPolicy.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"

namespace app {

/// Owns the one Settings window's state: the router (path, history, notice), the activation
/// count, and the window, which it makes through `makeWindow` on the first `present` and keeps
/// across closings. Cheap to make: nothing of the window exists before it is asked for. Main
/// thread.
class SettingsWindowController final {
public:
    using WindowFactory = std::function<std::unique_ptr<SettingsWindowPort>(SettingsWindowController&)>;

    struct Collaborators {
        /// Where the last top-level page is remembered; none remembers nothing.
        std::optional<QuorinPaneMemory> paneMemory;
        SettingsRouter::Catalogue catalogue;
        ActivationPolicyPort& activation;
        NotificationHub& hub;
        WindowFactory makeWindow;
    };

    explicit SettingsWindowController(Collaborators collaborators);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    SettingsRouter& router() { return router_; }
    const AppActivationPolicy& activationPolicy() const { return policy_; }
    SettingsWindowPort* window() const { return window_.get(); }

    /// Opens `tab`'s page when one is given, then brings the window to the front (grown to 640
    /// high when it is lower) and posts "VelloqPreferencesWindowDidShow".
    void present(std::optional<PreferenceTab> tab = std::nullopt);
    /// An action's configuration: remembers the request for its editor, opens its settings and
    /// presents the window. A request for an action the catalogue does not have only presents.
    void openConfiguration(const core::ConfigurationRequest& request);

    /// Closing is never refused.
    bool windowShouldClose() const { return true; }
    void windowWillClose();

private:
    Collaborators c_;
    SettingsRouter router_;
    AppActivationPolicy policy_;
    std::unique_ptr<SettingsWindowPort> window_;
};

}  // namespace app
