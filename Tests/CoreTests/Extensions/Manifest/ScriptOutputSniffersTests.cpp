/*
 * Checks three functions that judge from a script's source alone, without running it, whether it
 * will produce text. Each test pairs one of them with a table of sources and expected answers and
 * hands both to a shared loop.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Extensions/Manifest/ScriptOutputSniffers.hpp"

using core::ScriptOutputSniffers;

namespace {

struct SniffCase {
    std::string code;
    bool producesText;
};

// Prints the source of a failing row, since rows have no names, and carries on with the rest.
void expectAll(const std::function<bool(std::string_view)>& sniff, const std::vector<SniffCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(sniff(c.code), c.producesText) << c.code;
}

}  // namespace

// The entry point is a function named main or action, whether declared, assigned or written as an
// arrow. A bare return does not count, nor does one giving null, undefined, true or false.
TEST(ScriptOutputSniffersTest, JavaScript) {
    expectAll(ScriptOutputSniffers::jsProducesText,
              {
                  {"function main(input) { return input.toUpperCase(); }", true},
                  {"const action = async (ctx) => { velloq.copy(ctx); return true; }", false},
                  {"const main = (t) => t.trim()", true},
                  {"main = () => undefined", false},
                  {"let action = x => null;", false},
                  {"", false},
                  // No entry point: any value-returning return.
                  {"function helper(x) { return x * 2; }", true},
                  {"function helper() { return; }", false},
                  {"if (done) return false;", false},
                  // Returns nested inside the entry's block count; those after it do not.
                  {"function main() { list.forEach(x => { return x; }); }", true},
                  {"function main() { copy(); }\nfunction other() { return 1; }", false},
                  // An unclosed block runs to the end of the code.
                  {"async function action(t) { if (t) { return t", true},
                  {"const main = function (t) { return null; }", false},
              });
}

// Returning an empty literal or missing value is no text. For do shell script the command decides:
// "date" produces text, the script path does not.
TEST(ScriptOutputSniffersTest, AppleScript) {
    expectAll(ScriptOutputSniffers::appleScriptProducesText,
              {
                  {"return \"hello\"", true},
                  {"set x to 1\nreturn x", true},
                  {"return \"\"", false},
                  {"return ''", false},
                  {"return missing value", false},
                  {"  say \"done\"  ", false},
                  {"display dialog \"hi\"", true},
                  {"tell application \"System Events\" to keystroke \"v\" using command down", false},
                  {"do shell script \"~/bin/main.sh\"", false},
                  {"do shell script \"date\"", true},
                  {" \n\t", false},
              });
}

// Silencing a command in the foreground takes both streams: redirecting stdout alone still counts
// as text. Launchers such as qlmanage or open -a are quiet until something like echo, printf or
// cat joins them. An echoed toast object is not text by itself, but piping it onward or echoing a
// second object makes it so.
TEST(ScriptOutputSniffersTest, Shell) {
    expectAll(ScriptOutputSniffers::shellProducesText,
              {
                  {"ls -la", true},
                  {"qlmanage -p file", false},
                  {"qlmanage -p file; echo done", true},
                  {"cmd >/dev/null 2>&1", false},
                  {"cmd >/dev/null", true},
                  {"cmd > /dev/null &", false},
                  {"swift run tool", false},
                  {"largetype; printf 'x'", true},
                  {"echo hi; pbpaste | open -f", false},
                  {"open -a Safari", false},
                  {"open -a Safari; cat notes.txt", true},
                  {"echo '{\"type\":\"toast\",\"message\":\"done\"}'", false},
                  {"echo '{type:\"toast\"}' | implode", true},
                  {"echo '{\"type\":\"toast\"}'; echo '{type:\"copy\"}'", true},
                  // "cat" at the very end of the (trimmed) code is a producer.
                  {"qlmanage -p file | cat\n", true},
                  {"\n  \n", false},
              });
}
