/*
 * Pins the JSON form of AppRule and RuleEngineConfig: which keys are written, what survives a
 * round trip through the rules file, and which texts are rejected with an Error. The settings
 * beside the bundle identifiers are optionals, and the tests keep an absent value apart from an
 * explicit false. The helpers id(), with() and hasSettingsBesidesDisabled() are checked on rules
 * built in memory.
 */
#include <gtest/gtest.h>

#include "Core/Rules/AppRule.hpp"
#include "Core/Rules/RuleEngineConfig.hpp"

namespace core {
namespace {

TEST(AppRuleTest, EncodingWritesOnlyPresentKeys) {
    AppRule rule;
    rule.bundleIdentifiers = {"org.example.App"};
    rule.denyPaste = true;
    const auto encoded = toJson(rule);
    // Collects the keys to show that unset fields are left out altogether, not written as null.
    std::vector<std::string> keys;
    for (const auto& [k, v] : encoded.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"bundle-identifiers", "deny-paste"}));
    EXPECT_EQ(encoded.at("deny-paste"), true);
}

TEST(AppRuleTest, FullRuleRoundTripsThroughTheRulesFile) {
    // Mixes false with true, so that an encoder which dropped false values would fail the
    // comparison below.
    AppRule full{{"org.example.*", ":menu-copy-apps:"},
                 false,
                 true,
                 true,
                 false,
                 SelectionRetrievalMode::browserScript,
                 SelectionGatePolicy::lenient()};
    // The opposite extreme: no identifiers and no settings. It must still come back equal, without
    // a null in the text.
    AppRule bare{{}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const RuleEngineConfig config{{full, bare}};
    const auto text = config.encode();
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(RuleEngineConfig::decode(text), config);
}

TEST(AppRuleTest, DecodingTreatsNullAsAbsentAndIgnoresUnknownKeys) {
    // A null decodes like a missing key, while an explicit false remains a value: hotkey-only ends
    // up holding false, not empty.
    const auto rule = appRuleFromJson(json::parseOrThrow(
        R"({"bundle-identifiers": ["a"], "disabled": null, "gate": null, "colour": "red", "hotkey-only": false})"));
    EXPECT_EQ(rule.bundleIdentifiers, std::vector<std::string>{"a"});
    EXPECT_FALSE(rule.disabled.has_value());
    EXPECT_FALSE(rule.gate.has_value());
    EXPECT_EQ(rule.hotkeyOnly, false);
}

TEST(AppRuleTest, MalformedRulesFilesAreRejected) {
    // The identifiers are required and must be a list, and a number does not pass for a boolean.
    // The enumerator spelling keyboardCopy is not a valid raw mode. One bad element rejects the
    // whole file, as the valid rule followed by 3 shows.
    const char* cases[] = {
        R"({"rules": [{"disabled": true}]})",
        R"({"rules": [{"bundle-identifiers": "a"}]})",
        R"({"rules": [{"bundle-identifiers": ["a"], "disabled": 1}]})",
        R"({"rules": [{"bundle-identifiers": ["a"], "retrieval-mode": "keyboardCopy"}]})",
        R"({"rules": [{"bundle-identifiers": ["a"], "gate": {"skipRoles": []}}]})",
        R"({"rules": [{"bundle-identifiers": ["a"]}, 3]})",
        R"({"rules": {}})",
        R"({"rule": []})",
        R"([])",
        "",
        "{\"rules\": [",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(RuleEngineConfig::decode(text), Error);
    }
}

TEST(AppRuleTest, IdentityAndCopies) {
    AppRule rule{{"first", "second"}, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt,        std::nullopt, std::nullopt};
    EXPECT_EQ(rule.id(), "first");
    EXPECT_FALSE(rule.hasSettingsBesidesDisabled());

    rule.gate = SelectionGatePolicy::defaultPolicy();
    EXPECT_TRUE(rule.hasSettingsBesidesDisabled());
    // with() replaces the identifiers and disabled and carries the other settings over, here the
    // gate.
    const auto copy = rule.with({"third"}, true);
    EXPECT_EQ(copy.bundleIdentifiers, std::vector<std::string>{"third"});
    EXPECT_EQ(copy.disabled, true);
    EXPECT_EQ(copy.gate, rule.gate);

    const AppRule empty{};
    // Without identifiers there is no stable identity: each call gives a different id, so do not
    // store it or look a rule up by it.
    EXPECT_NE(empty.id(), empty.id());
}

TEST(AppRuleTest, CodingKeysAreTheFileKeys) {
    // Checked in both directions, for writing and for reading. Unknown keys are ignored on
    // decoding, so a renamed optional key would silently drop that setting from existing files.
    const struct {
        AppRule::CodingKeys key;
        const char* raw;
    } cases[] = {
        {AppRule::CodingKeys::bundleIdentifiers, "bundle-identifiers"},
        {AppRule::CodingKeys::disabled, "disabled"},
        {AppRule::CodingKeys::hotkeyOnly, "hotkey-only"},
        {AppRule::CodingKeys::useMenuCopy, "use-menu-copy"},
        {AppRule::CodingKeys::denyPaste, "deny-paste"},
        {AppRule::CodingKeys::retrievalMode, "retrieval-mode"},
        {AppRule::CodingKeys::gate, "gate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(toRaw(c.key), c.raw);
        EXPECT_EQ(fromRaw<AppRule::CodingKeys>(c.raw), c.key);
    }
    // The C++ spelling of a key is not accepted in place of its raw name.
    EXPECT_FALSE(fromRaw<AppRule::CodingKeys>("hotkeyOnly").has_value());
}

}  // namespace
}  // namespace core
