/*
 * Checks the table that turns key names into virtual key codes and X11 keysyms, and modifier flags
 * into X11 modifier masks. A name can be looked up for either value, and a code can be turned into
 * its keysym, so the first test makes the three lookups agree on each row. The second test covers
 * the modifiers, whose bits are translated one by one and combined.
 */
#include "Core/System/KeyTable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using core::KeyTable;

TEST(KeyTableTest, NamesGiveTheSourceCodesAndTheirKeysyms) {
    // Names match whatever their case, and several may share a key: "return" and "Enter" both give
    // 36. For letters and digits the keysym is the ASCII code, in lower case even for "A".
    const struct {
        std::string name;
        std::optional<std::uint16_t> code;
        std::optional<std::uint32_t> keysym;
    } cases[] = {
        {"return", 36, 0xff0d},       {"Enter", 36, 0xff0d},     {"ESC", 53, 0xff1b},
        {"escape", 53, 0xff1b},       {"tab", 48, 0xff09},       {"space", 49, 0x20},
        {"delete", 51, 0xff08},       {"backspace", 51, 0xff08}, {"forwarddelete", 117, 0xffff},
        {"up", 126, 0xff52},          {"down", 125, 0xff54},     {"left", 123, 0xff51},
        {"right", 124, 0xff53},       {"home", 115, 0xff50},     {"end", 119, 0xff57},
        {"PageUp", 116, 0xff55},      {"pagedown", 121, 0xff56}, {"a", 0, 'a'},
        {"A", 0, 'a'},                {"s", 1, 's'},             {"v", 9, 'v'},
        {"z", 6, 'z'},                {"c", 8, 'c'},             {"0", 29, '0'},
        {"1", 18, '1'},               {"9", 25, '9'},            {"5", 23, '5'},
        // Not in the table: punctuation, function keys, longer texts, non-ASCII letters.
        {",", std::nullopt, std::nullopt}, {"F5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},  {"returns", std::nullopt, std::nullopt},
        {"é", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyTable::virtualKeyCode(c.name), c.code);
        EXPECT_EQ(KeyTable::keysymNamed(c.name), c.keysym);
        // This asks whether a code is present, not whether it is nonzero: "a" has code 0 and must
        // be checked too. Unknown names have no code to look up.
        if (c.code) {
            EXPECT_EQ(KeyTable::keysym(*c.code), c.keysym);
        }
    }
    EXPECT_EQ(KeyTable::keysym(10), std::nullopt) << "an ANSI code with no key of the table";
    EXPECT_EQ(KeyTable::keysym(200), std::nullopt);
}

TEST(KeyTableTest, CommandIsControlOptionIsAltControlIsSuper) {
    EXPECT_EQ(KeyTable::modifierMask(0), 0u);
    EXPECT_EQ(KeyTable::modifierMask(KeyTable::commandFlag), KeyTable::controlMask);
    EXPECT_EQ(KeyTable::modifierMask(KeyTable::optionFlag), KeyTable::altMask);
    // The control flag does not give the control mask, which already belongs to command. Mapping
    // it to its namesake would make the two modifiers indistinguishable.
    EXPECT_EQ(KeyTable::modifierMask(KeyTable::controlFlag), KeyTable::superMask);
    EXPECT_EQ(KeyTable::modifierMask(KeyTable::shiftFlag), KeyTable::shiftMask);
    // Command-Shift with the bit every posted event carries: that bit is no modifier here.
    EXPECT_EQ(KeyTable::modifierMask(0x120008), KeyTable::controlMask | KeyTable::shiftMask);
    EXPECT_EQ(KeyTable::modifierMask(KeyTable::commandFlag | KeyTable::optionFlag | KeyTable::shiftFlag),
              KeyTable::controlMask | KeyTable::altMask | KeyTable::shiftMask);
    // X11's own values: ShiftMask, ControlMask, Mod1Mask, Mod4Mask.
    EXPECT_EQ(KeyTable::shiftMask, 1u);
    EXPECT_EQ(KeyTable::controlMask, 4u);
    EXPECT_EQ(KeyTable::altMask, 8u);
    // Mod4Mask is bit 6, hence 64, and not the next bit after Mod1Mask.
    EXPECT_EQ(KeyTable::superMask, 64u);
}

}  // namespace
