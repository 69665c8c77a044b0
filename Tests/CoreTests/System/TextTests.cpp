#include <gtest/gtest.h>

#include "Core/System/Numbers.hpp"
#include "Core/System/Regex.hpp"
#include "Core/System/Text.hpp"

namespace text = core::text;

TEST(TextTest, TrimUsesUnicodeWhiteSpace) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"ascii", "  a b \n", "a b"},
        {"no-break space and ideographic space", "\xC2\xA0x\xE3\x80\x80", "x"},
        {"line separator", "\xE2\x80\xA8y\xE2\x80\xA9", "y"},
        {"white space only", " \t\r\n", ""},
        {"zero-width space is not white space", "\xE2\x80\x8Bz", "\xE2\x80\x8Bz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::trim(c.input), c.expected);
    }
}

TEST(TextTest, GraphemesAndNormalisation) {
    EXPECT_EQ(text::graphemeCount("e\xCC\x81"), 1u);                                  // e + combining acute
    EXPECT_EQ(text::graphemeCount("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"), 1u);  // ZWJ sequence
    EXPECT_EQ(text::graphemes("ab").size(), 2u);
    EXPECT_TRUE(text::canonicallyEqual("e\xCC\x81", "\xC3\xA9"));
    EXPECT_FALSE(text::isValidUTF8("\xC3"));
    EXPECT_EQ(text::decodeUTF8Lossy("a\xFF"), "a\xEF\xBF\xBD");
    EXPECT_EQ(text::lowercasedRoot("I\xC4\xB0"), "ii\xCC\x87");  // no Turkish dotless rules
    EXPECT_EQ(text::utf16Length("\xF0\x9F\x98\x80"), 2u);
}

TEST(NumbersTest, LocaleFreeFormatAndParse) {
    EXPECT_EQ(core::numbers::formatDouble(0.3), "0.3");
    EXPECT_EQ(core::numbers::formatDouble(3), "3.0");
    EXPECT_EQ(core::numbers::parseDouble("+1.5e2"), 150.0);
    EXPECT_EQ(core::numbers::parseDouble("0x10"), 16.0);
    EXPECT_EQ(core::numbers::parseDouble("1,5"), std::nullopt);
    EXPECT_EQ(core::numbers::parseDouble(" 1"), std::nullopt);
    EXPECT_EQ(core::numbers::parseInt("-42"), -42);
    EXPECT_EQ(core::numbers::parseInt("4.2"), std::nullopt);
}

TEST(RegexTest, CapturesFlagsAndTimeOut) {
    auto regex = core::Regex::make("^(a)(x)?(b+)$", {.caseInsensitive = true});
    ASSERT_TRUE(regex);
    auto match = regex->firstMatch("ABB");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->captures, (std::vector<std::string>{"A", "", "BB"}));

    auto dotAll = core::Regex::make("a.b", {.dotMatchesLineSeparators = true});
    EXPECT_TRUE(dotAll->matches("a\nb"));
    EXPECT_FALSE(core::Regex::make("a.b")->matches("a\nb"));
    EXPECT_FALSE(core::Regex::make("(unclosed"));

    // Catastrophic backtracking ends as a time-out, not a hang.
    auto evil = core::Regex::make("^(a+)+$", {.timeLimit = 1});
    core::Regex::Outcome outcome{};
    EXPECT_FALSE(evil->firstMatch(std::string(40, 'a') + "!", &outcome));
    EXPECT_EQ(outcome, core::Regex::Outcome::timedOut);
}
