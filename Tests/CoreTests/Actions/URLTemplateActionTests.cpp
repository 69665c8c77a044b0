/*
 * Follows a URL template from the selected text to the result that opens it. The tests cover how
 * placeholders are filled and encoded, whether the URL opens in the source browser or by default,
 * what decides that the action is enabled, and which chrome it reports. With rules in play the
 * caller has to work out the match and store it in the context before calling perform.
 */
#include <gtest/gtest.h>

#include "Core/Actions/URLTemplateAction.hpp"

namespace core {
namespace {

// The default source app is no browser, so an action run with it yields a plain OpenURL.
ActionContext templateContext(std::string text, std::optional<std::string> bundleID = "org.example.Editor") {
    ActionContext context;
    context.selection.text = std::move(text);
    context.selection.sourceApp.bundleIdentifier = std::move(bundleID);
    return context;
}

URLTemplateAction makeAction(std::string urlTemplate, std::optional<std::string> pattern = std::nullopt,
                             std::optional<ExtensionActionRules> rules = std::nullopt) {
    return URLTemplateAction("com.example.pkg.search", "Search", ActionIcon::symbol("magnifyingglass"),
                             std::move(urlTemplate), std::move(pattern), std::nullopt, std::move(rules));
}

// The failure is non-fatal, so the test goes on and the caller's comparison with the empty string
// fails as well.
std::string openedURL(const ActionResult& result) {
    if (const auto* open = result.as<result::OpenURL>()) return open->url.string();
    ADD_FAILURE() << "not an openURL result";
    return {};
}

TEST(URLTemplateActionTest, FillsTheTemplateWithEncodedValues) {
    const auto action = makeAction("https://example.com/s?q={text}&m={matched}");
    // Without rules both placeholders receive the trimmed text. A space becomes %20 and a literal
    // plus %2B, so neither can be confused with the other in a query.
    EXPECT_EQ(openedURL(action.perform(templateContext("  two words &+\n"))),
              "https://example.com/s?q=two%20words%20%26%2B&m=two%20words%20%26%2B");

    // The match found by the rules reaches the template: {text} is the untrimmed selection.
    ExtensionActionRules rules;
    rules.requirements = ActionRequirements{.regex = "(\\d+)-(\\d+)"};
    // Captures can be written as {1} or {capture2}. On " 12-34 é" they give 12 and 34, and
    // {matched} gives 12-34 without the blanks around it.
    const auto captured =
        makeAction("https://example.com/{1}/{capture2}?m={matched}&t={text}", std::nullopt, rules);
    auto context = templateContext(" 12-34 é");
    ASSERT_TRUE(captured.isEnabled(context));
    // isEnabled cannot store what it found, as it takes the context as const, so the match is
    // fetched and set here.
    context.match = captured.matchInfo(context);
    EXPECT_EQ(openedURL(captured.perform(context)), "https://example.com/12/34?m=12-34&t=%2012-34%20%C3%A9");
}

TEST(URLTemplateActionTest, RoutesToTheSourceBrowserAndRejectsInvalidURLs) {
    const auto action = makeAction("https://example.com/?q={text}");
    const auto inBrowser = action.perform(templateContext("x", "com.google.Chrome"));
    ASSERT_TRUE(inBrowser.is<result::OpenURLInApp>());
    EXPECT_EQ(inBrowser.as<result::OpenURLInApp>()->url.string(), "https://example.com/?q=x");
    EXPECT_EQ(inBrowser.as<result::OpenURLInApp>()->appBundleIdentifier, "com.google.Chrome");
    EXPECT_TRUE(action.perform(templateContext("x", std::nullopt)).is<result::OpenURL>());

    // Only inserted values are encoded. The blank in the template's fixed part makes the URL
    // invalid, which gives an empty result and no exception.
    EXPECT_TRUE(makeAction("https://example.com/a b?q={text}").perform(templateContext("x")).is<result::None>());
}

TEST(URLTemplateActionTest, EnablementComesFromRulesElseItsOwnPattern) {
    const auto plain = makeAction("https://example.com/{text}");
    EXPECT_FALSE(plain.isEnabled(templateContext(" \n")));
    EXPECT_TRUE(plain.isEnabled(templateContext("a")));
    EXPECT_EQ(plain.matchInfo(templateContext("a")), (ActionMatchInfo{"a", "a", {}, "org.example.Editor"}));

    // The pattern sees trimmed text: " 42 " passes as 42.
    const auto patterned = makeAction("https://example.com/{text}", "^\\d+$");
    EXPECT_TRUE(patterned.isEnabled(templateContext(" 42 ")));
    EXPECT_FALSE(patterned.isEnabled(templateContext("4a")));

    ExtensionActionRules rules;
    rules.requirements = ActionRequirements{.requiresSelection = false};
    // Once rules are given the pattern no longer counts: 4a fails ^\d+$ and is enabled all the
    // same.
    const auto ruled = makeAction("https://example.com/{text}", "^\\d+$", rules);
    EXPECT_TRUE(ruled.isEnabled(templateContext("")));
    EXPECT_TRUE(ruled.isEnabled(templateContext("4a")));
}

TEST(URLTemplateActionTest, DerivesItsChromeUnlessGiven) {
    ActionChrome::Fields expected;
    expected.badge = ActionChrome::Badge::url();
    // The whole action id serves as the package id; its last part is not cut off.
    expected.source = ActionChrome::Source::extensionPkg("com.example.pkg.search");
    EXPECT_EQ(makeAction("https://x").chrome(), ActionChrome(expected));

    ActionChrome::Fields given;
    given.showsLoading = true;
    const URLTemplateAction withChrome("id", "T", ActionIcon::symbol("s"), "https://x", std::nullopt,
                                       ActionChrome(given));
    EXPECT_EQ(withChrome.chrome(), ActionChrome(given));
    EXPECT_FALSE(withChrome.rules());
}

}  // namespace
}  // namespace core
