#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "Core/Selection/SelectionContext.hpp"

namespace app {

/// The popup window controller as the application shell uses it.
class PopupPresenting {
public:
    virtual ~PopupPresenting() = default;
    /// Shows the bar for a selection in its actions mode, with a new session.
    virtual void show(const core::SelectionContext& context, std::optional<bool> pasteAvailable) = 0;
    /// A result card the user moved is showing (its mode is content).
    virtual bool isCardModal() const = 0;
    virtual std::optional<core::SelectionContext> currentContext() const = 0;
    /// The file shown in the result card, if any.
    virtual std::optional<std::filesystem::path> presentedFile() const = 0;
    virtual void setOnboardingVisible(bool visible) = 0;
};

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
