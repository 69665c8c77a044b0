#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/System/Clock.hpp"

namespace app {

/// The timing of one bar view's tooltips: the first waits a moment, the next ones show at once
/// while tooltips are being read, and a short cool-down after the last one ends that. Owned by
/// the view that shows the tooltips; its timers run on the given clock. Main thread only.
class TooltipPresenter final {
public:
    static constexpr std::chrono::milliseconds coldDelay{350};
    static constexpr std::chrono::milliseconds coolDown{300};

    explicit TooltipPresenter(std::shared_ptr<core::Clock> clock);
    ~TooltipPresenter();
    TooltipPresenter(const TooltipPresenter&) = delete;
    TooltipPresenter& operator=(const TooltipPresenter&) = delete;

    /// A tooltip was shown recently: the next one shows without delay.
    bool isHot() const { return isHot_; }
    bool hasPendingTask() const { return task_ != 0; }

    /// The hovered button's text, or none when nothing with a tooltip is hovered. `show` and
    /// `hide` lead to the tooltip panel.
    void update(const std::optional<std::string>& text, std::function<void()> show, std::function<void()> hide);
    /// Drops a pending or shown tooltip at once and goes cold.
    void reset(const std::function<void()>& hide);

private:
    void cancelTask();

    std::shared_ptr<core::Clock> clock_;
    core::Clock::TimerID task_ = 0;
    bool isHot_ = false;
};

}  // namespace app
