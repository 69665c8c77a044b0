/*
 * Measures each press against the one just before it, not against the first of the chain.
 */
#include "Gleaner/Platform/ClickCounter.hpp"

namespace gleaner {

int ClickCounter::press(core::Point position, std::uint32_t serverTime) {
    const double dx = position.x - last_.x;
    const double dy = position.y - last_.y;
    // Server time is a wrapping 32-bit millisecond counter.
    const std::uint32_t elapsed = serverTime - lastTime_;
    // The unsigned elapsed survives the wrap: a press at 5 after one at 0xFFFFFFFB gives 10.
    const bool continues = count_ > 0 && elapsed <= interval_ && dx * dx + dy * dy <= maxDistanceSquared;
    count_ = continues ? count_ + 1 : 1;
    last_ = position;
    lastTime_ = serverTime;
    return count_;
}

}  // namespace gleaner
