/*
 * Checks how two texts are split into equal, removed and inserted segments, and the steps around
 * that split: tokenizing, the equal ratio and whether an edit counts as meaningful. Tables pin
 * exact results, while expectInvariants rebuilds both texts from the segments and so also serves
 * inputs whose exact split is not pinned. Lengths and ratios are counted in characters as a reader
 * sees them, so a letter with a combining mark or a joined emoji counts once.
 */
#include <gtest/gtest.h>

#include "Core/System/Text.hpp"
#include "Core/Utils/TextDiff.hpp"

namespace core {
namespace {

using Kind = TextDiffSegment::Kind;
using Segments = std::vector<TextDiffSegment>;

TextDiffSegment eq(std::string t) { return {Kind::equal, std::move(t)}; }
TextDiffSegment ins(std::string t) { return {Kind::insert, std::move(t)}; }
TextDiffSegment del(std::string t) { return {Kind::remove, std::move(t)}; }

// Renders segments for failure messages, with a sign for the kind and brackets that make spaces
// visible: "the quick fox" to "the slow fox" reads =[the ] -[quick] +[slow] =[ fox].
std::string describe(const Segments& segments) {
    std::string out;
    for (const auto& s : segments) {
        out += s.kind == Kind::equal ? "=" : s.kind == Kind::insert ? "+" : "-";
        out += "[" + s.text + "] ";
    }
    return out;
}

// Checks what must hold for any diff, whatever split was chosen: no segment is empty, neighbours
// differ in kind, and the segments still contain both texts in full.
void expectInvariants(std::string_view oldText, std::string_view newText, const Segments& segments) {
    std::string rebuiltOld;
    std::string rebuiltNew;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_FALSE(segments[i].text.empty());
        // Two neighbours of one kind should have been merged into one segment.
        if (i > 0) {
            EXPECT_NE(segments[i].kind, segments[i - 1].kind);
        }
        // Equal text belongs to both sides, removed text only to the old and inserted text only to
        // the new. For =[colo] +[u] =[r] this rebuilds "color" and "colour".
        if (segments[i].kind != Kind::insert) rebuiltOld += segments[i].text;
        if (segments[i].kind != Kind::remove) rebuiltNew += segments[i].text;
    }
    // Bytes may differ here: an equal segment holds one spelling for both sides. When the old text
    // has a precomposed é and the new one e plus a combining accent, the rebuilt new text carries
    // the precomposed form.
    EXPECT_TRUE(text::canonicallyEqual(rebuiltOld, oldText)) << rebuiltOld;
    EXPECT_TRUE(text::canonicallyEqual(rebuiltNew, newText)) << rebuiltNew;
}

// Pins when a replaced word is refined to characters: "Hello" and "hello" share most letters and
// split after the first, while "cat" and "dog" are replaced whole. In the expected lists a removal
// comes before the insertion that replaces it.
TEST(TextDiffTest, SegmentsOfWordAndCharacterEdits) {
    const struct {
        const char* name;
        std::string oldText;
        std::string newText;
        Segments expected;
    } cases[] = {
        {"both empty", "", "", {}},
        {"equal", "abc", "abc", {eq("abc")}},
        {"from empty", "", "abc", {ins("abc")}},
        {"to empty", "abc", "", {del("abc")}},
        {"one word replaced",
         "the quick fox",
         "the slow fox",
         {eq("the "), del("quick"), ins("slow"), eq(" fox")}},
        {"case change refines to characters",
         "Hello world",
         "hello world",
         {del("H"), ins("h"), eq("ello world")}},
        {"close words refine", "color", "colour", {eq("colo"), ins("u"), eq("r")}},
        {"unrelated words", "cat", "dog", {del("cat"), ins("dog")}},
        {"words separated by spaces cluster",
         "one two three",
         "uno dos three",
         {del("one two"), ins("uno dos"), eq(" three")}},
        {"punctuation token by token",
         "Hello, world.",
         "Hello world!",
         {eq("Hello"), del(","), eq(" world"), del("."), ins("!")}},
        {"appended word", "a b", "a b c", {eq("a b"), ins(" c")}},
        {"line break change", "one\ntwo", "one\n\ntwo", {eq("one"), del("\n"), ins("\n\n"), eq("two")}},
        {"canonically equivalent is equal", "caf\u00E9", "cafe\u0301", {eq("caf\u00E9")}},
        {"combining mark is one character",
         "cafe\u0301 ole",
         "cafe\u0301 olé",
         {eq("cafe\u0301 "), del("ole"), ins("olé")}},
        {"emoji sequence is one character",
         "hi \U0001F468\u200D\U0001F469\u200D\U0001F467 x",
         "hi \U0001F468\u200D\U0001F469\u200D\U0001F466 x",
         {eq("hi "), del("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
          ins("\U0001F468\u200D\U0001F469\u200D\U0001F466"), eq(" x")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto actual = TextDiff::segments(c.oldText, c.newText);
        EXPECT_EQ(actual, c.expected) << describe(actual);
        expectInvariants(c.oldText, c.newText, actual);
    }
}

// The exact split is left open here; each pair is diffed in both directions and only the
// invariants are checked.
TEST(TextDiffTest, InvariantsHoldOnMixedText) {
    const std::pair<std::string, std::string> cases[] = {
        {"The quick brown fox jumps over the lazy dog.", "A quick brown cat leaps over the lazy dogs!"},
        {"שלום עולם, מה שלומך?", "שלום לכם, מה שלומכם?"},
        {"  leading and trailing  ", "leading, trailing\n"},
        {"x1 y2 z3", "x1, y22; z3"},
        {"\xFF\xFE bad bytes", "bad bytes"},
    };
    for (const auto& [a, b] : cases) {
        SCOPED_TRACE(a + " -> " + b);
        const auto forward = TextDiff::segments(a, b);
        const auto backward = TextDiff::segments(b, a);
        // The forward check compares with the raw strings, so it is skipped for the pair whose old
        // text starts with the invalid bytes FF FE. The backward check covers that pair too,
        // because it compares with lossily decoded text.
        if (text::isValidUTF8(a)) expectInvariants(a, b, forward);
        expectInvariants(text::decodeUTF8Lossy(b), text::decodeUTF8Lossy(a), backward);
    }
}

// Past either bound the changed middle becomes one removal and one insertion, but the shared start
// and end are still kept as equal segments.
TEST(TextDiffTest, BoundsFallBackToOneReplacement) {
    // A changed middle over the length bound.
    const std::string longOld = "start " + std::string(1300, 'a') + " end";
    const std::string longNew = "start " + std::string(1201, 'b') + " end";
    EXPECT_EQ(TextDiff::segments(longOld, longNew),
              (Segments{eq("start "), del(std::string(1300, 'a')), ins(std::string(1201, 'b')), eq(" end")}));

    // Within the length bound but more edits than the distance bound.
    std::string manyOld;
    std::string manyNew;
    // Each round changes one word and keeps "k" and the spaces, so the edits are scattered over
    // the whole text instead of forming one block.
    for (int i = 0; i < 160; ++i) {
        manyOld += "k o" + std::to_string(i) + " ";
        manyNew += "k n" + std::to_string(i) + " ";
    }
    // Ends the texts on different words. Otherwise the shared last space would become a fourth,
    // equal segment.
    manyOld += "o";
    manyNew += "n";
    const auto many = TextDiff::segments(manyOld, manyNew);
    // Stops the test on a wrong count, since the lines below index three segments.
    ASSERT_EQ(many.size(), 3u) << describe(many);
    // Only the first "k " is common to both starts; everything after those two characters is
    // replaced, hence substr(2).
    EXPECT_EQ(many[0], eq("k "));
    EXPECT_EQ(many[1], del(manyOld.substr(2)));
    EXPECT_EQ(many[2], ins(manyNew.substr(2)));

    // The same pattern under the distance bound is diffed word by word.
    EXPECT_GT(TextDiff::segments("k o1 k o2 k o3", "k n1 k n2 k n3").size(), 3u);
}

// Letters, digits and combining marks run together into one token, and so does adjacent white
// space of any kind; each other symbol is its own token. No input is lost: joining the tokens
// gives the text back.
TEST(TextDiffTest, Tokenize) {
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> expected;
    } cases[] = {
        {"empty", "", {}},
        {"words, punctuation, spaces", "Hello,  world!", {"Hello", ",", "  ", "world", "!"}},
        {"mixed spaces and line breaks", "a \n\t b", {"a", " \n\t ", "b"}},
        {"CR LF and other breaks are white space",
         "a\r\nb\u2028c\u00A0d",
         {"a", "\r\n", "b", "\u2028", "c", "\u00A0", "d"}},
        {"digits are word characters", "v2.10", {"v2", ".", "10"}},
        {"symbols stand alone", "a++b", {"a", "+", "+", "b"}},
        {"combining mark stays with its letter", "e\u0301t\u00E9", {"e\u0301t\u00E9"}},
        {"ideographs and numerals", "\u65E5\u672C\u0669", {"\u65E5\u672C\u0669"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextDiff::tokenize(c.input), c.expected);
    }
}

// No segments means nothing differs, so the ratio is 1. Otherwise it is equal characters over all
// characters: "ab" kept and "cd" added give 2 / 4. CR LF counts as one, so the third case is 1 /
// 2, not 2 / 3.
TEST(TextDiffTest, EqualRatioCountsCharacters) {
    EXPECT_DOUBLE_EQ(TextDiff::equalRatio({}), 1.0);
    EXPECT_DOUBLE_EQ(TextDiff::equalRatio({eq("ab"), ins("cd")}), 0.5);
    EXPECT_DOUBLE_EQ(TextDiff::equalRatio({eq("\r\n"), ins("x")}), 0.5);
    EXPECT_DOUBLE_EQ(TextDiff::equalRatio({eq("e\u0301"), del("\U0001F468\u200D\U0001F469\u200D\U0001F467")}),
                     0.5);
}

// An edit is meaningful when the texts really differ yet share enough. "the quick fox" to "the
// slow fox" keeps 8 of 17 segment characters, about 0.47, and fails the 0.5 limit; "brown" to
// "red" keeps 14 of 22, about 0.64, and passes.
TEST(TextDiffTest, MeaningfulEdit) {
    const struct {
        const char* name;
        std::string oldText;
        std::string newText;
        bool expected;
    } cases[] = {
        {"only trimmed space differs", "  x ", "x", false},
        {"against empty", "text", "", false},
        {"against blank", "text", " \n ", false},
        {"nothing in common", "cat", "dog", false},
        {"over the length bound", std::string(2501, 'a'), std::string(2500, 'a') + "b", false},
        {"too little shared", "the quick fox", "the slow fox", false},
        {"enough shared", "the quick brown fox", "the quick red fox", true},
        {"canonically equal", "caf\u00E9", "cafe\u0301", false},
        // Half of the longer is the most that can be shared: at exactly half it still counts.
        {"shares exactly half", "one two", "one two three!", true},
        {"shares just under half", "one two", "one two three!!", false},
        {"a long answer to a short selection", "fox", "fox " + std::string(100, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextDiff::isMeaningfulEdit(c.oldText, c.newText, 0.5), c.expected);
    }
    // The bound counts characters: 2500 of them in far more bytes still compare.
    std::string accents;
    // Each round adds 2 characters in 4 bytes. With "x " and "y" that makes 2 + 2496 + 1 = 2499
    // characters in 4995 bytes; "yyy" makes it 2501, which is refused although nearly all of it is
    // shared.
    for (int i = 0; i < 1248; ++i) accents += "e\u0301 ";
    EXPECT_TRUE(TextDiff::isMeaningfulEdit("x " + accents + "y", "z " + accents + "y", 0.5));
    EXPECT_FALSE(TextDiff::isMeaningfulEdit("x " + accents + "yyy", "z " + accents + "yyy", 0.5));
}

}  // namespace
}  // namespace core
