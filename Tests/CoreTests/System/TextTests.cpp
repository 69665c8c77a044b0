/*
 * Checks the Unicode text helpers, the locale-free number conversions and the regular expression
 * wrapper. Several text helpers answer ASCII by a path of their own, so loops over the characters
 * compare that path with ICU's answer. The regex tests go from options and captures through the
 * time limit to offsets, which must count bytes of the caller's text, and end with the cache of
 * compiled patterns. Input beyond ASCII is written as escaped UTF-8 bytes, which shows how long
 * each sequence is.
 */
#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/uchar.h>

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

TEST(TextTest, WhiteSpaceIsUnicodesForEveryASCIICharacterAndBeyond) {
    // ASCII is answered without ICU; it must agree with ICU all the same.
    for (char32_t c = 0; c < 0x100; ++c) {
        // The loop runs on to 0xFF, which takes in U+0085 and U+00A0, white space outside ASCII.
        EXPECT_EQ(text::isWhitespace(c), bool(u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE))) << std::hex << std::uint32_t(c);
    }
    EXPECT_TRUE(text::isWhitespace(0x3000));
    EXPECT_FALSE(text::isWhitespace(0x200B));
}

TEST(TextTest, GraphemesAndNormalisation) {
    EXPECT_EQ(text::graphemeCount("e\xCC\x81"), 1u);                                  // e + combining acute
    EXPECT_EQ(text::graphemeCount("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"), 1u);  // ZWJ sequence
    EXPECT_EQ(text::graphemes("ab").size(), 2u);
    EXPECT_TRUE(text::canonicallyEqual("e\xCC\x81", "\xC3\xA9"));
    // 0xC3 opens a two-byte sequence, and here nothing follows it.
    EXPECT_FALSE(text::isValidUTF8("\xC3"));
    // 0xFF cannot occur in UTF-8; it is replaced by U+FFFD, which is EF BF BD in bytes.
    EXPECT_EQ(text::decodeUTF8Lossy("a\xFF"), "a\xEF\xBF\xBD");
    // U+0130 lowers to "i" followed by the combining dot U+0307, so two scalars become three.
    EXPECT_EQ(text::lowercasedRoot("I\xC4\xB0"), "ii\xCC\x87");  // no Turkish dotless rules
    // U+1F600 lies above U+FFFF and takes a surrogate pair.
    EXPECT_EQ(text::utf16Length("\xF0\x9F\x98\x80"), 2u);
    // ASCII is counted and lowered without ICU: CR LF stays one character, and an "I" still
    // follows the default locale.
    EXPECT_EQ(text::graphemeCount("a\r\nb\n\r"), 5u);  // LF CR are two
    // Every pair of ASCII characters split as ICU splits it (a letter beyond ASCII after them
    // sends the text to ICU, and adds a cluster of its own).
    for (int first = 0; first < 0x80; ++first) {
        for (int second = 0; second < 0x80; ++second) {
            // The brace list fixes the length at two, so a zero character counts like the others
            // and does not end the string.
            const std::string pair{char(first), char(second)};
            auto byICU = text::graphemes(pair + "\xC3\xA9");
            // The added letter must stand alone at the end; had it joined the pair's last cluster,
            // pop_back would take part of the pair away with it.
            ASSERT_EQ(byICU.back(), "\xC3\xA9");
            byICU.pop_back();
            ASSERT_EQ(text::graphemes(pair), byICU) << first << " " << second;
        }
    }
    EXPECT_EQ(text::lowercasedRoot("Mixed Case 1"), "mixed case 1");
    // ICU's default locale is shared by the whole process, so it is put back at the end. The
    // checks between are EXPECT, not ASSERT, since an early return would leave Turkish rules in
    // force for later tests.
    const auto locale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    // Turkish lowers "I" to the dotless U+0131, bytes C4 B1; "WORD" has no "I" and comes out as in
    // other locales.
    EXPECT_EQ(text::lowercased("TITLE"), "t\xC4\xB1tle");
    EXPECT_EQ(text::lowercased("WORD"), "word");
    icu::Locale::setDefault(locale, status);
}

TEST(NumbersTest, LocaleFreeFormatAndParse) {
    EXPECT_EQ(core::numbers::formatDouble(0.3), "0.3");
    // A whole number keeps its ".0", so the text still tells a double from an integer.
    EXPECT_EQ(core::numbers::formatDouble(3), "3.0");
    EXPECT_EQ(core::numbers::parseDouble("+1.5e2"), 150.0);
    EXPECT_EQ(core::numbers::parseDouble("0x10"), 16.0);
    EXPECT_EQ(core::numbers::parseDouble("1,5"), std::nullopt);
    // Leading white space is refused, where strtod would skip it.
    EXPECT_EQ(core::numbers::parseDouble(" 1"), std::nullopt);
    EXPECT_EQ(core::numbers::parseInt("-42"), -42);
    EXPECT_EQ(core::numbers::parseInt("4.2"), std::nullopt);
}

TEST(RegexTest, CapturesFlagsAndTimeOut) {
    auto regex = core::Regex::make("^(a)(x)?(b+)$", {.caseInsensitive = true});
    ASSERT_TRUE(regex);
    auto match = regex->firstMatch("ABB");
    ASSERT_TRUE(match);
    // The captures start at group 1, without the whole match. The optional group 2 took no part,
    // yet it holds its place as an empty string, so "BB" stays at index 2.
    EXPECT_EQ(match->captures, (std::vector<std::string>{"A", "", "BB"}));

    auto dotAll = core::Regex::make("a.b", {.dotMatchesLineSeparators = true});
    EXPECT_TRUE(dotAll->matches("a\nb"));
    EXPECT_FALSE(core::Regex::make("a.b")->matches("a\nb"));
    EXPECT_FALSE(core::Regex::make("(unclosed"));

    // Catastrophic backtracking ends as a time-out, not a hang.
    auto evil = core::Regex::make("^(a+)+$", {.timeLimit = 1});
    core::Regex::Outcome outcome{};
    // Forty letters can be shared out among the nested groups in 2^39 ways, and the final "!"
    // makes each of them fail. The outcome is what tells this empty result from an ordinary one
    // without a match.
    EXPECT_FALSE(evil->firstMatch(std::string(40, 'a') + "!", &outcome));
    EXPECT_EQ(outcome, core::Regex::Outcome::timedOut);
}

TEST(RegexTest, MatchOffsetsPointIntoTheTextAsGiven) {
    struct Case {
        const char* name;
        std::string text;
        std::string pattern;
        std::vector<std::string> expected;  // the text as given between each match's offsets
    };
    // ICU searches UTF-16, while the offsets count bytes: in the second case "1" is at unit 1 but
    // at byte 2, after the two-byte letter. "x*" on "ab" matches emptily at 0, 1 and 2, the end
    // included, hence three slices.
    const Case cases[] = {
        {"plain", "a1 b22 c333", "\\d+", {"1", "22", "333"}},
        {"two- to four-byte characters before and inside",
         "\xC3\xA9"
         "1 \xF0\x9F\x98\x80"
         "22 \xD0\xB6"
         "333 \xF0\x9F\x98\x80"
         "x",
         "\\d+|\\p{So}",
         {"1", "\xF0\x9F\x98\x80", "22", "333", "\xF0\x9F\x98\x80"}},
        // Each bad sequence stands as one U+FFFD in the search and keeps its own length here.
        {"bytes that are not UTF-8",
         "\xFF"
         "1 \xE2\x82 22 \xF0\x9F\x98 333 \xC0\xAF\xED\xA0\x80 4",
         "\\d+",
         {"1", "22", "333", "4"}},
        {"empty matches", "ab", "x*", {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto regex = core::Regex::make(c.pattern);
        ASSERT_TRUE(regex);
        // ASSERT needs a function returning void, and a failure leaves this lambda, not the loop
        // over the cases. The bounds come first because a begin past the end would wrap round in
        // the unsigned subtraction.
        const auto check = [&](const std::vector<core::Regex::Match>& matches) {
            std::vector<std::string> slices;
            for (const auto& m : matches) {
                ASSERT_LE(m.begin, m.end);
                ASSERT_LE(m.end, c.text.size());
                slices.push_back(c.text.substr(m.begin, m.end - m.begin));
            }
            EXPECT_EQ(slices, c.expected);
        };
        check(regex->allMatches(c.text));
        // An input prepared once must give the same byte offsets as the plain string.
        check(regex->allMatches(core::RegexInput(c.text)));
        const auto first = regex->firstMatch(core::RegexInput(c.text));
        ASSERT_TRUE(first);
        EXPECT_EQ(c.text.substr(first->begin, first->end - first->begin), c.expected.front());
    }
}

TEST(RegexTest, CachedPatternsKeepTheirOptionsAndErrors) {
    std::string error;
    EXPECT_FALSE(core::Regex::cached("(", {}, &error));
    EXPECT_EQ(error, "U_REGEX_MISMATCHED_PAREN");
    // Emptied so that the next comparison cannot pass on the text left by the first call.
    error.clear();
    EXPECT_FALSE(core::Regex::cached("(", {}, &error));  // remembered, with its reason
    EXPECT_EQ(error, "U_REGEX_MISMATCHED_PAREN");

    EXPECT_FALSE(core::Regex::cached("^a$")->matches("A"));
    EXPECT_TRUE(core::Regex::cached("^a$", {.caseInsensitive = true})->matches("A"));
    // The same pattern was just cached with caseInsensitive; asked for without options, it must
    // not get that entry.
    EXPECT_FALSE(core::Regex::cached("^a$")->matches(core::RegexInput("A")));
}
