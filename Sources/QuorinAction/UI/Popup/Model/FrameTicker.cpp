/*
 * Holds at most one repeating clock timer: starting cancels the previous one before arming the
 * next, and destruction cancels whatever is left.
 */
#include "QuorinAction/UI/Popup/Model/FrameTicker.hpp"

namespace app {

FrameTicker::FrameTicker(std::shared_ptr<core::Clock> clock)
    : clock_(clock ? std::move(clock) : core::Clock::system()) {}

FrameTicker::~FrameTicker() { stop(); }

void FrameTicker::start(std::function<void()> step) {
    stop();
    timer_ = clock_->after(frameSeconds, std::move(step), core::TimerOptions{.repeating = true});
}

void FrameTicker::stop() {
    if (timer_) clock_->cancel(*timer_);
    timer_.reset();
}

}  // namespace app
