#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace core {

/// The one table of keys: the source design's key names and virtual key codes (ANSI positions)
/// turned into X11 keysyms, and its modifier flags into X11 modifier masks as this build maps
/// them: Command to Control, Option to Alt, Control to Super, Shift to Shift.
class KeyTable {
public:
    KeyTable() = delete;

    /// X11 modifier masks.
    static constexpr std::uint32_t shiftMask = 1u << 0;
    static constexpr std::uint32_t controlMask = 1u << 2;
    static constexpr std::uint32_t altMask = 1u << 3;    // Mod1
    static constexpr std::uint32_t superMask = 1u << 6;  // Mod4

    /// The source design's event flags.
    static constexpr std::uint64_t commandFlag = 0x100000;
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t controlFlag = 0x40000;

    /// The key's virtual code: a name of the table ("return", "esc", "pageup"), in any letter
    /// case, or one ASCII letter or digit. Nothing for anything else (punctuation, "F5").
    static std::optional<std::uint16_t> virtualKeyCode(std::string_view name);
    /// The keysym of a virtual code: the letters, the digits and the named keys; lower-case
    /// letters. Nothing for other codes.
    static std::optional<std::uint32_t> keysym(std::uint16_t virtualKey);
    /// `keysym(virtualKeyCode(name))`.
    static std::optional<std::uint32_t> keysymNamed(std::string_view name);
    /// The X11 mask of a set of the design's event flags; other bits are dropped.
    static std::uint32_t modifierMask(std::uint64_t flags);
};

}  // namespace core
