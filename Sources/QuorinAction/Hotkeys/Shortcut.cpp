/*
 * Converts between shortcut text and a keysym with a modifier mask. Parsing strips modifiers from
 * the front one by one and hands the remainder to the key lookup; writing walks the same two name
 * tables, so both directions share one spelling. Names match case-sensitively.
 */
#include "QuorinAction/Hotkeys/Shortcut.hpp"

#include <array>
#include <utility>

namespace app {

namespace {

constexpr std::uint32_t keysymF1 = 0xffbe;
// The names a shortcut is written with; their keysyms come from the key table.
constexpr std::array<std::string_view, 4> namedKeys = {"Space", "Tab", "Return", "Escape"};
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 4> modifierNames = {{
    {"Ctrl", Shortcut::control}, {"Alt", Shortcut::alt}, {"Shift", Shortcut::shift}, {"Super", Shortcut::super}}};

std::optional<std::uint32_t> keysymNamed(std::string_view name) {
    if (name.size() == 1) return core::KeyTable::keysymNamed(name);
    for (const auto keyName : namedKeys) {
        if (keyName == name) return core::KeyTable::keysymNamed(keyName);
    }
    // At most three characters keeps n at 99 or less. "F5" gives 0xffbe + 4 = 0xffc2, while "F25"
    // passes the digit check but falls through to no result.
    if (name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (const char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 24) return keysymF1 + static_cast<std::uint32_t>(n - 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Shortcut> Shortcut::parse(std::string_view text) {
    Shortcut shortcut;
    while (true) {
        const auto plus = text.find('+');
        // A plus in first place is key text, not a separator, so "Ctrl++" leaves "+" for the key
        // lookup.
        if (plus == std::string_view::npos || plus == 0) break;
        const auto part = text.substr(0, plus);
        std::uint32_t modifier = 0;
        for (const auto& [name, mask] : modifierNames) {
            if (name == part) modifier = mask;
        }
        // An unknown name leaves the mask at 0; a repeated modifier, as in "Ctrl+Ctrl+C", is
        // refused too.
        if (modifier == 0 || (shortcut.modifiers & modifier)) return std::nullopt;
        shortcut.modifiers |= modifier;
        text.remove_prefix(plus + 1);
    }
    const auto keysym = keysymNamed(text);
    if (!keysym) return std::nullopt;
    shortcut.keysym = *keysym;
    return shortcut;
}

std::string Shortcut::text() const {
    std::string out;
    for (const auto& [name, mask] : modifierNames) {
        if (modifiers & mask) out.append(name).append("+");
    }
    // Letters are stored as lower-case keysyms but written in upper case: 'c' is 2 past 'a', which
    // gives 'C'.
    if (keysym >= 'a' && keysym <= 'z') return out + static_cast<char>(keysym - 'a' + 'A');
    if (keysym >= '0' && keysym <= '9') return out + static_cast<char>(keysym);
    for (const auto name : namedKeys) {
        if (core::KeyTable::keysymNamed(name) == keysym) return out.append(name);
    }
    if (keysym >= keysymF1 && keysym < keysymF1 + 24) return out + "F" + std::to_string(keysym - keysymF1 + 1);
    return out + "keysym" + std::to_string(keysym);
}

}  // namespace app
