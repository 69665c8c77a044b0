/*
 * Checks the tree or the error text that parsing an expression gives. Expected trees are put
 * together with small builder helpers and compared with the parsed root; failures are compared
 * word for word. Nothing is evaluated here, so unknown variables and functions such as f are
 * accepted. The last tests cover equality of parsed expressions, which takes in the source text as
 * well as the tree, and the handling of a chain with 100000 operators.
 */
#include <gtest/gtest.h>

#include "ExpressionTestSupport.hpp"

namespace core {
namespace {

using namespace exprtest;

std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

TEST(ExpressionParserTest, ParsesIntoTrees) {
    struct Case {
        const char* name;
        std::string source;
        VE::NodePtr expected;
    };
    // && binds tighter than ||, and chains of one operator fold to the left, so a || b || c is (a
    // || b) || c. '!' takes just the next operand: !a == b compares the negated a with b. A
    // comparison is accepted as an argument when it stands in parentheses. A backslash before a
    // letter with no escape meaning, such as q, yields the letter itself.
    const Case cases[] = {
        {"and with a negated call", R"(hasSelection && !contains(text, "x"))",
         binary<VE::And>(var("hasSelection"), negate(call("contains", {var("text"), str("x")})))},
        {"and binds tighter than or", "a || b && c", binary<VE::Or>(var("a"), binary<VE::And>(var("b"), var("c")))},
        {"and before or", "a && b || c", binary<VE::Or>(binary<VE::And>(var("a"), var("b")), var("c"))},
        {"or folds left", "a || b || c", binary<VE::Or>(binary<VE::Or>(var("a"), var("b")), var("c"))},
        {"comparison of a call", "length(text) > 5", binary<VE::Greater>(call("length", {var("text")}), num(5))},
        {"every comparison operator", "(a == 1) && (b != 2) || (c < 3) && (d <= 4) || (e >= 5) && (f > .5)",
         binary<VE::Or>(
             binary<VE::Or>(binary<VE::And>(binary<VE::Equal>(var("a"), num(1)), binary<VE::NotEqual>(var("b"), num(2))),
                            binary<VE::And>(binary<VE::Less>(var("c"), num(3)), binary<VE::LessEqual>(var("d"), num(4)))),
             binary<VE::And>(binary<VE::GreaterEqual>(var("e"), num(5)), binary<VE::Greater>(var("f"), num(0.5))))},
        {"not binds tighter than ==", "!a == b", binary<VE::Equal>(negate(var("a")), var("b"))},
        {"call without arguments", "f()", call("f")},
        {"parenthesised argument", "contains(text, (a == b))",
         call("contains", {var("text"), binary<VE::Equal>(var("a"), var("b"))})},
        {"literals", R"(f(true, false, null, 1.5, "s"))",
         call("f", {boolean(true), boolean(false), null(), num(1.5), str("s")})},
        {"keywords are lower-case only", "True || NULL", binary<VE::Or>(var("True"), var("NULL"))},
        {"escapes", R"("a\"b" == "\q\n\t\\")", binary<VE::Equal>(str("a\"b"), str("q\n\t\\"))},
        {"trailing dot", "5.", num(5)},
        {"identifiers of any script, digits and underscores", "_café2 == 变量",
         binary<VE::Equal>(var("_café2"), var("变量"))},
        {"a combining mark stays in the string", "\"e\xCC\x81\"", str("e\xCC\x81")},
        {"line breaks and tabs are blanks", "a\r\n&&\tb\n", binary<VE::And>(var("a"), var("b"))},
        {"49 levels of parentheses", repeated("(", 49) + "a" + repeated(")", 49), var("a")},
        {"197 negations", repeated("!", 197) + "a", [] {
             // Wraps a in 197 negations from the inside out; the lambda is called on the spot to
             // give the table its value.
             auto node = var("a");
             for (int i = 0; i < 197; ++i) node = negate(node);
             return node;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ValidateExpression::parse(c.source);
        ASSERT_TRUE(result.ok()) << result.error().description();
        EXPECT_EQ(result.value().root(), *c.expected);
        // The source is kept as written, blanks and redundant parentheses included, although the
        // tree drops them.
        EXPECT_EQ(result.value().source(), c.source);
    }
}

TEST(ExpressionParserTest, ReportsErrorsWordForWord) {
    struct Case {
        const char* name;
        std::string source;
        const char* expected;
    };
    // Input that ends right after '!', '(' or 'f(' is reported as nested too deep, whereas a
    // missing right operand gives "expected an expression". Lexer errors win, so the @ in "((( @"
    // is reported ahead of the open parentheses. A byte that is not valid UTF-8 appears in the
    // message as the replacement character. One level of parentheses uses up the nesting allowance
    // about four times as fast as a negation: 49 and 197 pass, 50 and 198 fail.
    const Case cases[] = {
        {"empty", "", "expected an expression"},
        {"blanks", " \n\t ", "expected an expression"},
        {"chained comparison", "a == b == c", "unexpected token \"trailing tokens\""},
        {"two operands", "a b", "unexpected token \"trailing tokens\""},
        {"comparison as argument", "contains(text, a == b)", "expected ',' between arguments"},
        {"missing argument", "f(a,)", "expected an expression"},
        {"open string", "\"abc", "unterminated string literal"},
        {"backslash at the end", "\"abc\\", "unterminated string literal"},
        {"two dots", "1.2.3", "unexpected token \"1.2.3\""},
        {"lone dot", ".", "unexpected token \".\""},
        {"minus sign", "-1", "unexpected token \"-\""},
        {"single =", "a = b", "unexpected token \"=\""},
        {"single &", "a & b", "unexpected token \"&\""},
        {"single |", "a | b", "unexpected token \"|\""},
        {"single quote", "'a'", "unexpected token \"'\""},
        {"non-ASCII digits do not convert", "\xD9\xA3", "unexpected token \"\xD9\xA3\""},
        {"invalid UTF-8", "\xFF", "unexpected token \"\xEF\xBF\xBD\""},
        {"lexer errors come before parser errors", "((( @", "unexpected token \"@\""},
        {"lone !", "!", "expression nesting too deep"},
        {"lone (", "(", "expression nesting too deep"},
        {"open argument list", "f(", "expression nesting too deep"},
        {"== without right operand", "a ==", "expected an expression"},
        {"&& without right operand", "a &&", "expected an expression"},
        {"unclosed argument list", "f(a", "expected ',' between arguments"},
        {"unclosed parenthesis", "(a", "expected ')'"},
        {"stray )", ")", "expected an expression"},
        {"198 negations", repeated("!", 198) + "a", "expression nesting too deep"},
        {"50 levels of parentheses", repeated("(", 50) + "a" + repeated(")", 50),
         "expression nesting too deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ValidateExpression::parse(c.source);
        // describe prints the unexpected tree, and runs only if the parse succeeded.
        ASSERT_FALSE(result.ok()) << describe(result.value().root());
        EXPECT_EQ(result.error().description(), c.expected);
    }
    // Errors also compare as values, not just by their text.
    EXPECT_EQ(ValidateExpression::parse("(a").error(), VE::ParseError{VE::ParseError::ExpectedParen{}});
}

TEST(ExpressionParserTest, EqualityComparesSourceAndTree) {
    const auto a = ValidateExpression::parse("a && length(text) > 2").value();
    const auto b = ValidateExpression::parse("a && length(text) > 2").value();
    // Same tokens with other blanks: the tree is equal, the stored source is not, so the
    // expressions differ.
    const auto spaced = ValidateExpression::parse("a&&length( text )>2").value();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.root(), spaced.root());
    EXPECT_NE(a, spaced);
    EXPECT_NE(a.root(), ValidateExpression::parse("a && length(text) >= 2").value().root());
    EXPECT_NE(a.root(), ValidateExpression::parse("a && length(text, x) > 2").value().root());
}

// 100000 repeats give 100001 operands and a tree with 100000 || nodes along its left side.
TEST(ExpressionParserTest, VeryLongChainsAreBuiltComparedAndFreedWithoutDeepRecursion) {
    // A left-folded chain nests as deep as it is long; recursive destruction or comparison of
    // such a tree overflowed the stack.
    const auto source = "a" + repeated(" || a", 100000);
    {
        // Both are parsed separately, so the comparison is between two results and not of one with
        // itself. The inner block ends their lives and that of copy before the test does, which
        // puts the freeing under test too.
        const auto first = ValidateExpression::parse(source);
        const auto second = ValidateExpression::parse(source);
        ASSERT_TRUE(first.ok());
        EXPECT_EQ(first.value(), second.value());
        const auto copy = first.value();
        EXPECT_EQ(copy, first.value());
    }
    SUCCEED();
}

}  // namespace
}  // namespace core
