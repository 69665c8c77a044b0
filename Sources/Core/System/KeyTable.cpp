/*
 * Looks keys up in fixed tables and translates modifier bits. A name goes through virtualKeyCode
 * to a numeric code, and keysym turns that code into an X11 keysym; the code is the only link
 * between the tables. A code added to namedKeys therefore needs a row in namedKeysyms as well, or
 * the name resolves but has no keysym. The tables are constants searched from front to back.
 */
#include "Core/System/KeyTable.hpp"

#include <array>
#include <utility>

namespace core {
namespace {

// Keysyms of the named keys (X11/keysymdef.h).
constexpr std::uint32_t xkReturn = 0xff0d, xkEscape = 0xff1b, xkTab = 0xff09, xkSpace = 0x0020,
                        xkBackSpace = 0xff08, xkDelete = 0xffff, xkUp = 0xff52, xkDown = 0xff54,
                        xkLeft = 0xff51, xkRight = 0xff53, xkHome = 0xff50, xkEnd = 0xff57, xkPrior = 0xff55,
                        xkNext = 0xff56;

struct NamedKey {
    std::string_view name;
    std::uint16_t code;
};

// Names must be lower case, since only the caller's text is folded when comparing. Aliases share a
// code. The array size must match the rows: a spare entry would have an empty name and code 0, so
// an empty name would resolve to the "a" key.
constexpr std::array<NamedKey, 17> namedKeys = {{
    {"return", 36},   {"enter", 36}, {"escape", 53}, {"esc", 53},   {"tab", 48},     {"space", 49},
    {"delete", 51},   {"backspace", 51}, {"forwarddelete", 117}, {"up", 126}, {"down", 125}, {"left", 123},
    {"right", 124},   {"home", 115}, {"end", 119},   {"pageup", 116}, {"pagedown", 121},
}};

// One row per code, without aliases. Code 51, named both "delete" and "backspace", gives
// BackSpace; only "forwarddelete", 117, gives Delete.
constexpr std::array<std::pair<std::uint16_t, std::uint32_t>, 14> namedKeysyms = {{
    {36, xkReturn}, {53, xkEscape}, {48, xkTab}, {49, xkSpace}, {51, xkBackSpace}, {117, xkDelete}, {126, xkUp},
    {125, xkDown}, {123, xkLeft}, {124, xkRight}, {115, xkHome}, {119, xkEnd}, {116, xkPrior}, {121, xkNext},
}};

// The ANSI layout's letter and digit positions.
constexpr std::array<std::pair<std::uint16_t, char>, 36> characterKeys = {{
    {0, 'a'},  {1, 's'},  {2, 'd'},  {3, 'f'},  {4, 'h'},  {5, 'g'},  {6, 'z'},  {7, 'x'},  {8, 'c'},
    {9, 'v'},  {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'}, {17, 't'}, {31, 'o'},
    {32, 'u'}, {34, 'i'}, {35, 'p'}, {37, 'l'}, {38, 'j'}, {40, 'k'}, {45, 'n'}, {46, 'm'}, {18, '1'},
    {19, '2'}, {20, '3'}, {21, '4'}, {23, '5'}, {22, '6'}, {26, '7'}, {28, '8'}, {25, '9'}, {29, '0'},
}};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringASCIICase(std::string_view text, std::string_view lowerName) {
    if (text.size() != lowerName.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (asciiLower(text[i]) != lowerName[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::uint16_t> KeyTable::virtualKeyCode(std::string_view name) {
    for (const auto& key : namedKeys) {
        if (equalsIgnoringASCIICase(name, key.name)) return key.code;
    }
    // Named keys were tried above, so anything but a single character is unknown here, the empty
    // name included.
    if (name.size() != 1) return std::nullopt;
    const char c = asciiLower(name[0]);
    for (const auto& [code, character] : characterKeys) {
        // Code 0 is a real key, "a", so callers must test whether the optional holds a value, not
        // whether the code is nonzero.
        if (character == c) return code;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> KeyTable::keysym(std::uint16_t virtualKey) {
    for (const auto& [code, character] : characterKeys) {
        // X11 keysyms of ASCII letters and digits equal their character codes, so code 18 gives
        // '1', 0x31.
        if (code == virtualKey) return static_cast<std::uint32_t>(character);
    }
    for (const auto& [code, sym] : namedKeysyms) {
        if (code == virtualKey) return sym;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> KeyTable::keysymNamed(std::string_view name) {
    const auto code = virtualKeyCode(name);
    return code ? keysym(*code) : std::nullopt;
}

std::uint32_t KeyTable::modifierMask(std::uint64_t flags) {
    std::uint32_t mask = 0;
    // The names cross over here: the command flag sets the Control mask, and the control flag sets
    // Super. Command with Shift, 0x120000, gives 4 | 1 = 5.
    if (flags & commandFlag) mask |= controlMask;
    if (flags & shiftFlag) mask |= shiftMask;
    if (flags & optionFlag) mask |= altMask;
    if (flags & controlFlag) mask |= superMask;
    return mask;
}

}  // namespace core
