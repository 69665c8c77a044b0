#pragma once

#include <cstdint>
#include <initializer_list>

namespace core {

/// The keyboard modifiers held when an action was invoked: a bit set over `rawValue`.
/// `option` is Alt and `command` is Super on this platform.
struct ModifierFlags {
    std::int64_t rawValue = 0;

    static const ModifierFlags shift;
    static const ModifierFlags control;
    static const ModifierFlags option;
    static const ModifierFlags command;

    constexpr ModifierFlags() = default;
    constexpr explicit ModifierFlags(std::int64_t raw) : rawValue(raw) {}
    constexpr ModifierFlags(std::initializer_list<ModifierFlags> members) {
        for (ModifierFlags member : members) rawValue |= member.rawValue;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    /// Every bit of `members` is set.
    constexpr bool contains(ModifierFlags members) const {
        return (rawValue & members.rawValue) == members.rawValue;
    }
    constexpr void insert(ModifierFlags members) { rawValue |= members.rawValue; }
    constexpr void remove(ModifierFlags members) { rawValue &= ~members.rawValue; }

    friend constexpr ModifierFlags operator|(ModifierFlags a, ModifierFlags b) {
        return ModifierFlags(a.rawValue | b.rawValue);
    }
    friend constexpr ModifierFlags operator&(ModifierFlags a, ModifierFlags b) {
        return ModifierFlags(a.rawValue & b.rawValue);
    }
    friend constexpr ModifierFlags operator^(ModifierFlags a, ModifierFlags b) {
        return ModifierFlags(a.rawValue ^ b.rawValue);
    }
    /// The members of `a` that are not in `b`.
    friend constexpr ModifierFlags operator-(ModifierFlags a, ModifierFlags b) {
        return ModifierFlags(a.rawValue & ~b.rawValue);
    }

    constexpr bool operator==(const ModifierFlags&) const = default;
};

inline constexpr ModifierFlags ModifierFlags::shift{std::int64_t{1}};
inline constexpr ModifierFlags ModifierFlags::control{std::int64_t{2}};
inline constexpr ModifierFlags ModifierFlags::option{std::int64_t{4}};
inline constexpr ModifierFlags ModifierFlags::command{std::int64_t{8}};

}  // namespace core
