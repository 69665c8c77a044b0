/*
 * Checks that the fast scan for plain phrases gives the same answers as the regular expression
 * engine. Matching a RegexInput takes the prepared path, while matching a string view hands the
 * engine the text as given. Chosen cases state the expected answer for both, and random texts
 * compare the two paths with each other. The last test pins which patterns count as phrases at
 * all, since a pattern wrongly taken for one would be scanned for the wrong text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Core/System/Regex.hpp"
#include "Core/System/RegexLiteralSearch.hpp"

namespace {

using core::Regex;
using core::RegexInput;
using core::RegexOptions;

// Patterns that are plain phrases (scanned) beside ones that only look like them (the engine's).
const std::vector<std::string> kPatterns = {
    "ab",     "\\bab\\b", "\\bk",       "ss\\b", "AB(?#note)", "(?#n)\\bTODO\\b(?#2)",
    "s s",    "k-1",      "fi",         "i",     "_a",         "\\ba_\\b",
    "a.b",    "a|b",      "a\\.b",      "ab?",   "\\Bab",      "\\\\b",
    "(?i)ab", "[ab]",     "\\bTODO\\b",
};

// The answer of a prepared text is the engine's answer on the text as given, whatever the pattern,
// the flags and the characters around or inside a place where the phrase stands.
bool sameAnswers(const std::string& pattern, const std::string& text, bool insensitive) {
    const auto regex = Regex::make(pattern, RegexOptions{.caseInsensitive = insensitive});
    // A pattern that does not compile has no answers to compare, so it counts as agreement.
    if (!regex) return true;
    Regex::Outcome fast = Regex::Outcome::timedOut;
    Regex::Outcome engine = Regex::Outcome::timedOut;
    // The argument's type selects the path. Outcomes are compared as well as results, because a
    // search that timed out and one that found nothing could both return false.
    const bool prepared = regex->matches(RegexInput(text), &fast);
    const bool whole = regex->matches(std::string_view(text), &engine);
    return prepared == whole && fast == engine;
}

TEST(RegexLiteralSearchTest, PreparedTextsAnswerAsTheEngineDoes) {
    struct Case {
        const char* name;
        const char* pattern;
        std::string text;
        bool insensitive;
        bool expected;
    };
    // Many texts are split after a hex escape, since "a" and "b" are hex digits and would
    // otherwise be read as part of it. The expected values follow Unicode, not ASCII: in "äab"
    // there is no word boundary before "ab", although a check of ASCII letters alone would see
    // one.
    const Case cases[] = {
        {"a word in prose", "\\bTODO\\b(?#0)", "fix this: todo, then ship", true, true},
        {"inside a longer word", "\\bTODO\\b", "todos and mastodon", true, false},
        {"case kept", "invoice", "An INVOICE", false, false},
        {"case ignored", "invoice", "An INVOICE", true, true},
        {"after a letter that is not ASCII", "\\bab\\b",
         "\xC3\xA4"
         "ab",
         true, false},
        {"before a combining mark", "\\bab\\b", "ab\xCC\x81 x", true, false},
        {"after a combining mark on a space", "\\bab\\b",
         " \xCC\x81"
         "ab",
         true, true},
        {"a soft hyphen between", "\\bab\\b",
         "x\xC2\xAD"
         "ab",
         true, false},
        {"long s folds to s", "ss",
         "\xC5\xBF"
         "s",
         true, true},
        {"sharp s folds to ss", "ss\\b",
         "stra\xC3\x9F"
         " ",
         true, true},
        {"Kelvin sign folds to k", "\\bk", "\xE2\x84\xAA", true, true},
        {"a ligature folds to fi", "fi", "\xEF\xAC\x81", true, true},
        {"a ligature kept apart case-sensitively", "fi", "\xEF\xAC\x81", false, false},
        {"dotted capital I is no i alone", "i", "\xC4\xB0", true, false},
        {"bytes that are not UTF-8", "ab",
         "\xFF"
         "ab\xC0",
         true, true},
        {"at the very end", "\\bab\\b", "x ab", true, true},
        {"many refused places, then one", "\\bab\\b",
         std::string(200, 'x') +
             [] {
                 // Each "abc " holds "ab" without a word boundary after it, so a hundred
                 // candidates are refused. Just the final "ab" matches, which a scan that gives up
                 // early would miss.
                 std::string s;
                 for (int i = 0; i < 100; ++i) s += "abc ";
                 return s + "ab";
             }(),
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto regex = Regex::make(c.pattern, RegexOptions{.caseInsensitive = c.insensitive});
        ASSERT_TRUE(regex);
        EXPECT_EQ(regex->matches(RegexInput(c.text)), c.expected);
        EXPECT_EQ(regex->matches(std::string_view(c.text)), c.expected);
    }
}

// Short random texts from the characters that make a scan go wrong: case pairs, characters that
// fold to ASCII, combining marks and format characters beside word boundaries.
TEST(RegexLiteralSearchTest, RandomTextsAnswerAsTheEngineDoes) {
    // Pieces are joined without separators, so a combining mark or a format character can land on
    // either side of a phrase, and "\xFF" puts invalid UTF-8 anywhere in the text.
    const std::vector<std::string> pieces = {
        "a",
        "A",
        "b",
        "B",
        "k",
        "s",
        "S",
        "i",
        "I",
        "f",
        "_",
        " ",
        "1",
        "-",
        ".",
        "TODO",
        "todo",
        "ab",
        "AB",
        "\xE2\x84\xAA" /* Kelvin */,
        "\xC5\xBF" /* long s */,
        "\xC3\x9F" /* sharp s */,
        "\xEF\xAC\x81" /* fi */,
        "\xC4\xB0" /* dotted I */,
        "\xC3\xA9",
        "\xCC\x81" /* combining acute */,
        "\xE2\x80\x8D" /* ZWJ */,
        "\xC2\xAD" /* soft hyphen */,
        "\xF0\x9D\x90\x80" /* math bold A */,
        "\xFF",
    };
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 600; ++round) {
        std::string text;
        // Zero to eight pieces, so the empty text takes part too.
        const int count = static_cast<int>(random() % 9);
        for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        for (const auto& pattern : kPatterns) {
            // With 21 patterns, both case settings and 600 texts this makes 25,200 comparisons.
            // The assertion stops at the first difference and prints what is needed to rebuild it.
            for (const bool insensitive : {true, false}) {
                ASSERT_TRUE(sameAnswers(pattern, text, insensitive))
                    << "pattern " << pattern << ", text \"" << text << "\", insensitive " << insensitive;
            }
        }
    }
}

TEST(RegexLiteralSearchTest, OnlyPlainPhrasesAreScanned) {
    struct Case {
        const char* pattern;
        bool phrase;
    };
    // Notes and word boundaries may surround a phrase, but some text must remain: "\\b" or a note
    // alone is no phrase. An escaped dot is left to the engine even though it stands for a literal
    // character.
    const Case cases[] = {
        {"invoice", true},          {"\\bTODO\\b(?#3)", true}, {"a b-c, d@e", true}, {"a.b", false},
        {"a\\.b", false},           {"(?i)ab", false},         {"\\\\b", false},     {"\\b", false},
        {"(?#only a note)", false}, {"(?#open", false},        {"x{2}", false},      {"#x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(core::RegexLiteralSearch::of(c.pattern, true).has_value(), c.phrase);
    }
}

}  // namespace
