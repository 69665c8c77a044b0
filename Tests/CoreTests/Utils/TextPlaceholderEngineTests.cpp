/*
 * Checks how placeholders in a template are replaced, both from an action's context and from plain
 * text. Each table row gives a template, a context and the encode flag, and compares the whole
 * result, so text that must stay untouched is checked along with the values filled in. A match,
 * when present, takes precedence over the selection for the text and the bundle ID, but never for
 * HTML or RTF.
 */
#include <gtest/gtest.h>

#include "Core/Utils/TextPlaceholderEngine.hpp"

namespace core {
namespace {

// Sets HTML, RTF and a bundle ID on every selection, so a case that expects them empty has to
// reset them, as bare does below.
ActionContext context(std::string text, std::optional<ActionMatchInfo> match = std::nullopt) {
    ActionContext c;
    c.selection.text = std::move(text);
    c.selection.html = "<b>bold</b>";
    c.selection.rtf = "{\\rtf1 x}";
    c.selection.sourceApp.bundleIdentifier = "org.example.Editor";
    c.match = std::move(match);
    return c;
}

TEST(TextPlaceholderEngineTest, FillsFromTheContext) {
    // Has two captures and no bundle ID of its own: {1} and {2} are filled, {0} and {3} stay as
    // written, and {bundleID} falls back to the selection's.
    const ActionMatchInfo match{"match text", "matched part", {"A", "B"}, std::nullopt};
    const ActionMatchInfo fromOtherApp{"t", "m", {}, "org.example.Other"};
    auto bare = context("sel");
    bare.selection.html.reset();
    bare.selection.rtf.reset();
    bare.selection.sourceApp.bundleIdentifier.reset();

    const struct {
        const char* name;
        std::string templateText;
        ActionContext context;
        // Percent-encodes only the inserted values, never the template around them: with "a b&c"
        // the template's own "?q=" stays while the value becomes a%20b%26c.
        bool encode;
        std::string expected;
    } cases[] = {
        {"encoded query value", "https://s.example/?q={text}", context("a b&c"), true,
         "https://s.example/?q=a%20b%26c"},
        {"slash stays, plus, percent and non-ASCII encoded", "{query}", context("a/b+c%d é"), true,
         "a/b%2Bc%25d%20%C3%A9"},
        {"template text never encoded", "a b?x={text}&y=1 #", context("v"), true, "a b?x=v&y=1 #"},
        {"unencoded keeps line breaks", "[{text}]", context("one\ntwo\r\n"), false, "[one\ntwo\r\n]"},
        {"not placeholders", "{TEXT} { text } {} {my-name} {te.xt} {", context("x"), false,
         "{TEXT} { text } {} {my-name} {te.xt} {"},
        {"double braces", "{{text}}", context("x"), false, "{x}"},
        {"unclosed then placeholder", "{ab{text}", context("x"), false, "{abx"},
        {"captures by number and name", "{1}-{capture2}-{3}-{capture0}-{0}", context("x", match), false,
         "A-B-{3}-{capture0}-{0}"},
        {"match supplies text and matched", "{text}|{query}|{matched}", context("sel", match), false,
         "match text|match text|matched part"},
        {"no match: matched is the selection, no captures", "{matched}|{1}|{capture1}", context("sel"), false,
         "sel|{1}|{capture1}"},
        {"html and rtf always from the selection", "{html}|{rtf}", context("sel", match), false,
         "<b>bold</b>|{\\rtf1 x}"},
        {"bundle ID from the match first", "{bundleID}", context("sel", fromOtherApp), false,
         "org.example.Other"},
        {"bundle ID falls back to the selection", "{bundleID}", context("sel", match), false,
         "org.example.Editor"},
        {"absent html, rtf and bundle ID are empty", "[{html}][{rtf}][{bundleID}]", bare, false, "[][][]"},
        {"values are not scanned again", "{text}", context("{query} {1}"), false, "{query} {1}"},
        {"encoded values are not scanned again", "{text}", context("{query}"), true, "%7Bquery%7D"},
        {"no placeholders", "plain text", context("x"), true, "plain text"},
        {"empty template", "", context("x"), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Values go in by a single pass, so a selection that reads "{query}" comes out as that
        // text and is not filled again.
        EXPECT_EQ(TextPlaceholderEngine::replacePlaceholders(c.templateText, c.context, c.encode),
                  c.expected);
    }
}

// Plain text stands in for both the text and the matched part. The three values it cannot supply
// become empty, which leaves four slashes in a row, while {1} is kept because there are no
// captures.
TEST(TextPlaceholderEngineTest, FillsFromPlainText) {
    EXPECT_EQ(TextPlaceholderEngine::replacePlaceholders("{text}/{matched}/{html}/{rtf}/{bundleID}/{1}",
                                                         "a&b", false),
              "a&b/a&b////{1}");
    EXPECT_EQ(TextPlaceholderEngine::replacePlaceholders("q={query}", "a&b", true), "q=a%26b");
}

}  // namespace
}  // namespace core
