/*
 * Checks how an action's visibility is decided from its requirements, a legacy pattern, a compiled
 * expression and the selection. Small helpers build contexts, requirements and expected matches,
 * and a table drives these through both entry points, with a raw context and again with a prepared
 * one. Later tests cover sharing prepared text between actions, what gets logged, and which
 * required options count as missing, first from a plain map and then through a fake option reader.
 * The last two tests cover the rules object that bundles these inputs: its JSON form leaves the
 * compiled expression out, so that has to be supplied again after decoding.
 */
#include <gtest/gtest.h>

#include "Core/Actions/ActionVisibility.hpp"
#include "Core/Actions/ActionWithRules.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"

namespace core {
namespace {

using Mode = ActionRequirements::AppsMode;
using Strings = std::vector<std::string>;

// Omitting bundleID gives the editor identifier used throughout the table, while passing
// std::nullopt stands for a source application without an identifier. The two lead to different
// results with an allow list.
ActionContext visibilityContext(std::string text, std::optional<std::string> bundleID = "org.example.Editor") {
    ActionContext context;
    context.selection.text = std::move(text);
    context.selection.sourceApp.bundleIdentifier = std::move(bundleID);
    return context;
}

// A nullopt regex and an empty one are different inputs: the first lets the legacy pattern apply,
// the second counts as a pattern that sets no condition.
ActionRequirements requirementsWith(std::optional<std::string> regex, bool negated = false) {
    ActionRequirements r;
    r.regex = std::move(regex);
    r.regexNegated = negated;
    return r;
}

ActionRequirements appsRequirements(Strings apps, Mode mode) {
    ActionRequirements r;
    r.apps = std::move(apps);
    r.appsMode = mode;
    return r;
}

// The expected match when no pattern narrowed it down: the matched text equals the full text,
// blanks included, and there are no captures. Refused rows use it too, since a match is reported
// whatever the answer.
ActionMatchInfo whole(const std::string& text, std::optional<std::string> bundleID = "org.example.Editor") {
    return ActionMatchInfo{text, text, {}, std::move(bundleID)};
}

// Unwraps the parse result at once, so sources passed here must be well-formed. The optional
// return type fits the expression parameter of isEnabled, where nullopt means that there is no
// expression.
std::optional<ValidateExpression> compile(const char* source) {
    return ValidateExpression::parse(source).value();
}

// Each row sets just the inputs its rule needs and leaves the others at nullopt, so a wrong answer
// points to one rule. The expected match is compared for refused rows as well, because callers
// receive it alongside a negative answer.
TEST(ActionVisibilityTest, AppliesTheRulesInOrder) {
    struct Case {
        const char* name;
        // With nullopt here a blank selection is refused, as the first row shows. A row that
        // accepts an empty selection has to pass requirements with requiresSelection turned off.
        std::optional<ActionRequirements> requirements;
        // Consulted when the requirements carry no regex of their own. With "^a" in the
        // requirements and "^b" here, the text "b" is refused, and an empty regex in the
        // requirements also keeps "^zzz" from being used. The regexNegated flag applies to this
        // pattern too.
        std::optional<std::string> legacyRegex;
        // Evaluated against the match the pattern produced: for " 12-34" it sees matched as
        // "12-34" while text keeps its leading blank.
        std::optional<ValidateExpression> expression;
        ActionContext context;
        ActionVisibility::Result expected;
    };
    // Anchored at both ends, so it can match padded text only if the blanks are trimmed before the
    // search. For "  12-34 " the matched text is "12-34" with captures "12" and "34", while the
    // reported text keeps its padding.
    const auto digits = "^(\\d+)-(\\d+)$";
    ActionRequirements noSelectionNeeded;
    noSelectionNeeded.requiresSelection = false;
    ActionRequirements noSelectionWithPattern = noSelectionNeeded;
    // Waiving the selection does not waive the pattern: "x" is still searched in the empty text,
    // finds nothing, and the action stays hidden.
    noSelectionWithPattern.regex = "x";

    // Pairs of rows show how a missing or bad input is read. Without an identifier an allow list
    // refuses and a deny list accepts, since the application is in neither list. An invalid
    // pattern such as "(" counts as not matching, so its negated form accepts. A negated pattern
    // that does match still reports its captures, and an optional group that took no part appears
    // as an empty string, which keeps later captures at their index.
    const Case cases[] = {
        {"blank selection without requirements",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         visibilityContext("  \n"),
         {false, whole("  \n")}},
        {"any text without requirements",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         visibilityContext(" hi "),
         {true, whole(" hi ")}},
        {"empty selection allowed",
         noSelectionNeeded,
         std::nullopt,
         std::nullopt,
         visibilityContext(""),
         {true, whole("")}},
        {"empty selection still meets the pattern",
         noSelectionWithPattern,
         std::nullopt,
         std::nullopt,
         visibilityContext(""),
         {false, whole("")}},
        {"empty app list is no condition",
         appsRequirements({}, Mode::allow),
         std::nullopt,
         std::nullopt,
         visibilityContext("a", std::nullopt),
         {true, whole("a", std::nullopt)}},
        {"allow list without an identifier",
         appsRequirements({"org.example.Editor"}, Mode::allow),
         std::nullopt,
         std::nullopt,
         visibilityContext("a", std::nullopt),
         {false, whole("a", std::nullopt)}},
        {"allow list naming the application",
         appsRequirements({"x", "org.example.Editor"}, Mode::allow),
         std::nullopt,
         std::nullopt,
         visibilityContext("a"),
         {true, whole("a")}},
        {"allow list compares exactly",
         appsRequirements({"org.example.editor"}, Mode::allow),
         std::nullopt,
         std::nullopt,
         visibilityContext("a"),
         {false, whole("a")}},
        {"deny list without an identifier",
         appsRequirements({"org.example.Editor"}, Mode::deny),
         std::nullopt,
         std::nullopt,
         visibilityContext("a", std::nullopt),
         {true, whole("a", std::nullopt)}},
        {"deny list naming the application",
         appsRequirements({"org.example.Editor"}, Mode::deny),
         std::nullopt,
         std::nullopt,
         visibilityContext("a"),
         {false, whole("a")}},
        {"anchored pattern on padded text",
         requirementsWith(digits),
         std::nullopt,
         std::nullopt,
         visibilityContext("  12-34 "),
         {true, {"  12-34 ", "12-34", {"12", "34"}, "org.example.Editor"}}},
        {"negated pattern that matches",
         requirementsWith(digits, true),
         std::nullopt,
         std::nullopt,
         visibilityContext("  12-34 "),
         {false, {"  12-34 ", "12-34", {"12", "34"}, "org.example.Editor"}}},
        {"negated pattern that does not match",
         requirementsWith(digits, true),
         std::nullopt,
         std::nullopt,
         visibilityContext("abc"),
         {true, whole("abc")}},
        {"pattern that does not match",
         requirementsWith(digits),
         std::nullopt,
         std::nullopt,
         visibilityContext("abc"),
         {false, whole("abc")}},
        {"group that takes no part",
         requirementsWith("^(a)(b)?$"),
         std::nullopt,
         std::nullopt,
         visibilityContext("a"),
         {true, {"a", "a", {"a", ""}, "org.example.Editor"}}},
        {"case-insensitive, dot matches line breaks",
         requirementsWith("hello.world"),
         std::nullopt,
         std::nullopt,
         visibilityContext("HELLO\nWORLD"),
         {true, {"HELLO\nWORLD", "HELLO\nWORLD", {}, "org.example.Editor"}}},
        {"invalid pattern",
         requirementsWith("("),
         std::nullopt,
         std::nullopt,
         visibilityContext("("),
         {false, whole("(")}},
        {"negated invalid pattern",
         requirementsWith("(", true),
         std::nullopt,
         std::nullopt,
         visibilityContext("("),
         {true, whole("(")}},
        {"requirements' pattern wins over legacy",
         requirementsWith("^a"),
         "^b",
         std::nullopt,
         visibilityContext("b"),
         {false, whole("b")}},
        {"legacy pattern without requirements",
         std::nullopt,
         "^b",
         std::nullopt,
         visibilityContext("b"),
         {true, whole("b")}},
        {"negation applies to the legacy pattern",
         ActionRequirements{.regexNegated = true},
         "^b",
         std::nullopt,
         visibilityContext("b"),
         {false, whole("b")}},
        {"empty pattern is none, legacy unused",
         requirementsWith(""),
         "^zzz",
         std::nullopt,
         visibilityContext("b"),
         {true, whole("b")}},
        {"expression sees the match",
         requirementsWith(digits),
         std::nullopt,
         compile(R"(matched == "12-34" && text == " 12-34")"),
         visibilityContext(" 12-34"),
         {true, {" 12-34", "12-34", {"12", "34"}, "org.example.Editor"}}},
        {"expression false",
         std::nullopt,
         std::nullopt,
         compile("false"),
         visibilityContext("a"),
         {false, whole("a")}},
    };
    for (const auto& c : cases) {
        // Names the row in failure messages, because the expectations below are shared by the
        // whole table.
        SCOPED_TRACE(c.name);
        const auto result =
            ActionVisibility::isEnabled(c.requirements, c.legacyRegex, c.expression, c.context);
        EXPECT_EQ(result.enabled, c.expected.enabled);
        EXPECT_EQ(result.match, c.expected.match);
        // The answer alone, and the answer from a context prepared once for many actions.
        EXPECT_EQ(ActionVisibility::enabled(c.requirements, c.legacyRegex, c.expression, c.context),
                  c.expected.enabled);
        // The rows are const and prepare changes its argument, so preparation works on a copy. The
        // calls above have therefore already run on the unprepared context.
        auto prepared = c.context;
        ActionVisibility::prepare(prepared);
        const auto preparedResult =
            ActionVisibility::isEnabled(c.requirements, c.legacyRegex, c.expression, prepared);
        EXPECT_EQ(preparedResult.enabled, c.expected.enabled);
        EXPECT_EQ(preparedResult.match, c.expected.match);
        EXPECT_EQ(ActionVisibility::enabled(c.requirements, c.legacyRegex, c.expression, prepared),
                  c.expected.enabled);
    }
}

// Preparation is an optimisation for testing many actions against one selection. This test plants
// mismatched prepared text to prove which of the two texts a pattern searches.
TEST(ActionVisibilityTest, ActionsTestedForOneSelectionShareItsPreparedText) {
    auto context = visibilityContext("  12-34 ");
    ActionVisibility::prepare(context);
    const auto copy = context;
    // Copying a context must carry the prepared text along, otherwise a copy handed to another
    // action would lose the work already done.
    EXPECT_EQ(copy.preparedText, context.preparedText);

    // What the patterns search is the prepared text: no action converts the selection again.
    auto other = visibilityContext("  ab-cd ");
    // Both selections are eight characters long, so the planted text still passes for current. The
    // digits pattern can then succeed only by searching "12-34" from the prepared text, since the
    // selection itself holds "ab-cd".
    other.preparedText = context.preparedText;
    EXPECT_TRUE(
        ActionVisibility::enabled(requirementsWith("^\\d+-\\d+$"), std::nullopt, std::nullopt, other));

    // A text replaced by one of another length after preparing is searched as it now is.
    other.selection.text = "ab-cd";
    // The selection now has five characters against the eight that were prepared, so the prepared
    // digits are set aside and "ab-cd" fails the pattern.
    EXPECT_FALSE(
        ActionVisibility::enabled(requirementsWith("^\\d+-\\d+$"), std::nullopt, std::nullopt, other));
    other.selection.text = "  ";
    // The blank check has to follow the current text as well: two blanks are refused, although the
    // prepared text still holds digits.
    EXPECT_FALSE(ActionVisibility::enabled(std::nullopt, std::nullopt, std::nullopt, other));
}

TEST(ActionVisibilityTest, LogsMalformedPatternsAndFailedExpressions) {
    // One recorder serves the whole test and its entries add up, so the check for an empty log has
    // to come before the steps that are expected to write.
    testsupport::ScopedLogRecording log;
    // The expression runs last: an earlier failing test leaves it unevaluated.
    ActionVisibility::isEnabled(appsRequirements({"org.other"}, Mode::allow), std::nullopt, compile("x"),
                                visibilityContext("a"));
    EXPECT_TRUE(log->entries().empty());

    // An unclosed bracket cannot be compiled as a pattern. That is logged at debug level and
    // treated as no match, and the message carries a placeholder instead of the pattern.
    ActionVisibility::isEnabled(requirementsWith("["), std::nullopt, std::nullopt, visibilityContext("a"));
    EXPECT_TRUE(log->contains("coordinator", LogLevel::debug,
                              "Malformed enablement regex treated as non-matching: <private>"));

    // The expression parses, but it yields the selected text rather than a truth value, so the
    // failure arises during evaluation and not in compile. It hides the action and is logged as an
    // error.
    const auto result =
        ActionVisibility::isEnabled(std::nullopt, std::nullopt, compile("text"), visibilityContext("a"));
    EXPECT_FALSE(result.enabled);
    EXPECT_TRUE(log->contains("js", LogLevel::error, "Enablement expression evaluation failed: <private>"));
}

// The answer keeps the order and the duplicates of requiredOptions: "key" is blank and listed
// twice, so it is reported twice, with "missing" between the two.
TEST(ActionVisibilityTest, ReportsBlankRequiredOptions) {
    ActionRequirements requirements;
    requirements.requiredOptions = Strings{"key", "model", "missing", "key"};
    // Whitespace counts as blank, so "key" is missing although it has an entry. "extra" is blank
    // too, but nothing requires it and it must not be reported.
    const std::map<std::string, std::string> values{{"key", "  \n"}, {"model", "m"}, {"extra", ""}};
    EXPECT_EQ(ActionVisibility::missingRequiredOptions(requirements, values),
              (Strings{"key", "missing", "key"}));
    // Absent requirements and requirements without a list both mean that nothing is missing.
    EXPECT_EQ(ActionVisibility::missingRequiredOptions(std::nullopt, values), Strings{});
    EXPECT_EQ(ActionVisibility::missingRequiredOptions(ActionRequirements{}, values), Strings{});
}

/// Answers stored values of one action, else the option's default, as the settings store does.
class FakeOptionReader : public ActionOptionReading {
  public:
    std::map<std::string, std::string> stored;  // by "action id/option id"
    // The lookup key joins action and option identifiers, so equal option names of two actions
    // stay apart. An option with neither a stored value nor a default yields an empty string,
    // which the caller counts as missing.
    std::string stringValue(const std::string& actionID, const ExtensionOption& option) const override {
        const auto it = stored.find(actionID + "/" + option.identifier);
        // A stored empty string is passed over like an absent one, so the option's default still
        // gets its turn.
        if (it != stored.end() && !it->second.empty()) return it->second;
        return option.defaultValue.value_or("");
    }
};

TEST(ActionVisibilityTest, ResolvesRequiredOptionsThroughTheOptionStore) {
    FakeOptionReader reader;
    // The value for "model" belongs to another action. Reading it without regard to the action
    // identifier would make "model" look filled in.
    reader.stored = {{"ext.action/token", "secret-ish"}, {"other.action/model", "m"}};
    // Each option takes a different route: "region" is met by its default, "blankDefault" has a
    // default of mere whitespace and stays missing, and "dup" is declared twice. The second
    // declaration, which has no default, decides, so "dup" is missing despite the first one's
    // value.
    const std::vector<ExtensionOption> options{
        {"model", "Model"},
        {"token", "Token"},
        {"region", "Region", ExtensionOptionType::string, "eu"},
        {"blankDefault", "Blank", ExtensionOptionType::string, " \t"},
        {"dup", "First", ExtensionOptionType::string, "from the first"},
        {"dup", "Second", ExtensionOptionType::string, std::nullopt},
    };
    ActionRequirements requirements;
    // The name "undeclared" has no entry among the options, so no default can be found for it and
    // it is reported as missing instead of being skipped.
    requirements.requiredOptions = Strings{"model", "token", "region", "blankDefault", "dup", "undeclared"};
    EXPECT_EQ(ActionVisibility::missingRequiredOptions(requirements, options, reader, "ext.action"),
              (Strings{"model", "blankDefault", "dup", "undeclared"}));
    EXPECT_EQ(ActionVisibility::missingRequiredOptions(std::nullopt, options, reader, "ext.action"),
              Strings{});
}

// Guards the stored form of the rules: absent fields are left out of the JSON, and the compiled
// expression is not written at all.
TEST(ExtensionActionRulesTest, JsonKeepsRequirementsAndLegacyPatternOnly) {
    const auto legacyOnly = extensionActionRulesFromJson(json::parseOrThrow(R"({"legacyRegex": "^a"})"));
    EXPECT_EQ(legacyOnly, (ExtensionActionRules{std::nullopt, "^a", std::nullopt}));
    EXPECT_EQ(toJson(legacyOnly), json::Json::parse(R"({"legacyRegex": "^a"})"));

    auto withExpression = extensionActionRulesFromJson(json::parseOrThrow(
        R"({"requirements": {"regex": "x", "expression": "hasSelection"}, "legacyRegex": null})"));
    ASSERT_TRUE(withExpression.requirements);
    // The source of the expression survives decoding as plain text inside the requirements.
    // Decoding does not compile it, so whoever loads the rules has to do that before the
    // expression can take effect.
    EXPECT_EQ(withExpression.requirements->expression, "hasSelection");
    EXPECT_FALSE(withExpression.compiledExpression);
    // A JSON null reads the same as a field that is not there.
    EXPECT_FALSE(withExpression.legacyRegex);
    // Taken before the expression is compiled, as this is the state a round trip through JSON
    // should return to.
    const auto stored = withExpression;
    withExpression.compiledExpression = compile("hasSelection");
    // The compiled expression takes part in equality, so rules with and without it differ even
    // when their stored form is the same.
    EXPECT_NE(withExpression, stored);
    EXPECT_EQ(extensionActionRulesFromJson(toJson(withExpression)), stored);

    EXPECT_EQ(toJson(ExtensionActionRules{}), json::Json::object());
    // A present field of the wrong type is an error, not a missing pattern, and an unknown apps
    // mode is rejected in the same way.
    EXPECT_THROW(extensionActionRulesFromJson(json::parseOrThrow(R"({"legacyRegex": 3})")), Error);
    EXPECT_THROW(extensionActionRulesFromJson(json::parseOrThrow(R"({"requirements": {"apps-mode": "x"}})")),
                 Error);
}

TEST(ExtensionActionRulesTest, ResolvesWithItsOwnRules) {
    // The pattern captures "me" from "mail me@host", which makes one capture, so the expression
    // length(captures) == 1 holds. This shows that the captures reach the expression when the
    // rules resolve themselves.
    ExtensionActionRules rules{requirementsWith("(\\w+)@"), std::nullopt, compile("length(captures) == 1")};
    const auto result = rules.resolveVisibility(visibilityContext("mail me@host"));
    EXPECT_TRUE(result.enabled);
    EXPECT_EQ(result.match.captures, Strings{"me"});
    EXPECT_TRUE(rules.isEnabled(visibilityContext("mail me@host")));
    // Without an "@" the pattern finds nothing, and that alone hides the action.
    EXPECT_FALSE(rules.isEnabled(visibilityContext("no mail")));
}

}  // namespace
}  // namespace core
