// The syntax check of generated scripts with the real engine: scripts that do not parse are
// told with the line of the script, valid ones pass, and nothing a script says ever runs, not
// even a body written to close the function early.
#include <gtest/gtest.h>

#include <string>

#include "QuorinAction/Runtimes/JavaScript/JavaScriptSyntaxCheck.hpp"

namespace {

using app::JavaScriptSyntaxCheck;

TEST(JavaScriptSyntaxCheck, ValidBodiesPassBrokenOnesAreToldWithTheirLine) {
    const struct {
        const char* name;
        const char* script;
        std::optional<int> issueLine;  // none: it parses
    } cases[] = {
        {"the entry function", "function action(text) {\n  return text.toUpperCase();\n}", std::nullopt},
        {"a top-level return", "return 1;", std::nullopt},
        {"an endless loop, parsed only", "while (true) {}", std::nullopt},
        {"an unnamed function statement", "function(", 1},
        {"a broken line further down", "var a = 1;\nvar b = 2;\nfunction action(text) {\n  return text +;\n}", 4},
        {"a let declared twice", "let x = 1; let x = 2;", 1},
        {"an unclosed string", "var s = 'abc;\n", 1},
    };
    for (const auto& c : cases) {
        const auto issue = JavaScriptSyntaxCheck::check(c.script);
        if (!c.issueLine) {
            EXPECT_EQ(issue, std::nullopt) << c.name << ": " << (issue ? issue->message : "");
            continue;
        }
        ASSERT_TRUE(issue) << c.name;
        EXPECT_TRUE(issue->message.starts_with("SyntaxError")) << c.name << ": " << issue->message;
        EXPECT_EQ(issue->line, c.issueLine) << c.name;
    }
}

// A body that tries to end the function and go on at the top level is refused as a parse error:
// had any of it run, the endless loop would have been stopped by the time limit, which says so
// instead of "SyntaxError".
TEST(JavaScriptSyntaxCheck, ABodyThatClosesTheFunctionEarlyNeverRuns) {
    for (const char* script : {"}{ while (true) {}", "}); while (true) {} (function() {", "}\n{\nwhile (true) {}\n",
                               "*/ while (true) {} /*", "}{ evil()"}) {
        const auto issue = JavaScriptSyntaxCheck::check(script);
        ASSERT_TRUE(issue) << script;
        EXPECT_TRUE(issue->message.starts_with("SyntaxError")) << script << ": " << issue->message;
    }
}

}  // namespace
