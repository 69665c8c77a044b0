#pragma once

namespace app {

/// A spring animation given as the design gives it: a response in seconds and a damping
/// fraction. It moves a unit mass from 0 to 1 with stiffness k = (2π/response)² and damping
/// c = 4πζ/response, so every kit animation shares one easing shape.
struct Spring {
    double response = 0.3;
    double dampingFraction = 1;
    double blendDuration = 0;

    double stiffness() const;
    double damping() const;
    /// How far from 0 to 1 the spring is after `seconds` (overshoots past 1 when underdamped).
    double progress(double seconds) const;
    /// When it stays within 0.1 % of its end, in seconds: the duration of the animation.
    double settlingTime() const;

    bool operator==(const Spring&) const = default;
};

}  // namespace app
