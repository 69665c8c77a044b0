#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "Core/System/Subject.hpp"
#include "QuorinAction/Permissions/PermissionManager.hpp"
#include "QuorinAction/UI/FirstRun/Model/OnboardingFlow.hpp"

class QLabel;
class QPushButton;

namespace app {

class NotificationHub;
class QuorinPermissionRow;
class QuorinPillButton;
class QuorinStepDots;
class SandboxTextView;
class SpringAnimation;

/// The onboarding's content: the step dots and Skip above, one page a step (welcome with a
/// mock of the bar, the accessibility permission, a sample text that shows the real bar), and
/// Back and the primary pill below. Pages push in from the edge the flow names, without
/// animation under reduced motion or after Skip. While it shows, the permission is polled fast.
/// Main thread.
class OnboardingView final : public QWidget {
    Q_OBJECT

public:
    struct Services {
        NotificationHub& hub;
        std::shared_ptr<PermissionManager> permissions;
        /// The application id the sample text's selections carry.
        std::string bundleIdentifier;
        /// Why nothing can be granted in this session (a Wayland one); empty where the button works.
        std::string ungrantableReason;
    };

    OnboardingView(std::unique_ptr<OnboardingFlow> flow, Services services, QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingFlow& flow() { return *flow_; }
    bool hasDetectedSelection() const { return hasDetectedSelection_; }
    SandboxTextView* sampleText() const { return sampleText_; }
    QuorinPermissionRow* permissionRow() const { return permissionRow_; }
    QWidget* page(OnboardingStep step) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeWelcomePage();
    QWidget* makePermissionPage();
    QWidget* makeDonePage();
    /// The change the pills make, animated; Skip's is not.
    void animate(void (OnboardingFlow::*change)());
    void stepChanged(OnboardingStep step);
    void layoutPages(double progress);
    void selectionDetected();
    void grant();

    std::unique_ptr<OnboardingFlow> flow_;
    Services s_;
    AccessibilityMonitoringLease lease_;
    bool hasDetectedSelection_ = false;
    bool animateNextChange_ = false;

    QuorinStepDots* dots_ = nullptr;
    QPushButton* skip_ = nullptr;
    QuorinPillButton* back_ = nullptr;
    QuorinPillButton* primary_ = nullptr;
    QWidget* pageArea_ = nullptr;
    std::vector<QWidget*> pages_;
    QPointer<QWidget> leaving_;
    OnboardingEdge pushEdge_ = OnboardingEdge::trailing;
    SpringAnimation* push_ = nullptr;

    QuorinPermissionRow* permissionRow_ = nullptr;
    QLabel* requestAnswer_ = nullptr;
    SandboxTextView* sampleText_ = nullptr;
    QWidget* sampleFrame_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* detected_ = nullptr;

    std::vector<core::Subscription> subscriptions_;
};

}  // namespace app
