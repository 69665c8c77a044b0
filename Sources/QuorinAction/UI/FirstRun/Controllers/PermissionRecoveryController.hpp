#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "Core/System/Clock.hpp"

namespace app {

/// The permission-recovery window's one outcome: completed (half a second after the permission
/// arrives while the window shows) or dismissed ("Later", or the window closed); never both,
/// at most once. Main thread.
class PermissionRecoveryController {
public:
    static constexpr core::Clock::Duration autoCompleteDelay{500};

    /// What the controller asks of its window.
    class Window {
    public:
        virtual ~Window() = default;
        /// Closes the window; the close it reports afterwards finds the controller resolved.
        virtual void closeWindow() = 0;
    };

    PermissionRecoveryController(std::shared_ptr<core::Clock> clock, std::function<void()> onComplete,
                                 std::function<void()> onDismiss);

    /// The window it closes when it resolves; borrowed, it outlives the controller's use.
    void attach(Window* window) { window_ = window; }

    bool hasResolved() const { return hasResolved_; }
    /// Whether the auto-completion has started (the first change to granted).
    bool hasAutoCompletionStarted() const { return hasAutoDismissed_; }

    /// A published change of the permission while the window shows (not its state on display):
    /// the first change to granted completes after `autoCompleteDelay`. A change back to missing
    /// does not stop that.
    void permissionChanged(bool granted);
    /// The window left the screen: a pending auto-completion is cancelled.
    void viewDisappeared() { autoComplete_.reset(); }

    void handleComplete();
    void handleDismiss();
    /// The window closed (its close button, or a programmatic close): a dismissal unless already
    /// resolved.
    void windowWillClose();

private:
    /// Marks the controller resolved and answers the handler to run, the other one dropped.
    std::function<void()> resolve(bool completed);
    /// Resolves, closes the window, then runs the handler.
    void settle(bool completed);

    std::shared_ptr<core::Clock> clock_;
    std::function<void()> onComplete_;
    std::function<void()> onDismiss_;
    Window* window_ = nullptr;
    bool hasResolved_ = false;
    bool hasAutoDismissed_ = false;
    std::unique_ptr<core::TimerHandle> autoComplete_;
};

}  // namespace app
