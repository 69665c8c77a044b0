/*
 * Pins how trust states, extension sources and version texts are read, and how a manifest's
 * actions turn into a risk profile. Text that names no known state or source gives nothing from
 * fromRaw but an Error from the JSON readers. The version cases parse text into three numbers and
 * then order them. The risk cases go through ExtensionManifestStore::decodeManifest, so they
 * depend on how the decoder reads action types as well as on the profile built from the result.
 */
#include <gtest/gtest.h>

#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/Extensions/Trust/ExtensionRiskProfile.hpp"
#include "Core/Extensions/Trust/ExtensionSource.hpp"
#include "Core/Extensions/Trust/ExtensionTrustState.hpp"
#include "Core/Extensions/Trust/SemanticVersion.hpp"

namespace core {
namespace {

TEST(ExtensionTrustValuesTest, RawValuesAreExact) {
    EXPECT_EQ(fromRaw<ExtensionTrustState>("trusted"), ExtensionTrustState::trusted);
    // Matching is exact: a capital letter, a space at either end or an empty text is refused, not
    // tidied up first.
    for (const char* text : {"Trusted", " trusted", "trusted ", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(fromRaw<ExtensionTrustState>(text), std::nullopt);
        EXPECT_THROW(extensionTrustStateFromJson(json::Json(text)), Error);
    }
    for (auto state : kAllExtensionTrustStates) EXPECT_EQ(extensionTrustStateFromJson(toJson(state)), state);

    struct Case {
        const char* text;
        std::optional<bool> developer;  // nothing: no source at all
    };
    const Case sources[] = {{"developer", true}, {"local", true},         {"store", false},
                            {"package", false},  {"Local", std::nullopt}, {"market", std::nullopt}};
    for (const auto& c : sources) {
        SCOPED_TRACE(c.text);
        const auto source = fromRaw<ExtensionSource>(c.text);
        // Three outcomes are kept apart: "local" gives true, "store" gives false and "market"
        // gives nothing, so an unknown source can't pass for a known one that isn't a developer
        // source.
        EXPECT_EQ(source ? std::optional(isDeveloper(*source)) : std::nullopt, c.developer);
    }
    for (auto source : kAllExtensionSources) EXPECT_EQ(extensionSourceFromJson(toJson(source)), source);
    // A JSON value of the wrong type throws just as an unknown text does.
    EXPECT_THROW(extensionSourceFromJson(json::Json(3)), Error);
}

TEST(SemanticVersionTest, Parses) {
    using V = SemanticVersion;
    struct Case {
        std::string text;
        std::optional<V> expected;
    };
    // Outer whitespace and one leading v of either case are dropped. After the third number a
    // suffix such as "-beta.1", "b4" or " (45)" is ignored, but a fourth dotted part refuses the
    // whole text. A number too big for int64 gives nothing instead of wrapping.
    const Case cases[] = {
        {"1.2.3", V{1, 2, 3}},
        {"  v2.0.10\n", V{2, 0, 10}},
        {"V1.02.3", V{1, 2, 3}},
        {"1.2.3-beta.1", V{1, 2, 3}},
        {"1.2.3+build", V{1, 2, 3}},
        {"1.2.3b4", V{1, 2, 3}},
        {"1.2.3 (45)", V{1, 2, 3}},
        {"9223372036854775807.0.0", V{INT64_MAX, 0, 0}},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.x", std::nullopt},
        {"v 1.2.3", std::nullopt},
        {"vv1.2.3", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999.0.0", std::nullopt},
        {"1.\xD9\xA3.0", std::nullopt},  // ARABIC-INDIC DIGIT THREE survives the cut, fails the digit check
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(V::parse(c.text), c.expected);
    }
}

TEST(SemanticVersionTest, OrdersNumerically) {
    using V = SemanticVersion;
    // Parts compare as numbers, so 9 sorts before 10, where text order would put "1.10.0" first.
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_LT((V{1, 9, 9}), (V{1, 10, 0}));
    EXPECT_LT((V{1, 99, 99}), (V{2, 0, 0}));
    EXPECT_LT((V{1, 2, 3}), (V{1, 2, 4}));
    EXPECT_EQ(V::parse("v1.2.3"), (V{1, 2, 3}));
    EXPECT_GE((V{1, 2, 3}), (V{1, 2, 3}));
}

TEST(ExtensionRiskProfileTest, CollectsTraitsFromActionKinds) {
    struct Case {
        const char* name;
        const char* actions;
        ExtensionRiskProfile expected;
    };
    using P = ExtensionRiskProfile;
    const auto profile = [](bool runsCode, bool scriptNetwork, bool opensURLs, bool keyboard,
                            bool appAutomation) {
        P p;
        p.runsCode = runsCode;
        p.scriptNetwork = scriptNetwork;
        p.opensURLs = opensURLs;
        p.keyboard = keyboard;
        p.appAutomation = appAutomation;
        // Opening URLs doesn't enter into this, so a profile without any trait, as for no actions
        // or only snippets, counts as urlOnly too.
        p.urlOnly = !runsCode && !scriptNetwork && !keyboard && !appAutomation;
        return p;
    };
    // The flags stand in the order runsCode, scriptNetwork, opensURLs, keyboard, appAutomation.
    // Script network depends on the async flag, which is why the two js cases differ in the second
    // place.
    const Case cases[] = {
        {"no actions", "[]", profile(false, false, false, false, false)},
        {"snippets only", R"([{"type": "snippet"}, {"type": "text"}])",
         profile(false, false, false, false, false)},
        {"url and key press", R"([{"url": "u"}, {"type": "keys"}])",
         profile(false, false, true, true, false)},
        {"sync js", R"([{"type": "js", "async": false}])", profile(true, false, false, false, false)},
        {"async js", R"([{"type": "javascript", "async": true}])", profile(true, true, false, false, false)},
        {"applescript", R"([{"type": "applescript"}])", profile(true, false, false, false, true)},
        {"service", R"([{"type": "service"}])", profile(false, false, false, false, true)},
        {"shortcut is keyboard only", R"([{"type": "shortcut"}])", profile(false, false, false, true, false)},
        {"group members count", R"([{"type": "group", "subActions": [{"type": "shell"}]}])",
         profile(true, false, false, false, false)},
        {"members of a url action do not", R"([{"url": "u", "subActions": [{"type": "shell"}]}])",
         profile(false, false, true, false, false)},
        {"unrecognised type counts as url", R"([{"type": "python"}])",
         profile(false, false, true, false, false)},
        {"web search and script file", R"([{"type": "web"}, {"type": "scriptFile"}])",
         profile(true, false, true, false, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto manifest = ExtensionManifestStore::decodeManifest(
            std::string(R"({"id": "p", "name": "P", "actions": )") + c.actions + "}");
        EXPECT_EQ(ExtensionRiskProfile(manifest), c.expected);
    }
}

}  // namespace
}  // namespace core
