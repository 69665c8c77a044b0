#pragma once

namespace app {

/// An animation as data, for the views to play: a spring (response and damping fraction) or a
/// linear run of `duration` seconds.
struct PopupAnimation {
    enum class Curve { spring, linear };

    Curve curve = Curve::linear;
    double duration = 0;  // linear only
    double response = 0;  // spring only, seconds
    double dampingFraction = 0;
    double blendDuration = 0;

    /// The stand-in for every spring while the system asks for reduced motion.
    static constexpr double reducedMotionDuration = 0.05;

    bool operator==(const PopupAnimation&) const = default;
};

}  // namespace app
