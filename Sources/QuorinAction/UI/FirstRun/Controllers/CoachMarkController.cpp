/*
 * Shows a hint card once and remembers its dismissal in the settings. Showing places the panel and
 * starts a timer; the timer, a direct call and the setup button all end in the same dismissal. The
 * showing flag makes a second dismissal do nothing.
 */
#include "QuorinAction/UI/FirstRun/Controllers/CoachMarkController.hpp"

#include "Core/Settings/SettingKeys.hpp"

namespace app {

CoachMarkController::CoachMarkController(core::SettingsStore& settings, bool accessibilityGranted,
                                         std::function<void()> onSetupAction, std::shared_ptr<core::Clock> clock,
                                         std::shared_ptr<Panel> panel)
    : settings_(settings),
      accessibilityGranted_(accessibilityGranted),
      onSetupAction_(std::move(onSetupAction)),
      clock_(std::move(clock)),
      panel_(std::move(panel)) {}

void CoachMarkController::show(const std::optional<core::Rect>& anchor,
                               const std::vector<FirstRunPlacement::Screen>& screens) {
    // Returning early also leaves a running timer as it is, so repeated calls do not prolong the
    // hint.
    if (isShowing_ || settings_.get(core::SettingKeys::hasDismissedPostOnboardingCoachMark())) return;
    panel_->orderFront(FirstRunPlacement::coachMarkFrame(panel_->fittingSize(), anchor, screens));
    isShowing_ = true;
    // The timer dies with the controller, so a released controller dismisses nothing.
    autoDismiss_ = clock_->schedule(autoDismissDelay, core::Clock::Duration{0}, false, [this] { dismiss(); });
}

void CoachMarkController::dismiss() {
    if (!isShowing_) return;
    autoDismiss_.reset();
    panel_->orderOut();
    isShowing_ = false;
    settings_.set(core::SettingKeys::hasDismissedPostOnboardingCoachMark(), true);
}

void CoachMarkController::handleSetupTapped() {
    dismiss();
    // Runs even if the card was already gone.
    if (onSetupAction_) onSetupAction_();
}

}  // namespace app
