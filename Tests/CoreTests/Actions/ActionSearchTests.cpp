/*
 * Checks action search from the single fuzzy score up to the ordered result list, and the keyword
 * dictionary that widens what a query can find. Entries are built from a title plus optional
 * usage, alias and keywords, then searched, and the titles found are compared in order. The score
 * tests fix the numbers on which the ranking of fuzzy matches rests. The last test checks how an
 * action's id and title lead to keyword rows, and the shape of the rows themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Core/Actions/ActionSearch.hpp"
#include "Core/System/Text.hpp"
#include "CoreTests/Actions/TestActions.hpp"

namespace core {
namespace {

// Builds an entry whose id comes from its title, so titles in one index should differ.
ActionSearchIndex entry(std::string title, std::int64_t usage = 0, std::string alias = "", std::string keywords = "") {
    // Must come before the title is moved away in the next statement.
    auto id = "test." + title;
    return ActionSearchIndex(id, std::move(title), std::move(keywords), std::make_shared<testsupport::MinimalAction>(id),
                             usage, std::move(alias));
}

// Search returns pointers to entries of the index it was given, so that index has to outlive the
// call; the titles are copied out here.
std::vector<std::string> titles(const std::vector<const ActionSearchIndex*>& entries) {
    std::vector<std::string> out;
    for (const auto* e : entries) out.push_back(e->title);
    return out;
}

// The matcher works on Unicode scalars, not bytes, so both UTF-8 strings are decoded first and an
// accented letter counts as one position.
std::optional<std::int64_t> score(std::string_view query, std::string_view text) {
    const auto q = text::scalars(query);
    const auto t = text::scalars(text);
    return ActionSearch::fuzzyMatchScore(std::u32string(q.begin(), q.end()), std::u32string(t.begin(), t.end()));
}

TEST(ActionSearchTest, FuzzyScores) {
    // "cp" in "copy" is 48 for the opening c, minus 3 and 1 for a gap of one letter, plus 16 for
    // p, which makes 60. The y right after p adds 20, so "cpy" gets 80. A negative score is still
    // a match; no value means that a letter is missing or the query is empty.
    const std::tuple<std::string, std::string, std::optional<std::int64_t>> cases[] = {
        {"co", "copy", 68},
        {"cp", "copy", 60},
        {"ts", "text to speech", 67},
        {"ts", "text-to-speech", 64},
        {"cpy", "copy", 80},
        {"xyz", "copy", std::nullopt},
        {"copyx", "copy", std::nullopt},
        {"", "copy", std::nullopt},
        {"c", "c", 48},
        {"p", "a/path", 46},
        {"p", "apple", 32},
        {"ae", "a" + std::string(80, 'x') + "e", 48 - 3 - 80 + 16},  // a long gap scores below zero
    };
    for (const auto& [query, text, expected] : cases) EXPECT_EQ(score(query, text), expected) << query << " / " << text;
}

// The order of tiers is alias, title prefix, title substring, fuzzy title, then keywords alone.
// Score, usage and index order only decide within a tier.
TEST(ActionSearchTest, RankingTiersAndTies) {
    // The entries are listed out of their expected order, so returning the index unsorted would
    // fail.
    const std::vector<ActionSearchIndex> index = {
        entry("Copy Path"),                        // 0: contains "pa"
        entry("Paste"),                            // 1: starts with "pa"
        entry("Translate", 0, "pa"),               // 2: alias
        entry("Pin All", 0),                       // 3: fuzzy p..a
        entry("Speak", 0, "", "pa palette"),       // 4: fuzzy s-p-e-a-k also matches p..a
        entry("Notes", 0, "", "Paper pad"),        // 5: keywords only
        entry("Other"),                            // 6: nothing
    };
    // The query is trimmed and its case ignored. Speak has "pa" in its keywords but also matches
    // fuzzily by title, so it stands in the better tier, ahead of Notes.
    EXPECT_EQ(titles(ActionSearch::search("  Pa\n", index)),
              (std::vector<std::string>{"Translate", "Paste", "Copy Path", "Pin All", "Speak", "Notes"}));
    // A query of white space alone filters nothing, unlike "zzz", which matches nothing.
    EXPECT_EQ(titles(ActionSearch::search(" \n\t", index)).size(), index.size());
    EXPECT_EQ(titles(ActionSearch::search("zzz", index)), std::vector<std::string>{});

    // Same tier and score: higher usage first, then index order.
    const std::vector<ActionSearchIndex> ties = {entry("Alpha one", 1), entry("Alpha two", 5), entry("Alpha three", 1)};
    EXPECT_EQ(titles(ActionSearch::search("alpha", ties)),
              (std::vector<std::string>{"Alpha two", "Alpha one", "Alpha three"}));
    // Within tier 1 the higher fuzzy score wins over usage: word starts after "-" (84) beat a
    // run inside one word (80).
    const std::vector<ActionSearchIndex> fuzzy = {entry("copy x", 100), entry("c-o-p-y", 0)};
    // Fixes the score that the order below depends on: 84 must beat 80 even against a usage of
    // 100.
    EXPECT_EQ(score("cpy", "c-o-p-y"), 84);
    EXPECT_EQ(titles(ActionSearch::search("cpy", fuzzy)), (std::vector<std::string>{"c-o-p-y", "copy x"}));
}

// The title holds é as one scalar, while the query writes e followed by a combining accent. Both
// need the same normal form before comparison, or the entry is missed.
TEST(ActionSearchTest, CaseAndCanonicalEquivalence) {
    const std::vector<ActionSearchIndex> index = {entry("Caf\xC3\xA9 Menu"), entry("ÉCOLE")};
    EXPECT_EQ(titles(ActionSearch::search("cafe\xCC\x81", index)), std::vector<std::string>{"Caf\xC3\xA9 Menu"});
    EXPECT_EQ(titles(ActionSearch::search("école", index)), std::vector<std::string>{"ÉCOLE"});
    EXPECT_EQ(index[1].normalizedTitle, "école");
}

// Entries are passed over by the scalars their texts hold; whatever the query is made of
// (capitals, accents, digits, punctuation, spaces, other scripts), none that matches is missed.
TEST(ActionSearchTest, EveryKindOfScalarStillFindsItsEntries) {
    const std::vector<ActionSearchIndex> index = {
        entry("ÉCOLE Notes"),
        entry("Base64 Encode"),
        entry("c-o-p-y / Paste"),
        entry("Traduire", 0, "", "翻译 翻譯 translate"),
        entry("Ünïcode ✓ done"),
        entry("Zebra", 0, "z!"),
    };
    // Matches arrive by different routes: "z!" through the alias, "翻译" through keywords, "üd" as a
    // fuzzy title match. "/ p" shows that a space inside the query counts, and "q" occurs in no
    // entry.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"École", {"ÉCOLE Notes"}},
        {"é", {"ÉCOLE Notes"}},
        {"64", {"Base64 Encode"}},
        {"b64", {"Base64 Encode"}},
        {"-o-", {"c-o-p-y / Paste"}},
        {"/ p", {"c-o-p-y / Paste"}},
        {"翻译", {"Traduire"}},
        {"TRANSLATE", {"Traduire"}},
        {"✓", {"Ünïcode ✓ done"}},
        {"üd", {"Ünïcode ✓ done"}},
        {"z!", {"Zebra"}},
        {"q", {}},
    };
    for (const auto& [query, expected] : cases) EXPECT_EQ(titles(ActionSearch::search(query, index)), expected) << query;
}

TEST(ActionSearchKeywordsTest, RowsReachActionsByIdPresetSlugAndSuffix) {
    // Compares whole words, so "grammar" inside a longer phrase would not count.
    const auto has = [](const std::vector<std::string>& words, const std::string& word) {
        return std::find(words.begin(), words.end(), word) != words.end();
    };
    const auto proofread = ActionSearchKeywords::keywords("ai.preset.proofread", "Proofread");
    EXPECT_TRUE(has(proofread, "grammar"));
    // A word reached by more than one route must still be listed once.
    EXPECT_EQ(std::count(proofread.begin(), proofread.end(), "grammar"), 1);
    // The part of the id after the last dot or slash can select a row. "notjson" below ends in the
    // same letters but has no separator before them, so it gets nothing from that row.
    EXPECT_TRUE(has(ActionSearchKeywords::keywords("com.example.tools.json", "Pretty"), "minify"));
    EXPECT_TRUE(has(ActionSearchKeywords::keywords("pkg/json", "X"), "美化"));
    EXPECT_FALSE(has(ActionSearchKeywords::keywords("com.example.notjson", "X"), "minify"));
    // The id says nothing here, so the row is found through the title's slug, "wordcount".
    EXPECT_TRUE(has(ActionSearchKeywords::keywords("custom.1234", "Word Count!"), "word count"));
    EXPECT_TRUE(has(ActionSearchKeywords::keywords("BUILTIN.CUT", "Cut"), "剪切"));
    EXPECT_TRUE(has(ActionSearchKeywords::keywords("builtin.cut", "Cut"), "couper"));
    EXPECT_TRUE(ActionSearchKeywords::keywords("custom.x", "").empty());

    // The slug drops spaces and punctuation and lower-cases the rest, but keeps letters and digits
    // of any script.
    EXPECT_EQ(ActionSearchKeywords::normalizedSlug("Word Count!"), "wordcount");
    EXPECT_EQ(ActionSearchKeywords::normalizedSlug("Ünï-Code 42 字"), "ünïcode42字");

    const auto table = ActionSearchKeywords::dictionary();
    // Adding or removing a dictionary row means changing this count.
    EXPECT_EQ(table.size(), 119u);
    // Keys and words are views, so the dictionary's text must stay alive while this map is used.
    std::map<std::string_view, std::vector<std::string_view>> rows;
    for (const auto& row : table) {
        const auto words = ActionSearchKeywords::words(row);
        EXPECT_EQ(row.key, text::lowercasedRoot(row.key));
        EXPECT_GE(words.size(), 6u) << row.key;
        EXPECT_LE(words.size(), 32u) << row.key;
        for (const auto word : words) EXPECT_FALSE(word.empty()) << row.key;
        // emplace reports false for a key already present, which is how a duplicate row is caught.
        EXPECT_TRUE(rows.emplace(row.key, words).second) << row.key;  // once each
    }
    // One full row, in order. 複製 appears twice in it, so words() returns the row as written and
    // does not remove repeats.
    EXPECT_EQ(rows.at("builtin.copy"),
              (std::vector<std::string_view>{"copy", "clipboard", "duplicate", "复制", "拷贝", "剪贴板", "複製", "拷貝",
                                             "剪貼板", "copier", "presse-papier", "dupliquer", "コピー", "クリップボード",
                                             "複製"}));
}

}  // namespace
}  // namespace core
