// Word completion over a small ISO 8859-1 dictionary in the fixtures, read through the real
// Hunspell library.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "QuorinAction/BuiltinActions/CompletionAction.hpp"

namespace {

using Words = std::vector<std::string>;

std::shared_ptr<app::SpellDictionary> fixtureDictionary() {
    return std::make_shared<app::SpellDictionary>(
        std::vector<std::filesystem::path>{"/nonexistent", VELLOQ_SOURCE_DIR "/Tests/Fixtures/Dictionary"},
        std::vector<std::string>{"xx_XX", "tt_TT"});
}

core::ActionContext completionContext(std::string text) {
    core::ActionContext context;
    context.selection.text = std::move(text);
    return context;
}

TEST(CompletionActionTest, EnablementFollowsTheWordsShape) {
    const app::CompletionAction action(fixtureDictionary());
    const std::string thirtyLetters = "pneumonoultramicroscopicsilico";
    ASSERT_EQ(thirtyLetters.size(), 30u);
    struct Case {
        const char* name;
        std::string text;
        bool enabled;
    };
    const Case cases[] = {
        {"one character", "h", false},
        {"two characters", "he", true},
        {"thirty characters", thirtyLetters, true},
        {"thirty-one characters", thirtyLetters + "c", false},
        {"spaces and a line break around it", " hel\n", true},
        {"two words", "hel hel", false},
        {"digits only", "12345", false},
        {"a web address", "http://x", false},
        {"a secure web address in capitals", "HTTPS://hel", false},
        {"arithmetic", "a+b", false},
        {"a percent sign", "he%", false},
        {"other punctuation", "hel-", true},  // its spelling guesses stand in
        {"no completion and no guess", "qqqqqqqq", false},
        {"blank", " \n ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(action.isEnabled(completionContext(c.text)), c.enabled);
    }
    EXPECT_TRUE(app::CompletionAction::hasWordShape("WWW.x"));  // the "www." test minds the case
    EXPECT_FALSE(app::CompletionAction::hasWordShape("xwww.y"));
    EXPECT_TRUE(app::CompletionAction::hasWordShape("a1"));
}

TEST(CompletionActionTest, CompletionsAreTheDictionaryWordsStartingWithTheWord) {
    const app::CompletionAction action(fixtureDictionary());
    struct Case {
        const char* name;
        std::string word;
        Words expected;
    };
    const Case cases[] = {
        // Shortest first, then by code point; never more than four; the flags are not part of a word.
        {"capped at four", "hel", {"hell", "helm", "help", "HELLO"}},
        // "hell" is the word itself; "Hello" and "hello" repeat "HELLO" but for case.
        {"case-only variants dropped", "Hell", {"HELLO", "hellion"}},
        {"converted from the dictionary's encoding", "caf", {"café", "caffeine"}},
        {"an escaped slash is part of the word", "path", {"path/name"}},
        {"morphological fields are not", "wor", {"word"}},
        {"a forbidden word is never offered", "xyl", {"xylophone"}},
        {"a word of thirty characters", "pneumonoultramicroscopicsilico",
         {"pneumonoultramicroscopicsilicovolcanoconiosis"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(action.fetchCompletions(c.word), c.expected);
    }
}

TEST(CompletionActionTest, GuessesOnlyWithoutCompletions) {
    const app::CompletionAction action(fixtureDictionary());
    // Nothing starts with "helpp": Hunspell's guesses stand in.
    const auto guesses = action.fetchCompletions("helpp");
    ASSERT_FALSE(guesses.empty());
    EXPECT_LE(guesses.size(), 4u);
    EXPECT_NE(std::find(guesses.begin(), guesses.end(), "help"), guesses.end());
    // "xyl" has a completion, so no guess joins it.
    EXPECT_EQ(action.fetchCompletions("xyl"), Words{"xylophone"});
}

TEST(CompletionActionTest, PerformPastesTheFirstCompletion) {
    const app::CompletionAction action(fixtureDictionary());
    const auto pasted = action.perform(completionContext(" zeb\n"));
    ASSERT_TRUE(pasted.is<core::result::Paste>());
    EXPECT_EQ(pasted.as<core::result::Paste>()->text, "zebra");
    EXPECT_TRUE(action.perform(completionContext("qqqqqqqq")).is<core::result::None>());
}

TEST(CompletionActionTest, WithoutADictionaryNothingIsOffered) {
    const app::CompletionAction action(std::make_shared<app::SpellDictionary>(
        std::vector<std::filesystem::path>{"/nonexistent"}, std::vector<std::string>{"tt_TT"}));
    EXPECT_TRUE(action.fetchCompletions("hel").empty());
    EXPECT_FALSE(action.isEnabled(completionContext("hel")));
    EXPECT_TRUE(action.perform(completionContext("hel")).is<core::result::None>());
    EXPECT_FALSE(app::CompletionAction(nullptr).isEnabled(completionContext("hel")));
}

TEST(CompletionActionTest, PrewarmOnAWorkerAndFilteringOnTheMainThreadAgree) {
    const app::CompletionAction action(fixtureDictionary());
    std::thread worker([&] { action.prewarm("  hel "); });
    const bool enabled = action.isEnabled(completionContext("hel"));
    worker.join();
    EXPECT_TRUE(enabled);
    EXPECT_EQ(action.fetchCompletions("hel"), (Words{"hell", "helm", "help", "HELLO"}));
}

TEST(CompletionActionTest, ChromeAndIdentity) {
    const app::CompletionAction action(nullptr);
    EXPECT_EQ(action.id(), "builtin.completion");
    EXPECT_EQ(action.title(), "Word Completion");
    EXPECT_EQ(action.icon(), core::ActionIcon::symbol("text.badge.plus"));
    EXPECT_EQ(action.chrome().popupBehavior(), core::ActionChrome::PopupBehavior::provideCompletions);
    EXPECT_EQ(action.chrome().outputKind(), core::ExtensionOutputKind::none);
}

}  // namespace
