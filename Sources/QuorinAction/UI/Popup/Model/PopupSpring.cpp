#include "QuorinAction/UI/Popup/Model/PopupSpring.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace app {

namespace {

// Settled: this close to the target and this slow, in units of the value.
constexpr double settledDistance = 1e-3;
constexpr double settledSpeed = 1e-2;

}  // namespace

PopupSpring::PopupSpring(std::shared_ptr<core::Clock> clock, double response, double dampingFraction,
                         std::function<bool()> reduceMotion, double value)
    : ticker_(std::move(clock)),
      omega_(2 * std::numbers::pi / std::max(response, 1e-3)),
      zeta_(std::max(dampingFraction, 0.0)),
      reduceMotion_(std::move(reduceMotion)),
      target_(value),
      from_(value) {}

double PopupSpring::elapsed() const {
    if (!ticker_.isTicking()) return 0;
    return std::max(0.0, std::chrono::duration<double>(ticker_.clock().steadyNow() - start_).count());
}

PopupSpring::State PopupSpring::state(double t) const {
    if (!ticker_.isTicking()) return {target_, 0};
    // x'' = -k x - c x' about the target, solved in closed form from x(0) = d, x'(0) = v.
    const double d = from_ - target_, v = speed_;
    const double omega = omega_, zeta = zeta_;
    if (zeta < 1) {
        const double decay = zeta * omega, wd = omega * std::sqrt(1 - zeta * zeta);
        const double a = d, b = (v + decay * d) / wd;
        const double e = std::exp(-decay * t), c = std::cos(wd * t), s = std::sin(wd * t);
        return {target_ + e * (a * c + b * s), e * ((wd * b - decay * a) * c - (decay * b + wd * a) * s)};
    }
    // Critically damped (an overdamped spring is taken as critical: near enough for a popup).
    const double b = v + omega * d, e = std::exp(-omega * t);
    return {target_ + e * (d + b * t), e * (b - omega * (d + b * t))};
}

void PopupSpring::setTarget(double target) {
    const State now = state(elapsed());
    target_ = target;
    ticker_.stop();
    if (reduceMotion_ && reduceMotion_()) {
        if (onFrame_) onFrame_();
        return;
    }
    if (std::abs(now.value - target) < settledDistance && std::abs(now.velocity) < settledSpeed) {
        if (onFrame_) onFrame_();
        return;
    }
    from_ = now.value;
    speed_ = now.velocity;
    start_ = ticker_.clock().steadyNow();
    ticker_.start([this] { step(); });
    if (onFrame_) onFrame_();
}

void PopupSpring::step() {
    const State now = state(elapsed());
    if (std::abs(now.value - target_) < settledDistance && std::abs(now.velocity) < settledSpeed)
        ticker_.stop();
    if (onFrame_) onFrame_();
}

}  // namespace app
