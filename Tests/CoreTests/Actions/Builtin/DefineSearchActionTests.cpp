/*
 * Tests the dictionary and web search actions on top of in-memory settings. The dictionary fixture
 * injects a lookup that counts its calls, so the tests can tell a term rejected beforehand from
 * one that was looked up without success. The search tests follow a URL template from the action's
 * option through the global setting to the default, check how the query is encoded, and verify the
 * list of preset engines.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Core/Actions/Builtin/DefineAction.hpp"
#include "Core/Actions/Builtin/SearchAction.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "CoreTests/Actions/TestActions.hpp"
#include "CoreTests/Actions/Builtin/ScopedLocale.hpp"

namespace core {
namespace {

ActionContext contextWith(std::string text, std::optional<std::string> bundleID = "org.example.Editor") {
    return testsupport::contextWithText(std::move(text), std::move(bundleID));
}

class DefineActionTest : public testing::Test {
  protected:
    DefineAction action() {
        // The lookup captures the fixture, so an action made here must not outlive it. Changing
        // the settings afterwards still affects the action, which the tests below use.
        return DefineAction(
            [this](const std::string& term) -> std::optional<std::string> {
                ++lookups;
                // An empty definition and a missing one are separate answers of the lookup, and
                // the action has to treat both as nothing to show.
                if (term == "empty") return "";
                if (term == "unknown" || term == "www.example.com") return std::nullopt;
                return "definition of " + term;
            },
            settings);
    }
    void openInApp(const std::string& value) {
        settings.set(SettingKeys::actionOption("builtin.define", "openInDictionaryApp", ""), value);
    }

    DefaultSettingsStore settings{std::make_shared<InMemorySettingsBackend>()};
    // Atomic, so that the count holds even if the lookup is called from another thread.
    std::atomic<int> lookups = 0;
};

TEST_F(DefineActionTest, EnablementFilters) {
    const testsupport::ScopedLocale locale("ja_JP");
    struct Case {
        std::string text;
        bool enabled;
        // Kept apart from enabled: "two words" is refused without a lookup, while "unknown" is
        // refused because its lookup found nothing.
        bool looksUp;
    };
    // Forty characters pass and 41 do not. Digits alone, operators, slashes and web addresses are
    // turned away before the lookup, so ordinary selections do not cost a dictionary query. A
    // hyphen is accepted, as in "well-known".
    const Case cases[] = {
        {"serendipity", true, true},
        {"  serendipity \n", true, true},
        {"well-known", true, true},
        {"two words", false, false},
        {"two\nwords", false, false},
        {std::string(41, 'a'), false, false},
        {std::string(40, 'a'), true, true},
        {"2024", false, false},
        {"3+4", false, false},
        {"and/or", false, false},
        {"a=b", false, false},
        {"50%off", false, false},
        {"HTTP://example", false, false},
        {"https://x", false, false},
        {"www.example.com", false, false},
        {"日本語勉強", false, false},  // the tokenizer finds two words
        {"한국어", true, true},
        {"unknown", false, true},
        {"empty", false, true},
        {"", false, false},
    };
    const auto define = action();
    for (const auto& c : cases) {
        // The fixture's counter is shared by all rows, so it has to start from zero for each one.
        lookups = 0;
        EXPECT_EQ(define.isEnabled(contextWith(c.text)), c.enabled) << c.text;
        EXPECT_EQ(lookups > 0, c.looksUp) << c.text;
    }
}

TEST_F(DefineActionTest, ResultsWithAndWithoutTheDictionaryApplication) {
    const auto define = action();
    const auto text = define.perform(contextWith(" word\n"));
    ASSERT_TRUE(text.is<result::Text>());
    EXPECT_EQ(text.as<result::Text>()->text, "definition of word");
    EXPECT_TRUE(define.perform(contextWith("empty")).is<result::None>());
    EXPECT_TRUE(define.perform(contextWith("unknown")).is<result::None>());

    // Of the values tried, just "true" in some letter case switches the option on. With "1" or
    // "yes" the action still depends on the lookup and refuses "unknown".
    for (const char* off : {"1", "yes", "false"}) {
        openInApp(off);
        EXPECT_FALSE(define.isEnabled(contextWith("unknown"))) << off;
    }
    openInApp("TRUE");
    lookups = 0;
    EXPECT_TRUE(define.isEnabled(contextWith("unknown")));
    // With the dictionary application chosen, the action is offered without asking the lookup, so
    // even a term it does not know can be opened there.
    EXPECT_EQ(lookups, 0);
    const auto opened = define.perform(contextWith("café"));
    ASSERT_TRUE(opened.is<result::OpenURL>());
    // The accented letter is percent-encoded from its two UTF-8 bytes, C3 and A9.
    EXPECT_EQ(opened.as<result::OpenURL>()->url.string(), "x-dictionary:d:caf%C3%A9");
    EXPECT_EQ(DefineAction::dictionaryURL("a b")->string(), "x-dictionary:d:a%20b");
    EXPECT_FALSE(DefineAction::dictionaryURL(""));
    // Opening in the application still needs a term: blanks trim to nothing and give no result.
    EXPECT_TRUE(define.perform(contextWith("  ")).is<result::None>());

    const DefineAction withoutLookup(nullptr, settings);
    // The option is switched off first, because the application route does not ask the lookup and
    // would enable the action without one.
    openInApp("false");
    EXPECT_FALSE(withoutLookup.isEnabled(contextWith("word")));
}

class SearchActionTest : public testing::Test {
  protected:
    // Performs a search and returns the address it would open; a different result type is recorded
    // as a failure and yields an empty string.
    std::string searched(const std::string& text) {
        const auto result = SearchAction(settings).perform(contextWith(text));
        if (const auto* open = result.as<result::OpenURL>()) return open->url.string();
        ADD_FAILURE() << "not an openURL result";
        return {};
    }
    void setOption(const std::string& value) {
        settings.set(SettingKeys::actionOption("builtin.search", "url", ""), value);
    }

    DefaultSettingsStore settings{std::make_shared<InMemorySettingsBackend>()};
};

TEST_F(SearchActionTest, TemplatesAndEncoding) {
    EXPECT_EQ(searched("  two words\n"), "https://www.google.com/search?q=two%20words");
    // These characters have a meaning of their own in a URL. Left as they are, "#" would cut the
    // query short and "&" would start a new parameter.
    EXPECT_EQ(searched("a#b?c=d&e+f"), "https://www.google.com/search?q=a%23b%3Fc%3Dd%26e%2Bf");

    struct Case {
        std::optional<std::string> option;
        std::optional<std::string> global;
        std::string expected;
    };
    // The rows share one store and build on each other, as nullopt leaves the previous value in
    // place. The last row therefore runs with the global template still empty from the row before;
    // its option lacks the {query} placeholder and is passed over, which leads to the default. The
    // order of the rows matters.
    const Case cases[] = {
        {"https://duckduckgo.com/?q={query}&ia={query}", std::nullopt, "https://duckduckgo.com/?q=x%20y&ia=x%20y"},
        {"", "https://www.bing.com/search?q={query}", "https://www.bing.com/search?q=x%20y"},
        {"", "", "https://www.google.com/search?q=x%20y"},
        {"https://example.com", std::nullopt, "https://www.google.com/search?q=x%20y"},
    };
    for (const auto& c : cases) {
        if (c.option) setOption(*c.option);
        if (c.global) settings.set(SettingKeys::searchURL(), *c.global);
        EXPECT_EQ(searched("x y"), c.expected);
    }

    // This template does contain the placeholder, so it is not passed over like the one above. It
    // fails later, when no URL can be made of it, and the user gets a failure instead of a silent
    // switch to the default engine.
    setOption("not a url {query}");
    const auto failure = SearchAction(settings).perform(contextWith("x"));
    ASSERT_TRUE(failure.is<result::Failure>());
    EXPECT_EQ(failure.as<result::Failure>()->error.code(), 1);
}

TEST_F(SearchActionTest, EnablementBrowserAndPresets) {
    const SearchAction search(settings);
    EXPECT_FALSE(search.isEnabled(contextWith(" \n")));
    EXPECT_TRUE(search.isEnabled(contextWith(" x")));
    // When the text was selected in a browser, the search opens in that same application rather
    // than in the default one.
    const auto inBrowser = search.perform(contextWith("x", "com.google.Chrome"));
    ASSERT_TRUE(inBrowser.is<result::OpenURLInApp>());
    EXPECT_EQ(inBrowser.as<result::OpenURLInApp>()->appBundleIdentifier, "com.google.Chrome");
    EXPECT_EQ(search.actionOptions().at(0).defaultValue, SearchEnginePreset::defaultURLTemplate());

    const auto& all = SearchEnginePreset::all();
    // Fatal on purpose: the loop below indexes pathsAndKeys by position in this list, so a ninth
    // preset would read past its eight pairs.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all.front(), SearchEnginePreset::google());
    EXPECT_EQ(SearchEnginePreset::defaultURLTemplate(), SettingKeys::defaultSearchURL);
    // Listed in the order of the presets, so the test also fixes that order.
    const std::pair<const char*, const char*> pathsAndKeys[] = {
        {"/search?q=", "google"}, {"/?q=", "duckduckgo"}, {"/search?q=", "kagi"},   {"/search?q=", "brave"},
        {"/search?q=", "bing"},   {"/search?q=", "ecosia"}, {"/s?wd=", "baidu"}, {"/search?p=", "yahoojapan"},
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].id, pathsAndKeys[i].second);
        EXPECT_TRUE(all[i].urlTemplate.starts_with("https://")) << all[i].urlTemplate;
        EXPECT_TRUE(all[i].urlTemplate.ends_with(std::string(pathsAndKeys[i].first) + "{query}")) << all[i].urlTemplate;
    }
    // Identifiers compare exactly, so the capital letter finds nothing.
    EXPECT_FALSE(SearchEnginePreset::preset("Google"));
    EXPECT_EQ(SearchEnginePreset::preset("yahoojapan")->displayName, "Yahoo! JAPAN");
    EXPECT_EQ(SearchEnginePreset::presetMatching(SearchEnginePreset::baidu().urlTemplate), SearchEnginePreset::baidu());
    // A template is recognised as a preset only if it is identical; a single trailing blank
    // already makes it a custom one.
    EXPECT_FALSE(SearchEnginePreset::presetMatching(SearchEnginePreset::baidu().urlTemplate + " "));
}

}  // namespace
}  // namespace core
