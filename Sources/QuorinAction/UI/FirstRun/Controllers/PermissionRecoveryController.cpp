/*
 * Ends a permission request once, as completed or dismissed. A grant starts a delayed completion,
 * while direct calls and a closing window can settle it sooner. The first outcome takes its
 * handler and clears both, so later ones run nothing.
 */
#include "QuorinAction/UI/FirstRun/Controllers/PermissionRecoveryController.hpp"

namespace app {

PermissionRecoveryController::PermissionRecoveryController(std::shared_ptr<core::Clock> clock,
                                                           std::function<void()> onComplete,
                                                           std::function<void()> onDismiss)
    : clock_(std::move(clock)), onComplete_(std::move(onComplete)), onDismiss_(std::move(onDismiss)) {}

void PermissionRecoveryController::permissionChanged(bool granted) {
    // Only the first grant starts the timer, and a later loss of the permission does not stop it.
    if (!granted || hasAutoDismissed_) return;
    hasAutoDismissed_ = true;
    // The timer dies with the controller, so a released controller completes nothing.
    autoComplete_ = clock_->schedule(autoCompleteDelay, core::Clock::Duration{0}, false, [this] { handleComplete(); });
}

std::function<void()> PermissionRecoveryController::resolve(bool completed) {
    hasResolved_ = true;
    auto handler = completed ? std::move(onComplete_) : std::move(onDismiss_);
    onComplete_ = nullptr;
    onDismiss_ = nullptr;
    return handler;
}

void PermissionRecoveryController::settle(bool completed) {
    if (hasResolved_) return;
    // Resolved before the window closes: if closing calls windowWillClose, it finds the outcome
    // settled and runs no dismissal.
    auto handler = resolve(completed);
    if (window_) window_->closeWindow();
    viewDisappeared();
    if (handler) handler();
}

void PermissionRecoveryController::handleComplete() { settle(true); }

void PermissionRecoveryController::handleDismiss() { settle(false); }

void PermissionRecoveryController::windowWillClose() {
    viewDisappeared();
    if (hasResolved_) return;
    auto handler = resolve(false);
    if (handler) handler();
}

}  // namespace app
