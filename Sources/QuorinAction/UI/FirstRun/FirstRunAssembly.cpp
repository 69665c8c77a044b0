#include "QuorinAction/UI/FirstRun/FirstRunAssembly.hpp"

#include "Core/Log.hpp"
#include "QuorinAction/UI/SettingsViews.hpp"

namespace app {

FirstRunAssembly::FirstRunAssembly(Services services) : s_(std::move(services)) {}

FirstRunAssembly::~FirstRunAssembly() = default;

FirstRunPresenting* FirstRunAssembly::guide() {
    if (!guide_) {
        if (auto* views = SettingsViews::shared()) guide_ = views->makeFirstRun(s_);
    }
    return guide_.get();
}

bool FirstRunAssembly::isOnboardingVisible() const { return guide_ && guide_->isOnboardingVisible(); }

void FirstRunAssembly::showOnboarding(std::function<void()> onComplete) {
    if (auto* views = guide()) {
        views->showOnboarding(std::move(onComplete));
        return;
    }
    // Set up without it: the tray works, and the onboarding, never recorded as done, is offered
    // again at the next start.
    core::Log::shell().notice("No onboarding without the Settings window's library; setting up directly");
    if (onComplete) onComplete();
}

void FirstRunAssembly::showPermissionRecovery(bool isUpdate, std::function<void()> onDone) {
    if (auto* views = guide()) {
        views->showPermissionRecovery(isUpdate, std::move(onDone));
        return;
    }
    core::Log::permissions().notice("No permission-recovery window without the Settings window's library");
    if (onDone) onDone();
}

void FirstRunAssembly::showCoachMark(bool accessibilityGranted, std::function<void()> onSetup) {
    if (auto* views = guide()) views->showCoachMark(accessibilityGranted, std::move(onSetup));
}

void FirstRunAssembly::dismissCoachMark() {
    // Nothing shown yet means nothing to dismiss: the library is not opened for it.
    if (guide_) guide_->dismissCoachMark();
}

}  // namespace app
