#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/System/KeyTable.hpp"

namespace app {

/// One key with its modifiers: an X11 keysym (the unshifted one: "a", "1", "F5") and the
/// modifier mask of Shift, Control, Alt (Mod1) and Super (Mod4). Lock modifiers are never part
/// of it.
struct Shortcut {
    std::uint32_t keysym = 0;
    std::uint32_t modifiers = 0;

    static constexpr std::uint32_t shift = core::KeyTable::shiftMask;
    static constexpr std::uint32_t control = core::KeyTable::controlMask;
    static constexpr std::uint32_t alt = core::KeyTable::altMask;
    static constexpr std::uint32_t super = core::KeyTable::superMask;
    static constexpr std::uint32_t allModifiers = shift | control | alt | super;

    bool operator==(const Shortcut&) const = default;
    auto operator<=>(const Shortcut&) const = default;

    /// "Ctrl+Alt+C", "Super+F5", "Ctrl+1": modifiers in any order, then one key (a letter, a
    /// digit, F1 to F24, Space, Tab, Return, Escape). Nothing for anything else.
    static std::optional<Shortcut> parse(std::string_view text);
    /// The text `parse` reads, modifiers in the order Ctrl, Alt, Shift, Super.
    std::string text() const;
};

}  // namespace app
