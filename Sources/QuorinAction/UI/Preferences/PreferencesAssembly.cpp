#include "QuorinAction/UI/Preferences/PreferencesAssembly.hpp"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "Core/Log.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Platform/Linux/Qt/DBusFileManager.hpp"
#include "QuorinAction/Platform/Linux/Qt/X11WindowRaise.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRootPort.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPaneRestoration.hpp"
#include "QuorinAction/UI/SettingsViews.hpp"

namespace app {

/// The activation policy over Qt: the application's top-level widgets; "regular" only keeps
/// the application running when its last window closes, which an X11 tray application does
/// anyway (there is no Dock icon to show or hide).
class PreferencesAssembly::QtActivation final : public ActivationPolicyPort {
public:
    std::vector<ApplicationWindowInfo> windows() const override {
        std::vector<ApplicationWindowInfo> result;
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            const bool floating = widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint) ||
                                  widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip;
            result.push_back({widget->isVisible(), floating ? 3 : 0, widget->metaObject()->className()});
        }
        return result;
    }
    Policy policy() const override { return policy_; }
    void setPolicy(Policy policy) override {
        policy_ = policy;
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void activate() override {}
    void later(std::function<void()> task) override { QTimer::singleShot(0, qApp, std::move(task)); }

private:
    Policy policy_ = Policy::accessory;
};

PreferencesAssembly::PreferencesAssembly(PreferencesServices services, Options options)
    : services_(std::move(services)), activation_(std::make_unique<QtActivation>()) {
    auto* ai = services_.ai;
    controller_ = std::make_unique<SettingsWindowController>(SettingsWindowController::Collaborators{
        .paneMemory = options.remembersPane ? std::optional(SettingsPaneRestoration::appMemory(services_.settings))
                                            : std::nullopt,
        .catalogue = {.actions = services_.actions,
                      .presetID = [ai](std::string_view actionID) -> std::optional<std::string> {
                          if (!ai) return std::nullopt;
                          const auto preset = ai->presetForActionID(actionID);
                          return preset ? std::optional(preset->id) : std::nullopt;
                      }},
        .activation = *activation_,
        .hub = services_.hub,
        .makeWindow =
            [this](SettingsWindowController& controller) -> std::unique_ptr<SettingsWindowPort> {
                core::Log::shell().info("Settings window made");
                // The process's look and defaults, unless the application gave its own.
                if (!services_.appearance) services_.appearance = &DesktopAppearance::shared();
                if (!services_.defaults) services_.defaults = core::UserDefaults::standard();
                auto* views = SettingsViews::shared();
                // Without its library there is no window; the tray goes on (the failure is logged).
                if (!views) return nullptr;
                if (!fileManager_) fileManager_ = std::make_unique<DBusFileManager>();
                auto made = views->makeWindow(services_, controller, *fileManager_,
                                              &X11WindowRaise::bringToCurrentWorkspaceAndActivate);
                rootServices_ = std::move(made.root);
                return std::move(made.window);
            },
    });
}

PreferencesAssembly::~PreferencesAssembly() {
    // The window borrows the root's services: it goes with the controller, before them.
    controller_.reset();
}

}  // namespace app
