/*
 * Checks how the declarations in an extension's manifest turn into the values the application
 * works with: merged options, typed options, compiled expressions, action results and toast
 * feedback. Each test builds metadata by hand, passes it straight to a conversion function and
 * compares what comes back, using a table of named rows where there are many cases. The tests
 * share no state and can run in any order; the one that looks at logging records it for its own
 * scope.
 */
#include <gtest/gtest.h>

#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "QuorinAction/Extensions/ManifestDeclarations.hpp"

namespace {

using app::ManifestDeclarations;
using core::ExtensionOptionMetadata;
using core::ExtensionOptionType;

// In the merge table the label tells where an option came from: m for the manifest, e for the
// entry.
ExtensionOptionMetadata option(const std::string& id, const std::string& label, const std::string& type = "string") {
    return ExtensionOptionMetadata::make(id, label, type);
}

// Reduces options to identifier and label, which is enough to show both the order and which
// declaration won. Types and defaults are not compared here.
std::vector<std::string> describe(const std::vector<core::ExtensionOption>& options) {
    std::vector<std::string> out;
    for (const auto& o : options) out.push_back(o.identifier + "=" + o.label);
    return out;
}

TEST(ManifestDeclarationsTest, EntryOptionsReplaceManifestOptionsInPlaceAndNewOnesFollow) {
    struct Row {
        const char* name;
        // An absent list and an empty one are separate inputs, and the rows cover both.
        std::optional<std::vector<ExtensionOptionMetadata>> manifest;
        std::optional<std::vector<ExtensionOptionMetadata>> entry;
        std::vector<std::string> expected;
    };
    // In the first row the manifest gives a, b and the entry gives c, a. The entry's a takes over
    // the manifest's first slot, b stays, and c is appended, giving a=e, b=m, c=e. The second row
    // shows the same rule within the entry's own list: the later c overwrites the earlier one in
    // place, so d remains second.
    const std::vector<Row> rows = {
        {"a,b + c,a", {{option("a", "m"), option("b", "m")}}, {{option("c", "e"), option("a", "e")}}, {"a=e", "b=m", "c=e"}},
        {"c,c: the second at the first's place", std::nullopt, {{option("c", "1"), option("d", "1"), option("c", "2")}},
         {"c=2", "d=1"}},
        {"manifest duplicates kept, only the first replaced", {{option("a", "m1"), option("a", "m2")}},
         {{option("a", "e")}}, {"a=e", "a=m2"}},
        {"empty entry list: the manifest's", {{option("a", "m")}}, std::vector<ExtensionOptionMetadata>{}, {"a=m"}},
        {"identifiers are case-sensitive", {{option("A", "m")}}, {{option("a", "e")}}, {"A=m", "a=e"}},
        {"neither", std::nullopt, std::nullopt, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(describe(ManifestDeclarations::mergedOptions(row.manifest, row.entry)), row.expected);
    }
}

TEST(ManifestDeclarationsTest, OptionTypesAreReadInAnyCaseAndUnknownOnesAreStrings) {
    EXPECT_EQ(ManifestDeclarations::makeExtensionOption(option("k", "Key", "SeCrEt")).type, ExtensionOptionType::secret);
    EXPECT_EQ(ManifestDeclarations::makeExtensionOption(option("k", "Key", "Boolean")).type, ExtensionOptionType::boolean);
    // The name text matches no type, so the option becomes a string instead of being refused.
    EXPECT_EQ(ManifestDeclarations::makeExtensionOption(option("k", "Key", "text")).type, ExtensionOptionType::string);
    // The default and the list of choices must come through unchanged; the resulting type is not
    // checked here.
    const auto full = ManifestDeclarations::makeExtensionOption(
        ExtensionOptionMetadata::make("lang", "Language", "multiple", "en", std::vector<std::string>{"en", "de"}));
    EXPECT_EQ(full.defaultValue, "en");
    EXPECT_EQ(full.options, (std::vector<std::string>{"en", "de"}));
}

TEST(ManifestDeclarationsTest, ExpressionsParseAsWrittenAndFailuresAreLoggedOnce) {
    testsupport::ScopedLogRecording log;
    // With no expression the requirements stay unset altogether, which differs from requirements
    // holding a blank expression.
    auto entry = [](std::optional<std::string> expression) {
        core::ExtensionActionMetadata metadata;
        if (expression) metadata.requirements = core::ActionRequirements{.expression = expression};
        return metadata;
    };
    EXPECT_FALSE(ManifestDeclarations::compiledExpression(entry(std::nullopt), "pkg.a"));
    // Whitespace alone counts as no expression, so it must yield nothing and also log nothing,
    // unlike the broken expression further down.
    EXPECT_FALSE(ManifestDeclarations::compiledExpression(entry("   \n"), "pkg.a"));
    EXPECT_TRUE(log->entries().empty());

    const auto parsed = ManifestDeclarations::compiledExpression(entry(" hasSelection "), "pkg.a");
    ASSERT_TRUE(parsed);
    // The source keeps its surrounding spaces: blank text is detected without trimming what is
    // stored.
    EXPECT_EQ(parsed->source(), " hasSelection ");

    EXPECT_FALSE(ManifestDeclarations::compiledExpression(entry("hasSelection &&"), "pkg.bad"));
    int failures = 0;
    // Counts matching lines instead of looking for one, so a failure logged twice would fail the
    // test. Only the prefix is compared, leaving the parser's own wording free to change.
    for (const auto& line : log->entries()) {
        if (line.category == "js" && line.level == core::LogLevel::error &&
            line.message.starts_with("Enablement expression parse failed for pkg.bad: ")) {
            ++failures;
        }
    }
    EXPECT_EQ(failures, 1);
}

TEST(ManifestDeclarationsTest, SecondaryDeclarationsBecomeResults) {
    using Decl = core::ExtensionSecondaryDeclaration;
    struct Row {
        const char* name;
        Decl declaration;
        // The position of the expected alternative in the result variant. It is taken from a
        // sample value, so reordering the alternatives does not break the table.
        std::size_t expectedCase;
        // Compared only for copy, paste, openURL and toast; the other results carry no text to
        // check, so their rows leave it empty.
        std::string payload;
    };
    const auto index = [](const core::ActionResult& r) { return r.index(); };
    // Type names are matched with case, so Copy ends as a plain success, just like an unknown type
    // or a copy or openURL that lacks its value. Toast takes its text from the third field, the
    // others from the second.
    const std::vector<Row> rows = {
        {"copy", {"copy", "hello", std::nullopt}, core::ActionResult(core::result::Copy{}).index(), "hello"},
        {"Copy is not copy", {"Copy", "hello", std::nullopt}, core::ActionResult(core::result::Success{}).index(), ""},
        {"copy without value", {"copy", std::nullopt, std::nullopt}, core::ActionResult(core::result::Success{}).index(), ""},
        {"paste", {"paste", "p", std::nullopt}, core::ActionResult(core::result::Paste{}).index(), "p"},
        {"openURL", {"openURL", "https://example.com/a", std::nullopt},
         core::ActionResult(core::result::OpenURL{*core::URL::parse("https://x")}).index(), "https://example.com/a"},
        {"openURL without value", {"openURL", std::nullopt, std::nullopt}, core::ActionResult(core::result::Success{}).index(), ""},
        {"toast", {"toast", std::nullopt, "Done"}, core::ActionResult(core::result::Toast{}).index(), "Done"},
        {"none", {"none", std::nullopt, std::nullopt}, core::ActionResult(core::result::None{}).index(), ""},
        {"unknown", {"explode", "x", std::nullopt}, core::ActionResult(core::result::Success{}).index(), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = ManifestDeclarations::actionResult(row.declaration);
        // The payload checks below are skipped when the result holds another alternative, so this
        // comparison is what catches a wrong case.
        EXPECT_EQ(index(result), row.expectedCase);
        if (const auto* copy = std::get_if<core::result::Copy>(&result)) {
            EXPECT_EQ(copy->text, row.payload);
        }
        if (const auto* paste = std::get_if<core::result::Paste>(&result)) {
            EXPECT_EQ(paste->text, row.payload);
        }
        if (const auto* url = std::get_if<core::result::OpenURL>(&result)) {
            EXPECT_EQ(url->url.string(), row.payload);
        }
        if (const auto* toast = std::get_if<core::result::Toast>(&result)) {
            EXPECT_EQ(toast->feedback.message, row.payload);
            // A secondary toast declared this way has no style of its own and is shown as info,
            // whereas a toast declaration without a style falls back to success.
            EXPECT_EQ(toast->feedback.style, core::StatusFeedback::Style::info);
        }
    }
}

TEST(ManifestDeclarationsTest, DeliveryTakesWhatTheEntryDeclaresAndToastStylesFallBackToSuccess) {
    core::ExtensionActionMetadata entry;
    // An entry that declares nothing yields no delivery at all, not one with empty parts.
    EXPECT_FALSE(ManifestDeclarations::delivery(entry));

    // Warning is not among the recognised styles, so the toast is kept and its style becomes
    // success.
    entry.secondaryToast = core::ExtensionToastDeclaration::make("Second", "Warning");
    const auto onlySecondToast = ManifestDeclarations::delivery(entry);
    ASSERT_TRUE(onlySecondToast);
    // Parts the entry leaves out stay empty; the second toast does not fill in for the first.
    EXPECT_FALSE(onlySecondToast->secondary);
    EXPECT_FALSE(onlySecondToast->primaryToast);
    ASSERT_TRUE(onlySecondToast->secondaryToast);
    EXPECT_EQ(onlySecondToast->secondaryToast->style, core::StatusFeedback::Style::success);

    // Covers a style in capitals, one in lower case and a missing one, which gives success just as
    // the unknown name did.
    for (const auto& [style, expected] : std::vector<std::pair<std::optional<std::string>, core::StatusFeedback::Style>>{
             {"ERROR", core::StatusFeedback::Style::error},
             {"info", core::StatusFeedback::Style::info},
             {std::nullopt, core::StatusFeedback::Style::success}}) {
        const auto feedback = ManifestDeclarations::statusFeedback(core::ExtensionToastDeclaration::make("m", style));
        EXPECT_EQ(feedback, (core::StatusFeedback{.message = "m", .style = expected}));
    }
}

}  // namespace
