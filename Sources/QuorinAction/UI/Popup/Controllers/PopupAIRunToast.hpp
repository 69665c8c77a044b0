#pragma once

#include <memory>

#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Controllers/ResultCardPorts.hpp"

namespace app {

/// The AI runs' toast on the popup's one toast panel. Main thread.
class PopupAIRunToast final : public AIRunToast {
public:
    explicit PopupAIRunToast(std::shared_ptr<PopupToastControlling> toast) : toast_(std::move(toast)) {}

    void showLoading(const std::string& message, std::optional<core::Rect> anchorFrame,
                     std::function<void()> onCancel) override;
    void show(const core::StatusFeedback& feedback, std::optional<core::Rect> anchorFrame) override;
    void hide() override;

private:
    std::shared_ptr<PopupToastControlling> toast_;
};

}  // namespace app
