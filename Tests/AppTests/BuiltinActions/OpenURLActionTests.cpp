/*
 * Checks how a link is found in selected text and what opening it yields. The tests cover three
 * steps: extractFirstURL picks the earliest link in a text, cleanURLString strips the prose that
 * clings to its end, and perform turns the link into a result that depends on the source app. One
 * helper builds a context from a text and an optional source, the other flattens a found URL to an
 * optional string. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Core/Actions/ActionError.hpp"
#include "QuorinAction/BuiltinActions/OpenURLAction.hpp"

namespace {

core::ActionContext urlContext(std::string text, std::optional<std::string> source = std::nullopt) {
    core::ActionContext context;
    context.selection.text = std::move(text);
    context.selection.sourceApp.bundleIdentifier = std::move(source);
    return context;
}

// Keeps the optional around the string, so that a missing link and a wrong one both fail the same
// plain comparison.
std::optional<std::string> firstURL(const std::string& text) {
    auto url = app::OpenURLAction::extractFirstURL(text);
    return url ? std::optional<std::string>(url->string()) : std::nullopt;
}

TEST(OpenURLActionTest, FindsTheFirstWebAddress) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"balanced parentheses kept, the sentence's dropped", "See (https://en.wikipedia.org/wiki/Foo_(bar)).",
         "https://en.wikipedia.org/wiki/Foo_(bar)"},
        {"a bare domain is made secure", "example.com", "https://example.com"},
        {"a bare domain with a path in prose", "Go to www.example.org/docs, then stop.", "https://www.example.org/docs"},
        {"a written http stays, whatever its case", "HTTP://example.com", "http://example.com"},
        {"localhost alone", "  LocalHost \n", "http://localhost"},
        {"localhost with a port and a path", "run localhost:3000/x now", "http://localhost:3000/x"},
        {"localhost with only a path", "(localhost/admin)", "http://localhost/admin"},
        {"localhost in prose without port or path", "my localhost is down", std::nullopt},
        {"four numbers without a port", "1.2.3.4", std::nullopt},
        {"four numbers with a port", "1.2.3.4:80", "http://1.2.3.4:80"},
        {"a private address keeps its port", "at 192.168.1.20:8080/status.", "http://192.168.1.20:8080/status"},
        {"a 10.x address without a port", "host 10.0.0.7 is up", "http://10.0.0.7"},
        {"a version number is no link", "version 1.2.3 of it", std::nullopt},
        {"a file name is no link", "open notes.txt", std::nullopt},
        {"only a mail address", "write to bob@example.com", std::nullopt},
        {"only a mail link", "mailto:bob@example.com", std::nullopt},
        {"a mail address before a link", "bob@example.com or https://example.net", "https://example.net"},
        {"another scheme is skipped", "ftp://example.com/file", std::nullopt},
        {"the earliest wins, whoever found it", "localhost:8080 and https://example.com",
         "http://localhost:8080"},
        {"same start: the longer wins", "192.168.0.1:3000/path", "http://192.168.0.1:3000/path"},
        {"typographic quotes around a link", "“https://example.com/a”", "https://example.com/a"},
        {"non-ASCII path characters are encoded", "https://de.wikipedia.org/wiki/Köln",
         "https://de.wikipedia.org/wiki/K%C3%B6ln"},
        {"a non-ASCII domain in its ASCII form", "bücher.de", "https://xn--bcher-kva.de"},
        {"empty", "", std::nullopt},
        {"white space only", " \n\t", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstURL(c.text), c.expected);
    }
}

TEST(OpenURLActionTest, SearchesOnlyTheFirstTwoThousandCharacters) {
    // Characters, not bytes or scalars: an emoji sequence of five scalars counts as one.
    std::string prose;
    // Each round adds two characters, the emoji and a space, so the link starts after 1800 and
    // ends at 1819, within the 2000. Counted in scalars it would start after 5400, out of reach.
    for (int i = 0; i < 900; ++i) prose += "👩‍👩‍👧 ";
    EXPECT_EQ(firstURL(prose + "https://example.com"), "https://example.com");
    // 1980 letters, a space and the 19 characters of the link make exactly 2000, so the link still
    // fits whole.
    EXPECT_EQ(firstURL(std::string(1980, 'x') + " https://example.com"), "https://example.com");
    // The letters alone use up the limit, so the link lies wholly beyond it.
    EXPECT_EQ(firstURL(std::string(2000, 'x') + " https://example.com"), std::nullopt);
    // The limit bounds the search, not the selection: a link at the start is found however much
    // text follows.
    EXPECT_EQ(firstURL("https://example.com " + std::string(10'000'000, 'x')), "https://example.com");
}

TEST(OpenURLActionTest, CleaningRemovesTrailingProse) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // A closing bracket goes only while it outnumbers its opening partner: in [c]] two close and
    // one opens, so one is dropped and [c] stays. A text made only of removable characters ends up
    // empty, which is a valid answer.
    const Case cases[] = {
        {"sentence punctuation", "https://a.b/c.,;:!?", "https://a.b/c"},
        {"an unbalanced parenthesis", "https://a.b/c)", "https://a.b/c"},
        {"a balanced one", "https://a.b/(c)", "https://a.b/(c)"},
        {"brackets", "https://a.b/[c]]", "https://a.b/[c]"},
        {"typographic closing quotes", "https://a.b/c’”", "https://a.b/c"},
        {"nothing left", ".)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::OpenURLAction::cleanURLString(c.text), c.expected);
    }
}

// Follows one link through perform with a browser as source, with no source and with a text
// editor. The browser gets the link back in OpenURLInApp under its own identifier; the other two
// yield a plain OpenURL.
TEST(OpenURLActionTest, ResultsFollowTheSource) {
    const app::OpenURLAction action;
    EXPECT_TRUE(action.isEnabled(urlContext("see example.com")));
    EXPECT_FALSE(action.isEnabled(urlContext("mailto:bob@example.com")));

    const auto inBrowser = action.perform(urlContext("see example.com", "firefox-esr"));
    // The type is asserted first because the next lines dereference the pointer from as: ASSERT
    // leaves the test at once, where EXPECT would carry on into them.
    ASSERT_TRUE(inBrowser.is<core::result::OpenURLInApp>());
    EXPECT_EQ(inBrowser.as<core::result::OpenURLInApp>()->url.string(), "https://example.com");
    EXPECT_EQ(inBrowser.as<core::result::OpenURLInApp>()->appBundleIdentifier, "firefox-esr");

    for (const auto& source : {std::optional<std::string>(), std::optional<std::string>("org.gnome.TextEditor")}) {
        const auto opened = action.perform(urlContext("see example.com", source));
        ASSERT_TRUE(opened.is<core::result::OpenURL>());
        EXPECT_EQ(opened.as<core::result::OpenURL>()->url.string(), "https://example.com");
    }

    // perform does not depend on isEnabled having been asked first: a text without a link gives a
    // Failure with code 1.
    const auto missing = action.perform(urlContext("no link here"));
    ASSERT_TRUE(missing.is<core::result::Failure>());
    EXPECT_EQ(missing.as<core::result::Failure>()->error,
              core::Error(std::string(core::actionErrorDomain), 1, "No valid URL found in selection."));
}

}  // namespace
