/*
 * Checks the word scan that the link and path actions use to decide whether they apply. One walk
 * over a text yields two lists: words that may hold a link, within the first 2000 characters, and
 * up to five words that may hold a path. The second test gives both actions one scan object and
 * switches between selections, as an answer for one text must not leak into the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/Actions/ActionVisibility.hpp"
#include "QuorinAction/BuiltinActions/OpenURLAction.hpp"
#include "QuorinAction/BuiltinActions/RevealInFinderAction.hpp"
#include "QuorinAction/BuiltinActions/SelectionWordScan.hpp"

namespace {

using app::SelectionWordScan;

// A word is turned into text by passing in a string, which must be the same one that was scanned.
std::vector<std::string> texts(const std::vector<SelectionWordScan::Word>& words, const std::string& text) {
    std::vector<std::string> out;
    for (const auto& word : words) out.emplace_back(word.in(text));
    return out;
}

TEST(SelectionWordScanTest, OneWalkFindsLinkWordsInReachAndTheFirstPathWords) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> links;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"prose with a link and a path",
         "see https://x.org and (/usr/bin), ok",
         {"https://x.org"},
         {"(/usr/bin),"}},
        {"a local address", "go to 127.0.0.1:80 now", {"127.0.0.1:80"}, {}},
        {"the word at the limit is cut there", std::string(1995, 'x') + " ab.example.com", {"ab.e"}, {}},
        {"links past the limit are out of reach, paths are not",
         std::string(2100, 'x') + " x.org /tmp",
         {},
         {"/tmp"}},
        {"a sixth path word is never kept",
         "/a ~/b file:///c \"/d\" /e /f",
         {"file:///c"},
         {"/a", "~/b", "file:///c", "\"/d\"", "/e"}},
        {"white space of other scripts separates words", "a\u3000/tmp\u00A0b.org", {"b.org"}, {"/tmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto words = SelectionWordScan::scan(c.text);
        EXPECT_EQ(texts(words.linkWords, c.text), c.links);
        EXPECT_EQ(texts(words.pathWords, c.text), c.paths);
    }
}

// The link and path actions share one scan; an answer must follow the context's own text, never
// the previous selection's, even when both are the same length.
TEST(SelectionWordScanTest, SharedActionsAnswerForTheirOwnSelection) {
    const auto words = std::make_shared<SelectionWordScan>();
    const app::OpenURLAction link(words);
    const app::RevealInFinderAction path(nullptr, words);
    const auto prepared = [](std::string text) {
        core::ActionContext context;
        context.selection.text = std::move(text);
        core::ActionVisibility::prepare(context);
        return context;
    };
    const auto withLink = prepared("open https://example.org today");
    const auto withPath = prepared("open /usr/bin/env rights today");
    // Both texts are 30 bytes long, so an answer remembered by length alone would be wrong for the
    // second.
    ASSERT_EQ(withLink.selection.text.size(), withPath.selection.text.size());

    EXPECT_TRUE(link.isEnabled(withLink));
    EXPECT_FALSE(path.isEnabled(withLink));
    EXPECT_FALSE(link.isEnabled(withPath));
    EXPECT_TRUE(path.isEnabled(withPath));
    const auto copy = withLink;  // shares the prepared text
    // Asked right after withPath, so both answers have to turn round again.
    EXPECT_TRUE(link.isEnabled(copy));
    EXPECT_FALSE(path.isEnabled(copy));

    // A context without a prepared text is walked for itself.
    core::ActionContext plain;
    plain.selection.text = "see /usr/bin";
    // The last selection asked about held a link and no path, so a leftover answer would get both
    // of these wrong.
    EXPECT_TRUE(path.isEnabled(plain));
    EXPECT_FALSE(link.isEnabled(plain));
}

}  // namespace
