/*
 * Checks the built-in application rules and how RuleEngine folds them with user rules into one
 * AppPolicyContext for a bundle identifier. The tests build on each other: first the pattern
 * matching, then the content and order of the catalog, then full resolution, where a later rule
 * overrides an earlier one only in the fields it sets. Each resolution case adds its user rules to
 * a new engine, resolves one identifier and compares the policy field by field.
 */
#include <gtest/gtest.h>

#include "Core/Rules/DefaultAppRules.hpp"
#include "Core/Rules/RuleEngine.hpp"
#include "Core/System/MainQueue.hpp"
#include "Support/TestEnvironment.hpp"

namespace core {
namespace {

TEST(DefaultAppRulesTest, PatternMatching) {
    // A final ".*" matches the base identifier and whatever follows it after a dot:
    // com.google.Chrome.* takes com.google.Chrome and com.google.Chrome.canary, but not
    // com.google.ChromeX. A final "*" without the dot is a plain prefix, so net.whatsapp.WhatsApp*
    // also takes net.whatsapp.WhatsAppBeta. Without a star the two strings must be equal, case
    // included, and the empty pattern matches only the empty identifier.
    const struct {
        const char* pattern;
        const char* bundleID;
        bool expected;
    } cases[] = {
        {"*", "anything", true},
        {"*", "", true},
        {"com.google.Chrome.*", "com.google.Chrome", true},
        {"com.google.Chrome.*", "com.google.Chrome.canary", true},
        {"com.google.Chrome.*", "com.google.Chrome.beta.x", true},
        {"com.google.Chrome.*", "com.google.ChromeX", false},
        {"com.google.Chrome.*", "com.google.chrome", false},
        {"net.whatsapp.WhatsApp*", "net.whatsapp.WhatsApp", true},
        {"net.whatsapp.WhatsApp*", "net.whatsapp.WhatsAppBeta", true},
        {"net.whatsapp.WhatsApp*", "net.whatsapp.Whats", false},
        {"com.apple.TextEdit", "com.apple.TextEdit", true},
        {"com.apple.TextEdit", "com.apple.textedit", false},
        {"com.apple.TextEdit", "com.apple.TextEdit.helper", false},
        {"", "", true},
        {"", "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.bundleID);
        EXPECT_EQ(DefaultAppRules::matches(c.pattern, c.bundleID), c.expected);
    }
}

TEST(DefaultAppRulesTest, CatalogOrderAndGroups) {
    const auto& catalog = DefaultAppRules::catalog();
    // Must stop the test on failure, because the loop uses catalog indexes on two arrays of nine
    // entries.
    ASSERT_EQ(catalog.size(), 9u);
    // Listed in catalog order, which carries meaning: where two matching rules set the same field,
    // the later one wins. terminalApps comes last and so turns a terminal that the keyboard-copy
    // group also matches to menuCopy.
    const std::vector<std::string>* groups[] = {
        &DefaultAppRules::nativeApps(),    &DefaultAppRules::safariGroup(),
        &DefaultAppRules::chromiumGroup(), &DefaultAppRules::firefoxGroup(),
        &DefaultAppRules::arcGroup(),      &DefaultAppRules::keyboardCopyApps(),
        &DefaultAppRules::menuCopyApps(),  &DefaultAppRules::denyPasteApps(),
        &DefaultAppRules::terminalApps()};
    // The mode for each catalog position. denyPasteApps at index 7 sets none, so its applications
    // keep the mode of their other rules: com.apple.Terminal resolves to keyboardCopy with paste
    // denied.
    const std::optional<SelectionRetrievalMode> modes[] = {
        SelectionRetrievalMode::axTextControl, SelectionRetrievalMode::axWebArea,
        SelectionRetrievalMode::axWebArea,     SelectionRetrievalMode::axWebArea,
        SelectionRetrievalMode::axWebArea,     SelectionRetrievalMode::keyboardCopy,
        SelectionRetrievalMode::menuCopy,      std::nullopt,
        SelectionRetrievalMode::menuCopy};
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(catalog[i].bundleIdentifiers, *groups[i]);
        EXPECT_EQ(catalog[i].retrievalMode, modes[i]);
        // Indexes 7 and 8 deny paste. The other entries leave the field absent instead of false,
        // so they have no say in it.
        EXPECT_EQ(catalog[i].denyPaste, i >= 7 ? std::optional<bool>(true) : std::nullopt);
        // Tests whether the optionals hold a value, not what it is; an explicit false in the
        // catalog would fail here too.
        EXPECT_FALSE(catalog[i].disabled || catalog[i].hotkeyOnly || catalog[i].useMenuCopy ||
                     catalog[i].gate);
    }
    // Sizes and single positions are pinned, so a change to a list has to be repeated here. An
    // identifier inserted before index 66 of keyboardCopyApps, for example, shifts
    // com.spotify.client and fails the test.
    EXPECT_EQ(DefaultAppRules::menuCopyApps().size(), 26u);
    EXPECT_EQ(DefaultAppRules::denyPasteApps().size(), 29u);
    // The given identifiers come first; the Linux ids of the same applications follow them.
    EXPECT_EQ(DefaultAppRules::keyboardCopyApps()[66], "com.spotify.client");
    EXPECT_EQ(DefaultAppRules::chromiumGroup()[15], "org.ecosia.browser");
    EXPECT_EQ(DefaultAppRules::firefoxGroup()[5], "app.zen-browser.zen");
    EXPECT_EQ(DefaultAppRules::microsoftOfficeGroup().size(), 3u);
    EXPECT_EQ(DefaultAppRules::denyPasteApps().front(), "com.apple.Terminal");
    EXPECT_EQ(DefaultAppRules::denyPasteApps().back(), "extraterm");
    EXPECT_EQ(RuleEngine::defaultRules(), catalog);
}

// One resolution case. userRules are added in the order given, which decides between rules that
// set the same field.
struct PolicyCase {
    const char* name;
    std::vector<AppRule> userRules;
    const char* bundleID;
    AppPolicyContext expected;
};

// Returns a rule that matches but sets nothing, so a caller fills in just the field under test and
// the rest stays absent.
AppRule patternRule(std::vector<std::string> patterns) {
    AppRule r;
    r.bundleIdentifiers = std::move(patterns);
    return r;
}

// Starts from the default policy, so an expectation names only the mode and the paste flag; the
// remaining fields keep their defaults unless a helper changes them.
AppPolicyContext policy(SelectionRetrievalMode mode, bool denyPaste = false) {
    AppPolicyContext p = AppPolicyContext::defaultPolicy();
    p.retrievalMode = mode;
    p.denyPaste = denyPaste;
    return p;
}

// Compares member by member, so that a failure points at the differing field instead of at two
// whole contexts.
void expectPolicy(const AppPolicyContext& actual, const AppPolicyContext& expected) {
    EXPECT_EQ(actual.disabled, expected.disabled);
    EXPECT_EQ(actual.hotkeyOnly, expected.hotkeyOnly);
    EXPECT_EQ(actual.denyPaste, expected.denyPaste);
    EXPECT_EQ(actual.useMenuCopy, expected.useMenuCopy);
    EXPECT_EQ(actual.retrievalMode, expected.retrievalMode);
    EXPECT_EQ(actual.gate, expected.gate);
}

TEST(RuleEngineResolveTest, BuiltInAndUserRulesFoldFieldByField) {
    // Declared ahead of the loop, so it outlives the engine of every case.
    ScopedMainQueue mainQueue;
    using M = SelectionRetrievalMode;
    // Matches every application but sets one field. On com.apple.Terminal the result must keep
    // keyboardCopy and the paste denial and only gain hotkeyOnly.
    auto hotkeyEverywhere = patternRule({"*"});
    hotkeyEverywhere.hotkeyOnly = true;
    // Sets the menu-copy flag without a mode. The flag selects menuCopy only where no matching
    // rule gives a mode: TextEdit keeps its built-in axTextControl, while the unlisted
    // org.example.Editor becomes menuCopy. The flag itself shows in the policy either way.
    auto menuCopyTextEdit = patternRule({"com.apple.TextEdit"});
    menuCopyTextEdit.useMenuCopy = true;
    auto menuCopyUnknown = patternRule({"org.example.Editor"});
    menuCopyUnknown.useMenuCopy = true;
    // The token stands for a whole group of patterns, wildcards included, and may sit beside
    // ordinary ones. org.alacritty and com.termius.mac match through the token, org.example.Other
    // through its own entry.
    auto terminalsByKeyboard = patternRule({"org.example.Other", ":menu-copy-apps:"});
    terminalsByKeyboard.retrievalMode = M::keyboardCopy;
    // An explicit false where the policy is already false; the mode and the paste denial of the
    // terminal must not be reset by it.
    auto notDisabled = patternRule({"com.apple.Terminal"});
    notDisabled.disabled = false;
    auto disable = patternRule({"org.example.*"});
    disable.disabled = true;
    // Overlaps with the org.example.* rule above. Added after it, this false replaces the true for
    // org.example.Editor.
    auto enableAgain = patternRule({"org.example.Editor"});
    enableAgain.disabled = false;
    auto gated = patternRule({"org.mozilla.firefox"});
    gated.gate = SelectionGatePolicy::lenient();
    // Chooses the same mode that an unknown application gets by default. Because it is set
    // explicitly it still holds off menu copy, so the fold has to tell a chosen mode from the
    // fallback.
    auto explicitDefault = patternRule({"org.example.Ed*"});
    explicitDefault.retrievalMode = M::axTextControl;

    // These helpers take the policy by value and return the changed copy, so expectations can be
    // nested: disabled(menuCopyFlag(policy(M::menuCopy))) sets two flags on one base.
    auto hotkeyOnly = [](AppPolicyContext p) {
        p.hotkeyOnly = true;
        return p;
    };
    auto menuCopyFlag = [](AppPolicyContext p) {
        p.useMenuCopy = true;
        return p;
    };
    auto disabled = [](AppPolicyContext p) {
        p.disabled = true;
        return p;
    };
    auto lenientGate = [](AppPolicyContext p) {
        p.gate = SelectionGatePolicy::lenient();
        return p;
    };

    // The row "absent field inherits" shows the fold: the first rule sets disabled for
    // org.example.*, the second leaves it absent and sets useMenuCopy. The result stays disabled,
    // gains the flag, and takes menuCopy because no matching rule names a mode.
    const PolicyCase cases[] = {
        {"native app", {}, "com.apple.TextEdit", policy(M::axTextControl)},
        {"unknown app", {}, "org.example.Editor", policy(M::axTextControl)},
        {"empty identifier", {}, "", policy(M::axTextControl)},
        {"chromium descendant", {}, "com.google.Chrome.canary", policy(M::axWebArea)},
        {"chromium base", {}, "com.google.Chrome", policy(M::axWebArea)},
        {"terminal: keyboard copy and deny paste", {}, "com.apple.Terminal", policy(M::keyboardCopy, true)},
        {"menu-copy terminal", {}, "dev.warp.Warp-Stable", policy(M::menuCopy, true)},
        {"hotkey everywhere keeps the rest",
         {hotkeyEverywhere},
         "com.apple.Terminal",
         hotkeyOnly(policy(M::keyboardCopy, true))},
        {"hotkey everywhere on an unknown app",
         {hotkeyEverywhere},
         "x",
         hotkeyOnly(policy(M::axTextControl))},
        {"menu copy does not beat an explicit built-in mode",
         {menuCopyTextEdit},
         "com.apple.TextEdit",
         menuCopyFlag(policy(M::axTextControl))},
        {"menu copy completes an unlisted app",
         {menuCopyUnknown},
         "org.example.Editor",
         menuCopyFlag(policy(M::menuCopy))},
        {"menu copy does not beat an explicit user mode",
         {menuCopyUnknown, explicitDefault},
         "org.example.Editor",
         menuCopyFlag(policy(M::axTextControl))},
        {"menu-copy token expands", {terminalsByKeyboard}, "org.alacritty", policy(M::keyboardCopy, true)},
        {"menu-copy token expands wildcards",
         {terminalsByKeyboard},
         "com.termius.mac",
         policy(M::keyboardCopy, true)},
        {"explicit patterns beside the token",
         {terminalsByKeyboard},
         "org.example.Other",
         policy(M::keyboardCopy)},
        {"disabled false changes nothing else",
         {notDisabled},
         "com.apple.Terminal",
         policy(M::keyboardCopy, true)},
        {"later user rule wins", {disable, enableAgain}, "org.example.Editor", policy(M::axTextControl)},
        {"absent field inherits",
         {disable, menuCopyUnknown},
         "org.example.Editor",
         disabled(menuCopyFlag(policy(M::menuCopy)))},
        {"gate override", {gated}, "org.mozilla.firefox", lenientGate(policy(M::axWebArea))},
        // Linux application ids.
        {"firefox-esr is a browser", {}, "firefox-esr", policy(M::axWebArea)},
        {"chromium is a browser", {}, "chromium", policy(M::axWebArea)},
        {"VS Code copies by keyboard", {}, "code", policy(M::keyboardCopy)},
        {"JetBrains IDEs copy by keyboard", {}, "jetbrains-idea", policy(M::keyboardCopy)},
        {"terminal: no copy chord, no paste", {}, "org.gnome.Terminal", policy(M::menuCopy, true)},
        {"terminal by WM_CLASS", {}, "XTerm", policy(M::menuCopy, true)},
        {"Emacs: no copy chord, no paste", {}, "emacs", policy(M::menuCopy, true)},
        {"Emacs GTK build by program name", {}, "emacs-gtk", policy(M::menuCopy, true)},
        {"Emacs Lucid build", {}, "emacs-lucid", policy(M::menuCopy, true)},
        {"Emacs by WM_CLASS class", {}, "Emacs", policy(M::menuCopy, true)},
        {"emacsclient", {}, "emacsclient", policy(M::menuCopy, true)},
        {"GNOME Terminal by lower-cased class", {}, "gnome-terminal", policy(M::menuCopy, true)},
        {"Tilix by lower-cased class", {}, "tilix", policy(M::menuCopy, true)},
        {"LXTerminal", {}, "lxterminal", policy(M::menuCopy, true)},
        {"Alacritty desktop id", {}, "org.alacritty.Alacritty", policy(M::menuCopy, true)},
        {"st from Debian's stterm", {}, "stterm", policy(M::menuCopy, true)},
        {"an editor named like Emacs only in part is not one", {}, "org.example.emacsish", policy(M::axTextControl)},
        {"terminal rule beats the keyboard-copy group", {}, "com.mitchellh.ghostty", policy(M::menuCopy, true)},
        {"a user rule still decides last",
         {[] {
              // Built in place because no other row needs it. Only the mode is set, so kitty takes
              // axTextControl from the user while the built-in paste denial remains.
              auto r = patternRule({"kitty"});
              r.retrievalMode = M::axTextControl;
              return r;
          }()},
         "kitty",
         policy(M::axTextControl, true)},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, so that user rules of an earlier row cannot take part in
        // this one.
        RuleEngine engine;
        // A file of its own per case: saving merges with the rules already in the file.
        const auto file = testsupport::home() / ("rules-" + std::to_string(++index) + ".json");
        // The rules go in one at a time in table order, and all of them before the resolve call,
        // since the last one added has the final say.
        for (const auto& r : c.userRules) engine.addOrUpdateRule(r, file);
        expectPolicy(engine.resolvePolicies(c.bundleID), c.expected);
    }
}

}  // namespace
}  // namespace core
