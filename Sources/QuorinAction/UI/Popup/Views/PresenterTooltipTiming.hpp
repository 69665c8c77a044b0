#pragma once

#include <memory>

#include "Core/System/Clock.hpp"
#include "QuorinAction/UI/Popup/Controllers/TooltipPresenter.hpp"
#include "QuorinAction/UI/Popup/Views/TooltipTiming.hpp"

namespace app {

/// A bar view's tooltip timing on the running popup: the presenter's delays (a moment before
/// the first tooltip, at once while tooltips are being read). Each view owns its own. Main
/// thread.
class PresenterTooltipTiming final : public TooltipTiming {
public:
    explicit PresenterTooltipTiming(std::shared_ptr<core::Clock> clock) : presenter_(std::move(clock)) {}

    void update(const std::optional<std::string>& text, std::function<void()> show,
                std::function<void()> hide) override {
        presenter_.update(text, std::move(show), std::move(hide));
    }
    void reset(std::function<void()> hide) override { presenter_.reset(hide); }

    const TooltipPresenter& presenter() const { return presenter_; }

private:
    TooltipPresenter presenter_;
};

}  // namespace app
