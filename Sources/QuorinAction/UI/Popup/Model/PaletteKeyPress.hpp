#pragma once

#include <string>

namespace app {

/// A key press or repeat in the palette, as the view reads it from the toolkit. Caps Lock,
/// Num Lock, the keypad flag and AltGr are not modifiers here.
struct PaletteKeyPress {
    enum class Key { escape, enter, up, down, other };

    Key key = Key::other;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    /// The characters of the key ignoring the modifiers (a keypad digit gives its digit).
    std::string text;

    bool operator==(const PaletteKeyPress&) const = default;
};

}  // namespace app
