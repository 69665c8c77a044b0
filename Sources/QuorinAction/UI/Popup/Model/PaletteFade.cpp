#include "QuorinAction/UI/Popup/Model/PaletteFade.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace app {

namespace {

constexpr double frameSeconds = 1.0 / 60;

}  // namespace

PaletteFade::PaletteFade(std::shared_ptr<core::Clock> clock, double seconds, std::function<bool()> reduceMotion)
    : clock_(clock ? std::move(clock) : core::Clock::system()), seconds_(seconds), reduceMotion_(std::move(reduceMotion)) {}

PaletteFade::~PaletteFade() { stop(); }

void PaletteFade::stop() {
    if (timer_) clock_->cancel(*timer_);
    timer_.reset();
}

double PaletteFade::elapsedFraction() const {
    if (!timer_ || !(seconds_ > 0)) return 1;
    const double elapsed = std::chrono::duration<double>(clock_->steadyNow() - start_).count();
    return std::clamp(elapsed / seconds_, 0.0, 1.0);
}

double PaletteFade::progress() const { return easeInOut(elapsedFraction()); }

void PaletteFade::start() {
    // The curve is symmetric, so reversing at fraction t shows the same mix at 1 - t.
    const double from = isRunning() ? 1 - elapsedFraction() : 0;
    stop();
    if (!(seconds_ > 0) || (reduceMotion_ && reduceMotion_())) {
        if (onFrame_) onFrame_();
        return;
    }
    start_ = clock_->steadyNow() -
             std::chrono::duration_cast<core::Clock::SteadyTimePoint::duration>(std::chrono::duration<double>(from * seconds_));
    timer_ = clock_->after(frameSeconds, [this] { step(); }, core::TimerOptions{.repeating = true});
    if (onFrame_) onFrame_();
}

void PaletteFade::step() {
    if (elapsedFraction() >= 1) stop();
    if (onFrame_) onFrame_();
}

double PaletteFade::easeInOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    // Solve x(s) = t for the curve's parameter s by Newton's method, then read y(s).
    constexpr double x1 = 0.42, x2 = 0.58, y1 = 0.0, y2 = 1.0;
    const auto bezier = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    const auto slope = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    };
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double dx = slope(s, x1, x2);
        if (std::abs(dx) < 1e-9) break;
        s = std::clamp(s - (bezier(s, x1, x2) - t) / dx, 0.0, 1.0);
    }
    return bezier(s, y1, y2);
}

}  // namespace app
