/*
 * Checks what a parsed expression evaluates to for a given selection, application and match. Each
 * source is parsed first and then evaluated against an ActionContext; the outcome is a boolean or
 * an error, compared by its text in the big table and by its parts in a smaller test.
 * evaluationContext builds the contexts, while chain and repeat generate sources too long to write
 * out. The remaining tests cover a match passed beside the context and one expression evaluated by
 * several threads at once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

#include "Core/Log.hpp"
#include "ExpressionTestSupport.hpp"

namespace core {
namespace {

using namespace exprtest;

// Passing std::nullopt for app and appName gives an AppIdentity with no values, while sourceApp
// itself is still assigned. Without a match argument the context carries none, which is what the
// fallback cases rely on.
ActionContext evaluationContext(std::string text, std::optional<std::string> app = "org.example.Editor",
                          std::optional<std::string> appName = "Editor",
                          std::optional<ActionMatchInfo> match = std::nullopt) {
    ActionContext context;
    context.selection.text = std::move(text);
    context.selection.sourceApp = AppIdentity{std::move(app), std::move(appName)};
    context.match = std::move(match);
    return context;
}

// The text with its blanks, the trimmed part that matched, and two captures. Text and matched part
// differ, so a test can tell which of them an expression has read.
const ActionMatchInfo kDigits{"  12-34 ", "12-34", {"12", "34"}, "org.example.Editor"};

// `operands` operands joined by `op`, all `filler` but the last.
std::string chain(int operands, std::string_view last, std::string_view op = "||",
                  std::string_view filler = "false") {
    // The first filler and last stand outside the loop, which therefore adds operands - 2 fillers:
    // chain(3, "x") gives false || false || x. Below 2 the result still has two operands.
    std::string out(filler);
    for (int i = 1; i < operands - 1; ++i) out += " " + std::string(op) + " " + std::string(filler);
    return out + " " + std::string(op) + " " + std::string(last);
}

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// When value is set, error stays empty and is not looked at.
struct Expectation {
    std::optional<bool> value;  // absent: an error with this text
    std::string error;
};
Expectation yields(bool value) { return {value, ""}; }
Expectation fails(std::string error) { return {std::nullopt, std::move(error)}; }

// Which error comes out shows the order of evaluation. contains(x, 1) complains about its needle
// and not about the unknown x, nosuch(x, y) about the function before either argument, and false
// && x about nothing, since the right side is not evaluated.
TEST(ExpressionEvaluatorTest, EvaluatesAgainstTheSelection) {
    struct Case {
        const char* name;
        std::string source;
        ActionContext context;
        Expectation expected;
    };
    // Has no match, so matched reads as the whole text and captures as an empty list.
    const auto plain = evaluationContext("hello world");
    // Blanks alone do not count as a selection, yet text still returns them unchanged.
    const auto blank = evaluationContext("  \n");
    // text is an empty string here, not null: comparing it with null gives false, without the type
    // error that 1 == "1" raises. An empty needle is not found by contains, although startsWith
    // accepts an empty prefix.
    const auto empty = evaluationContext("");
    // Lookup in captures takes whole elements, so "1" is not found in 12 and 34, while "34" is.
    const auto matched = evaluationContext("  12-34 ", "org.example.Editor", "Editor", kDigits);
    const auto anonymous = evaluationContext("x", std::nullopt, std::nullopt);
    // Strings work on user-perceived characters: e with a combining accent plus a thumb with a
    // skin tone is four code points but length 2, and "e" is not found in a decomposed é.
    // Not-a-number equals nothing, itself included, but orders above 1. In the long chains the
    // last operand often decides: the 5000-operand || chain ending in a text comparison passes
    // 4999 false operands before it becomes true, while the && chain of false stops at once and
    // does not look up nosuch. chain(300, "1") fails at operand 300, the first that is no boolean.
    const Case cases[] = {
        // variables
        {"blank selection has none", "hasSelection", blank, yields(false)},
        {"text keeps the blanks", R"(text == "  \n")", blank, yields(true)},
        {"text is untrimmed", R"(text == "  12-34 " && matched == "12-34")", matched, yields(true)},
        {"matched falls back to the text", R"(matched == "hello world")", plain, yields(true)},
        {"application", R"(app == "org.example.Editor" && appName == "Editor")", plain, yields(true)},
        {"no application gives empty texts", R"(app == "" && appName == "")", anonymous, yields(true)},
        {"captures of the match", R"(captures == captures && contains(captures, "34"))", matched,
         yields(true)},
        {"no match, no captures", "length(captures) == 0", plain, yields(true)},
        {"unknown variable", "selection", plain, fails("unknown variable \"selection\"")},
        {"a non-boolean result", "text", plain, fails("type mismatch: expression must resolve to a boolean")},
        {"a null result", "null", plain, fails("type mismatch: expression must resolve to a boolean")},
        // logic and short-circuit
        {"false && skips the right", "false && x", plain, yields(false)},
        {"true && reaches the right", "true && x", plain, fails("unknown variable \"x\"")},
        {"true || skips the right", "true || x", plain, yields(true)},
        {"! needs a boolean", "!text", plain, fails("type mismatch: '!' requires a boolean")},
        {"&& needs booleans", "true && 1", plain, fails("type mismatch: '&&' requires booleans")},
        {"|| needs booleans", "false || \"a\"", plain, fails("type mismatch: '||' requires booleans")},
        // equality
        {"text is never null", "text == null", empty, yields(false)},
        {"null equals null", "null == null", plain, yields(true)},
        {"null differs from text", "text != null", plain, yields(true)},
        {"number against string", R"(1 == "1")", plain,
         fails("type mismatch: == requires operands of the same type")},
        {"!= has the same errors", "true != 1", plain,
         fails("type mismatch: == requires operands of the same type")},
        {"canonically equivalent strings", "\"\xC3\xA9\" == \"e\xCC\x81\"", plain, yields(true)},
        {"not-a-number equals nothing", R"(number("nan") == number("nan"))", plain, yields(false)},
        // ordering
        {"strings order by characters", R"("10" > "9")", plain, yields(false)},
        {"numbers order numerically", "10 > 9", plain, yields(true)},
        {"mixed ordering", R"(10 > "9")", plain,
         fails("type mismatch: ordering comparison requires two numbers or two strings")},
        {"ordering is case-sensitive", R"("B" < "a" && "a" <= "a" && "b" >= "a")", plain, yields(true)},
        {"not-a-number counts as greater", R"(number("nan") >= 1 && !(number("nan") <= 1))", plain,
         yields(true)},
        // functions
        {"length counts characters", "length(\"e\xCC\x81\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\") == 2", plain,
         yields(true)},
        {"length of nothing", "length()", plain, fails("length() expects 1 argument(s), got 0")},
        {"length of a number", "length(1)", plain,
         fails("type mismatch: length() requires a string or array")},
        {"empty needle is never found", R"(contains(text, ""))", empty, yields(false)},
        {"substring", R"(contains(text, "lo w") && !contains(text, "LO"))", plain, yields(true)},
        {"array elements compare whole", R"(contains(captures, "1"))", matched, yields(false)},
        {"no match inside a character", "contains(\"cafe\xCC\x81\", \"e\")", plain, yields(false)},
        {"composed and decomposed are found", "contains(\"cafe\xCC\x81\", \"\xC3\xA9\")", plain,
         yields(true)},
        {"contains of a number", R"(contains(1, "a"))", plain,
         fails("type mismatch: contains() requires a string or array")},
        {"contains reads its needle first", "contains(x, 1)", plain,
         fails("type mismatch: contains() requires a string argument")},
        {"prefix and suffix", R"(startsWith(text, "hell") && endsWith(text, "rld") && startsWith(text, ""))",
         plain, yields(true)},
        {"prefix stops inside a character", "startsWith(\"e\xCC\x81t\xC3\xA9\", \"e\")", plain,
         yields(false)},
        {"string arguments", R"(startsWith(1, "a"))", plain,
         fails("type mismatch: startsWith() requires a string argument")},
        {"trim lower upper", R"(trim(text) == "" && lower("ÀB") == "àb" && upper("straße") == "STRASSE")",
         blank, yields(true)},
        {"matches ignores case", R"(matches("ABC", "^abc"))", plain, yields(true)},
        {"dot matches a line break", R"(matches("a\nb", "^a.b$"))", plain, yields(true)},
        {"invalid pattern is false", R"(matches(text, "["))", plain, yields(false)},
        {"number of a non-number is null", "number(text) == null", plain, yields(true)},
        {"null is not ordered", "number(text) > 3", plain,
         fails("type mismatch: ordering comparison requires two numbers or two strings")},
        {"number trims", R"(number(" 4.5\n") > 4)", plain, yields(true)},
        {"isURL ignores case",
         R"(isURL("WWW.example.com") && isURL("ftp://host") && !isURL("see https://x"))", plain,
         yields(true)},
        {"isEmail is anchored", R"(isEmail("a.b@example.co") && !isEmail(" a@example.co"))", plain,
         yields(true)},
        {"unknown function evaluates nothing", "nosuch(x, y)", plain, fails("unknown function \"nosuch\"")},
        {"unknown function without arguments", "nosuch()", plain, fails("unknown function \"nosuch\"")},
        {"wrong arity", R"(startsWith("a"))", plain, fails("startsWith() expects 2 argument(s), got 1")},
        // Chains of one operator are as long as a manifest makes them; only nesting is limited.
        {"201 operands of ||", chain(201, "true"), plain, yields(true)},
        {"202 operands of ||", chain(202, "true"), plain, yields(true)},
        {"5000 operands of ||", chain(5000, "text == \"hello world\""), plain, yields(true)},
        {"5000 operands of || none true", chain(5000, "false"), plain, yields(false)},
        {"5000 operands of &&", chain(5000, "hasSelection", "&&", "true"), plain, yields(true)},
        {"&& chain ends at the first false", chain(5000, "nosuch", "&&", "false"), plain, yields(false)},
        {"|| chain ends at the first true", "false || true || nosuch", plain, yields(true)},
        {"an operand that is no boolean stops the chain", chain(300, "1"), plain,
         fails("type mismatch: '||' requires booleans")},
        // The deepest nesting the parser accepts evaluates as well.
        {"197 negations", repeat("!", 197) + "false", plain, yields(true)},
        {"49 parentheses", repeat("(", 49) + "hasSelection" + repeat(")", 49), plain, yields(true)},
        {"197 nested calls", repeat("trim(", 197) + "text" + repeat(")", 197) + " == \"hello world\"", plain,
         yields(true)},
        {"chains of && inside a chain of ||",
         chain(300, "true && true && (false || text == \"hello world\")", "||", "true && false"), plain,
         yields(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = ValidateExpression::parse(c.source);
        // Unknown names and wrong argument counts must pass the parser, as they are errors of
        // evaluation. The streamed message is evaluated on failure alone, so error() is not called
        // on a good result.
        ASSERT_TRUE(parsed.ok()) << parsed.error().description();
        const auto result = parsed.value().evaluate(c.context);
        if (c.expected.value) {
            ASSERT_TRUE(result.ok()) << result.error().description();
            EXPECT_EQ(result.value(), *c.expected.value);
        } else {
            ASSERT_FALSE(result.ok()) << result.value();
            EXPECT_EQ(result.error().description(), c.expected.error);
        }
    }
}

TEST(ExpressionEvaluatorTest, GivenMatchTakesPrecedenceOverTheContextsOwn) {
    const auto expression =
        ValidateExpression::parse(R"(matched == "12-34" && length(captures) == 2)").value();
    // Without a match, matched is the untrimmed text, so the first comparison is already false;
    // with kDigits both halves hold, the captures being 12 and 34.
    const auto withoutMatch = evaluationContext("  12-34 ");
    EXPECT_FALSE(expression.evaluate(withoutMatch).value());
    EXPECT_TRUE(expression.evaluate(withoutMatch, kDigits).value());

    const auto withMatch = evaluationContext("  12-34 ", "org.example.Editor", "Editor", kDigits);
    EXPECT_TRUE(expression.evaluate(withMatch).value());
    // The passed match replaces the context's own as a whole: matched becomes x, so the stored
    // 12-34 no longer counts.
    EXPECT_FALSE(expression.evaluate(withMatch, ActionMatchInfo{"x", "x"}).value());
}

TEST(ExpressionEvaluatorTest, ErrorsCarryTheirParts) {
    using E = VE::EvalError;
    const auto context = evaluationContext("abc");
    // Arity holds the function name, the expected count and the count given. The extra parentheses
    // keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(ValidateExpression::parse("lower()").value().evaluate(context).error(),
              (E{E::Arity{"lower", 1, 0}}));
    EXPECT_EQ(ValidateExpression::parse("f(1)").value().evaluate(context).error(),
              (E{E::UnknownFunction{"f"}}));
    // The operand's own error comes through; '!' does not turn it into a type mismatch.
    EXPECT_EQ(ValidateExpression::parse("!y").value().evaluate(context).error(),
              (E{E::UnknownVariable{"y"}}));
}

TEST(ExpressionEvaluatorTest, SharedPatternsAreSafeAcrossThreads) {
    // One expression object and one context are shared by reference among the threads, with no
    // copy per thread.
    const auto expression = ValidateExpression::parse(R"(isEmail(text) && isURL("https://x"))").value();
    const auto context = evaluationContext("someone@example.org");
    std::vector<std::thread> threads;
    std::mutex mutex;
    int enabled = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                const bool value = expression.evaluate(context).value();
                // Taken after evaluate, so that evaluations can overlap and just the counter is
                // guarded.
                std::lock_guard lock(mutex);
                enabled += value ? 1 : 0;
            }
        });
    }
    // Joining comes before the read of enabled and before the locals captured by reference go
    // away; a thread still joinable at destruction would end the process. Four threads of 50
    // rounds, each true, give 200.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(enabled, 200);
}

}  // namespace
}  // namespace core
