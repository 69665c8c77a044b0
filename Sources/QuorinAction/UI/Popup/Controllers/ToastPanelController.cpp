/*
 * Drives a single toast panel from one feedback to the next. showLoading and swapTo both go
 * through show, which drops the previous timer and deadline, installs and measures the view,
 * places the panel and, for an ordinary toast, starts the countdown. Hover reports then pause or
 * resume that countdown against the stored deadline; its expiry, a click on a keep-visible toast
 * or an outside call ends in hide. The view callbacks and the timer hold a weak reference to
 * alive_ and do nothing once the controller is gone.
 */
#include "QuorinAction/UI/Popup/Controllers/ToastPanelController.hpp"

#include <chrono>

#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/ToastMessage.hpp"

namespace app {

ToastPanelController::ToastPanelController(Collaborators collaborators) : c_(std::move(collaborators)) {}

ToastPanelController::~ToastPanelController() { cancelTimer(); }

void ToastPanelController::showLoading(const std::string& message, std::optional<core::Rect> anchorFrame,
                                       OnCancel onCancel) {
    show(core::StatusFeedback{message, core::StatusFeedback::Style::info, std::nullopt, true, false}, anchorFrame,
         std::move(onCancel));
}

// Passes no anchor and no cancel action, so even a loading feedback swapped in here is not
// cancellable.
void ToastPanelController::swapTo(const core::StatusFeedback& feedback) { show(feedback, std::nullopt, nullptr); }

void ToastPanelController::show(const core::StatusFeedback& feedback, std::optional<core::Rect> anchorFrame,
                                OnCancel onCancel) {
    core::MainQueue::assertMainThread("ToastPanelController");
    // The old toast's timer has to go first, or it would hide the new toast at the old one's time.
    cancelTimer();
    dismissalDeadline_.reset();
    currentFeedback_ = feedback;
    isLoading_ = feedback.isLoading;
    const bool cancellable = feedback.isLoading && onCancel;
    const bool autoDismissing = !feedback.isLoading && !feedback.keepVisible;

    auto onHover = [alive = std::weak_ptr<char>(alive_), this](bool inside) {
        if (alive.lock()) handleHover(inside);
    };
    // A keep-visible toast goes with a click, never by itself.
    auto onClick = [alive = std::weak_ptr<char>(alive_), this] {
        if (alive.lock() && currentFeedback_ && currentFeedback_->keepVisible) hide();
    };
    ToastViewContent content{feedback, cancellable, std::nullopt};
    // First pass, to learn the natural width. onCancel is copied here, not moved, because a
    // cancellable toast installs its view a second time below.
    core::Size size = c_.panel->setContent(content, onHover, cancellable ? onCancel : nullptr, onClick);
    if (cancellable) {
        // The hovered text "Cancel Task" must not make the toast wider or narrower.
        const double scale = PopupMetrics::scaleMultiplier(static_cast<int>(c_.settings.get(core::SettingKeys::popupScale())));
        const double font = 11 * scale;
        const double messageWidth = c_.panel->textWidth(
            ToastMessage::formatMessage(feedback.message, PopupMetrics::toastMaxCharacterLength), font);
        const double cancelWidth = c_.panel->textWidth(core::L("Cancel Task"), font);
        content.reservedWidth = ToastPlacer::reservedWidth(size.width, cancelWidth, messageWidth);
        const auto fitted = c_.panel->setContent(content, onHover, onCancel, onClick);
        // The width is the reserved one; only the height comes from the second layout.
        size = {*content.reservedWidth, fitted.height};
    }
    const double inset = cancellable ? 0 : PopupMetrics::toastShadowInset;

    const auto space = c_.screens->screenSpace();
    std::optional<std::size_t> pointerScreen;
    if (c_.pointerScreen) pointerScreen = c_.pointerScreen(space);
    if (!pointerScreen && !space.empty()) pointerScreen = 0;  // the primary screen
    c_.panel->setFrame(placer_.place(size, inset, anchorFrame, space, pointerScreen), inset);
    // A cancellable toast takes the click, an ordinary one the resting pointer, a keep-visible
    // one the click that dismisses it; a loading toast without cancel lets clicks through.
    c_.panel->setIgnoresMouseEvents(!(cancellable || autoDismissing || feedback.keepVisible));
    isShowing_ = true;
    if (c_.presentation.ordersPanelsFront) c_.panel->orderFront();
    // Comes last because a zero duration hides the toast right here, and isShowing_ must then end
    // up false.
    if (autoDismissing) startDismissal();
}

void ToastPanelController::hide() {
    cancelTimer();
    dismissalDeadline_.reset();
    currentFeedback_.reset();
    isLoading_ = false;
    isShowing_ = false;
    c_.panel->setIgnoresMouseEvents(true);
    c_.panel->orderOut();
    c_.panel->clearContent();
}

bool ToastPanelController::isShowing() const {
    return c_.presentation.ordersPanelsFront ? c_.panel->isVisible() : isShowing_;
}

void ToastPanelController::handleHover(bool inside) {
    if (!isShowing_ || isLoading_ || (currentFeedback_ && currentFeedback_->keepVisible)) return;
    if (inside) {
        cancelTimer();  // held; the deadline stays where it is
    } else {
        scheduleDismissal();
    }
}

void ToastPanelController::startDismissal() {
    dismissalDeadline_ = c_.clock->steadyNow() + std::chrono::nanoseconds(c_.autoDismissNanoseconds);
    scheduleDismissal();
}

void ToastPanelController::scheduleDismissal() {
    cancelTimer();
    if (!dismissalDeadline_) return;
    // With the default 1.2 s, a pointer that enters at 0.5 s and leaves at 0.8 s puts 0.4 s on the
    // new timer; leaving at 1.5 s gives -0.3 and hides at once.
    const auto left = std::chrono::duration<double>(*dismissalDeadline_ - c_.clock->steadyNow()).count();
    if (left <= 0) {
        hide();
        return;
    }
    dismissTimer_ = c_.clock->after(left, [alive = std::weak_ptr<char>(alive_), this] {
        if (!alive.lock()) return;
        // The timer has fired, so its id is dropped before hide, whose cancelTimer would otherwise
        // cancel a spent id.
        dismissTimer_.reset();
        hide();
    });
}

void ToastPanelController::cancelTimer() {
    if (dismissTimer_) c_.clock->cancel(*dismissTimer_);
    dismissTimer_.reset();
}

}  // namespace app
