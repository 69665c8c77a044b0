/*
 * Checks the translation between a JSON object and ActionRequirements in both directions. Decoding
 * accepts a primary camel-case key or, for some fields, an older dashed one, and throws on a value
 * of the wrong type; encoding writes the primary spelling alone. decode chains the parser and the
 * converter, and the decoding tests compare whole structs, so a field that is set by mistake also
 * fails.
 */
#include <gtest/gtest.h>

#include "Core/Extensions/Manifest/ActionRequirements.hpp"

namespace core {
namespace {

using json::Json;
using Mode = ActionRequirements::AppsMode;

ActionRequirements decode(const char* text) { return actionRequirementsFromJson(json::parseOrThrow(text)); }

TEST(ActionRequirementsTest, DecodesPrimaryAndLegacyKeys) {
    struct Case {
        const char* name;
        const char* json;
        ActionRequirements expected;
    };
    // Falling back depends on the primary key being missing or null, not on its value. An empty
    // value counts as present: regex "" and requiredOptions [] come out as an empty string and an
    // empty list, not as absent. The unknown key other is ignored.
    const Case cases[] = {
        {"empty object gives the defaults", "{}", ActionRequirements{}},
        {"legacy requires-selection alone", R"({"requires-selection": false})",
         ActionRequirements{.requiresSelection = false}},
        {"primary wins over legacy", R"({"requiresSelection": true, "requires-selection": false})",
         ActionRequirements{.requiresSelection = true}},
        {"null primary falls back to legacy", R"({"requiresSelection": null, "requires-selection": false})",
         ActionRequirements{.requiresSelection = false}},
        {"legacy apps-mode", R"({"apps-mode": "deny"})", ActionRequirements{.appsMode = Mode::deny}},
        {"legacy regex-negated and required-options",
         R"({"regex": "", "regex-negated": true, "required-options": ["key"]})",
         ActionRequirements{
             .regex = "", .regexNegated = true, .requiredOptions = std::vector<std::string>{"key"}}},
        {"every primary key",
         R"({"regex": "^a", "regexNegated": true, "apps": ["org.x", "org.y"], "appsMode": "deny",
             "requiresSelection": false, "requiredOptions": [], "expression": "hasSelection", "other": 1})",
         ActionRequirements{"^a", true, std::vector<std::string>{"org.x", "org.y"}, Mode::deny, false,
                            std::vector<std::string>{}, "hasSelection"}},
        {"nulls are absent", R"({"regex": null, "apps": null, "expression": null, "appsMode": null})",
         ActionRequirements{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.json), c.expected);
    }
}

TEST(ActionRequirementsTest, RejectsMistypedValues) {
    // Each text is well-formed JSON, so the throw comes from the conversion. A mistyped primary is
    // not rescued by a valid legacy key, as regexNegated "yes" shows, and 0 is not taken as false.
    const char* rejected[] = {
        R"({"appsMode": "Deny"})",
        R"({"apps-mode": "everywhere"})",
        R"({"regexNegated": "yes", "regex-negated": true})",
        R"({"requiresSelection": 0})",
        R"({"apps": ["org.x", 3]})",
        R"({"apps": "org.x"})",
        R"({"regex": 1})",
        R"({"required-options": [true]})",
        R"({"expression": false})",
        R"(["not an object"])",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decode(text), Error);
    }
}

TEST(ActionRequirementsTest, EncodesPrimaryKeysOnlyAndRoundTrips) {
    const auto legacy = decode(R"({"regex-negated": true, "apps-mode": "deny", "requires-selection": false,
                                   "required-options": ["a"]})");
    EXPECT_EQ(toJson(legacy),
              Json::parse(R"({"regexNegated": true, "appsMode": "deny", "requiresSelection": false,
                                              "requiredOptions": ["a"]})"));
    // The three fields with defaults are written even when unchanged; the optional ones are left
    // out when absent.
    EXPECT_EQ(toJson(ActionRequirements{}),
              Json::parse(R"({"regexNegated": false, "appsMode": "allow", "requiresSelection": true})"));

    // Positional initialisers follow the declaration order of the struct. Every optional field is
    // filled, so a key that is lost on either way shows up; the backslash also has to survive JSON
    // escaping.
    const ActionRequirements full{"\\d+",
                                  false,
                                  std::vector<std::string>{"org.x"},
                                  Mode::allow,
                                  true,
                                  std::vector<std::string>{"k"},
                                  "length(text) > 2"};
    EXPECT_EQ(actionRequirementsFromJson(json::parseOrThrow(json::dump(toJson(full)))), full);
}

TEST(ActionRequirementsTest, RawValuesAreExact) {
    EXPECT_EQ(fromRaw<Mode>("deny"), Mode::deny);
    EXPECT_EQ(fromRaw<Mode>("Allow"), std::nullopt);
    // Legacy spellings have enumerators of their own, and the match is case-sensitive.
    EXPECT_EQ(fromRaw<ActionRequirements::CodingKeys>("required-options"),
              ActionRequirements::CodingKeys::requiredOptionsDash);
    EXPECT_EQ(fromRaw<ActionRequirements::CodingKeys>("RegexNegated"), std::nullopt);
}

}  // namespace
}  // namespace core
