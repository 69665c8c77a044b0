/*
 * Checks how HTML and RTF become plain text, and how RTF text is mapped to bytes and back. The
 * table rows go through the static converters of SelectionResult, where an empty optional means
 * that the input gave no text to show. The size caps are tried on HtmlTextExtractor and RtfReader
 * directly, and very deep or malformed input must still return. The tests share no state, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include "Gleaner/HtmlTextExtractor.hpp"
#include "Gleaner/PasteboardFlavor.hpp"
#include "Gleaner/RtfReader.hpp"
#include "Gleaner/SelectionResult.hpp"

namespace gleaner {
namespace {

TEST(HtmlTextTest, Conversion) {
    const struct {
        const char* name;
        std::string html;
        // Visible text decides between a string and no value: the no-break space survives beside
        // other text in the entities row, yet a paragraph of just a zero-width space and a
        // no-break space gives std::nullopt, as does a byte that is not UTF-8.
        std::optional<std::string> expected;
    } cases[] = {
        {"paragraphs", "<p>One</p><p>Two</p>", "One\nTwo"},
        {"breaks keep empty lines", "a<br>b<br><br>c", "a\nb\n\nc"},
        {"nested blocks give one break", "<div><div><p>a</p></div></div><div>b</div>", "a\nb"},
        {"headings and list items", "<h1>Title</h1><ul><li>one</li><li>two</li></ul>", "Title\none\ntwo"},
        {"table rows and cells", "<table><tr><td>a</td><td>b</td></tr><tr><th>c</th><td>d</td></tr></table>",
         "a\tb\nc\td"},
        {"white space collapses", "<p>  a \n\t b  </p>", "a b"},
        {"pre keeps white space", "<pre>a  b\n  c</pre>", "a  b\n  c"},
        {"entities", "<p>&lt;x&gt; &amp; &quot;q&quot; &eacute; &#x1F600; &nbsp;!</p>",
         "<x> & \"q\" \u00E9 \U0001F600 \u00A0!"},
        {"scripts, styles and head dropped",
         "<html><head><title>T</title><style>p{}</style></head><body><script>var a=1;</script><p>Shown</p>"
         "<style>.x{}</style></body></html>",
         "Shown"},
        {"meta charset ignored", "<meta charset=\"iso-8859-1\"><p>\u00E9t\u00E9</p>", "\u00E9t\u00E9"},
        {"comments dropped", "<p>a<!-- hidden -->b</p>", "ab"},
        {"unclosed tags recover", "<p>a<p>b<div>c", "a\nb\nc"},
        {"invisible only", "<p>\u200B\u00A0</p>", std::nullopt},
        {"invalid UTF-8", std::string("<p>a\xFF</p>"), std::nullopt},
        {"external entity is not loaded",
         "<!DOCTYPE html SYSTEM \"file:///etc/passwd\"><p>a</p><img src=\"http://example.invalid/x.png\">",
         "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelectionResult::plainTextFromHTML(c.html), c.expected);
    }
}

TEST(HtmlTextTest, SizeCapAndDepth) {
    // A document of 10 MB under the cap converts, with one text node over libxml2's default limit.
    std::string big = "<p>" + std::string(10'000'000, 'x') + "</p><p>end</p>";
    ASSERT_LT(big.size(), HtmlTextExtractor::maxDocumentBytes);
    const auto text = SelectionResult::plainTextFromHTML(big);
    ASSERT_TRUE(text);
    // Ten million x, one line break between the paragraphs and the three letters of "end" make
    // 10,000,004 bytes.
    EXPECT_EQ(text->size(), 10'000'004u);
    EXPECT_EQ(text->substr(text->size() - 4), "\nend");

    const std::string over(HtmlTextExtractor::maxDocumentBytes + 1, 'x');
    EXPECT_FALSE(HtmlTextExtractor::plainText(over));

    // The elements are never closed, so 100,000 levels are open when the text arrives; the empty
    // ones must add no line breaks before it.
    std::string deep;
    for (int i = 0; i < 100'000; ++i) deep += "<div>";
    deep += "deep";
    EXPECT_EQ(SelectionResult::plainTextFromHTML(deep), "deep");
}

TEST(RtfTextTest, Conversion) {
    const struct {
        const char* name;
        std::string rtf;
        std::optional<std::string> expected;
    } cases[] = {
        {"paragraphs and lines", R"({\rtf1\ansi One\par Two\line Three})", "One\nTwo\nThree"},
        {"tab and symbols", R"({\rtf1 a\tab b\emdash c\~d\bullet\lquote q\rquote})",
         "a\tb\u2014c\u00A0d\u2022\u2018q\u2019"},
        {"escaped braces and backslash", R"({\rtf1 \{x\}\\})", "{x}\\"},
        {"unicode with fallback", R"({\rtf1 caf\u233?\u8364\'80 x})", "caf\u00E9\u20AC x"},
        {"negative unicode", R"({\rtf1 \u-4064?})", "\uF020"},
        {"surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", "\U0001F600"},
        {"uc2 skips two", R"({\rtf1\uc2 \u20320\'c4\'e3 ok})", "\u4F60 ok"},
        {"uc0 skips none", R"({\rtf1\uc0 \u233 e})", "\u00E9e"},
        {"group ends the fallback", R"({\rtf1 {\u233}x})", "\u00E9x"},
        {"windows-1252 by default", R"({\rtf1\ansi \'e9t\'e9 \'93q\'94})", "\u00E9t\u00E9 \u201Cq\u201D"},
        {"document code page", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})",
         "\u041F\u0440\u0438\u0432\u0435\u0442"},
        {"font charset code page",
         R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\fnil\fcharset204 Arial Cyr;}})"
         R"(\f0 \'e9 {\f1 \'e4\'e0} \'e9})",
         "\u00E9 \u0434\u0430 \u00E9"},
        {"double-byte code page", R"({\rtf1\ansi\ansicpg932 \'82\'a0})", "\u3042"},
        {"mac code page", R"({\rtf1\mac \'8e})", "\u00E9"},
        {"skipped tables",
         R"({\rtf1\ansi{\fonttbl\f0\fswiss Helvetica;}{\colortbl;\red255\green0\blue0;})"
         R"({\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}}Body})",
         "Body"},
        {"starred destination", R"({\rtf1 a{\*\generator Writer;}{\*\unknownthing x}b})", "ab"},
        {"picture and binary", "{\\rtf1 a{\\pict\\pngblip 89504e47}{\\*\\blob\\bin3 }}{}b}", "ab"},
        {"field shows its result",
         R"({\rtf1 {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt Link}}})", "Link"},
        {"table cells and rows", R"({\rtf1 \trowd a\cell b\cell\row c\cell d\cell\row})", "a\tb\nc\td"},
        {"source line breaks ignored", "{\\rtf1 a\r\nb\\\nc}", "ab\nc"},
        {"not RTF", "plain", std::nullopt},
        {"only formatting", R"({\rtf1\ansi\b\i\par\tab})", std::nullopt},
        {"unbalanced braces", R"({\rtf1 a}}}b{{)", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelectionResult::plainTextFromRTF(c.rtf), c.expected);
    }
}

TEST(RtfTextTest, HostileInput) {
    std::string deep = "{\\rtf1 ";
    for (int i = 0; i < 200'000; ++i) deep += '{';
    deep += "deep";
    EXPECT_EQ(SelectionResult::plainTextFromRTF(deep), "deep");
    // The count runs far past the end of the input, so the reader has to stop at the last byte and
    // keep the text before it.
    EXPECT_EQ(SelectionResult::plainTextFromRTF("{\\rtf1 a\\bin999999999 xyz"), "a");
    // The number is too large for a character and yields none, but its fallback, the question
    // mark, is still skipped.
    EXPECT_EQ(SelectionResult::plainTextFromRTF("{\\rtf1 \\u99999999999999999999 ?x"), "x");
    EXPECT_FALSE(RtfReader::plainText(std::string(RtfReader::maxDocumentBytes + 1, '{')));
}

TEST(RichTextCodingTest, BytesAndText) {
    // Text that fits Latin-1 becomes one byte per character, here E9 for the accented letter; one
    // character beyond it, such as the euro sign, keeps the whole text in UTF-8.
    EXPECT_EQ(RichTextCoding::data("caf\u00E9"), "caf\xE9");
    EXPECT_EQ(RichTextCoding::data("caf\u00E9 \u20AC"), "caf\u00E9 \u20AC");
    EXPECT_EQ(RichTextCoding::data("{\\rtf1}"), "{\\rtf1}");
    EXPECT_FALSE(RichTextCoding::data("\xFF"));
    EXPECT_EQ(RichTextCoding::string("caf\xE9"), "caf\u00E9");
    EXPECT_EQ(RichTextCoding::string("caf\u00E9"), "caf\u00E9");
    // Latin-1 RTF text reaches the reader byte for byte.
    EXPECT_EQ(SelectionResult::plainTextFromRTF("{\\rtf1\\ansi caf\u00E9}"), "caf\u00E9");
}

}  // namespace
}  // namespace gleaner
