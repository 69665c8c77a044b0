/*
 * Moves one number along a spring curve. The Qt animation only runs evenly from 0 to 1; each tick
 * becomes seconds on the spring, whose progress places the value between start and target.
 */
#include "QuorinAction/UI/Design/SpringAnimation.hpp"

#include <cmath>

namespace app {

SpringAnimation::SpringAnimation(double initial, QObject* parent)
    : QObject(parent), from_(initial), to_(initial), value_(initial) {
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setEasingCurve(QEasingCurve::Linear);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& linear) {
        const double seconds = linear.toDouble() * spring_.settlingTime();
        set(from_ + (to_ - from_) * spring_.progress(seconds));
    });
    // Ends exactly on the target, wherever the curve's last step lies.
    connect(&animation_, &QVariantAnimation::finished, this, [this] { set(to_); });
}

void SpringAnimation::animateTo(double target, std::optional<Spring> spring) {
    animation_.stop();
    // Starting from the present value keeps a new target from causing a jump.
    from_ = value_;
    to_ = target;
    if (!spring || from_ == to_) {
        set(to_);
        return;
    }
    spring_ = *spring;
    animation_.setDuration(std::max(1, static_cast<int>(std::lround(spring_.settlingTime() * 1000))));
    animation_.start();
}

void SpringAnimation::set(double value) {
    if (value == value_) return;
    value_ = value;
    emit valueChanged(value_);
}

}  // namespace app
