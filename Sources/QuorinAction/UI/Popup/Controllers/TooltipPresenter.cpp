/*
 * Turns hover changes into delayed show and hide calls, using one timer slot for both the wait
 * before a first tooltip and the cool-down after the last.
 */
#include "QuorinAction/UI/Popup/Controllers/TooltipPresenter.hpp"

namespace app {

namespace {

double tooltipSeconds(std::chrono::milliseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

TooltipPresenter::TooltipPresenter(std::shared_ptr<core::Clock> clock) : clock_(std::move(clock)) {}

TooltipPresenter::~TooltipPresenter() { cancelTask(); }

void TooltipPresenter::update(const std::optional<std::string>& text, std::function<void()> show,
                              std::function<void()> hide) {
    // Also stops a running cool-down, so a hot presenter stays hot for as long as a button with
    // text is hovered.
    cancelTask();
    if (text) {
        if (isHot_) {
            if (show) show();
            return;
        }
        // The timer dies with the presenter (destructor), so it may reach it directly.
        task_ = clock_->after(tooltipSeconds(coldDelay), [this, show = std::move(show)] {
            task_ = 0;
            isHot_ = true;
            if (show) show();
        });
        return;
    }
    // Heat outlasts the hide: after a shown tooltip, a button reached 200 ms later shows at once,
    // one reached 400 ms later waits 350 ms again.
    if (hide) hide();
    task_ = clock_->after(tooltipSeconds(coolDown), [this] {
        task_ = 0;
        isHot_ = false;
    });
}

void TooltipPresenter::reset(const std::function<void()>& hide) {
    cancelTask();
    isHot_ = false;
    if (hide) hide();
}

void TooltipPresenter::cancelTask() {
    if (task_ != 0) clock_->cancel(task_);
    task_ = 0;
}

}  // namespace app
