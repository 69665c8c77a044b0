#include "QuorinAction/UI/Popup/Model/PaletteFade.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace app {

namespace {

/// The y of a cubic Bézier from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2) at
/// x = t: its parameter found by Newton's method, then bisection should the slope flatten.
double cubicBezier(double t, double x1, double y1, double x2, double y2) {
    t = std::clamp(t, 0.0, 1.0);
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
        const double error = bezier(s, x1, x2) - t;
        if (std::abs(error) < 1e-7) return bezier(s, y1, y2);
        const double dx = slope(s, x1, x2);
        if (std::abs(dx) < 1e-6) break;
        s = std::clamp(s - error / dx, 0.0, 1.0);
    }
    double low = 0, high = 1;
    s = t;
    for (int i = 0; i < 40 && std::abs(bezier(s, x1, x2) - t) > 1e-7; ++i) {
        (bezier(s, x1, x2) < t ? low : high) = s;
        s = (low + high) / 2;
    }
    return bezier(s, y1, y2);
}

}  // namespace

PaletteFade::PaletteFade(std::shared_ptr<core::Clock> clock, double seconds,
                         std::function<bool()> reduceMotion, Curve curve)
    : ticker_(std::move(clock)), seconds_(seconds), reduceMotion_(std::move(reduceMotion)), curve_(curve) {}

double PaletteFade::elapsedFraction() const {
    if (!ticker_.isTicking() || !(seconds_ > 0)) return 1;
    const double elapsed = std::chrono::duration<double>(ticker_.clock().steadyNow() - start_).count();
    return std::clamp(elapsed / seconds_, 0.0, 1.0);
}

double PaletteFade::eased(double t) const { return curve_ == Curve::easeOut ? easeOut(t) : easeInOut(t); }

double PaletteFade::progress() const { return eased(elapsedFraction()); }

void PaletteFade::start() {
    // Reversing starts the way back where the mix stands now: at the time whose eased value
    // is what the old look has left (for the symmetric ease-in-out, simply 1 - t).
    double from = 0;
    if (isRunning()) {
        const double left = 1 - progress();
        double low = 0, high = 1;
        for (int i = 0; i < 40; ++i) (eased((low + high) / 2) < left ? low : high) = (low + high) / 2;
        from = (low + high) / 2;
    }
    ticker_.stop();
    if (!(seconds_ > 0) || (reduceMotion_ && reduceMotion_())) {
        if (onFrame_) onFrame_();
        return;
    }
    start_ = ticker_.clock().steadyNow() - std::chrono::duration_cast<core::Clock::SteadyTimePoint::duration>(
                                               std::chrono::duration<double>(from * seconds_));
    ticker_.start([this] { step(); });
    if (onFrame_) onFrame_();
}

void PaletteFade::step() {
    if (elapsedFraction() >= 1) ticker_.stop();
    if (onFrame_) onFrame_();
}

double PaletteFade::easeInOut(double t) { return cubicBezier(t, 0.42, 0.0, 0.58, 1.0); }

double PaletteFade::easeOut(double t) { return cubicBezier(t, 0.0, 0.0, 0.58, 1.0); }

}  // namespace app
