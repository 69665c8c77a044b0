#pragma once

#include <cstdint>

#include "Core/Selection/Geometry.hpp"

namespace gleaner {

/// Counts multi-clicks from raw presses: a press counts on from the previous one when it comes
/// within the desktop's double-click interval and a few pixels of it.
class ClickCounter {
public:
    explicit ClickCounter(std::uint32_t intervalMilliseconds = 400) : interval_(intervalMilliseconds) {}

    /// The click count of this press (1 for a single click).
    int press(core::Point position, std::uint32_t serverTime);
    void reset() { count_ = 0; }

    static constexpr double maxDistanceSquared = 25;

private:
    std::uint32_t interval_;
    int count_ = 0;
    core::Point last_;
    std::uint32_t lastTime_ = 0;
};

}  // namespace gleaner
