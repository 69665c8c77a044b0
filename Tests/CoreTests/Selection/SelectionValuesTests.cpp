/*
 * Checks the small decisions made around a selection: whether a remembered one may still be used,
 * whether pasting is possible, and whether an application is excluded or is a browser. A stub
 * monitor supplies the remembered selection, so the matching by application and age comes from the
 * SelectionMonitoring base class. The other tests call their functions directly, mostly with
 * tables of identifiers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "Core/Rules/PasteAvailability.hpp"
#include "Core/Selection/AppFilter.hpp"
#include "Core/Selection/SelectionContext.hpp"

using namespace std::chrono_literals;

namespace {

// Sets the timestamp back from now by age, so the selection goes on ageing while the test runs.
core::SelectionContext contextFrom(std::optional<std::string> bundleID, std::chrono::system_clock::duration age) {
    core::SelectionContext context;
    context.text = "hello";
    context.sourceApp = {std::move(bundleID), "Editor"};
    context.timestamp = std::chrono::system_clock::now() - age;
    return context;
}

// Holds one selection and returns it whatever is asked. It does not override synchronousSelection,
// which is the method under test, so every refusal seen there is made by the base class.
class FixedMonitor final : public core::SelectionMonitoring {
public:
    explicit FixedMonitor(std::optional<core::RememberedSelection> latest) : latest_(std::move(latest)) {}
    SelectionCallback onSelection() const override { return callback_; }
    void setOnSelection(SelectionCallback callback) override { callback_ = std::move(callback); }
    std::optional<core::RememberedSelection> latestSelection() const override { return latest_; }
    // Ignores the identifier asked for, so this stub never filters by application.
    std::optional<core::RememberedSelection> currentSelection(const std::optional<std::string>&) override {
        return latest_;
    }
    void clearSelection() override { latest_.reset(); }
    void start() override {}
    void stop() override {}

private:
    std::optional<core::RememberedSelection> latest_;
    SelectionCallback callback_;
};

}  // namespace

TEST(SelectionMonitoringTest, SynchronousSelectionMatchesApplicationAndAge) {
    struct Case {
        const char* name;
        std::optional<std::string> remembered;
        std::optional<std::string> asked;
        std::chrono::system_clock::duration age;
        bool answered;
    };
    // The limit is 30 s: 29.9 s is answered and 30.1 s is not. Identifiers are compared with
    // regard to letter case, and two absent ones do not count as the same application.
    const Case cases[] = {
        {"same application, fresh", "org.gnome.TextEditor", "org.gnome.TextEditor", 29900ms, true},
        {"too old", "org.gnome.TextEditor", "org.gnome.TextEditor", 30100ms, false},
        {"other letter case", "org.gnome.TextEditor", "org.gnome.texteditor", 1s, false},
        {"absent identifier asked", std::nullopt, std::nullopt, 1s, false},
        {"remembered has none", std::nullopt, "org.gnome.TextEditor", 1s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ages lie 100 ms either side of the limit: an attempt in which this thread stalled
        // for that long between making the selection and asking for it is made again.
        std::optional<core::RememberedSelection> answer;
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 20) << "this thread never asked within 100 ms";
            // Taken before the selection is made, so the measured span covers everything that
            // could add to its age. Below 100 ms, a selection made 29.9 s old is still under 30 s
            // when it is asked for.
            const auto start = std::chrono::steady_clock::now();
            FixedMonitor monitor(core::RememberedSelection{contextFrom(c.remembered, c.age), true});
            answer = monitor.synchronousSelection(c.asked);
            if (std::chrono::steady_clock::now() - start < 100ms) break;
        }
        EXPECT_EQ(answer.has_value(), c.answered);
        // The paste state stored with the selection has to come back with it.
        if (answer) {
            EXPECT_EQ(answer->canPaste, true);
        }
    }
    FixedMonitor empty(std::nullopt);
    EXPECT_FALSE(empty.synchronousSelection("x"));
}

// setSource spreads an application over the fields of the context and sourceApplication puts it
// together again. The comparison covers the whole value, so a field lost on the way through the
// monitor fails the test.
TEST(SelectionContextTest, SourceCarriesProcessAndWindowThroughTheRememberedSelection) {
    const core::RunningApplication source{4321, "org.gnome.TextEditor", "Text Editor", 0x2a00007, true};
    core::SelectionContext context;
    core::setSource(context, source);
    EXPECT_EQ(context.sourceApp, (core::AppIdentity{"org.gnome.TextEditor", "Text Editor"}));
    EXPECT_EQ(context.sourceProcessIdentifier, 4321);
    EXPECT_EQ(context.sourceWindow, 0x2a00007u);
    context.timestamp = std::chrono::system_clock::now();
    FixedMonitor monitor(core::RememberedSelection{context, std::nullopt});
    const auto remembered = monitor.synchronousSelection("org.gnome.TextEditor");
    ASSERT_TRUE(remembered);
    EXPECT_EQ(core::sourceApplication(remembered->context), source);
    // A context without a source gives a default application.
    EXPECT_EQ(core::sourceApplication(core::SelectionContext{}), core::RunningApplication{});
}

// A policy that denies pasting needs no probe and wins even over a probe that says yes. Otherwise
// the result of the probe passes through unchanged, and an unknown result stays unknown and does
// not become false.
TEST(PasteAvailabilityTest, PolicyOverridesProbe) {
    core::AppPolicyContext deny;
    deny.denyPaste = true;
    const auto& ordinary = core::AppPolicyContext::defaultPolicy();
    EXPECT_FALSE(core::PasteAvailability::needsProbe(deny));
    EXPECT_TRUE(core::PasteAvailability::needsProbe(ordinary));
    EXPECT_EQ(core::PasteAvailability::effective(deny, true), false);
    EXPECT_EQ(core::PasteAvailability::effective(ordinary, std::nullopt), std::nullopt);
    EXPECT_EQ(core::PasteAvailability::effective(ordinary, false), false);
}

// The first cases fix where a match ends: an excluded identifier also covers longer ones that go
// on after a dot, but not those that merely begin with the same letters. Letter case counts, and
// an empty identifier is not excluded.
TEST(AppFilterTest, ExclusionPatterns) {
    struct Case {
        const char* bundleID;
        bool excluded;
    };
    const Case cases[] = {
        {"com.vmware", true},
        {"com.vmware.fusion", true},
        {"com.vmware.fusion.helper", true},
        {"com.vmwarefusion", false},
        {"com.VMware.fusion", false},
        {"com.apple.dock", true},
        {"com.apple.dockextra", false},
        {"com.marwenhale.quorin.action", false},
        {"com.marwenhale.quorin.action*", true},  // the star is literal here
        {"org.keepassx.keepassx", true},
        {"org.gnome.TextEditor", false},
        {"", false},
        // Linux application ids.
        {"org.keepassxc.KeePassXC", true},
        {"keepass2", true},
        {"org.gnome.World.Secrets", true},
        {"qtpass", true},
        {"KeePassXC", true},
        {"bitwarden", true},
        {"1password", true},
        {"org.gnome.seahorse.Application", true},
        {"polkit-gnome-authentication-agent-1", true},
        {"org.kde.polkit-kde-authentication-agent-1", true},
        {"xscreensaver", true},
        {"i3lock", true},
        {"firefox-esr", false},
        {"keepassxc-proxy", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundleID);
        EXPECT_EQ(core::AppFilter::isExcluded(c.bundleID), c.excluded);
    }
}

// Surrounding white space is trimmed before the comparison, so an identifier followed by a line
// break is still recognised, while one of blanks alone counts as none. Letter case matters, and a
// longer identifier with a helper suffix does not match.
TEST(BrowserDetectorTest, KnownBrowsers) {
    struct Case {
        std::optional<std::string> bundleID;
        bool browser;
    };
    const Case cases[] = {
        {" com.apple.Safari\n", true},
        {"org.mozilla.firefox", true},
        {"com.google.chrome", false},
        {"com.google.Chrome.helper", false},
        {std::nullopt, false},
        {" \t", false},
        {"firefox-esr", true},
        {"chromium", true},
        {"google-chrome", true},
        {"brave-browser", true},
        {"microsoft-edge", true},
        {"Firefox-esr", false},
        {"code", false},
        // Windows without a desktop entry are named by their WM_CLASS class, lower-cased.
        {"tor browser", true},
        {"org.gnome.Epiphany", true},
        {"org.gnome.TextEditor", false},
    };
    for (const auto& c : cases) {
        // Gives the absent identifier a readable name in failure messages, where value() would
        // throw.
        SCOPED_TRACE(c.bundleID.value_or("<absent>"));
        EXPECT_EQ(core::BrowserDetector::isBrowser(c.bundleID), c.browser);
    }
}
