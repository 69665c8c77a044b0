#pragma once

#include <string>
#include <vector>

#include "Core/Selection/Geometry.hpp"

namespace app {

/// The group whose sub-bar is open.
struct ActiveSubGroupState {
    std::string groupID;
    /// The group button's position as the caller counts the bar's buttons.
    int parentIndex = 0;
    std::vector<std::string> subActionIDs;  // in display order
    /// A pinned sub-bar is never closed by the grace timer.
    bool isPinned = false;
    core::Rect parentButtonFrame;  // screen, logical pixels

    bool operator==(const ActiveSubGroupState&) const = default;
};

}  // namespace app
