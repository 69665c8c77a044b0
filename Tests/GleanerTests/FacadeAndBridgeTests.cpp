// The library's facade and the conversions to and from Core.
#include <gtest/gtest.h>

#include "Gleaner/Gleaner.hpp"
#include "Gleaner/SelectionBridge.hpp"
#include "GleanerTests/Support/RetrievalFakes.hpp"

namespace gleaner {
namespace {

using testing::FakeServices;
using testing::LogCapture;
using Target = AXElementInspector::Target;
using S = SelectionStrategy;

/// Installs services as the platform's for one test, with deadlines a loaded machine cannot miss,
/// and puts the defaults back after.
struct InstalledServices {
    // Both settings are global and stay in force until the destructor runs, so a test keeps one of
    // these alive for as long as it calls the facade.
    explicit InstalledServices(RetrievalServices services) {
        RetrievalServices::installPlatformDefault(std::move(services));
        Gleaner::setConfiguration(testing::patientConfiguration());
    }
    // Runs even when an ASSERT leaves the test early, so later tests don't inherit the fakes or a
    // changed deadline.
    ~InstalledServices() {
        RetrievalServices::installPlatformDefault({});
        Gleaner::setConfiguration(SelectionConfiguration::defaultConfiguration());
    }
};

// A target with a role but no selected text, which leaves the copy as the only source of a result.
Target label() {
    Target t;
    t.role = "AXStaticText";
    return t;
}

// The same policy and target are read twice and only the cursor differs. Both cursors pass the
// gate, so what refuses the first read is the missing evidence of a text selection, not the gate.
TEST(GleanerFacade, ReadsAlwaysDemandEvidenceBeforeACopy) {
    LogCapture log;
    FakeServices fakes;
    fakes.targets = {label()};
    fakes.copied = SelectionResult{"copied", {}, {}, {}, {}, {}, S::axTextControl, false};
    const InstalledServices installed(fakes.services());
    SelectionPolicy policy;
    // No role is skipped and the arrow is allowed on purpose: were the arrow left out, the gate
    // could refuse the read and the evidence check would go untested.
    policy.gate = SelectionGatePolicy{{}, {CursorClass::arrow, CursorClass::beam}};

    EXPECT_FALSE(Gleaner::retrieve(AppIdentity{"org.x.App", {}}, policy, CursorClass::arrow, std::nullopt, false, true));
    EXPECT_EQ(fakes.captures, 0);
    EXPECT_TRUE(log.contains("coordinator: skipping keyboard-copy for org.x.App; no text-selection evidence (cursor=arrow)"));

    // The beam cursor counts as evidence, so the read goes on to the copy and returns its text.
    // The role is still AXStaticText, so the target isn't reported as editable.
    const auto details = Gleaner::retrieveDetails(AppIdentity{"org.x.App", {}}, policy, CursorClass::beam, std::nullopt,
                                                  false, true);
    ASSERT_TRUE(details.result);
    EXPECT_EQ(details.result->text, "copied");
    EXPECT_FALSE(details.isEditable);
}

TEST(GleanerFacade, AReadKeepsTheConfigurationItStartedWith) {
    FakeServices fakes;
    auto services = fakes.services();
    services.inspect = [] {
        // The stored configuration changes while the read is under way. The read began with a 5 s
        // deadline, the new one is 0.01 s, and the 50 ms spin lies between them, so a read that
        // looked the deadline up again could give up and lose "kept".
        SelectionConfiguration shorter;
        shorter.axReadTimeout = 0.01;
        Gleaner::setConfiguration(shorter);
        // Slower than the new deadline, well inside the one this read started with.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < end) std::this_thread::yield();
        Target t;
        t.selectedText = "kept";
        return t;
    };
    const InstalledServices installed(services);
    // Has to follow the installation, whose constructor stores the patient configuration and would
    // overwrite this one.
    Gleaner::setConfiguration([] {
        SelectionConfiguration c;
        c.axReadTimeout = 5;
        return c;
    }());
    const auto result = Gleaner::retrieve(AppIdentity{}, SelectionPolicy{}, CursorClass::unknown, std::nullopt, false, true);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "kept");
    EXPECT_EQ(Gleaner::configuration().axReadTimeout, 0.01);  // the next call uses the new value
}

TEST(GleanerFacade, CurrentReadsTheFrontmostApplicationWithTheLiveCursor) {
    LogCapture log;
    FakeServices fakes;
    Target field;
    field.role = "AXTextField";
    field.selectedText = "front";
    fakes.targets = {field};
    auto services = fakes.services();
    services.frontmostApplication = [] { return RunningApplication{42, "org.x.Front", "Front"}; };
    services.currentCursor = [] { return CursorClass::beam; };
    {
        const InstalledServices installed(services);
        EXPECT_EQ(Gleaner::selectedText(std::nullopt), "front");
        EXPECT_TRUE(log.contains("coordinator: ax-text-control permitted for org.x.Front; text-selection "
                                 "evidence=not-a-copy-strategy"));
    }
    // The services are passed by value, so this change reaches the facade only through the new
    // installation below.
    services.frontmostApplication = [] { return std::nullopt; };
    const InstalledServices installed(services);
    EXPECT_TRUE(Gleaner::current(std::nullopt));
    EXPECT_TRUE(log.contains("coordinator: gate passed for unknown; retrieving via ax-text-control"));
}

TEST(SelectionBridge, PolicyConversion) {
    struct Case {
        const char* name;
        bool useMenuCopy;
        core::SelectionRetrievalMode mode;
        S strategy;
    };
    // The first row pairs useMenuCopy with a web-area mode, so its result shows the flag
    // overriding the mode. The other rows leave the flag off and let the mode pick the strategy.
    const Case cases[] = {
        {"menu copy wins over the mode", true, core::SelectionRetrievalMode::axWebArea, S::menuCopy},
        {"default", false, core::SelectionRetrievalMode::axTextControl, S::axTextControl},
        {"keyboard", false, core::SelectionRetrievalMode::keyboardCopy, S::keyboardCopy},
        {"browser script", false, core::SelectionRetrievalMode::browserScript, S::browserScript},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::AppPolicyContext context;
        context.useMenuCopy = c.useMenuCopy;
        context.retrievalMode = c.mode;
        context.denyPaste = true;
        context.hotkeyOnly = true;
        context.gate = SelectionGatePolicy::lenient();
        const auto policy = SelectionBridge::policy(context);
        EXPECT_EQ(policy.strategy, c.strategy);
        EXPECT_TRUE(policy.denyPaste && policy.hotkeyOnly && !policy.disabled);
        EXPECT_EQ(policy.gate, SelectionGatePolicy::lenient());
    }
}

TEST(SelectionBridge, ResultsCarryTheFormattedTextAndFlavorsInOrder) {
    // The HTML has two paragraphs where the plain text has a single space, so that formattedText()
    // differs from text. Without that difference the checks below couldn't tell which of the two
    // the bridge copied.
    SelectionResult result{"Title Body", core::Rect{{1, 2}, {3, 4}}, "<p>Title</p><p>Body</p>", std::nullopt,
                           {{"text/html", "a"}, {"text/plain", "b"}, {"text/rtf", "c"}}, std::nullopt,
                           S::keyboardCopy, false};
    const auto text = SelectionBridge::textResult(result);
    EXPECT_EQ(text.text, result.formattedText());
    EXPECT_NE(text.text, result.text);
    EXPECT_EQ(text.bounds, result.bounds);
    EXPECT_EQ(text.html, result.html);
    EXPECT_EQ(text.flavors, result.flavors);
}

TEST(SelectionBridge, RetrievalInCoreTermsAndACoreCopyCapture) {
    FakeServices fakes;
    Target field;
    field.role = "AXTextArea";
    fakes.targets = {field};
    // The capture calls the trigger it is handed and then returns the copied text. Only this
    // lambda holds "core copy", so finding that text in the result shows that the adapted capture
    // was used.
    const auto coordinator = SelectionBridge::coordinator(
        fakes.services(),
        [](const std::function<void()>& trigger) {
            trigger();
            return std::optional<core::TextResult>(core::TextResult{
                "core copy", std::nullopt, "<i>x</i>", std::nullopt, {{"text/html", "<i>x</i>"}}});
        },
        testing::patientConfiguration());
    const auto details = SelectionBridge::retrieveDetails(coordinator, core::AppIdentity{"org.x.App", {}},
                                                          core::AppPolicyContext::defaultPolicy(),
                                                          core::CursorClass::unknown, false, true, false);
    ASSERT_TRUE(details.result);
    EXPECT_EQ(details.result->text, "core copy");
    EXPECT_TRUE(details.result->flavors.empty());  // an adapted capture gives no flavors
    EXPECT_TRUE(details.isEditable);

    // No copied text is set in these services, so nothing is retrieved. The target is still
    // inspected, and isEditable follows from its AXTextArea role, not from having a result.
    auto nothing = fakes.services();
    const SelectionRetrievalCoordinator empty(testing::patientConfiguration(), nothing);
    const auto none = SelectionBridge::retrieveDetails(empty, core::AppIdentity{"org.x.App", {}},
                                                       core::AppPolicyContext::defaultPolicy(),
                                                       core::CursorClass::unknown, false, true, false);
    EXPECT_FALSE(none.result);
    EXPECT_TRUE(none.isEditable);
}

TEST(SelectionBridge, ReplacementConfiguration) {
    // Comparing whole configurations shows that the delay is the one thing the bridge changes from
    // the default-constructed values.
    SelectionConfiguration expected;
    expected.pasteboardDeliveryRestoreDelay = 0.7;
    EXPECT_EQ(SelectionBridge::replacementConfiguration(0.7), expected);
}

}  // namespace
}  // namespace gleaner
