#pragma once

#include <cstdint>
#include <functional>

#include "Core/Selection/Geometry.hpp"

namespace gleaner {

/// One global input event. Keys carry a keysym only for the selection monitor's gesture rules;
/// other consumers see a key's kind and whether it was Escape. Nothing here is ever logged.
struct GestureEvent {
    /// `scroll`: one wheel notch (X buttons 4 to 7), never a button press. `modifiersChanged`:
    /// Shift, Control, Alt or Super went down or up, with `state` as it is after the change.
    enum class Kind { buttonPress, buttonRelease, pointerMotion, keyPress, scroll, modifiersChanged };

    Kind kind = Kind::pointerMotion;
    core::Point position;        // root-window coordinates of the pointer
    std::uint32_t state = 0;     // X11 modifier and button mask as it was before the event
    std::uint32_t button = 0;    // presses and releases
    std::uint32_t keysym = 0;    // key presses
    std::uint32_t serverTime = 0;
    bool inOwnWindow = false;    // pointer (or keyboard focus) in one of this process's windows
    bool isAutoRepeat = false;   // a key press the server repeated while the key was held
    bool isEscape = false;       // a key press of Escape
    core::Point scrollDelta;     // notches: y +1 up, -1 down; x +1 left, -1 right

    bool operator==(const GestureEvent&) const = default;
};

/// A feed of global input events. The X11 one records the server's device events on its own
/// connection and thread; tests feed events by hand.
class GestureEventSource {
public:
    using Sink = std::function<void(const GestureEvent&)>;

    virtual ~GestureEventSource() = default;
    /// Begins delivering events to `sink` on the main thread. False when the feed cannot run
    /// (no display, no RECORD extension).
    virtual bool start(Sink sink) = 0;
    /// Stops delivering; no call of the sink starts after it returns.
    virtual void stop() = 0;
};

}  // namespace gleaner
