/*
 * Keeps one process-wide reduce-motion flag and uses it to drop or pass on springs.
 */
#include "QuorinAction/QuorinKit/QuorinMotion.hpp"

#include <atomic>

namespace app {

namespace {
// The flag is created on first use and starts as false, so animations run until setReduceMotion
// says otherwise.
std::atomic<bool>& reduceMotionFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}
}  // namespace

bool QuorinMotion::reduceMotion() { return reduceMotionFlag().load(); }

void QuorinMotion::setReduceMotion(bool reduce) { reduceMotionFlag().store(reduce); }

std::optional<Spring> QuorinMotion::respectingReduceMotion(const Spring& animation) {
    return resolve(animation, reduceMotion());
}

std::optional<Spring> QuorinMotion::resolve(const Spring& animation, bool reduce) {
    // No spring means the change applies at once.
    if (reduce) return std::nullopt;
    return animation;
}

}  // namespace app
