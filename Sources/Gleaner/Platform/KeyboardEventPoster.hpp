#pragma once

#include <cstdint>

namespace gleaner {

/// The one poster of synthetic key presses: the keyboard copy, the paste of a replacement and the
/// application's bridge all go through it. A press is an X11 keysym with an X11 modifier mask
/// (ShiftMask, ControlMask, Mod1Mask, Mod4Mask); the poster presses the modifiers, the key down
/// and up, then releases the modifiers. Modifiers the user is still holding are not added to the
/// chord. Any thread; reports nothing.
class KeyboardEventPoster {
public:
    virtual ~KeyboardEventPoster() = default;

    virtual void postKey(std::uint32_t keysym, std::uint32_t modifiers) = 0;
};

}  // namespace gleaner
