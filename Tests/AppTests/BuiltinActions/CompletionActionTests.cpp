// Word completion over a small ISO 8859-1 dictionary in the fixtures, read through the real
// Hunspell library; and the bar's wait for its lookups over a dictionary the tests hold back.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Core/System/MainQueue.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/BuiltinActions/CompletionAction.hpp"
#include "QuorinAction/BuiltinActions/SpellDictionary.hpp"
#include "QuorinAction/UI/Popup/Model/PopupBarLayout.hpp"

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

/// A read dictionary over a list already in its order; it notes how many candidates each
/// lookup asked for.
class ListDictionary final : public app::CompletionDictionary {
public:
    explicit ListDictionary(Words words) : words_(std::move(words)) {}
    bool isLoaded() const override { return true; }
    bool isAvailable() override { return true; }
    std::vector<std::string> completions(std::string_view prefix, std::size_t limit) override {
        asked.push_back(limit);
        Words found;
        for (const auto& word : words_) {
            if (core::text::lowercased(word).starts_with(prefix) && found.size() < limit) found.push_back(word);
        }
        return found;
    }
    std::vector<std::string> guesses(std::string_view) override { return {}; }

    std::vector<std::size_t> asked;

private:
    Words words_;
};

TEST(CompletionActionTest, AFewCandidatesAreAskedForFirstAndMoreOnlyWhenCaseRepeatsLeaveFewerThanFour) {
    struct Case {
        const char* name;
        Words list;
        Words expected;
        std::vector<std::size_t> asked;
    };
    const Case cases[] = {
        {"four kept of the first few", {"abc", "abd", "abe", "abf", "abg"}, {"abc", "abd", "abe", "abf"}, {8}},
        {"fewer words than asked: all there are",
         {"ABC", "Abc", "abc", "abd"}, {"ABC", "abd"}, {8}},
        {"case repeats fill the first few",
         {"ABC", "ABc", "AbC", "Abc", "aBC", "aBc", "abC", "abc", "abcd", "abce", "abcf", "abcg"},
         {"ABC", "abcd", "abce", "abcf"}, {8, 32}},
        {"the word itself and its repeats among them",
         {"ab", "AB", "Ab", "aB", "ab", "AB", "Ab", "aB", "abc"}, {"abc"}, {8, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dictionary = std::make_shared<ListDictionary>(c.list);
        const app::CompletionAction action(dictionary);
        EXPECT_EQ(action.fetchCompletions("ab"), c.expected);
        EXPECT_EQ(dictionary->asked, c.asked);
    }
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

// The list is kept as lines found through every 64th: a prefix whose words begin in one block
// and run into the next, or lie before the first or after the last, finds exactly its words.
TEST(CompletionActionTest, ALargeDictionaryCompletesEveryPrefixAcrossItsBlocks) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "large-dictionary" / "hunspell";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ll_LL.aff") << "SET UTF-8\n";
    Words words;
    for (int i = 0; i < 1500; ++i) {
        const auto number = std::to_string((i * 7919) % 1500);
        words.push_back(i % 3 ? "w" + number : "W" + number + "é");
    }
    {
        std::ofstream dic(folder / "ll_LL.dic");
        dic << words.size() << "\n";
        for (const auto& word : words) dic << word << "\n";
    }
    app::SpellDictionary dictionary({folder.parent_path()}, {"ll_LL"});
    for (const std::string prefix : {"w", "w1", "W1", "w14", "w149", "w1499", "w7", "w0", "w15", "v", "x", "w1499é"}) {
        SCOPED_TRACE(prefix);
        Words expected;
        for (const auto& word : words) {
            auto folded = word;
            if (folded[0] == 'W') folded[0] = 'w';
            auto lowered = prefix;
            if (lowered[0] == 'W') lowered[0] = 'w';
            if (folded.starts_with(lowered)) expected.push_back(word);
        }
        // Shortest first (in code points: "é" is one), then by bytes.
        const auto length = [](const std::string& word) { return word.size() - (word.ends_with("é") ? 1 : 0); };
        std::ranges::sort(expected, [&](const std::string& a, const std::string& b) {
            return length(a) != length(b) ? length(a) < length(b) : a < b;
        });
        EXPECT_EQ(dictionary.completions(prefix, 2000), expected);
        if (expected.size() > 4) expected.resize(4);
        EXPECT_EQ(dictionary.completions(prefix, 4), expected);
    }
}

/// A dictionary whose reading and guesses wait until the test opens their gates; it notes what
/// it was asked and on which thread it was read.
class GatedDictionary final : public app::CompletionDictionary {
public:
    /// `readingFails`: its reading throws, though it then counts as read (without words).
    explicit GatedDictionary(bool readingOpen = true, bool readingFails = false)
        : readingOpen_(readingOpen), readingFails_(readingFails) {}

    bool isLoaded() const override { return loaded_; }
    bool isAvailable() override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return readingOpen_; });
        if (!loaded_) readOn_ = std::this_thread::get_id();
        const bool first = !loaded_;
        loaded_ = true;
        if (readingFails_ && first) throw std::runtime_error("unreadable dictionary");
        return !readingFails_;
    }
    std::vector<std::string> completions(std::string_view prefix, std::size_t limit) override {
        if (!isAvailable()) return {};
        std::lock_guard lock(mutex_);
        ++completionCalls_;
        Words found;
        for (const auto& word : kWords) {
            if (word.starts_with(prefix) && found.size() < limit) found.push_back(word);
        }
        return found;
    }
    std::vector<std::string> guesses(std::string_view word) override {
        std::unique_lock lock(mutex_);
        ++guessCalls_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return guessesOpen_; });
        return {std::string(word.substr(0, word.size() - 1))};
    }

    void openReading() { open(readingOpen_); }
    void openGuesses() { open(guessesOpen_); }
    void awaitGuessStarted() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return guessCalls_ > 0; });
    }
    int completionCalls() {
        std::lock_guard lock(mutex_);
        return completionCalls_;
    }
    int guessCalls() {
        std::lock_guard lock(mutex_);
        return guessCalls_;
    }
    std::thread::id readOn() {
        std::lock_guard lock(mutex_);
        return readOn_;
    }

private:
    inline static const Words kWords = {"help", "helper", "select", "selection", "word", "words", "wordy",
                                        "zebra", "zebras", "alpha", "alphas"};

    void open(bool& gate) {
        {
            std::lock_guard lock(mutex_);
            gate = true;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> loaded_ = false;
    bool readingOpen_;
    bool readingFails_;
    bool guessesOpen_ = false;
    int completionCalls_ = 0;
    int guessCalls_ = 0;
    std::thread::id readOn_;
};

/// Background jobs on threads of their own, joined when the test ends.
class Workers {
public:
    ~Workers() { join(); }
    app::CompletionAction::Background background() {
        return [this](std::function<void()> job) {
            std::lock_guard lock(mutex_);
            // A job's failure is noted, as the application's workers log it.
            threads_.emplace_back([this, job = std::move(job)] {
                try {
                    job();
                } catch (const std::exception&) {
                    ++failures_;
                }
            });
            ++jobs_;
            return true;
        };
    }
    /// Jobs handed over so far.
    int jobs() {
        std::lock_guard lock(mutex_);
        return jobs_;
    }
    int failures() const { return failures_; }
    void join() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& thread : threads) thread.join();
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
    int jobs_ = 0;
    std::atomic<int> failures_ = 0;
};

TEST(CompletionActionTest, ASlowLookupGivesTheBarNoCompletionsAndItsLateAnswerComesOnlyWithTheNextSelection) {
    Workers workers;
    auto dictionary = std::make_shared<GatedDictionary>();
    const auto action = std::make_shared<const app::CompletionAction>(
        dictionary, app::CompletionAction::Options{.background = workers.background()});
    dictionary->isAvailable();
    // "helpp" starts nothing in the word list: only Hunspell's guesses, which take long.
    action->prewarm("helpp");
    dictionary->awaitGuessStarted();
    const auto searched = dictionary->completionCalls();
    const core::ActionList bar{action};
    EXPECT_FALSE(action->isEnabled(completionContext("helpp"))) << "the bar does not wait";
    EXPECT_TRUE(app::PopupBarLayout::resolveCompletions(bar, completionContext("helpp")).empty());
    EXPECT_EQ(dictionary->completionCalls(), searched) << "the word list that had none is not searched again";
    dictionary->openGuesses();
    workers.join();
    // The answer was too late for that bar; the next selection of the word shows it at once,
    // without asking again.
    EXPECT_TRUE(action->isEnabled(completionContext(" helpp\n")));
    EXPECT_EQ(app::PopupBarLayout::resolveCompletions(bar, completionContext("helpp")), Words{"help"});
    EXPECT_EQ(dictionary->guessCalls(), 1);
    // Performing waits for its lookup, on the worker, rather than pasting nothing.
    const auto pasted = action->perform(completionContext("wordq"));
    ASSERT_TRUE(pasted.is<core::result::Paste>());
    EXPECT_EQ(pasted.as<core::result::Paste>()->text, "word");
}

TEST(CompletionActionTest, OnTheMainThreadAWordsGuessesGoToTheWorkerAfterTheTurnThatAskedUnlessPerformingOrABudgetWaits) {
    const core::ScopedMainQueue queue;
    Workers workers;
    auto dictionary = std::make_shared<GatedDictionary>();
    dictionary->isAvailable();
    const auto action = std::make_shared<const app::CompletionAction>(
        dictionary, app::CompletionAction::Options{.background = workers.background()});
    // The selection's prewarm and the showing's questions wake no worker.
    action->prewarm("helpp");
    EXPECT_FALSE(action->isEnabled(completionContext("helpp")));
    EXPECT_EQ(workers.jobs(), 0);
    queue.drain();
    EXPECT_EQ(workers.jobs(), 1);
    dictionary->openGuesses();
    workers.join();
    EXPECT_TRUE(action->isEnabled(completionContext("helpp")));

    // Performing on the main thread waits for the answer: it hands over the queued job itself,
    // and the queued hand-over then finds nothing to do.
    action->prewarm("wordq");
    const auto pasted = action->perform(completionContext("wordq"));
    ASSERT_TRUE(pasted.is<core::result::Paste>());
    EXPECT_EQ(pasted.as<core::result::Paste>()->text, "word");
    queue.drain();
    workers.join();
    EXPECT_EQ(workers.jobs(), 2);
    EXPECT_EQ(dictionary->guessCalls(), 2);

    // A bar that may wait for the guesses has them started at once.
    const app::CompletionAction patient(dictionary, {.background = workers.background(),
                                                     .lookupBudget = std::chrono::seconds(60)});
    EXPECT_TRUE(patient.isEnabled(completionContext("zebraq")));
    EXPECT_EQ(workers.jobs(), 3);
    EXPECT_EQ(queue.drain(), 0u);
}

TEST(CompletionActionTest, TheBarWaitsForALookupWithinItsBudgetOnly) {
    Workers workers;
    auto dictionary = std::make_shared<GatedDictionary>();
    dictionary->isAvailable();
    // Within a generous budget the guesses that come make the bar.
    const app::CompletionAction patient(
        dictionary, {.background = workers.background(), .lookupBudget = std::chrono::seconds(60)});
    patient.prewarm("wordz");
    std::thread opener([&] {
        dictionary->awaitGuessStarted();
        dictionary->openGuesses();
    });
    EXPECT_EQ(patient.fetchCompletions("wordz"), Words{"word"});
    opener.join();
    // Past a short budget the bar goes on without them.
    auto closed = std::make_shared<GatedDictionary>();
    closed->isAvailable();
    const app::CompletionAction hurried(closed, {.background = workers.background(),
                                                 .lookupBudget = std::chrono::milliseconds(20)});
    hurried.prewarm("selectx");
    EXPECT_TRUE(hurried.fetchCompletions("selectx").empty());
    closed->openGuesses();
}

TEST(CompletionActionTest, TheLastEightWordsAreKeptMostRecentlyUsedFirst) {
    auto dictionary = std::make_shared<GatedDictionary>();
    const app::CompletionAction action(dictionary);
    const Words words = {"he", "hel", "se", "sel", "wo", "wor", "ze", "zeb"};
    static_assert(app::CompletionAction::keptWords == 8);
    for (const auto& word : words) EXPECT_FALSE(action.fetchCompletions(word).empty()) << word;
    const auto asked = dictionary->completionCalls();
    EXPECT_EQ(action.fetchCompletions("he"), (Words{"help", "helper"}));
    EXPECT_EQ(dictionary->completionCalls(), asked) << "a kept word is not looked up again";
    // A ninth word pushes out the least recently used one ("hel"; "he" was just used).
    action.fetchCompletions("al");
    action.fetchCompletions("he");
    EXPECT_EQ(dictionary->completionCalls(), asked + 1);
    action.fetchCompletions("hel");
    EXPECT_EQ(dictionary->completionCalls(), asked + 2);
}

TEST(CompletionActionTest, TheDictionaryIsReadAheadOnTheWorkerAndABarDuringTheReadDoesNotWait) {
    Workers workers;
    auto dictionary = std::make_shared<GatedDictionary>(/*readingOpen=*/false);
    const app::CompletionAction action(dictionary, {.background = workers.background()});
    action.readAhead();
    // The first words come while the dictionary is still being read: one with completions,
    // one that needs guesses, one that only the bar asks about.
    action.prewarm("sel");
    action.prewarm("wordz");
    EXPECT_FALSE(action.isEnabled(completionContext("sel")));
    EXPECT_FALSE(action.isEnabled(completionContext("zeb")));
    EXPECT_FALSE(dictionary->isLoaded());
    EXPECT_EQ(workers.jobs(), 1) << "the reading looks them up once it has read, rather than beside it";
    dictionary->openReading();
    dictionary->openGuesses();
    workers.join();
    EXPECT_TRUE(dictionary->isLoaded());
    EXPECT_NE(dictionary->readOn(), std::this_thread::get_id());
    const auto asked = dictionary->completionCalls();
    EXPECT_EQ(action.fetchCompletions("sel"), (Words{"select", "selection"}));
    EXPECT_EQ(action.fetchCompletions("wordz"), Words{"word"});
    EXPECT_EQ(action.fetchCompletions("zeb"), (Words{"zebra", "zebras"}));
    EXPECT_EQ(dictionary->completionCalls(), asked) << "answered by the reading's lookups";
    EXPECT_EQ(dictionary->guessCalls(), 1);
    // Once read, a word with no completions goes to a worker of its own.
    action.prewarm("zebrq");
    workers.join();
    EXPECT_EQ(workers.jobs(), 2);
    EXPECT_EQ(action.fetchCompletions("zebrq"), Words{"zebr"});
}

TEST(CompletionActionTest, AReadingThatFailsStillAnswersTheWordsThatWaitedForIt) {
    Workers workers;
    auto dictionary = std::make_shared<GatedDictionary>(/*readingOpen=*/false, /*readingFails=*/true);
    const app::CompletionAction action(dictionary, {.background = workers.background()});
    action.readAhead();
    action.prewarm("sel");
    dictionary->openReading();
    workers.join();
    EXPECT_EQ(workers.failures(), 1) << "the failure still reaches the worker's log";
    EXPECT_TRUE(action.fetchCompletions("sel").empty());
    // Performing waits for the word's answer: it has one, so it does not wait for ever.
    EXPECT_TRUE(action.perform(completionContext("sel")).is<core::result::None>());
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
