#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Gleaner/Platform/KeyboardEventPoster.hpp"
#include "QuorinAction/Platform/Linux/Input/X11EventThread.hpp"

namespace app {

/// Posts key presses through XTest on the X watchers' shared connection (it holds the connection
/// only for its round trips, never while it waits for a held key). The key's code is looked up in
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
    XTestKeyPoster(std::unique_ptr<X11EventThread> connection, std::chrono::milliseconds holdWait)
        : connection_(std::move(connection)), holdWait_(holdWait) {}

    /// Key codes of the modifier keys that are down now, apart from those in `wanted`.
    static std::vector<unsigned> heldModifierKeys(Display* display, std::uint32_t wanted);
    /// Releases `held`, then presses and releases the chord.
    static void post(Display* display, const std::vector<unsigned>& held, std::uint32_t keysym, std::uint32_t modifiers);

    std::unique_ptr<X11EventThread> connection_;
    std::chrono::milliseconds holdWait_;
};

}  // namespace app
