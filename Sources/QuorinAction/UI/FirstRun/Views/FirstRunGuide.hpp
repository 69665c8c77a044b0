#pragma once

#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "QuorinAction/Shell/FirstRunPresenting.hpp"
#include "QuorinAction/UI/FirstRun/FirstRunAssembly.hpp"

namespace app {

class CoachMarkController;
class CoachMarkPanel;
class OnboardingPresenter;
class PermissionRecoveryWindow;

/// The first-run guidance on Qt, as the shell asks for it: at most one onboarding, one
/// permission-recovery window and one coach mark at a time, each made anew for its showing.
/// Main thread.
class FirstRunGuide final : public FirstRunPresenting {
public:
    using Services = FirstRunAssembly::Services;

    explicit FirstRunGuide(Services services);
    ~FirstRunGuide() override;

    bool isOnboardingVisible() const override;
    void showOnboarding(std::function<void()> onComplete) override;
    void showPermissionRecovery(bool isUpdate, std::function<void()> onDone) override;
    void showCoachMark(bool accessibilityGranted, std::function<void()> onSetup) override;
    void dismissCoachMark() override;

    OnboardingPresenter* onboarding() const { return onboarding_.get(); }
    PermissionRecoveryWindow* recoveryWindow() const { return recovery_.get(); }
    CoachMarkPanel* coachMarkPanel() const { return coachPanel_.get(); }

private:
    struct LaterDelete {
        void operator()(QObject* object) const;
    };

    static constexpr int trayPlacementAttempts = 20;
    static constexpr std::chrono::milliseconds trayPlacementInterval{100};

    std::string ungrantableReason() const;
    void placeCoachMark(int attemptsLeft);

    Services s_;
    std::unique_ptr<OnboardingPresenter> onboarding_;
    std::unique_ptr<PermissionRecoveryWindow, LaterDelete> recovery_;
    std::shared_ptr<CoachMarkPanel> coachPanel_;
    std::unique_ptr<CoachMarkController> coach_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
