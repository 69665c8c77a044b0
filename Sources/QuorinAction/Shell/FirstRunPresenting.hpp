#pragma once

#include <functional>

namespace app {

/// The first-run presentations: onboarding, the permission-recovery window and the coach mark
/// beside the tray icon.
class FirstRunPresenting {
public:
    virtual ~FirstRunPresenting() = default;
    virtual bool isOnboardingVisible() const = 0;
    /// Shows the onboarding flow; it records the version and "hasCompletedOnboarding" itself and
    /// then calls `onComplete`.
    virtual void showOnboarding(std::function<void()> onComplete) = 0;
    /// Calls `onDone` once, when the permission is resolved or the window is closed.
    virtual void showPermissionRecovery(bool isUpdate, std::function<void()> onDone) = 0;
    virtual void showCoachMark(bool accessibilityGranted, std::function<void()> onSetup) = 0;
    virtual void dismissCoachMark() = 0;
};

}  // namespace app
