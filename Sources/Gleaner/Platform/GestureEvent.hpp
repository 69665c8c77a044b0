#pragma once

#include <cstdint>
#include <functional>

#include "Core/Selection/Geometry.hpp"

namespace gleaner {

/// One global input event as the selection monitor needs it. Keys carry a keysym only so the
/// gesture rules can look at it; nothing here is ever logged.
struct GestureEvent {
    enum class Kind { buttonPress, buttonRelease, pointerMotion, keyPress };

    Kind kind = Kind::pointerMotion;
    core::Point position;        // root-window coordinates of the pointer
    std::uint32_t state = 0;     // X11 modifier and button mask as it was before the event
    std::uint32_t button = 0;    // presses and releases
    std::uint32_t keysym = 0;    // key presses
    std::uint32_t serverTime = 0;
    bool inOwnWindow = false;    // pointer (or keyboard focus) in one of this process's windows
    bool isAutoRepeat = false;   // a key press the server repeated while the key was held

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
