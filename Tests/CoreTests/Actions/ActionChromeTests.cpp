/*
 * Checks the JSON form of ActionChrome in both directions. Decoding is tolerant of unknown names
 * in some members and strict about missing or mistyped ones, and the two case tables mark that
 * border. Both build their input from one minimal object, so a row shows just the member it
 * changes. Encoding is then checked by a round trip through text and by its exact shape.
 */
#include <gtest/gtest.h>

#include "Core/Actions/ActionChrome.hpp"

namespace {

using namespace core;
using Badge = ActionChrome::Badge;
using Source = ActionChrome::Source;
using json::Json;

// The members every stored chrome must carry; a case adds or replaces members.
Json minimalChrome(const Json& overrides = Json::object()) {
    // These values match a default ActionChrome, so a case that changes nothing must decode to
    // ActionChrome().
    Json object = {{"badge", "none"},      {"rowStyle", "standard"},         {"popupBehavior", "perform"},
                   {"source", "builtin"},  {"requiresLiveSelection", false}, {"launchesAI", false},
                   {"showsLoading", false}};
    // Replaces whole members and does not merge nested objects, so an override for "badge" has to
    // give the complete badge.
    for (const auto& [key, value] : overrides.items()) object[key] = value;
    return object;
}

// An inline result needs something to show, so a missing kind becomes text. A kind that was given,
// such as file, is kept, and a chrome that is not inline stays at none.
TEST(ActionChrome, InlineResultWithoutOutputKindProducesText) {
    EXPECT_EQ(ActionChrome({.isInlineResult = true}).outputKind(), ExtensionOutputKind::text);
    EXPECT_EQ(ActionChrome({.isInlineResult = true, .outputKind = ExtensionOutputKind::file}).outputKind(),
              ExtensionOutputKind::file);
    EXPECT_EQ(ActionChrome({.isInlineResult = false}).outputKind(), ExtensionOutputKind::none);
}

// Covers input that is odd but accepted. An unknown output kind or recommended result falls back
// to its default, and an unknown badge or source string is read as a package label.
TEST(ActionChrome, DecodesLeniently) {
    struct Case {
        const char* name;
        Json overrides;
        ActionChrome expected;
    };
    // A few rows are easy to misread. With both custom and extensionPkg present, custom wins
    // although it is written second. For a source, packageID is preferred to _0, and an empty
    // package object gives the default. An output kind of "none" or "video" together with the
    // inline flag ends as text, because the rule for inline results applies after decoding too.
    const Case cases[] = {
        {"only the required members", Json::object(), ActionChrome()},
        {"badge bare names", {{"badge", "script"}}, ActionChrome({.badge = Badge::script()})},
        {"badge with prefix",
         {{"badge", "extensionPkg:com.a"}},
         ActionChrome({.badge = Badge::extensionPkg("com.a")})},
        {"badge any other string",
         {{"badge", "myPackage"}},
         ActionChrome({.badge = Badge::extensionPkg("myPackage")})},
        {"badge empty string", {{"badge", ""}}, ActionChrome({.badge = Badge::extensionPkg("")})},
        {"badge keyed object", {{"badge", {{"url", {}}}}}, ActionChrome({.badge = Badge::url()})},
        {"badge first key wins",
         {{"badge", {{"extensionPkg", "p"}, {"custom", 1}}}},
         ActionChrome({.badge = Badge::custom()})},
        {"badge package as string",
         {{"badge", {{"extensionPkg", "p"}}}},
         ActionChrome({.badge = Badge::extensionPkg("p")})},
        {"badge package as number", {{"badge", {{"extensionPkg", 3}}}}, ActionChrome()},
        {"badge unknown keys", {{"badge", {{"other", 1}}}}, ActionChrome()},
        {"source with prefix",
         {{"source", "extensionPkg:com.b"}},
         ActionChrome({.source = Source::extensionPkg("com.b")})},
        {"source any other string",
         {{"source", "pkg"}},
         ActionChrome({.source = Source::extensionPkg("pkg")})},
        {"source ai", {{"source", {{"ai", nullptr}}}}, ActionChrome({.source = Source::ai()})},
        {"source packageID before _0",
         {{"source", {{"extensionPkg", {{"_0", "x"}, {"packageID", "y"}}}}}},
         ActionChrome({.source = Source::extensionPkg("y")})},
        {"source _0",
         {{"source", {{"extensionPkg", {{"_0", "x"}}}}}},
         ActionChrome({.source = Source::extensionPkg("x")})},
        {"source empty package object", {{"source", {{"extensionPkg", Json::object()}}}}, ActionChrome()},
        {"source unknown keys", {{"source", Json::object()}}, ActionChrome()},
        {"output kind none but inline",
         {{"outputKind", "none"}, {"isInlineResult", true}},
         ActionChrome({.isInlineResult = true, .outputKind = ExtensionOutputKind::text})},
        {"unknown output kind inline",
         {{"outputKind", "video"}, {"isInlineResult", true}},
         ActionChrome({.isInlineResult = true, .outputKind = ExtensionOutputKind::text})},
        {"unknown output kind", {{"outputKind", "video"}}, ActionChrome()},
        {"output kind not a string", {{"outputKind", 2}}, ActionChrome()},
        {"output kind case-sensitive", {{"outputKind", "File"}}, ActionChrome()},
        {"recommended result",
         {{"recommendedResult", "paste-or-copy"}},
         ActionChrome({.recommendedResult = ExtensionResultDelivery::pasteOrCopy})},
        {"unknown recommended result", {{"recommendedResult", "pasteOrCopy"}}, ActionChrome()},
        {"recommended result not a string", {{"recommendedResult", true}}, ActionChrome()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole chrome, so a case also fails if its override disturbs a member it
        // does not name.
        EXPECT_EQ(ActionChrome::fromJson(minimalChrome(c.overrides)), c.expected);
    }
}

// Covers input that must throw. A required member may not be missing, flags must be real booleans,
// and unknown row styles or popup behaviors are refused rather than replaced by a default.
TEST(ActionChrome, RejectsBrokenChromes) {
    struct Case {
        const char* name;
        Json object;
    };
    Json withoutLoading = minimalChrome();
    // Taken out of a complete object, so the missing member is the single reason for the failure.
    withoutLoading.erase("showsLoading");
    Json withoutBadge = minimalChrome();
    withoutBadge.erase("badge");
    // Compare these with the lenient table. A badge package object without a label throws, while
    // the same empty object as a source is accepted. Optional members can fail too: a number as
    // loading message or the text "true" as inline flag throws, whereas an output kind of 2 just
    // falls back. "Perform" fails because names are case-sensitive.
    const Case cases[] = {
        {"missing showsLoading", withoutLoading},
        {"missing badge", withoutBadge},
        {"null badge", minimalChrome({{"badge", nullptr}})},
        {"badge package object without label",
         minimalChrome({{"badge", {{"extensionPkg", Json::object()}}}})},
        {"badge package label not a string", minimalChrome({{"badge", {{"extensionPkg", {{"_0", 1}}}}}})},
        {"badge number", minimalChrome({{"badge", 1}})},
        {"source array", minimalChrome({{"source", Json::array()}})},
        {"unknown row style", minimalChrome({{"rowStyle", "compact"}})},
        {"unknown popup behavior", minimalChrome({{"popupBehavior", "Perform"}})},
        {"flag as number", minimalChrome({{"launchesAI", 1}})},
        {"inline flag as string", minimalChrome({{"isInlineResult", "true"}})},
        {"loading message as number", minimalChrome({{"loadingMessage", 5}})},
        {"not an object", Json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ActionChrome::fromJson(c.object), Error);
    }
}

TEST(ActionChrome, EncodesCanonicallyAndRoundTrips) {
    // The second chrome sets every member to something other than its default, so a member lost in
    // encoding shows up. The third gives no output kind for an inline result and must come back
    // with the text kind it was given on construction.
    const ActionChrome chromes[] = {
        ActionChrome(),
        ActionChrome({.badge = Badge::extensionPkg("Pkg/1"),
                      .rowStyle = ActionChrome::RowStyle::actionGroup,
                      .popupBehavior = ActionChrome::PopupBehavior::showSubActions,
                      .source = Source::extensionPkg("com.example.pkg"),
                      .requiresLiveSelection = true,
                      .launchesAI = true,
                      .showsLoading = true,
                      .loadingMessage = "Working…",
                      .isInlineResult = true,
                      .outputKind = ExtensionOutputKind::dynamic,
                      .recommendedResult = ExtensionResultDelivery::save}),
        ActionChrome({.badge = Badge::custom(), .source = Source::ai(), .isInlineResult = true}),
        ActionChrome({.badge = Badge::url(),
                      .popupBehavior = ActionChrome::PopupBehavior::provideCompletions,
                      .source = Source::custom(),
                      .outputKind = ExtensionOutputKind::file}),
    };
    for (const ActionChrome& chrome : chromes) {
        SCOPED_TRACE(chrome.toJson().dump());
        // Goes through dumped text and back, not just through the Json object, so the non-ASCII
        // loading message has to survive as well.
        EXPECT_EQ(ActionChrome::fromJson(json::parseOrThrow(json::dump(chrome.toJson()))), chrome);
    }

    // A default chrome writes the required members plus isInlineResult. The loading message,
    // output kind and recommended result are left out when they have nothing to say.
    EXPECT_EQ(ActionChrome().toJson(), minimalChrome({{"isInlineResult", false}}));
    const Json full = chromes[1].toJson();
    // The label sits under "_0" for a badge but under "packageID" for a source. Stored data
    // depends on these keys, so the two must not be unified.
    EXPECT_EQ(full["badge"], Json({{"extensionPkg", {{"_0", "Pkg/1"}}}}));
    EXPECT_EQ(full["source"], Json({{"extensionPkg", {{"packageID", "com.example.pkg"}}}}));
    EXPECT_EQ(full["outputKind"], "dynamic");
    EXPECT_EQ(full["recommendedResult"], "save");
    EXPECT_EQ(full["rowStyle"], "actionGroup");
    EXPECT_EQ(full["popupBehavior"], "showSubActions");
}

}  // namespace
