#pragma once

#include "Core/Selection/Geometry.hpp"

namespace app {

/// One pointer, key or wheel event as the popup's dismissal rules see it: its kind, the pointer's
/// screen position in logical pixels, Shift and whether a key was Escape. Nothing else of a key
/// reaches the popup.
struct PopupInputEvent {
    /// `modifiersChanged`: Shift, Control, Alt or Super went down or up, and nothing else.
    enum class Kind { leftMouseDown, leftMouseUp, rightMouseDown, rightMouseUp, mouseMoved, keyDown, modifiersChanged, scrollWheel };
    /// The phase of a scroll gesture; wheels without gestures report `none`.
    enum class ScrollPhase { none, mayBegin, began, changed, stationary, ended, cancelled };

    struct Scroll {
        ScrollPhase phase = ScrollPhase::none;
        /// Deltas in points from a touchpad; without them each event is one wheel notch.
        bool hasPreciseDeltas = false;
        double deltaX = 0;
        double deltaY = 0;

        bool operator==(const Scroll&) const = default;
    };

    Kind kind = Kind::mouseMoved;
    core::Point location;  // screen, logical pixels, origin top-left
    bool shift = false;
    bool isEscape = false;  // key presses only
    Scroll scroll;          // scroll wheel only

    bool operator==(const PopupInputEvent&) const = default;
};

}  // namespace app
