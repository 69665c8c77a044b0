#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "Core/System/Clock.hpp"
#include "QuorinAction/Permissions/PermissionManager.hpp"
#include "QuorinAction/UI/FirstRun/Controllers/PermissionRecoveryController.hpp"

class QLabel;

namespace app {

class DesktopAppearance;
class KitButton;

/// A small window of 440 x 260 that says selections cannot be read while accessibility is off,
/// offers one button that switches it on, follows the permission live and closes itself half a
/// second after it arrives. Two wordings: the ordinary one and the one after an update. Reports
/// one outcome through its controller. Main thread.
class PermissionRecoveryWindow final : public QWidget, private PermissionRecoveryController::Window {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<PermissionManager> permissions;
        std::shared_ptr<core::Clock> clock;
        DesktopAppearance& appearance;
        /// Why nothing can be granted in this session (a Wayland one); empty where the button works.
        std::string ungrantableReason;
    };

    PermissionRecoveryWindow(bool isUpdate, Services services, std::function<void()> onComplete,
                             std::function<void()> onDismiss);
    ~PermissionRecoveryWindow() override;

    /// Shows the window in front, with the keyboard.
    void present();
    const PermissionRecoveryController& controller() const { return controller_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void closeWindow() override;
    void showState(bool granted);

    bool isUpdate_;
    Services s_;
    PermissionRecoveryController controller_;
    AccessibilityMonitoringLease lease_;
    core::Subscription permissionWatch_;
    QLabel* symbol_ = nullptr;
    QWidget* grantBlock_ = nullptr;
    QWidget* grantedRow_ = nullptr;
    QLabel* requestAnswer_ = nullptr;
};

}  // namespace app
