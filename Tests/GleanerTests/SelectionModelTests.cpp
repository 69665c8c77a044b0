/*
 * Pins down the values and rules that the selection code is configured with, and what a
 * SelectionResult derives from its fields. The first tests fix strategy names, policy
 * construction, default settings and the identity of an application. The later ones build results
 * with the helper below and follow the derivation: the check for block tags helps decide whether
 * HTML supplies the formatted text, and the metrics count that formatted text. Expected numbers
 * and strings are written out, so a changed default has to be changed here as well.
 */
#include <gtest/gtest.h>

#include "Gleaner/SelectionConfiguration.hpp"
#include "Gleaner/SelectionPolicy.hpp"
#include "Gleaner/SelectionResult.hpp"

namespace gleaner {
namespace {

// Absent html or rtf differs from an empty string, so both default to std::nullopt; the fields not
// set here keep the defaults of SelectionResult.
SelectionResult result(std::string text, std::optional<std::string> html = std::nullopt,
                       std::optional<std::string> rtf = std::nullopt) {
    SelectionResult r;
    r.text = std::move(text);
    r.html = std::move(html);
    r.rtf = std::move(rtf);
    return r;
}

TEST(SelectionStrategyTest, RawValuesAreExact) {
    const char* raws[] = {"ax-text-control", "ax-web-area", "browser-script", "menu-copy", "keyboard-copy",
                          "office-script", "primary-selection"};
    // Has to be an ASSERT: the loop indexes raws by the size of the strategy list, and a longer
    // list would read past the end of the array. Pairing by index fixes the order of the list too.
    ASSERT_EQ(kAllSelectionStrategies.size(), 7u);
    for (std::size_t i = 0; i < kAllSelectionStrategies.size(); ++i) {
        EXPECT_EQ(toRaw(kAllSelectionStrategies[i]), raws[i]);
        EXPECT_EQ(core::fromRaw<SelectionStrategy>(raws[i]), kAllSelectionStrategies[i]);
    }
    // Lookup is exact, with no case folding or trimming, so a trailing blank is enough to be
    // refused.
    for (const char* bad : {"Menu-Copy", "KEYBOARD-COPY", "", "menu-copy "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(core::fromRaw<SelectionStrategy>(bad));
    }
}

TEST(SelectionPolicyTest, DefaultsAndRuleConstruction) {
    const auto& policy = SelectionPolicy::defaultPolicy();
    // No strategy is set by default, which a caller can tell from an explicit choice;
    // retrievalMode() then supplies axTextControl.
    EXPECT_FALSE(policy.strategy);
    EXPECT_EQ(policy.retrievalMode(), SelectionStrategy::axTextControl);
    EXPECT_EQ(policy.gate, SelectionGatePolicy::defaultPolicy());
    EXPECT_FALSE(policy.disabled || policy.hotkeyOnly || policy.denyPaste);

    // With the last three flags set, the axWebArea passed in gives way to menuCopy; with all flags
    // off, as in the second rule, it is kept.
    const auto menu = SelectionPolicy::fromRule(false, true, true, true, SelectionStrategy::axWebArea,
                                                SelectionGatePolicy::lenient());
    EXPECT_EQ(menu.strategy, SelectionStrategy::menuCopy);
    EXPECT_TRUE(menu.hotkeyOnly && menu.denyPaste);
    EXPECT_EQ(menu.gate, SelectionGatePolicy::lenient());
    const auto web = SelectionPolicy::fromRule(false, false, false, false, SelectionStrategy::axWebArea,
                                               SelectionGatePolicy::defaultPolicy());
    EXPECT_EQ(web.strategy, SelectionStrategy::axWebArea);
    EXPECT_EQ(web.retrievalMode(), SelectionStrategy::axWebArea);
    EXPECT_NE(web, SelectionPolicy::defaultPolicy());
}

TEST(SelectionConfigurationTest, FixedDefaults) {
    const auto& c = SelectionConfiguration::defaultConfiguration();
    // The doubles are compared exactly, so a default has to be the same literal as here and not
    // the result of a calculation that rounds differently.
    EXPECT_EQ(c.axReadTimeout, 0.5);
    EXPECT_EQ(c.axMaxConcurrentInspects, 4);
    EXPECT_EQ(c.pasteboardCopyTimeout, 0.25);
    EXPECT_EQ(c.safariPasteboardCopyTimeout, 0.4);
    EXPECT_EQ(c.webAreaSettleInterval, 0.05);
    EXPECT_EQ(c.webAreaSettleMaxRetries, 6);
    EXPECT_EQ(c.pasteboardRestoreDelay, 0.01);
    EXPECT_EQ(c.copyVirtualKey, 8);
    EXPECT_EQ(c.ancestorWalkDepth, 25);
    EXPECT_EQ(c.officeScriptTimeout, 0.25);
    EXPECT_EQ(c.pasteboardDeliveryRestoreDelay, 0.25);
    EXPECT_EQ(c.pasteVirtualKey, 9);
    EXPECT_EQ(c.pasteProbeTimeout, 0.2);
    EXPECT_EQ(c.pasteProbeMaxConcurrent, 4);
    // Each call has to return the same object, not an equal copy, so the address is compared.
    EXPECT_EQ(&c, &SelectionConfiguration::defaultConfiguration());
    // Only membership is checked, so further identifiers may be added without touching this test.
    // Plain names such as "bitwarden" stand beside the reverse-DNS ones.
    const auto& excluded = SelectionConfiguration::defaultExcludedBundleIDs();
    for (const char* id : {"com.1password.1password", "com.1password.1password7", "com.bitwarden.desktop",
                           "com.apple.keychainaccess", "1password", "bitwarden", "org.gnome.seahorse.Application"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(excluded.contains(id));
    }
}

TEST(SelectionConfigurationTest, RichCaptureFromEnvironment) {
    const struct {
        const char* enable;
        const char* disable;
        // Only the exact string "1" counts for either variable, and disabling wins when both have
        // it. A null pointer stands for an unset variable.
        bool expected;
    } cases[] = {
        {nullptr, nullptr, false}, {"1", nullptr, true}, {"1", "1", false}, {"true", nullptr, false},
        {"1", "0", true},          {" 1", nullptr, false}, {nullptr, "1", false}, {"", "", false},
    };
    for (const auto& c : cases) {
        // A std::string must not be built from a null pointer, so an unset variable gets a
        // readable label.
        SCOPED_TRACE(std::string(c.enable ? c.enable : "(unset)") + " / " + (c.disable ? c.disable : "(unset)"));
        EXPECT_EQ(SelectionConfiguration::enrichRichContentFromEnvironment(c.enable, c.disable), c.expected);
    }
}

TEST(AppIdentityTest, FromRunningApplication) {
    EXPECT_EQ(makeAppIdentity(std::nullopt), (AppIdentity{std::nullopt, std::nullopt}));
    const RunningApplication app{42, "org.gnome.TextEditor", "Text Editor"};
    // The process number 42 is dropped, so two runs of one application share an identity.
    EXPECT_EQ(makeAppIdentity(app), (AppIdentity{"org.gnome.TextEditor", "Text Editor"}));
    const RunningApplication anonymous{7, std::nullopt, std::nullopt};
    EXPECT_EQ(makeAppIdentity(anonymous), (AppIdentity{std::nullopt, std::nullopt}));
    const std::hash<AppIdentity> hash;
    EXPECT_EQ(hash(AppIdentity{"a", "b"}), hash(AppIdentity{"a", "b"}));
    // The hash has to depend on which field holds which string; joining the two field hashes with
    // a plain XOR would give the same value for both orders.
    EXPECT_NE(hash(AppIdentity{"a", "b"}), hash(AppIdentity{"b", "a"}));
}

TEST(SelectionResultTest, EqualityCoversEveryField) {
    SelectionResult base = result("x", "<p>x</p>");
    base.bounds = core::Rect{{1, 2}, {3, 4}};
    base.sourceApp = RunningApplication{1, "kitty", "kitty"};
    base.flavors = {{"text/plain", "x"}};
    SelectionResult other = base;
    EXPECT_EQ(base, other);
    other.bounds = core::Rect{{1, 2}, {3, 5}};
    EXPECT_NE(base, other);
    // Starting again from base keeps each comparison down to a single changed field; otherwise the
    // earlier bounds difference would hide a sourceApp that is not compared.
    other = base;
    other.sourceApp = RunningApplication{2, "kitty", "kitty"};
    EXPECT_NE(base, other);
    other = base;
    other.isEditable = true;
    EXPECT_NE(base, other);
    other = base;
    other.strategy = SelectionStrategy::keyboardCopy;
    EXPECT_NE(base, other);
}

TEST(SelectionResultTest, FormattedText) {
    const std::string rtf = R"({\rtf1\ansi First\par Second})";
    const struct {
        const char* name;
        // The sources are tried in order. Text that already has a CR or LF is returned as it is;
        // next comes HTML with a block tag and visible content, then RTF with visible content, and
        // last the plain text. So "One Two" with two HTML paragraphs gives "One\nTwo", while a
        // span without block tags passes the turn to the RTF.
        SelectionResult input;
        std::string expected;
    } cases[] = {
        {"two paragraphs become two lines", result("One Two", "<p>One</p><p>Two</p>"), "One\nTwo"},
        {"inline HTML keeps the text", result("One Two", "<b>One</b> <i>Two</i>"), "One Two"},
        {"upper-case break counts", result("One Two", "One<BR>Two"), "One\nTwo"},
        {"pre is no block tag", result("One Two", "<pre>One\nTwo</pre>"), "One Two"},
        {"CR LF text unchanged", result("One\r\nTwo", "<p>A</p><p>B</p>"), "One\r\nTwo"},
        {"lone CR unchanged", result("One\rTwo", "<div>A</div>"), "One\rTwo"},
        {"invisible HTML falls to RTF", result("One Two", "<p>\u200B&nbsp;</p>", rtf), "First\nSecond"},
        {"no block tags: RTF", result("x", "<span>y</span>", rtf), "First\nSecond"},
        {"both fail: text", result("Kept", "<p> </p>", "{\\rtf1 \\tab}"), "Kept"},
        {"not RTF: text", result("Kept", std::nullopt, "plain words"), "Kept"},
        {"empty HTML and RTF", result("Kept", "", ""), "Kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.input.formattedText(), c.expected);
    }
}

TEST(SelectionResultTest, BlockTags) {
    const struct {
        // A match needs an opening bracket, a whole tag name in either case and something that
        // ends the name. "<param>" therefore does not count as p, "<p" lacks the end, and a
        // no-break space is accepted as one.
        const char* html;
        bool expected;
    } cases[] = {
        {"<p>x", true},       {"<P class=a>", true}, {"<br/>", true},    {"<Br >", true},  {"<div\n>", true},
        {"<li>", true},       {"<tr>", true},        {"<h1>", true},     {"<H6 id=a>", true}, {"<pre>", false},
        {"<h7>", false},      {"<param>", false},    {"<p", false},      {"p>", false},    {"</p>", false},
        {"<span>", false},    {"<td>", false},       {"<b><p>", true},   {"", false},      {"<p\u00A0>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(SelectionResult::hasBlockTags(c.html), c.expected);
    }
}

TEST(SelectionResultTest, Metrics) {
    using M = SelectionResult::ContentMetrics;
    const struct {
        const char* name;
        std::string text;
        // The order is characters, words, lines, paragraphs. "two words\n\nthird" has 9 + 2 + 5 =
        // 16 characters and 3 words, and its blank line counts neither as a line nor as a
        // paragraph. Characters are grapheme clusters: the accented e, the space and the joined
        // emoji make 3.
        M expected;
    } cases[] = {
        {"empty", "", M{0, 0, 0, 0}},
        {"spaces only", "   ", M{3, 0, 1, 1}},
        {"blank middle line", "two words\n\nthird", M{16, 3, 2, 2}},
        {"CR LF is one break", "a\r\nb", M{3, 2, 2, 2}},
        {"line separator splits lines, not paragraphs", "a\u2028b", M{3, 2, 2, 1}},
        {"paragraph separator splits both", "a\u2029b", M{3, 2, 2, 2}},
        {"grapheme clusters", "e\u0301 \U0001F469\u200D\U0001F4BB", M{3, 2, 1, 1}},
        {"no-break space separates words", "a\u00A0b", M{3, 2, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(result(c.text).metrics(), c.expected);
    }
    // The counts come from the formatted text "One\nTwo"; the plain "One Two" would have a single
    // line and paragraph.
    EXPECT_EQ(result("One Two", "<p>One</p><p>Two</p>").metrics(), (M{7, 2, 2, 2}));
}

}  // namespace
}  // namespace gleaner
