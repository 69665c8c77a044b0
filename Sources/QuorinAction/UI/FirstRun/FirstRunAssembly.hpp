#pragma once

#include <QRect>

#include <functional>
#include <memory>
#include <optional>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "QuorinAction/Permissions/PermissionManager.hpp"
#include "QuorinAction/Shell/FirstRunPresenting.hpp"

namespace app {

class DesktopAppearance;
class NotificationHub;

/// The first-run guidance as the shell asks for it. Its views (Views/FirstRunGuide.hpp) live in
/// the Settings window's library, opened at the first showing: most starts show none of them.
/// Without that library the shell goes on as if each were done. Main thread.
class FirstRunAssembly final : public FirstRunPresenting {
public:
    struct Services {
        core::SettingsStore& settings;
        NotificationHub& hub;
        std::shared_ptr<PermissionManager> permissions;
        std::shared_ptr<core::Clock> clock;
        DesktopAppearance& appearance;
        /// The running version and build.
        std::string version;
        std::string build;
        /// The application id the sample text's selections carry.
        std::string bundleIdentifier;
        /// The tray icon's frame on screen, when the tray tells it.
        std::function<std::optional<QRect>()> trayIconFrame;
    };

    explicit FirstRunAssembly(Services services);
    ~FirstRunAssembly() override;

    bool isOnboardingVisible() const override;
    void showOnboarding(std::function<void()> onComplete) override;
    void showPermissionRecovery(bool isUpdate, std::function<void()> onDone) override;
    void showCoachMark(bool accessibilityGranted, std::function<void()> onSetup) override;
    void dismissCoachMark() override;

private:
    /// The views, made on the first showing; null when their library is missing.
    FirstRunPresenting* guide();

    Services s_;
    std::unique_ptr<FirstRunPresenting> guide_;
};

}  // namespace app
