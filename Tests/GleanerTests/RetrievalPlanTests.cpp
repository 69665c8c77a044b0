// The strategy plan: the gate, the cascade for each application group and policy, and the
// text-selection evidence.
#include <gtest/gtest.h>

#include "Gleaner/SelectionRetrievalCoordinator.hpp"
#include "GleanerTests/Support/RetrievalFakes.hpp"

namespace gleaner {
namespace {

using testing::FakeElement;
using testing::FakeServices;
using testing::LogCapture;
using Coordinator = SelectionRetrievalCoordinator;
using Target = AXElementInspector::Target;
using S = SelectionStrategy;

// An element inside a web page: its own role is plain text, so the web evidence comes from the
// ancestor roles alone. AXWebArea is the second entry, so a check that looked at only the first
// ancestor would miss it.
Target webTarget() {
    Target t;
    t.role = "AXStaticText";
    t.containedInRoles = {"AXGroup", "AXWebArea"};
    return t;
}

// An element with a role and nothing else: no ancestors, no web area, no selected text. Tests add
// just the field they are about. The default role, AXTextArea, counts as editable.
Target plainTarget(const char* role = "AXTextArea") {
    Target t;
    t.role = role;
    return t;
}

// Compares whole cascades, so order and length count as well as members. A forced strategy is a
// request that the plan may change: browserScript comes back as axWebArea then keyboardCopy, and
// axTextControl forced on a web page becomes the same pair. Identifiers match by exact case:
// com.microsoft.Excel gets the office script alone, even with web evidence, while
// com.microsoft.excel is treated like an ordinary application.
TEST(StrategyPlan, CascadeForEachGroupAndPolicy) {
    struct Case {
        const char* name;
        // Empty when the policy forces nothing and the plan chooses from the application and the
        // target.
        std::optional<S> forced;
        std::optional<std::string> bundle;
        bool web;
        std::vector<S> cascade;
    };
    // A forced keyboardCopy shows how the application and the page interact. In com.google.Chrome
    // inside a page axWebArea goes first, in google-chrome outside a page axTextControl goes
    // first, in com.apple.TextEdit or without an identifier it stands alone, and in xterm
    // axTextControl replaces it.
    const Case cases[] = {
        {"menu copy forced", S::menuCopy, "com.google.Chrome", true, {S::menuCopy}},
        {"office script forced", S::officeScript, "org.gnome.TextEditor", false, {S::officeScript}},
        {"web area forced", S::axWebArea, "org.gnome.TextEditor", false, {S::axWebArea, S::keyboardCopy}},
        {"browser script forced", S::browserScript, std::nullopt, false, {S::axWebArea, S::keyboardCopy}},
        {"keyboard in a browser page", S::keyboardCopy, "com.google.Chrome", true, {S::axWebArea, S::keyboardCopy}},
        {"keyboard in a browser field", S::keyboardCopy, "google-chrome", false, {S::axTextControl, S::keyboardCopy}},
        {"keyboard in a single-process app", S::keyboardCopy, "com.apple.TextEdit", true, {S::keyboardCopy}},
        {"keyboard without id", S::keyboardCopy, std::nullopt, true, {S::keyboardCopy}},
        {"excel", std::nullopt, "com.microsoft.Excel", true, {S::officeScript}},
        {"excel in other case", std::nullopt, "com.microsoft.excel", false, {S::axTextControl, S::keyboardCopy}},
        {"web page", S::axTextControl, "org.gnome.TextEditor", true, {S::axWebArea, S::keyboardCopy}},
        {"no application", std::nullopt, std::nullopt, false, {S::axTextControl, S::keyboardCopy}},
        {"preview", std::nullopt, "com.apple.Preview", false, {S::axTextControl, S::keyboardCopy}},
        {"strictly native", std::nullopt, "com.apple.TextEdit", false, {S::axTextControl}},
        {"ordinary", std::nullopt, "org.gnome.TextEditor", false, {S::axTextControl, S::keyboardCopy}},
        // Terminals never get a copy chord, whatever the rule.
        {"terminal by its rule", S::menuCopy, "org.gnome.Terminal", false, {S::menuCopy}},
        {"terminal without rule", std::nullopt, "kitty", false, {S::axTextControl}},
        {"terminal forced to keyboard", S::keyboardCopy, "xterm", false, {S::axTextControl}},
        {"terminal forced to web area", S::axWebArea, "org.gnome.Terminal", true, {S::axWebArea}},
        {"emacs", std::nullopt, "emacs", false, {S::axTextControl}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionPolicy policy;
        policy.strategy = c.forced;
        EXPECT_EQ(Coordinator::strategyCascade(policy, c.web ? webTarget() : plainTarget(), c.bundle), c.cascade);
    }
}

// Each positive target carries one kind of evidence and no other, so losing one of the three
// checks fails exactly one expectation.
TEST(StrategyPlan, WebEvidenceComesFromTheWebAreaTheRoleOrAnAncestor) {
    Target byElement;
    byElement.webArea = std::make_shared<FakeElement>();
    EXPECT_TRUE(Coordinator::hasWebEvidence(byElement));
    EXPECT_TRUE(Coordinator::hasWebEvidence(plainTarget("AXWebArea")));
    EXPECT_TRUE(Coordinator::hasWebEvidence(webTarget()));
    EXPECT_FALSE(Coordinator::hasWebEvidence(plainTarget()));
}

// The answer is a label for the sign that was found, or empty when there is none. A strategy that
// does not copy gets its own label even on a plain text label under an arrow cursor, where a copy
// strategy would get nothing.
TEST(StrategyPlan, CopyEvidence) {
    struct Case {
        const char* name;
        S strategy;
        CursorClass cursor;
        Target target;
        std::optional<std::string> evidence;
    };
    // AXStaticText gives no evidence by itself, as the "plain label" case shows. Each target below
    // adds one field to it, so the label can come only from that field.
    Target selected = plainTarget("AXStaticText");
    selected.selectedText = "x";
    Target emptySelected = plainTarget("AXStaticText");
    // Set but empty is not the same as unset, yet it must still count as no selection.
    emptySelected.selectedText = "";
    Target marker = plainTarget("AXStaticText");
    marker.selectedMarkerText = "m";
    Target range = plainTarget("AXStaticText");
    // Starts at 3 and is 12 long; the label reports the length, len=12, and leaves out the start.
    range.selectedTextRange = AXValue{TextRange{3, 12}};
    Target emptyRange = plainTarget("AXStaticText");
    // A caret at 3 with nothing selected: having a range is not enough, its length must be above
    // zero.
    emptyRange.selectedTextRange = AXValue{TextRange{3, 0}};
    Target ancestor = plainTarget("AXStaticText");
    // The text role is the second ancestor, and the label must name the role that matched,
    // AXTextArea, not the first in the list.
    ancestor.containedInRoles = {"AXGroup", "AXTextArea"};
    const Case cases[] = {
        {"not a copy", S::axTextControl, CursorClass::arrow, plainTarget("AXStaticText"), "not-a-copy-strategy"},
        {"beam", S::keyboardCopy, CursorClass::beam, plainTarget("AXStaticText"), "beam-cursor"},
        {"selected text", S::menuCopy, CursorClass::arrow, selected, "ax-selected-text"},
        {"empty selected text", S::menuCopy, CursorClass::arrow, emptySelected, std::nullopt},
        {"marker text", S::keyboardCopy, CursorClass::arrow, marker, "ax-marker-text"},
        {"range", S::keyboardCopy, CursorClass::arrow, range, "ax-selected-text-range(len=12)"},
        {"empty range", S::keyboardCopy, CursorClass::arrow, emptyRange, std::nullopt},
        {"role", S::keyboardCopy, CursorClass::pointingHand, plainTarget("AXSearchField"), "ax-role:AXSearchField"},
        {"ancestor", S::keyboardCopy, CursorClass::arrow, ancestor, "ax-ancestor-role:AXTextArea"},
        {"plain label", S::keyboardCopy, CursorClass::arrow, plainTarget("AXStaticText"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Coordinator::copyEvidence(c.strategy, c.target, c.cursor), c.evidence);
    }
}

// Refusal and editability are separate answers. A text area refused for its cursor still reports
// editable, and a button that passes because it sits in a page reports that it is not.
TEST(StrategyPlan, GateRefusesWithItsLineAndStillAnswersEditable) {
    struct Case {
        const char* name;
        Target target;
        CursorClass cursor;
        bool isSelectAll;
        SelectionGatePolicy gate;
        std::optional<std::string> refusal;  // the line, when refused
        bool isEditable;
    };
    const auto defaults = SelectionGatePolicy::defaultPolicy();
    // The default gate refuses AXButton on its own but lets the same role pass once AXWebArea is
    // among its ancestors.
    Target buttonInPage = plainTarget("AXButton");
    buttonInPage.containedInRoles = {"AXWebArea"};
    // An element that reports no role passes the default gate; a missing role is not a gated one.
    Target noRole;
    Target list = plainTarget("AXList");
    // For select-all the element's own role decides: AXList is refused, but a text area passes
    // even though a table contains it.
    Target textInTable = plainTarget("AXTextArea");
    textInTable.containedInRoles = {"AXTable"};
    // Refused even under the lenient gate and with a beam cursor, and not reported as editable
    // although it is a field for typing.
    Target password = plainTarget("AXSecureTextField");
    const Case cases[] = {
        {"native button", plainTarget("AXButton"), CursorClass::unknown, false, defaults,
         "coordinator: skipping org.x.App; role AXButton is gated", false},
        {"button in a page", buttonInPage, CursorClass::unknown, false, defaults, std::nullopt, false},
        {"no role", noRole, CursorClass::unknown, false, defaults, std::nullopt, false},
        {"password field under a lenient gate", password, CursorClass::beam, false, SelectionGatePolicy::lenient(),
         "coordinator: skipping org.x.App; role AXSecureTextField is gated", false},
        {"unknown cursor", plainTarget(), CursorClass::unknown, false, SelectionGatePolicy{{}, {}}, std::nullopt, true},
        {"beam not allowed", plainTarget(), CursorClass::beam, false, SelectionGatePolicy{{}, {CursorClass::arrow}},
         "coordinator: skipping org.x.App; cursor beam not allowed", true},
        {"select-all in a list", list, CursorClass::unknown, true, SelectionGatePolicy{{}, {}},
         "coordinator: select-all on a row-selection element; skipping retrieval", false},
        {"select-all in a text area in a table", textInTable, CursorClass::unknown, true, SelectionGatePolicy{{}, {}},
         std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so the exact comparison of lines below sees only this case.
        LogCapture log;
        FakeServices fakes;
        Target target = c.target;
        // Every target has text to give, the gated ones too. An empty result therefore shows that
        // the gate stopped the retrieval, not that there was nothing to find.
        target.selectedText = "picked";
        fakes.targets = {target};
        const Coordinator coordinator(testing::patientConfiguration(), fakes.services());
        SelectionPolicy policy;
        policy.gate = c.gate;
        // The request is filled by position: policy, cursor and select-all vary with the case, the
        // remaining values stay the same for all.
        const auto details =
            coordinator.retrieveDetails(AppIdentity{"org.x.App", "X"}, {policy, c.cursor, c.isSelectAll, true, false, {}});
        EXPECT_EQ(details.isEditable, c.isEditable);
        if (c.refusal) {
            EXPECT_FALSE(details.result);
            // Compares the full log, so a refusal followed by any retrieval line would fail as
            // well.
            EXPECT_EQ(log.lines(), std::vector<std::string>{*c.refusal});
        } else {
            // Stops this test when there is no result, because the next line dereferences it.
            ASSERT_TRUE(details.result);
            EXPECT_EQ(details.result->text, "picked");
            EXPECT_TRUE(log.contains("coordinator: gate passed for org.x.App; retrieving via ax-text-control"));
        }
    }
}

// Covers both ends of a retrieval that passes the gate but finds nothing: the log names the
// missing application "unknown", and the field is still reported as editable.
TEST(StrategyPlan, AbsentApplicationIsNamedUnknownAndBlankTextAnswersNothing) {
    LogCapture log;
    FakeServices fakes;
    Target target = plainTarget("AXTextField");
    // A space, a zero-width space and a newline. Stripping ordinary whitespace alone would leave
    // U+200B behind and pass it off as a selection.
    target.selectedText = " \u200B\n";
    fakes.targets = {target};
    const Coordinator coordinator(testing::patientConfiguration(), fakes.services());
    const auto details = coordinator.retrieveDetails(std::optional<RunningApplication>{}, {});
    EXPECT_FALSE(details.result);
    EXPECT_TRUE(details.isEditable);
    // One inspection serves the whole retrieval; running out of strategies must not read the
    // element again.
    EXPECT_EQ(fakes.inspections, 1);
    EXPECT_TRUE(log.contains("coordinator: gate passed for unknown; retrieving via ax-text-control"));
    EXPECT_TRUE(log.contains("coordinator: all strategies exhausted for unknown; no selection"));
}

}  // namespace
}  // namespace gleaner
