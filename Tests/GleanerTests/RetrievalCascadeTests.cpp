// Running the cascade: fallbacks and their log lines, evidence, pruning, the web settling loop,
// relabelling of copies, rich enrichment and PRIMARY.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "Gleaner/SelectionRetrievalCoordinator.hpp"
#include "Gleaner/TextSanitizer.hpp"
#include "GleanerTests/Support/RetrievalFakes.hpp"

namespace gleaner {
namespace {

using testing::eventually;
using testing::FakeElement;
using testing::FakeServices;
using testing::LogCapture;
using Coordinator = SelectionRetrievalCoordinator;
using Target = AXElementInspector::Target;
using S = SelectionStrategy;

const AppIdentity kEditor{"org.gnome.TextEditor", "Text Editor"};
const AppIdentity kChrome{"com.google.Chrome", "Chrome"};
// Differs from the rectangle copiedText sets, so a test can tell whether bounds came from the
// element or from the copy.
const core::Rect kBounds{{10, 20}, {30, 40}};

// Sets only text and bounds. The strategy stays at its default, as labelling the result is left to
// the coordinator.
SelectionResult copiedText(std::string text) {
    SelectionResult r;
    r.text = std::move(text);
    r.bounds = core::Rect{{1, 1}, {1, 1}};
    return r;
}

// The forced strategy travels in the policy, as an application's rule would. Without it the
// cascade picks its own order from the inspected element.
Coordinator::Request request(std::optional<S> forced = std::nullopt) {
    Coordinator::Request r;
    r.policy.strategy = forced;
    return r;
}

TEST(RetrievalCascade, FallsBackToTheKeyboardCopyAndRelabelsIt) {
    LogCapture log;
    FakeServices fakes;
    Target target;
    // The role makes the cascade start with ax-text-control. No selected text is set, so that
    // strategy comes back empty and the copy is reached.
    target.role = "AXTextArea";
    target.bounds = kBounds;
    fakes.targets = {target};
    fakes.copied = copiedText("copied words");
    fakes.copied->html = "<b>copied</b> words";
    const Coordinator coordinator(testing::patientConfiguration(), fakes.services());

    const auto details = coordinator.retrieveDetails(kEditor, request());

    ASSERT_TRUE(details.result);
    EXPECT_EQ(details.result->text, "copied words");
    EXPECT_EQ(details.result->html, "<b>copied</b> words");
    EXPECT_EQ(details.result->strategy, S::keyboardCopy);
    EXPECT_EQ(details.result->bounds, kBounds);  // the inspected element's, not the copy's
    // Two different flags: the one on the result stays false for copied text, while the one on the
    // details describes the inspected text area.
    EXPECT_FALSE(details.result->isEditable);
    EXPECT_TRUE(details.isEditable);
    // Ctrl+C: the keysym c with Control.
    EXPECT_EQ(fakes.keys, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x63, 1u << 2}}));
    // Compares the whole log, so an additional or reordered line fails as well as a missing one.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "coordinator: gate passed for org.gnome.TextEditor; retrieving via ax-text-control",
                               "coordinator: ax-text-control produced no text for org.gnome.TextEditor; falling back to "
                               "keyboard-copy",
                               "coordinator: fallback keyboard-copy succeeded for org.gnome.TextEditor",
                           }));
}

TEST(RetrievalCascade, EvidenceLinesAndSkippedCopies) {
    LogCapture log;
    FakeServices fakes;
    Target label;
    label.role = "AXStaticText";
    fakes.targets = {label};
    fakes.copied = copiedText("should not be read");
    const Coordinator coordinator(testing::patientConfiguration(), fakes.services());
    auto r = request();
    r.cursor = CursorClass::arrow;
    r.requireCopyEvidence = true;
    // The arrow cursor is let through by the gate, so retrieval starts, yet it is no evidence of
    // selected text. The accessibility strategy still runs, and only the copy is held back.
    r.policy.gate = SelectionGatePolicy{{}, {CursorClass::arrow}};

    EXPECT_FALSE(coordinator.retrieve(kEditor, r));

    // A copy result is on offer, so it is the zero captures and the empty key list that prove the
    // skip, not a lack of text.
    EXPECT_EQ(fakes.captures, 0);
    EXPECT_TRUE(fakes.keys.empty());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "coordinator: gate passed for org.gnome.TextEditor; retrieving via ax-text-control",
                  "coordinator: ax-text-control permitted for org.gnome.TextEditor; text-selection "
                  "evidence=not-a-copy-strategy",
                  "coordinator: ax-text-control produced no text for org.gnome.TextEditor; falling back to keyboard-copy",
                  "coordinator: skipping keyboard-copy for org.gnome.TextEditor; no text-selection evidence (cursor=arrow)",
                  "coordinator: all strategies exhausted for org.gnome.TextEditor; no selection",
              }));
}

// With copies disallowed, a forced menu copy has nothing of its own left and becomes an
// accessibility-only run over the text control and then the web area. The default cascade for a
// text area merely loses its copies and keeps ax-text-control.
TEST(RetrievalCascade, PruningWithoutCopies) {
    struct Case {
        const char* name;
        std::optional<S> forced;
        bool overlayLine;
        std::vector<std::string> strategiesTried;  // from the "produced no text" lines
    };
    const Case cases[] = {
        {"forced menu copy", S::menuCopy, true, {"ax-text-control", "ax-web-area"}},
        {"default cascade", std::nullopt, false, {"ax-text-control"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FakeServices fakes;
        Target target;
        target.role = "AXTextArea";
        fakes.targets = {target};
        fakes.copied = copiedText("never");
        auto configuration = testing::patientConfiguration();
        // The first case reaches the web area, whose settling loop would otherwise go through its
        // full number of attempts.
        configuration.webAreaSettleMaxRetries = 1;
        const Coordinator coordinator(configuration, fakes.services());
        auto r = request(c.forced);
        r.allowCopyFallback = false;
        EXPECT_FALSE(coordinator.retrieve(kEditor, r));
        EXPECT_EQ(fakes.captures, 0);
        EXPECT_EQ(log.contains("coordinator: overlay gate \u2014 skipping copy strategies for org.gnome.TextEditor; "
                               "trying AX-only"),
                  c.overlayLine);
        // This line is written only when a second strategy follows the first, so it stands for a
        // list of two in the table.
        const bool fellBackToWeb = log.contains(
            "coordinator: ax-text-control produced no text for org.gnome.TextEditor; falling back to ax-web-area");
        EXPECT_EQ(fellBackToWeb, c.strategiesTried.size() == 2);
    }
}

TEST(RetrievalCascade, BrowserScriptRunsTheWebCascadeAndAnswersNothingDirectly) {
    FakeServices fakes;
    const Coordinator coordinator(testing::patientConfiguration(), fakes.services());
    // run executes one named strategy without the cascade around it. This one gives no result by
    // itself, and the zero inspections show that it does not look at the application either.
    EXPECT_FALSE(coordinator.run(S::browserScript, kChrome, Target{}, request()));
    EXPECT_EQ(fakes.inspections, 0);
}

// The web settling loop: a page whose selection shows up after some attempts, through a poll
// of the web area or a fresh inspection.
TEST(RetrievalCascade, WebAreaSettlingLoop) {
    struct Case {
        const char* name;
        // Zero switches the loop off altogether, as the last case shows.
        std::int64_t retries;
        int readableAtPoll;        // the web area's poll answers from this poll on (0: never)
        int readableAtInspection;  // the n-th fresh inspection carries the text (0: never)
        bool found;
        std::size_t sleeps;
        int freshInspections;
    };
    // After each pause the loop polls the web area first and inspects afresh only if that fails.
    // In the first case the pause makes poll one fail and inspection one follows, then poll two
    // answers: two pauses, one inspection. When nothing ever answers, six attempts cost five
    // pauses and five inspections, so there is no pause without a further look.
    const Case cases[] = {
        {"poll finds it after two pauses", 6, 2, 0, true, 2, 1},
        {"fresh inspection finds it", 6, 0, 1, true, 1, 1},
        {"never readable", 6, 0, 0, false, 5, 5},
        {"no attempts", 0, 1, 1, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices fakes;
        auto web = std::make_shared<FakeElement>();
        Target first;
        first.role = "AXWebArea";
        first.webArea = web;
        fakes.targets = {first};  // the queued target is consumed by the fresh inspections
        for (int n = 1; n <= 5; ++n) {
            Target next = first;
            // From the chosen inspection on, each later one carries the text too, as a settled
            // page would keep its selection.
            if (c.readableAtInspection && n >= c.readableAtInspection) next.selectedMarkerText = "settled";
            fakes.targets.push_back(next);
        }
        // Drops the copy of the first target, which is handed to run directly. The queue then
        // holds exactly the five fresh inspections, numbered from 1.
        fakes.targets.pop_front();
        int polls = 0;
        auto configuration = testing::patientConfiguration();
        configuration.webAreaSettleMaxRetries = c.retries;
        auto services = fakes.services();
        // Polls happen between sleeps: make the poll answer once enough pauses have passed.
        services.sleep = [&](double seconds) {
            // The replacement has to record the pause itself, since the check on the number and
            // length of pauses reads this list.
            fakes.sleeps.push_back(seconds);
            ++polls;
            // The text appears during a pause, so it is the poll right after that pause that sees
            // it.
            if (c.readableAtPoll && polls >= c.readableAtPoll) web->selected = "settled";
        };
        const Coordinator coordinator(configuration, services);
        // The already inspected target is passed in, so the inspections counted below are the
        // loop's own.
        const auto result = coordinator.run(S::axWebArea, kChrome, first, request());
        EXPECT_EQ(result.has_value(), c.found);
        if (result) {
            EXPECT_EQ(result->text, "settled");
            EXPECT_EQ(result->strategy, S::axWebArea);
            EXPECT_FALSE(result->isEditable);
        }
        EXPECT_EQ(fakes.sleeps.size(), c.sleeps);
        for (double s : fakes.sleeps) EXPECT_EQ(s, 0.05);
        EXPECT_EQ(fakes.inspections, c.freshInspections);
        if (c.retries == 0) {
            // With no attempts allowed the element must not be touched even once.
            EXPECT_EQ(web->reads, 0);
        }
    }
}

// Enrichment replaces an accessibility text by a copy that carries formatting. The copy supplies
// text, HTML and flavors, while strategy and bounds stay those of the original read, so the rest
// of the program sees where the selection was really found.
TEST(RetrievalCascade, RichEnrichment) {
    struct Case {
        const char* name;
        // VELLOQ_ENABLE_RICH_CAPTURE and VELLOQ_DISABLE_RICH_CAPTURE (null: unset)
        const char* enable;
        const char* disable;
        bool allowCopy;
        AppIdentity app;
        std::optional<S> forced;
        std::optional<SelectionResult> copy;
        std::string text;
        // Tells whether a copy was attempted, not whether it was used: two rows capture once and
        // still keep the accessibility text.
        bool copied;
    };
    auto rich = copiedText("page text");
    rich.html = "<p>page text</p>";
    rich.flavors = {{"text/html", "<p>page text</p>"}};
    // A copy without HTML is discarded, since it adds nothing to the text already read. Terminals
    // and applications with a menu-copy rule are left out even with the feature on.
    const Case cases[] = {
        {"off by default", nullptr, nullptr, true, kChrome, std::nullopt, rich, "ax text", false},
        {"on, chrome page", "1", nullptr, true, kChrome, std::nullopt, rich, "page text", true},
        {"on, the copy finds nothing", "1", nullptr, true, kChrome, std::nullopt, std::nullopt, "ax text", true},
        {"on, plain one-line copy", "1", nullptr, true, kChrome, std::nullopt, copiedText("page text"), "ax text", true},
        {"on, copies forbidden", "1", nullptr, false, kChrome, std::nullopt, rich, "ax text", false},
        {"on, terminal", "1", nullptr, true, AppIdentity{"org.gnome.Terminal", {}}, std::nullopt, rich, "ax text", false},
        {"on, menu-copy rule", "1", nullptr, true, kChrome, S::menuCopy, rich, "ax text", false},
        {"enabled and disabled", "1", "1", true, kChrome, std::nullopt, rich, "ax text", false},
        {"enabled by another value", "yes", nullptr, true, kChrome, std::nullopt, rich, "ax text", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices fakes;
        fakes.copied = c.copy;
        auto configuration = testing::patientConfiguration();
        // Only the value 1 enables the feature, so yes leaves it off, and a set disabling variable
        // outweighs the enabling one.
        configuration.enrichRichContent = SelectionConfiguration::enrichRichContentFromEnvironment(c.enable, c.disable);
        const Coordinator coordinator(configuration, fakes.services());
        Target target;
        target.role = "AXWebArea";
        target.containedInRoles = {"AXWebArea"};
        // HTML and flavors start out empty, so whatever the result holds of them must have come
        // from the copy.
        SelectionResult ax{"ax text", kBounds, {}, {}, {}, {}, S::axWebArea, false};
        auto r = request(c.forced);
        r.allowCopyFallback = c.allowCopy;
        const auto result = coordinator.enrichRichContent(ax, S::axWebArea, c.app, target, r);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(fakes.captures, c.copied ? 1 : 0);
        EXPECT_EQ(result.strategy, S::axWebArea);
        EXPECT_EQ(result.bounds, kBounds);
        if (c.text == "page text") {
            EXPECT_EQ(result.html, rich.html);
            EXPECT_EQ(result.flavors, rich.flavors);
        }
    }
}

TEST(RetrievalCascade, PrimarySelectionIsTrustedOnlyFromTheTargetSinceTheGesture) {
    struct Case {
        const char* name;
        // The gesture's time on the display server's millisecond clock, the same clock that stamps
        // the taking of PRIMARY. Only that makes the two comparable.
        std::optional<std::uint32_t> gesture;
        std::optional<PrimarySelection> primary;
        std::optional<std::string> text;
        std::optional<std::string> line;
    };
    // A time equal to the gesture's counts as since, one millisecond less does not. The clock has
    // 32 bits and wraps: from 0xFFFFFFF0 to 5 is 16 + 5 = 21 milliseconds forward, although 5 is
    // the smaller number, so the comparison has to go by the wrapped difference.
    const Case cases[] = {
        {"owned by the target since the gesture", 1000u, PrimarySelection{"from primary", "kitty", 1004}, "from primary",
         std::nullopt},
        {"same millisecond", 1000u, PrimarySelection{"from primary", "kitty", 1000}, "from primary", std::nullopt},
        {"across the server clock's wrap", 0xFFFFFFF0u, PrimarySelection{"from primary", "kitty", 5}, "from primary",
         std::nullopt},
        {"owned by another application", 1000u, PrimarySelection{"stale", "firefox", 1004}, std::nullopt,
         "coordinator: primary-selection owned by firefox, not kitty; ignored"},
        {"owner unknown", 1000u, PrimarySelection{"stale", std::nullopt, 1004}, std::nullopt,
         "coordinator: primary-selection owned by unknown, not kitty; ignored"},
        {"taken before the gesture", 1000u, PrimarySelection{"stale", "kitty", 999}, std::nullopt,
         "coordinator: primary-selection taken before the gesture in kitty; ignored"},
        {"no gesture time", std::nullopt, PrimarySelection{"x", "kitty", 1}, std::nullopt,
         "coordinator: primary-selection needs the gesture's time for kitty; skipped"},
        {"nothing selected", 1000u, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FakeServices fakes;
        // Gives the coordinator a PRIMARY reader even where primary is empty, so nothing selected
        // is tested as an empty answer and not as a missing service.
        fakes.withPrimary = true;
        fakes.primary = c.primary;
        Target target;
        target.role = "AXTerminal";
        target.bounds = kBounds;
        fakes.targets = {target};
        const Coordinator coordinator(testing::patientConfiguration(), fakes.services());
        // A menu-copy rule is forced, yet PRIMARY goes first: it costs the application nothing,
        // whereas a menu copy presses an item in it.
        auto r = request(S::menuCopy);
        r.gestureTime = c.gesture;
        const auto result = coordinator.retrieve(AppIdentity{"kitty", "kitty"}, r);
        EXPECT_EQ(result ? std::optional<std::string>(result->text) : std::nullopt, c.text);
        if (result) {
            EXPECT_EQ(result->strategy, S::primarySelection);
            EXPECT_EQ(result->bounds, kBounds);
            // The first primary in this line means the first strategy tried; the second is part of
            // the strategy's name.
            EXPECT_TRUE(log.contains("coordinator: primary primary-selection succeeded for kitty"));
            EXPECT_EQ(*fakes.presses, 0);  // found before any copy
        } else {
            // An ignored PRIMARY counts as an empty answer, so the cascade goes on to the forced
            // strategy.
            EXPECT_TRUE(log.contains(
                "coordinator: primary-selection produced no text for kitty; falling back to menu-copy"));
        }
        if (c.line) {
            EXPECT_TRUE(log.contains(*c.line));
        }
        EXPECT_TRUE(fakes.keys.empty());
    }
}

TEST(RetrievalCascade, PrimarySelectionGoesAfterAccessibilityAndBeforeAnyCopy) {
    LogCapture log;
    FakeServices fakes;
    fakes.withPrimary = true;
    Target target;
    target.role = "AXTextArea";
    fakes.targets = {target};
    const Coordinator coordinator(testing::patientConfiguration(), fakes.services());
    auto r = request();
    // PRIMARY is considered only when the gesture's time is known, so some value is needed for the
    // strategy to take its normal path.
    r.gestureTime = 1;
    EXPECT_FALSE(coordinator.retrieve(kEditor, r));
    const auto lines = log.lines();
    // Cuts off the opening gate line and the closing line about exhausted strategies, leaving only
    // the fallbacks in their order.
    const std::vector<std::string> fallbacks(lines.begin() + 1, lines.end() - 1);
    EXPECT_EQ(fallbacks, (std::vector<std::string>{
                             "coordinator: ax-text-control produced no text for org.gnome.TextEditor; falling back to "
                             "primary-selection",
                             "coordinator: primary-selection produced no text for org.gnome.TextEditor; falling back "
                             "to keyboard-copy",
                         }));
}


TEST(RetrievalCascade, AMouseGestureReadsPrimaryBeforeAnyAccessibilityLookup) {
    using Gesture = Coordinator::Gesture;
    struct Case {
        const char* name;
        Gesture gesture;
        int staleReads;  // PRIMARY still held by the old owner for this many reads
        bool inspected;
    };
    // With three stale reads, reads one to three return a selection stamped 900, older than the
    // gesture at 1000, and the fourth one stamped 1001. The retrieval must keep looking and still
    // take it without an inspection.
    const Case cases[] = {
        {"mouse, owner already took it", Gesture::mouse, 0, false},
        {"mouse, owner takes it a few reads after the release", Gesture::mouse, 3, false},
        {"no gesture (the hotkey): accessibility first", Gesture::unknown, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stale reads are looked at again within the settle time, in real time (the pauses
        // between them are the double's): an attempt that missed the right order while it took
        // longer than that, as on a loaded machine, is made again.
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 20) << "no retrieval ran within the settle time";
            LogCapture log;
            FakeServices fakes;
            Target target;
            // No accessible text is set, so the hotkey case, too, ends with PRIMARY, only after
            // one inspection.
            target.role = "AXTextArea";
            fakes.targets = {target};
            auto services = fakes.services();
            // The count is shared with the reader, which the coordinator may hold as a copy.
            auto reads = std::make_shared<int>(0);
            services.readPrimary = [reads, stale = c.staleReads]() -> std::optional<PrimarySelection> {
                ++*reads;
                if (*reads <= stale) return PrimarySelection{"older words", "org.gnome.TextEditor", 900};
                return PrimarySelection{"dragged words", "org.gnome.TextEditor", 1001};
            };
            const Coordinator coordinator(testing::patientConfiguration(), services);
            auto r = request();
            r.gestureTime = 1000;
            r.gesture = c.gesture;
            const auto start = std::chrono::steady_clock::now();
            const auto details = coordinator.retrieveDetails(kEditor, r);
            const bool inTime = std::chrono::steady_clock::now() - start <
                                std::chrono::duration<double>(Coordinator::primarySettleTime);
            const bool inOrder = fakes.inspections == (c.inspected ? 1 : 0) && fakes.keys.empty();
            // Only a wrong order together with an overrun is repeated. A wrong order within the
            // settle time goes on to the expectations below and fails there.
            if (!inOrder && !inTime) continue;
            ASSERT_TRUE(details.result);
            EXPECT_EQ(details.result->text, "dragged words");
            EXPECT_EQ(details.result->strategy, S::primarySelection);
            EXPECT_EQ(fakes.inspections, c.inspected ? 1 : 0);
            EXPECT_TRUE(fakes.keys.empty());
            break;
        }
    }
}

// PRIMARY may be taken early only if its owner took it no sooner than the last key, as a selection
// grown key by key is published in between too. A stamp of 1200 or 1230 passes, while 1100 belongs
// to a half-made selection, typed wor, and leaves the answer to accessibility.
TEST(RetrievalCascade, AKeyboardGestureTakesAPrimaryTakenSinceItsLastKeyBeforeAccessibility) {
    // Keys at 1000 (first) and 1200 (last); accessibility reads "accessible words" when asked.
    struct Case {
        const char* name;
        AppIdentity app;
        std::optional<std::uint32_t> lastKey;
        std::optional<PrimarySelection> primary;
        std::optional<std::string> text;
        std::optional<S> strategy;
        bool inspected;
    };
    // For this application even a stamp after the last key proves nothing: at 1230 its PRIMARY may
    // still hold the text of an earlier key.
    const AppIdentity office{"libreoffice-writer", "LibreOffice Writer"};
    const Case cases[] = {
        {"taken at the last key", kEditor, 1200u, PrimarySelection{"typed words", "org.gnome.TextEditor", 1200},
         "typed words", S::primarySelection, false},
        {"taken after the last key", kEditor, 1200u, PrimarySelection{"typed words", "org.gnome.TextEditor", 1230},
         "typed words", S::primarySelection, false},
        {"taken at an earlier key of the gesture: accessibility first", kEditor, 1200u,
         PrimarySelection{"typed wor", "org.gnome.TextEditor", 1100}, "accessible words", S::axTextControl, true},
        {"taken by another application", kEditor, 1200u, PrimarySelection{"other words", "firefox", 1230},
         "accessible words", S::axTextControl, true},
        {"an application whose PRIMARY lags its keys", office, 1200u,
         PrimarySelection{"typed wor", "libreoffice-writer", 1230}, "accessible words", S::axTextControl, true},
        {"no last key known", kEditor, std::nullopt, PrimarySelection{"typed words", "org.gnome.TextEditor", 1230},
         "accessible words", S::axTextControl, true},
        {"whitespace only", kEditor, 1200u, PrimarySelection{" \n", "org.gnome.TextEditor", 1230}, "accessible words",
         S::axTextControl, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FakeServices fakes;
        fakes.withPrimary = true;
        fakes.primary = c.primary;
        Target target;
        target.role = "AXTextArea";
        // Accessibility could answer in every case, so whichever text comes back shows which
        // source was asked first.
        target.selectedText = "accessible words";
        fakes.targets = {target};
        const Coordinator coordinator(testing::patientConfiguration(), fakes.services());
        auto r = request();
        r.gesture = Coordinator::Gesture::keyboard;
        r.gestureTime = 1000;
        r.lastInputTime = c.lastKey;
        const auto result = coordinator.retrieve(c.app, r);
        EXPECT_EQ(result ? std::optional<std::string>(result->text) : std::nullopt, c.text);
        EXPECT_EQ(result ? std::optional<S>(result->strategy) : std::nullopt, c.strategy);
        // Zero inspections shows that an accepted PRIMARY spares the accessibility lookup
        // altogether, not just that its text was preferred.
        EXPECT_EQ(fakes.inspections, c.inspected ? 1 : 0);
        EXPECT_TRUE(fakes.keys.empty());
    }
}

// Being last in the order does not make an old PRIMARY acceptable: the time check applies in the
// cascade as well as in the early look.
TEST(RetrievalCascade, AKeyboardGestureNeverTakesAPrimaryFromBeforeItsFirstKey) {
    // Accessibility finds nothing: a PRIMARY from before the gesture is some older selection,
    // so the copy (last) gives the text, or nothing where a copy is no copy.
    struct Case {
        const char* name;
        AppIdentity app;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"editor: the copy", kEditor, "copied words"},
        {"emacs-gtk: no chord, nothing", AppIdentity{"emacs-gtk", "Emacs"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FakeServices fakes;
        fakes.withPrimary = true;
        // The owner is the target itself, so only the stamp of 999, one millisecond before the
        // first key, can rule it out.
        fakes.primary = PrimarySelection{"older words", *c.app.bundleIdentifier, 999};
        fakes.targets = {Target{}};
        // Offered to both applications. For Emacs, where Ctrl+C is a prefix key and not a copy,
        // the missing result shows that the chord was withheld.
        fakes.copied = copiedText("copied words");
        const Coordinator coordinator(testing::patientConfiguration(), fakes.services());
        auto r = request();
        r.gesture = Coordinator::Gesture::keyboard;
        r.gestureTime = 1000;
        r.lastInputTime = 1200;
        const auto result = coordinator.retrieve(c.app, r);
        EXPECT_EQ(result ? std::optional<std::string>(result->text) : std::nullopt, c.text);
        EXPECT_TRUE(log.contains("coordinator: primary-selection taken before the gesture in " +
                                 *c.app.bundleIdentifier + "; ignored"));
    }
}

TEST(RetrievalCascade, OnlyAKeyboardGestureAsksTheInspectionThatLooksNoFurtherThanTheFocus) {
    // A keyboard selection is where the keys go: its inspection need not search the window for
    // a web area outside the focus, which a mouse gesture's or a hotkey's still does.
    struct Case {
        const char* name;
        Coordinator::Gesture gesture;
        bool focusOnly;
    };
    const Case cases[] = {
        {"keyboard", Coordinator::Gesture::keyboard, true},
        {"mouse", Coordinator::Gesture::mouse, false},
        {"hotkey", Coordinator::Gesture::unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FakeServices fakes;
        Target whole;
        whole.role = "AXTextArea";
        // The two inspections return different words, so the text alone tells which of them was
        // asked.
        whole.selectedText = "window words";
        fakes.targets = {whole};
        auto services = fakes.services();
        int focusOnly = 0;
        // This double does not go through the counting one of the fakes, so it keeps its own
        // count; the two together show that one inspection was made and not both.
        services.inspectFocus = [&focusOnly] {
            ++focusOnly;
            Target focus;
            focus.role = "AXTextArea";
            focus.selectedText = "focus words";
            return focus;
        };
        const Coordinator coordinator(testing::patientConfiguration(), services);
        auto r = request();
        r.gesture = c.gesture;
        const auto result = coordinator.retrieve(kEditor, r);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, c.focusOnly ? "focus words" : "window words");
        EXPECT_EQ(focusOnly, c.focusOnly ? 1 : 0);
        EXPECT_EQ(fakes.inspections, c.focusOnly ? 0 : 1);
    }
}

TEST(RetrievalCascade, AStalePrimaryOnAMouseGestureFallsThroughToAccessibility) {
    LogCapture log;
    FakeServices fakes;
    fakes.withPrimary = true;
    // The stamp of 900 stays before the gesture at 1000 however often it is read, so the settle
    // time runs out and the inspection follows.
    fakes.primary = PrimarySelection{"older words", "org.gnome.TextEditor", 900};
    Target target;
    target.role = "AXTextArea";
    target.selectedText = "accessible words";
    fakes.targets = {target};
    const Coordinator coordinator(testing::patientConfiguration(), fakes.services());
    auto r = request();
    r.gestureTime = 1000;
    r.gesture = Coordinator::Gesture::mouse;
    const auto result = coordinator.retrieve(kEditor, r);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "accessible words");
    EXPECT_EQ(fakes.inspections, 1);
    EXPECT_TRUE(log.contains("coordinator: primary-selection taken before the gesture in org.gnome.TextEditor; ignored"));
}

// A hung inspection leaves no element to work with, so only PRIMARY and the keyboard copy remain.
// PRIMARY still needs its proof: this keyboard gesture has no last key time and no accessible text
// to compare, so the stamp of 1001 alone does not let it through.
TEST(RetrievalCascade, AnInspectionTimeOutFallsThroughToPrimaryAndNeverCopiesInATerminal) {
    struct Case {
        const char* name;
        AppIdentity app;
        std::optional<PrimarySelection> primary;
        std::optional<std::string> text;
        bool copies;
    };
    const Case cases[] = {
        {"editor with a PRIMARY no key or read vouches for: the copy", kEditor,
         PrimarySelection{"typed words", "org.gnome.TextEditor", 1001}, "copied words", true},
        {"editor without PRIMARY: the copy comes last", kEditor, std::nullopt, "copied words", true},
        {"emacs-gtk without PRIMARY: no chord", AppIdentity{"emacs-gtk", "Emacs"}, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FakeServices fakes;
        fakes.withPrimary = true;
        fakes.primary = c.primary;
        fakes.copied = copiedText("copied words");
        std::promise<void> unblock;
        auto services = fakes.services();
        // A shared future lets the callable be copied and called more than once, which a plain
        // future would not.
        services.inspect = [released = unblock.get_future().share()] {
            released.wait();
            return Target{};
        };
        auto configuration = testing::patientConfiguration();
        // Keeps the wait short, since the inspection blocks until the test lets it go and the
        // timeout is bound to strike.
        configuration.axReadTimeout = 0.05;
        const Coordinator coordinator(configuration, services);
        auto r = request();
        r.gestureTime = 1000;
        r.gesture = Coordinator::Gesture::keyboard;
        r.cursor = CursorClass::beam;
        const auto result = coordinator.retrieve(c.app, r);
        EXPECT_EQ(result ? std::optional<std::string>(result->text) : std::nullopt, c.text);
        EXPECT_EQ(!fakes.keys.empty(), c.copies);
        EXPECT_TRUE(log.contains("coordinator: AX inspect timed out for " + *c.app.bundleIdentifier +
                                 "; trying the strategies that need no element"));
        // The timed-out inspection still waits on its own thread. It is released and seen to
        // finish before the fakes go out of scope and the next case starts.
        unblock.set_value();
        EXPECT_TRUE(eventually([&] { return fakes.gate->abandoned() == 0; }));
    }
}

// Accessibility puts U+FFFC where an object is embedded in the text. A selection made up of
// nothing else has no words to use, so it must count as empty, while one such mark among words
// does no harm.
TEST(RetrievalCascade, OnlyEmbeddedObjectsAndWhiteSpaceAreNoSelection) {
    struct Case {
        const char* name;
        std::string text;
        bool selection;
    };
    const Case cases[] = {
        {"one object replacement", "\uFFFC", false},
        {"objects and white space", " \uFFFC\n\uFFFC\t", false},
        {"text around an object", "see \uFFFC here", true},
        {"plain text", "words", true},
        {"white space only", " \n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextSanitizer::isSelectionText(c.text), c.selection);
    }

    // A browser document that reads as an embedded object: the next strategy is asked.
    LogCapture log;
    FakeServices fakes;
    fakes.withPrimary = true;
    fakes.primary = PrimarySelection{"page words", "org.gnome.TextEditor", 1001};
    Target target;
    target.role = "AXTextArea";
    // Not empty as a string, so without the check it would be returned as the selection and
    // PRIMARY would not be asked.
    target.selectedText = "\uFFFC";
    fakes.targets = {target};
    const Coordinator coordinator(testing::patientConfiguration(), fakes.services());
    auto r = request();
    r.gestureTime = 1000;
    // The hotkey's read (no gesture): the cascade's PRIMARY needs only the time check.
    r.gesture = Coordinator::Gesture::unknown;
    const auto result = coordinator.retrieve(kEditor, r);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "page words");
    EXPECT_EQ(result->strategy, S::primarySelection);
}


TEST(RetrievalCascade, AMouseGestureEveryStrategyMissedStillTakesALatePrimaryAndNeverCopiesInATerminal) {
    struct Case {
        const char* name;
        bool ownerTakesItLate;
    };
    for (const auto& c : {Case{"the owner takes PRIMARY after the cascade looked", true},
                          Case{"the owner never takes it", false}}) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FakeServices fakes;
        fakes.targets = {Target{}};
        // A copy would succeed if it were tried, so the second case finding nothing proves that
        // the terminal got no chord.
        fakes.copied = copiedText("copied words");
        auto services = fakes.services();
        // Stale through the settle window and the cascade's own look after the accessibility
        // lookup; taken from the look after that on.
        auto readsAfterInspection = std::make_shared<int>(0);
        services.readPrimary = [&fakes, readsAfterInspection, late = c.ownerTakesItLate]() -> std::optional<PrimarySelection> {
            // Counting begins with the first inspection, which leaves the settle reads before it
            // out, however many there are.
            if (fakes.inspections > 0) ++*readsAfterInspection;
            // The first read after the inspection is the cascade's own and still stale. The second
            // is the last look once the strategies are exhausted, and it alone finds the stamp of
            // 1001.
            if (late && *readsAfterInspection >= 2) return PrimarySelection{"late words", "kitty", 1001};
            return PrimarySelection{"older words", "kitty", 900};
        };
        const Coordinator coordinator(testing::patientConfiguration(), services);
        auto r = request();
        r.gestureTime = 1000;
        r.gesture = Coordinator::Gesture::mouse;
        const auto result = coordinator.retrieve(AppIdentity{"kitty", "kitty"}, r);
        if (c.ownerTakesItLate) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->text, "late words");
            EXPECT_EQ(result->strategy, S::primarySelection);
            // The log calls this find late, which sets it apart from PRIMARY being found in its
            // normal place in the cascade.
            EXPECT_TRUE(log.contains("coordinator: late primary-selection succeeded for kitty"));
        } else {
            EXPECT_FALSE(result);
            EXPECT_TRUE(log.contains("coordinator: all strategies exhausted for kitty; no selection"));
        }
        EXPECT_TRUE(fakes.keys.empty()) << "no chord into a terminal";
    }
}

// Either proof is enough for a keyboard gesture: a stamp no earlier than the last key, or the same
// text as accessibility read. The second one admits even the application whose PRIMARY lags, as
// equal texts cannot be a half-made selection.
TEST(RetrievalCascade, AKeyboardGesturesPrimaryStandsOnlyWhenItsLastKeyOrAnAccessibilityReadVouchesForIt) {
    // Keys at 1000 (first) and 1200 (last); PRIMARY is asked as the cascade asks it.
    struct Case {
        const char* name;
        AppIdentity app;
        Coordinator::Gesture gesture;
        std::optional<std::uint32_t> lastKey;
        PrimarySelection primary;
        std::optional<std::string> accessible;  // what the inspection read
        bool taken;
    };
    const AppIdentity office{"libreoffice-writer", "LibreOffice Writer"};
    const auto keyboard = Coordinator::Gesture::keyboard;
    // Without a last key time and with differing texts, typed wor against typed words, neither
    // proof holds and a stamp of 1230 does not help. A mouse gesture has no keys to lag behind, so
    // 1001 against 1000 suffices.
    const Case cases[] = {
        {"taken after the last key", kEditor, keyboard, 1200u, {"typed words", "org.gnome.TextEditor", 1230}, {}, true},
        {"taken at an earlier key", kEditor, keyboard, 1200u, {"typed wor", "org.gnome.TextEditor", 1100}, {}, false},
        {"no last key known", kEditor, keyboard, std::nullopt, {"typed words", "org.gnome.TextEditor", 1230}, {}, false},
        {"an application whose PRIMARY lags its keys", office, keyboard, 1200u,
         {"typed wor", "libreoffice-writer", 1230}, {}, false},
        {"the same text accessibility read", office, keyboard, 1200u, {"typed words", "libreoffice-writer", 1230},
         "typed words", true},
        {"another text than accessibility read", kEditor, keyboard, std::nullopt,
         {"typed wor", "org.gnome.TextEditor", 1230}, "typed words", false},
        {"a mouse gesture: the time check alone", kEditor, Coordinator::Gesture::mouse, std::nullopt,
         {"dragged words", "org.gnome.TextEditor", 1001}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FakeServices fakes;
        fakes.withPrimary = true;
        fakes.primary = c.primary;
        const Coordinator coordinator(testing::patientConfiguration(), fakes.services());
        auto r = request();
        r.gesture = c.gesture;
        r.gestureTime = 1000;
        r.lastInputTime = c.lastKey;
        Target target;
        target.selectedText = c.accessible;
        target.bounds = kBounds;
        // Runs the strategy alone; the target handed in plays the part of what the inspection had
        // read.
        const auto result = coordinator.run(S::primarySelection, c.app, target, r);
        EXPECT_EQ(result ? std::optional<std::string>(result->text) : std::nullopt,
                  c.taken ? std::optional<std::string>(c.primary.text) : std::nullopt);
        if (result) {
            // PRIMARY carries only text, so the position comes from the inspected element.
            EXPECT_EQ(result->bounds, kBounds);
        }
    }
}

TEST(RetrievalCascade, KeyboardGesturesWhereAccessibilityGivesNothingGoStraightToTheCopyUntilItFails) {
    // An editor whose text accessibility cannot read: the cascade's copy reads its keyboard
    // selections, so after two of them the copy runs at once, without the inspection.
    struct Step {
        const char* name;
        std::optional<std::string> copied;
        std::optional<std::string> accessible;
        bool allowCopy;
        std::optional<std::string> text;
        // A running total, so a step that leaves it unchanged went without an inspection.
        int inspections;  // in all, after the step
        const char* line;
    };
    const char* straight = "coordinator: accessibility gave nothing for the last keyboard selections in "
                           "org.gnome.TextEditor; going straight to keyboard-copy";
    // Two copies in a row teach the shortcut, and the third step uses it. Disallowing copies only
    // sets it aside: the total rises to 3, but the next step goes straight again. When the learnt
    // copy fails, the cascade runs in the same retrieval and accessibility answers. That clears
    // the entry, so the last step inspects once more.
    const Step steps[] = {
        {"first: the cascade's copy", "copied words", std::nullopt, true, "copied words", 1, nullptr},
        {"second: the cascade's copy", "copied words", std::nullopt, true, "copied words", 2, nullptr},
        {"third: straight to the copy", "copied words", std::nullopt, true, "copied words", 2, straight},
        {"copies not allowed: the cascade without them", "copied words", std::nullopt, false, std::nullopt, 3,
         nullptr},
        {"straight to the copy again", "other words", std::nullopt, true, "other words", 3, straight},
        {"the copy fails: back to the cascade", std::nullopt, "accessible words", true, "accessible words", 4,
         "coordinator: learnt keyboard-copy produced no text for org.gnome.TextEditor; back to the cascade"},
        {"accessibility read it: the cascade again", "copied words", std::nullopt, true, "copied words", 5, nullptr},
    };
    // Outlives the steps on purpose: what was learnt and the number of inspections are kept with
    // the fakes, while each step builds a new coordinator.
    FakeServices fakes;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        LogCapture log;
        fakes.copied = step.copied ? std::optional(copiedText(*step.copied)) : std::nullopt;
        Target target;
        target.role = "AXTextArea";
        target.selectedText = step.accessible;
        // Replaces the queue, so a target left over from a step that did not inspect cannot reach
        // the next one.
        fakes.targets = {target};
        const Coordinator coordinator(testing::patientConfiguration(), fakes.services());
        auto r = request();
        r.gesture = Coordinator::Gesture::keyboard;
        r.gestureTime = 1000;
        r.lastInputTime = 1200;
        r.allowCopyFallback = step.allowCopy;
        const auto result = coordinator.retrieve(kEditor, r);
        EXPECT_EQ(result ? std::optional<std::string>(result->text) : std::nullopt, step.text);
        EXPECT_EQ(fakes.inspections, step.inspections);
        if (step.line) {
            EXPECT_TRUE(log.contains(step.line));
        }
        // Where accessibility had nothing to offer, the text must be labelled as a copy, whether
        // it came through the cascade or straight away.
        if (result && !step.accessible) {
            EXPECT_EQ(result->strategy, S::keyboardCopy);
        }
    }
    // A mouse gesture never goes straight to what keyboard gestures learnt.
    FakeServices mouse;
    // A new set of fakes starts with nothing learnt, so the two keyboard gestures below have to
    // teach the copy again.
    mouse.copied = copiedText("copied words");
    for (int i = 0; i < 3; ++i) {
        const Coordinator coordinator(testing::patientConfiguration(), mouse.services());
        auto r = request();
        r.gesture = i < 2 ? Coordinator::Gesture::keyboard : Coordinator::Gesture::mouse;
        r.gestureTime = 1000;
        EXPECT_TRUE(coordinator.retrieve(kEditor, r));
    }
    // Two inspections come from the keyboard gestures and the third from the mouse gesture; had it
    // used what they learnt, the total would have stayed at 2.
    EXPECT_EQ(mouse.inspections, 3);
}

}  // namespace
}  // namespace gleaner
