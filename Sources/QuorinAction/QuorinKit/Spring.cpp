/*
 * Evaluates a damped spring in closed form, so the position at any moment needs no stepping
 * through earlier frames. settlingTime() finds the animation's length by sampling progress().
 */
#include "QuorinAction/QuorinKit/Spring.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace app {

double Spring::stiffness() const {
    const double omega = 2 * std::numbers::pi / response;
    return omega * omega;
}

double Spring::damping() const { return 4 * std::numbers::pi * dampingFraction / response; }

double Spring::progress(double seconds) const {
    // Checked before the response, so a spring with no response is at 0 at time zero and at 1
    // right after.
    if (seconds <= 0) return 0;
    if (response <= 0) return 1;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::max(dampingFraction, 0.0);
    const double t = seconds;
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
    }
    // Critical damping needs its own formula: the other two divide by damped or by r2 - r1, and
    // both are zero here.
    if (zeta == 1) return 1 - std::exp(-omega * t) * (1 + omega * t);
    const double root = omega * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * omega + root;
    const double r2 = -zeta * omega - root;
    return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

double Spring::settlingTime() const {
    if (response <= 0) return 0;
    // Walk back from a generous bound to the last moment the spring was still off by 0.1 %.
    const double step = 0.001;
    // Lighter damping rings longer and gets a later start; the floor of 0.05 keeps the bound
    // finite at zero damping. With response 0.3 and damping 1 the walk starts at 6 s and ends near
    // 0.44 s.
    const double bound = 20 * response / std::max(dampingFraction, 0.05);
    for (double t = bound; t > 0; t -= step) {
        // Going backwards matters: an underdamped spring crosses 1 several times, and a forward
        // search would stop at the first crossing.
        if (std::abs(1 - progress(t)) >= 0.001) return t + step;
    }
    return step;
}

}  // namespace app
