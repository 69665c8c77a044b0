/*
 * Sends a key chord as synthetic X key events. `create` ties a poster to a connection only if the
 * server answers for XTest. `postKey` then polls the held modifiers until they are up or the
 * deadline passes, and hands those still down to `post`, which releases them and looks up key
 * codes in the active group. Nothing is cached between calls, so a changed keyboard layout is
 * picked up by the next chord.
 */
#include "QuorinAction/Platform/Linux/Input/XTestKeyPoster.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <thread>

namespace app {
namespace {

// The modifier bits a chord may ask for, with the key pressed for each.
constexpr std::array<std::pair<std::uint32_t, KeySym>, 4> chordKeys{{
    {ShiftMask, XK_Shift_L},
    {ControlMask, XK_Control_L},
    {Mod1Mask, XK_Alt_L},
    {Mod4Mask, XK_Super_L},
}};

// The keymap is a 256-bit vector, eight key codes to a byte: key code 50 is bit 2 of byte 6. The
// range check keeps larger codes out of the array.
bool isDown(const std::array<char, 32>& keymap, unsigned keycode) {
    return keycode < 256 && (keymap[keycode / 8] & (1 << (keycode % 8))) != 0;
}

}  // namespace

std::unique_ptr<XTestKeyPoster> XTestKeyPoster::create(std::chrono::milliseconds holdWait) {
    // The poster reads no events: it holds a place on the shared connection for its requests.
    auto connection = X11EventThread::start(
        [](Display* display) {
            int eventBase = 0, errorBase = 0, major = 0, minor = 0;
            return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != 0;
        },
        [](Display*, const XEvent&) {});
    // Covers a failed start of the connection and a server without XTest, since the first callback
    // then answers false.
    if (!connection) return nullptr;
    return std::unique_ptr<XTestKeyPoster>(new XTestKeyPoster(std::move(connection), holdWait));
}

std::optional<unsigned> XTestKeyPoster::keycodeFor(Display* display, std::uint32_t keysym, int group) {
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    // The first pass looks only in `group`, the second in groups 0 to 3. With a Cyrillic group
    // active, `c` is missed by the first pass and found in a Latin group by the second, so Ctrl+C
    // still has a key.
    for (int pass = 0; pass < 2; ++pass) {
        for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
            const int groups = pass == 0 ? 1 : 4;
            for (int g = 0; g < groups; ++g) {
                for (int level = 0; level < 2; ++level) {
                    const int lookGroup = pass == 0 ? group : g;
                    if (XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), lookGroup, level) == keysym) {
                        return static_cast<unsigned>(keycode);
                    }
                }
            }
        }
    }
    // Xlib's own lookup is the last resort; it answers 0 for a keysym without a key.
    const KeyCode fallback = XKeysymToKeycode(display, keysym);
    if (fallback == 0) return std::nullopt;
    return fallback;
}

std::vector<unsigned> XTestKeyPoster::heldModifierKeys(Display* display, std::uint32_t wanted) {
    std::array<char, 32> keymap{};
    XQueryKeymap(display, keymap.data());
    std::vector<unsigned> held;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return held;
    for (int modifier = 0; modifier < 8; ++modifier) {
        const std::uint32_t bit = 1u << modifier;
        // Caps Lock and Num Lock are locks, not held keys; a modifier the chord wants anyway stays.
        if (bit == LockMask || bit == Mod2Mask || (bit & wanted)) continue;
        for (int i = 0; i < map->max_keypermod; ++i) {
            // The map has eight rows of `max_keypermod` codes, with 0 for an unused slot. At 4
            // codes a row, Control (modifier 2) starts at index 8.
            const KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + i];
            if (keycode != 0 && isDown(keymap, keycode)) held.push_back(keycode);
        }
    }
    XFreeModifiermap(map);
    return held;
}

void XTestKeyPoster::postKey(std::uint32_t keysym, std::uint32_t modifiers) {
    // Give the user's gesture a moment to end before anything is pressed. The last look at the
    // held keys and the chord go out in one hold of the connection.
    const auto waitUntil = std::chrono::steady_clock::now() + holdWait_;
    for (;;) {
        bool posted = false;
        connection_->run([&](Display* display) {
            const std::vector<unsigned> held = heldModifierKeys(display, modifiers);
            // Past the deadline the chord goes out even with keys held. A `holdWait_` of zero
            // therefore posts at the first look.
            if (!held.empty() && std::chrono::steady_clock::now() < waitUntil) return;
            post(display, held, keysym, modifiers);
            posted = true;
        });
        if (posted) return;
        // Sleeping outside `run` leaves the connection to its other users between looks.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void XTestKeyPoster::post(Display* display, const std::vector<unsigned>& held, std::uint32_t keysym,
                          std::uint32_t modifiers) {
    for (const unsigned keycode : held) XTestFakeKeyEvent(display, keycode, False, CurrentTime);

    XkbStateRec state{};
    const int group = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    const auto key = keycodeFor(display, keysym, group);
    if (!key) {
        // The releases above are still sent when the keysym has no key.
        XSync(display, False);
        return;
    }
    std::array<char, 32> keymap{};
    // Read after the releases, so the keys let go above count as up here.
    XQueryKeymap(display, keymap.data());
    std::vector<unsigned> pressed;
    for (const auto& [bit, modifierKeysym] : chordKeys) {
        if (!(modifiers & bit)) continue;
        const auto modifierKey = keycodeFor(display, static_cast<std::uint32_t>(modifierKeysym), group);
        // A wanted modifier the user already holds is neither pressed nor, below, released, so
        // their key stays down after the chord.
        if (!modifierKey || isDown(keymap, *modifierKey)) continue;
        XTestFakeKeyEvent(display, *modifierKey, True, CurrentTime);
        pressed.push_back(*modifierKey);
    }
    XTestFakeKeyEvent(display, *key, True, CurrentTime);
    XTestFakeKeyEvent(display, *key, False, CurrentTime);
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XSync(display, False);
}

}  // namespace app
