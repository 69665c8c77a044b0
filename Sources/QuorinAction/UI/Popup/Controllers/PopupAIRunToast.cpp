/*
 * Forwards each toast request to the shared toast panel, and does nothing when constructed with a
 * null one.
 */
#include "QuorinAction/UI/Popup/Controllers/PopupAIRunToast.hpp"

namespace app {

void PopupAIRunToast::showLoading(const std::string& message, std::optional<core::Rect> anchorFrame,
                                  std::function<void()> onCancel) {
    // Without a panel the cancel callback is dropped uncalled.
    if (toast_) toast_->showLoading(message, anchorFrame, std::move(onCancel));
}

void PopupAIRunToast::show(const core::StatusFeedback& feedback, std::optional<core::Rect> anchorFrame) {
    if (toast_) toast_->show(feedback, anchorFrame, nullptr);
}

void PopupAIRunToast::hide() {
    if (toast_) toast_->hide();
}

}  // namespace app
