#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Gleaner/Platform/KeyboardEventPoster.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

namespace app {

/// Posts key presses through XTest on a connection of its own. The key's code is looked up in
/// the keyboard's active group. Modifier keys the user is still holding (Shift from a selection
/// gesture, say) are waited for up to `holdWait`; those still down then are released for the
/// chord and not pressed again, so they cannot turn Ctrl+C into Ctrl+Shift+C. Any thread.
class XTestKeyPoster : public gleaner::KeyboardEventPoster {
public:
    static constexpr std::chrono::milliseconds defaultHoldWait{300};

    /// Null when there is no X server or it lacks XTest.
    static std::unique_ptr<XTestKeyPoster> create(std::chrono::milliseconds holdWait = defaultHoldWait);

    void postKey(std::uint32_t keysym, std::uint32_t modifiers) override;

    /// The key code producing `keysym` in XKB group `group` (any level), else in any group.
    static std::optional<unsigned> keycodeFor(Display* display, std::uint32_t keysym, int group);

private:
    XTestKeyPoster(std::unique_ptr<X11Connection> connection, std::chrono::milliseconds holdWait)
        : connection_(std::move(connection)), holdWait_(holdWait) {}

    /// Key codes of the modifier keys that are down now, apart from those in `wanted`.
    std::vector<unsigned> heldModifierKeys(std::uint32_t wanted) const;

    std::unique_ptr<X11Connection> connection_;
    std::chrono::milliseconds holdWait_;
};

}  // namespace app
