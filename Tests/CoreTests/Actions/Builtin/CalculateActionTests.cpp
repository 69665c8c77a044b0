/*
 * Exercises the calculator action from text to displayed result. Tables of inputs run through a
 * helper that first asks whether the action is enabled and then evaluates, under an English locale
 * and a German one, because the locale decides how a lone comma is read. A further test covers the
 * length limit, overflow, nesting depth and the difference between being offered and being
 * performed.
 */
#include <gtest/gtest.h>

#include "Core/Actions/Builtin/CalculateAction.hpp"
#include "Core/Actions/MathEvaluator.hpp"
#include "CoreTests/Actions/TestActions.hpp"
#include "CoreTests/Actions/Builtin/ScopedLocale.hpp"

namespace core {
namespace {

using testsupport::contextWithText;
const auto calculationContext = [](std::string text) { return contextWithText(std::move(text)); };

/// What the bar shows: nothing when the action is not offered.
std::optional<std::string> shown(const std::string& text) {
    const CalculateAction action;
    // Enablement is asked first because performing is more lenient: "42" is not offered, yet
    // perform returns a text for it.
    if (!action.isEnabled(calculationContext(text))) return std::nullopt;
    return CalculateAction::evaluateSynchronously(text);
}

struct CalculationCase {
    const char* text;
    std::optional<std::string> result;  // nothing: not enabled
};

TEST(CalculateActionTest, GrammarAndFormattingUnderAnEnglishLocale) {
    // The locale must be set before the rows run: with it "1,500 * 2" reads the comma as grouping
    // and gives 3000, while "1,5 * 2" gives 3 since one digit cannot form a group.
    const testsupport::ScopedLocale locale("en_US");
    // A percent sign has two readings. Followed by an operand it is the remainder, so "10%(4)" is
    // 2; otherwise it divides by 100, so "100 + 10%" is 100.1 and not 110. The letter x multiplies
    // when set off by blanks, which is why "12x3" is refused. Powers group from the right, so
    // "2^3^2" is 2^9 = 512, and bind tighter than a leading minus.
    const CalculationCase cases[] = {
        {"2+3", "5"},
        {"1/3", "0.333333"},
        {"2/3", "0.666667"},
        {"0.1+0.2", "0.3"},
        {"10/4", "2.5"},
        {"$1,234.50 + 10", "1244.5"},
        {"12 x 3", "36"},
        {"12 X 3", "36"},
        {"12 × 3", "36"},
        {"12x3", std::nullopt},
        {"5 + 3 =", "8"},
        {"5 + 3 = ?", "8"},
        {"10 − 3", "7"},
        {"10 – 3 — 1", "6"},
        {"6 ÷ 4 · 2", "3"},
        {"42", std::nullopt},
        {"-5", "-5"},
        {"(5)", "5"},
        {"50%", "0.5"},
        {"200 * 10%", "20"},
        {"100 + 10%", "100.1"},
        {"7 % 3", "1"},
        {"7 %3", "1"},
        {"10%(4)", "2"},
        {"10 % .5", "0"},
        {"2^10", "1024"},
        {"2**10", "1024"},
        {"-2^2", "-4"},
        {"2^-1", "0.5"},
        {"2^3^2", "512"},
        {"(-8)^(1/3)", std::nullopt},
        {"10 / 0", std::nullopt},
        {"5 % 0", std::nullopt},
        {"(1+2", std::nullopt},
        {"1+2)", std::nullopt},
        {"3 apples + 2", std::nullopt},
        {"1e3+1", std::nullopt},
        {"1 +", std::nullopt},
        {"1,5 * 2", "3"},
        {"1,500 * 2", "3000"},
        {"0,500 * 2", "1"},
        {"1,234,567 + 1", "1234568"},
        {"1.234,56 + 0", "1234.56"},
        {"1,234.56 + 0", "1234.56"},
        {"1.2.3 + 1", std::nullopt},
        {".5 + 5.", "5.5"},
        {"  \n2*3\t", "6"},
        {"0 * -1", "0"},
        {"999999999999999 + 1", "1000000000000000"},
        {"1000000000000000 * 10", "10000000000000000"},
        {"1.5 * 1000000000000000", "1500000000000000"},
        {"9^400", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.text), c.result) << c.text;
}

// Here "1,500 * 2" is 3, as the lone comma marks decimals. Repeated commas in "1,234,567" can
// still only be grouping, and results are written with a point in this locale too.
TEST(CalculateActionTest, DecimalCommaLocaleReadsAmbiguousGroupsAsDecimals) {
    const testsupport::ScopedLocale locale("de_DE");
    const CalculationCase cases[] = {
        {"1,500 * 2", "3"},     {"0,500 * 2", "1"},      {"1,5 * 2", "3"},
        {"1.234,56 + 0", "1234.56"}, {"1,234,567 + 1", "1234568"}, {"1/4", "0.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.text), c.result) << c.text;
}

TEST(CalculateActionTest, LimitsAndResults) {
    const CalculateAction action;
    // Grows from one character in steps of two, so it stops at exactly 199, one short of the limit
    // tested below.
    std::string sum = "1";
    while (sum.size() < 199) sum += "+1";
    ASSERT_EQ(sum.size(), 199u);
    // Appending a digit turns the last term into 11, which keeps the expression valid at 200
    // characters.
    EXPECT_TRUE(action.isEnabled(calculationContext(sum + "1")));      // 200 characters
    EXPECT_FALSE(action.isEnabled(calculationContext(sum + "+1")));    // 201
    EXPECT_TRUE(action.isEnabled(calculationContext(" " + sum + "1\n")));  // trimmed first

    const auto text = action.perform(calculationContext(" 2*3 "));
    ASSERT_TRUE(text.is<result::Text>());
    EXPECT_EQ(text.as<result::Text>()->text, "6");
    EXPECT_TRUE(action.perform(calculationContext("12x3")).is<result::None>());
    // Perform skips the operator test: a bare number is its own value.
    ASSERT_TRUE(action.perform(calculationContext("42")).is<result::Text>());

    // An overflowing product is offered but never pastes an empty text.
    const std::string shortOverflow = "9^300*9^300";
    // 9^300 is about 10^286 and fits a double, but the product of two such factors does not. Being
    // enabled therefore does not guarantee a result, and perform has to answer with None.
    EXPECT_TRUE(action.isEnabled(calculationContext(shortOverflow)));
    EXPECT_FALSE(CalculateAction::evaluateSynchronously(shortOverflow));
    EXPECT_TRUE(action.perform(calculationContext(shortOverflow)).is<result::None>());

    // Deep nesting is refused, not a stack overflow.
    EXPECT_FALSE(MathEvaluator::evaluate(std::string(100000, '(') + "1" + std::string(100000, ')')));
    EXPECT_FALSE(MathEvaluator::evaluate(std::string(100000, '-') + "1"));
    // Shows that the depth limit leaves room for ordinary nesting: a hundred levels still
    // evaluate.
    EXPECT_EQ(MathEvaluator::evaluate(std::string(100, '(') + "1" + std::string(100, ')')), 1.0);

    const auto chrome = action.chrome();
    EXPECT_TRUE(chrome.isInlineResult());
    EXPECT_EQ(chrome.outputKind(), ExtensionOutputKind::text);
    EXPECT_EQ(chrome.recommendedResult(), ExtensionResultDelivery::pasteOrCopy);
}

}  // namespace
}  // namespace core
