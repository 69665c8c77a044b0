#pragma once

#include <memory>
#include <string>

#include "Gleaner/Platform/GestureEvent.hpp"

namespace app {

/// The session's global input, recorded once and handed to every consumer that asks: the
/// selection monitors, the hotkeys and the popup's dismissal rules. Each consumer holds a sink
/// that names what it needs, so nothing it did not ask for is posted to the main thread.
class InputHub {
public:
    enum class Keys {
        none,
        /// Key presses without their keysym: only `isEscape` tells one key from another.
        /// Presses of modifier keys are not keys here (ask for `modifiers`).
        kindAndEscape,
        /// Key presses with their keysym, modifier keys included. Only the selection monitors
        /// get these, through the backend's own constructor.
        full,
    };
    enum class Motion { none, whileLeftButtonDown, always };

    struct Needs {
        /// Presses and releases of every button but the wheel's, each with `inOwnWindow`.
        bool buttons = false;
        bool scroll = false;
        /// Pointer motion, coalesced: the latest position once per turn of the main queue.
        Motion motion = Motion::none;
        /// Shift, Control, Alt or Super going down or up.
        bool modifiers = false;
        Keys keys = Keys::none;

        bool operator==(const Needs&) const = default;
    };

    /// One consumer's feed, delivered on the main thread. Its needs may change while it runs.
    class Sink : public gleaner::GestureEventSource {
    public:
        virtual void setNeeds(Needs needs) = 0;
        virtual Needs needs() const = 0;
    };

    virtual ~InputHub() = default;

    /// A sink, not started yet. `needs.keys` is never `full` here: a sink asking for it is
    /// refused with `std::invalid_argument`.
    virtual std::shared_ptr<Sink> makeSink(Needs needs) = 0;
    /// Why the recording could not start; empty while it runs or before it was tried.
    virtual std::string error() const { return {}; }
};

}  // namespace app
