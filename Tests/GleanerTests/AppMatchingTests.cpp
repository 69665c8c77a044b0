/*
 * Checks how application ids are matched against patterns and sorted into kinds such as browser,
 * office or terminal. The first test fixes the wildcard rule for one pattern and one id, the
 * second the make-up of the pattern lists, and the third the predicates that answer for a given
 * id. A change to a list can therefore fail both the second and the third test. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include "Gleaner/AppMatching.hpp"

namespace gleaner {
namespace {

TEST(AppMatchingTest, PatternRule) {
    // A star after a dot stands for further parts of the id: "company.thebrowser.*" takes
    // "company.thebrowser" itself and anything below it, but not "company.thebrowserX". A star
    // without a dot before it is a plain prefix, so "com.linear*" also takes "com.linearmouse".
    // Letter case counts.
    const struct {
        const char* pattern;
        const char* id;
        bool expected;
    } cases[] = {
        {"*", "", true},
        {"company.thebrowser.*", "company.thebrowser.Browser", true},
        {"company.thebrowser.*", "company.thebrowser.dia", true},
        {"company.thebrowser.*", "company.thebrowser", true},
        {"company.thebrowser.*", "company.thebrowserX", false},
        {"com.linear*", "com.linearmouse", true},
        {"com.hnc.Discord*", "com.hnc.DiscordPTB", true},
        {"com.google.Chrome.*", "com.google.Chromecast", false},
        {"jetbrains-*", "jetbrains-idea", true},
        {"firefox", "Firefox", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.id);
        EXPECT_EQ(AppMatching::matches(c.pattern, c.id), c.expected);
    }
    // An empty pattern list matches nothing.
    EXPECT_FALSE(AppMatching::matchesAny({}, "x"));
}

TEST(AppMatchingTest, Groups) {
    // Only the sizes are compared: a pattern added to one group but not to the combined list, or
    // the reverse, breaks the sum, while a swapped entry would go unnoticed here.
    EXPECT_EQ(AppMatching::safariGroup().size() + AppMatching::chromiumGroup().size() +
                  AppMatching::firefoxGroup().size() + AppMatching::arcGroup().size(),
              AppMatching::browserPatterns().size());
    // The two ends of the combined list are fixed, so reordering it can fail here even when its
    // content stays the same.
    EXPECT_EQ(AppMatching::browserPatterns().front(), "com.apple.Safari");
    EXPECT_EQ(AppMatching::browserPatterns().back(), "company.thebrowser.*");
    EXPECT_EQ(AppMatching::microsoftOfficeGroup(),
              (std::vector<std::string>{"com.microsoft.Word", "com.microsoft.Excel", "com.microsoft.Powerpoint"}));
    // These counts must be raised or lowered together with the lists.
    EXPECT_EQ(AppMatching::strictlyNativeApps().size(), 12u);
    EXPECT_EQ(AppMatching::richDocumentApps().size(), 6u);
}

TEST(AppMatchingTest, Predicates) {
    // The kinds may overlap: TextEdit is both strictly native and a rich document app, and the
    // browsers here are multi-process too, while Slack is multi-process without being a browser. A
    // missing id belongs to no kind, and "com.microsoft.powerpoint" fails on its small p alone.
    const struct {
        std::optional<std::string> id;
        bool browser, multiProcess, office, strictlyNative, richDocument, terminal;
    } cases[] = {
        {std::nullopt, false, false, false, false, false, false},
        {"com.apple.Safari", true, true, false, false, false, false},
        {"com.tinyspeck.slackmacgap", false, true, false, false, false, false},
        {"com.microsoft.Powerpoint", false, false, true, false, false, false},
        {"com.microsoft.powerpoint", false, false, false, false, false, false},
        {"com.apple.Notes", false, false, false, false, true, false},
        {"com.apple.finder", false, false, false, true, false, false},
        {"com.apple.TextEdit", false, false, false, true, true, false},
        // Linux application ids.
        {"firefox-esr", true, true, false, false, false, false},
        {"firefox", true, true, false, false, false, false},
        {"chromium", true, true, false, false, false, false},
        {"google-chrome", true, true, false, false, false, false},
        {"brave-browser", true, true, false, false, false, false},
        {"microsoft-edge", true, true, false, false, false, false},
        {"org.mozilla.firefox", true, true, false, false, false, false},
        {"code", false, true, false, false, false, false},
        {"com.slack.Slack", false, true, false, false, false, false},
        {"discord", false, true, false, false, false, false},
        {"org.gnome.Terminal", false, false, false, false, false, true},
        {"XTerm", false, false, false, false, false, true},
        {"kitty", false, false, false, false, false, true},
        {"emacs", false, false, false, false, false, true},
        {"org.gnome.TextEditor", false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.value_or("(none)"));
        EXPECT_EQ(AppMatching::isBrowser(c.id), c.browser);
        EXPECT_EQ(AppMatching::isMultiProcess(c.id), c.multiProcess);
        EXPECT_EQ(AppMatching::isMicrosoftOffice(c.id), c.office);
        EXPECT_EQ(AppMatching::isStrictlyNative(c.id), c.strictlyNative);
        EXPECT_EQ(AppMatching::isRichDocumentApp(c.id), c.richDocument);
        EXPECT_EQ(AppMatching::isTerminal(c.id), c.terminal);
    }
}

}  // namespace
}  // namespace gleaner
