// The AppleScript program text and the actions that hand the selection to the system.
#include <gtest/gtest.h>

#include "Core/System/Error.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "QuorinAction/Runtimes/AppleScript/AppleScriptAction.hpp"
#include "QuorinAction/Runtimes/AppleScript/AppleScriptProgram.hpp"
#include "QuorinAction/Runtimes/SystemActions/KeyPressAction.hpp"
#include "QuorinAction/Runtimes/SystemActions/NamedServiceAction.hpp"
#include "QuorinAction/Runtimes/SystemActions/ShortcutAction.hpp"

namespace {

using app::AppleScriptProgram;

// Builds a context with the given selection. HTML and RTF that are left out stay absent, which
// differs from an empty string in the context but ends up as an empty property in the program
// text.
core::ActionContext contextFor(std::string text, std::optional<std::string> html = std::nullopt,
                               std::optional<std::string> rtf = std::nullopt) {
    core::ActionContext context;
    context.selection.text = std::move(text);
    context.selection.html = std::move(html);
    context.selection.rtf = std::move(rtf);
    return context;
}

// Compares the whole program. Three property lines always come first, in the order text, HTML,
// RTF, and the script follows unchanged except for its placeholders.
TEST(AppleScriptProgramTest, Goldens) {
    struct Row {
        const char* name;
        core::ActionContext context;
        std::string source;
        std::string expected;
    };
    // Quotes and backslashes get a backslash in front, CR and LF become \r and \n, and a tab or
    // non-ASCII bytes pass as they are. The backslash has to be doubled too: the two characters \n
    // in a selection would otherwise turn into a line break when AppleScript reads the literal. A
    // placeholder receives the text without added quotes, because the script already supplies
    // them.
    const std::vector<Row> rows = {
        {"quotes", contextFor("say \"hi\""), "return VELLOQ_TEXT",
         "property VELLOQ_TEXT : \"say \\\"hi\\\"\"\nproperty VELLOQ_HTML : \"\"\nproperty VELLOQ_RTF : \"\"\n"
         "return VELLOQ_TEXT"},
        {"a backslash then n stays two characters", contextFor("a\\nb"), "",
         "property VELLOQ_TEXT : \"a\\\\nb\"\nproperty VELLOQ_HTML : \"\"\nproperty VELLOQ_RTF : \"\"\n"},
        {"CR LF and a tab", contextFor("one\r\ntwo\tthree"), "",
         "property VELLOQ_TEXT : \"one\\r\\ntwo\tthree\"\nproperty VELLOQ_HTML : \"\"\nproperty VELLOQ_RTF : \"\"\n"},
        {"HTML and RTF escaped too", contextFor("x", "<b class=\"c\">x</b>", "{\\rtf1 x}"), "",
         "property VELLOQ_TEXT : \"x\"\nproperty VELLOQ_HTML : \"<b class=\\\"c\\\">x</b>\"\n"
         "property VELLOQ_RTF : \"{\\\\rtf1 x}\"\n"},
        {"a placeholder gets the escaped text", contextFor("He said \"no\"\n"), "display dialog \"{text}\"",
         "property VELLOQ_TEXT : \"He said \\\"no\\\"\\n\"\nproperty VELLOQ_HTML : \"\"\nproperty VELLOQ_RTF : \"\"\n"
         "display dialog \"He said \\\"no\\\"\\n\""},
        {"non-ASCII passes", contextFor("caf\xC3\xA9 \xE2\x80\x94"), "",
         "property VELLOQ_TEXT : \"caf\xC3\xA9 \xE2\x80\x94\"\nproperty VELLOQ_HTML : \"\"\nproperty VELLOQ_RTF : \"\"\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AppleScriptProgram::build(row.source, row.context), row.expected);
    }

    // The match details are escaped as well, since they come from the selection: the matched quote
    // becomes two characters and the captured backslash is doubled. The bundle identifier is the
    // same before and after.
    auto matched = contextFor("a\"b");
    matched.match = core::ActionMatchInfo{.text = "a\"b", .matchedText = "\"", .captures = {"\\"}, .sourceBundleID = "app"};
    matched.isSecondaryClick = true;
    const auto escaped = AppleScriptProgram::escapedContext(matched);
    EXPECT_EQ(escaped.match, (core::ActionMatchInfo{.text = "a\\\"b", .matchedText = "\\\"", .captures = {"\\\\"}, .sourceBundleID = "app"}));
    // The flag was set on the input, so this shows that escapedContext() does not carry it over.
    EXPECT_FALSE(escaped.isSecondaryClick);
}

// With no runner given, perform() returns a Failure value and does not throw. The runner is what
// turns a built program into output.
TEST(AppleScriptActionTest, WithoutARunnerItFailsAndStartsNothing) {
    testsupport::ScopedLogRecording log;
    const app::AppleScriptAction action({.id = "pkg.osa", .title = "Osa", .appleScriptCode = "return 1"});
    const auto result = action.perform(contextFor("x"));
    // Yields null for a different kind of result, so the ASSERT below has to come before the
    // pointer is used.
    const auto* failure = std::get_if<core::result::Failure>(&result);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error.domain(), "AppleScriptAction");
    EXPECT_EQ(failure->error.code(), 1);
    EXPECT_EQ(failure->error.description(), "AppleScript is not available on this system.");
    // The log names the action but masks the reason as <private>.
    EXPECT_TRUE(log->contains("result-handler", core::LogLevel::error, "AppleScript action pkg.osa failed: <private>"));

    // With a runner: its trimmed output is the text, nothing is success.
    std::string program;
    // Keeps the program it was given, so the test can see that the placeholder was filled in after
    // the property lines: the last line is just "q".
    const app::AppleScriptAction echoing({.id = "pkg.osa", .appleScriptCode = "{text}"}, [&](const std::string& p) {
        program = p;
        return std::string("done");
    });
    EXPECT_EQ(std::get<core::result::Text>(echoing.perform(contextFor("q"))).text, "done");
    EXPECT_TRUE(program.ends_with("\nq"));
    // Empty output gives Success, not a Text result with nothing in it.
    const app::AppleScriptAction silent({.id = "pkg.osa"}, [](const std::string&) { return std::string(); });
    EXPECT_TRUE(std::holds_alternative<core::result::Success>(silent.perform(contextFor("q"))));

    // Spaces enable an AppleScript action, not the hand-off actions.
    EXPECT_TRUE(action.isEnabled(contextFor("  ")));
    // The selection has to hold at least one character, even if it is only a space.
    EXPECT_FALSE(action.isEnabled(contextFor("")));
}

// These actions return a value that names the effect and leave it to the caller to carry out. A
// named service is the exception: it is performed during the call or throws.
TEST(HandOffActionsTest, KeyPressShortcutAndServicesDescribeTheirEffect) {
    const auto icon = core::ActionIcon::symbol("star");
    const app::KeyPressAction keys("pkg.k", "Keys", icon, core::KeyPressSpec{"K", {core::KeyPressSpec::KeyModifier::command}});
    EXPECT_EQ(std::get<core::result::KeyPress>(keys.perform(contextFor("x"))).spec.key, "K");
    // A selection of only whitespace disables the key press, unlike the AppleScript action above.
    EXPECT_FALSE(keys.isEnabled(contextFor(" \n")));
    EXPECT_EQ(keys.chrome().source(), core::ActionChrome::Source::extensionPkg("pkg.k"));

    const app::ShortcutAction shortcut("pkg.s", "Shortcut", icon, "Make PDF");
    const auto run = std::get<core::result::RunShortcut>(shortcut.perform(contextFor("")));
    EXPECT_EQ(run.name, "Make PDF");
    // perform() does not check the selection itself; an empty one is passed on as empty input.
    EXPECT_EQ(run.input, "");

    // A missing name and a name of only spaces both ask for the services list. The selected text
    // is handed over with its outer spaces intact.
    for (const auto& blank : std::vector<std::optional<std::string>>{std::nullopt, "  "}) {
        const app::NamedServiceAction services("pkg.v", "Services", icon, blank);
        EXPECT_EQ(std::get<core::result::ShowServices>(services.perform(contextFor(" text "))).text, " text ");
    }
    // Outer spaces do not make a name blank, and the error message prints the name with them.
    const app::NamedServiceAction named("pkg.v", "Services", icon, " Make Sticky ");
    // Without a performer this action throws core::Error, where AppleScriptAction returns a
    // Failure, so callers have to handle both ways.
    try {
        named.perform(contextFor("x"));
        ADD_FAILURE() << "a named service cannot run here";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.domain(), "Velloq.ActionError");
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(),
                  "Failed to perform system service ' Make Sticky '. Services are not available on this system.");
    }
    std::string asked;
    // The last argument performs the service. When it returns true there is nothing left to show,
    // and the result is None.
    const app::NamedServiceAction performing("pkg.v", "Services", icon, "Svc", std::nullopt, std::nullopt,
                                             [&](const std::string& name, const std::string&) {
                                                 asked = name;
                                                 return true;
                                             });
    EXPECT_TRUE(std::holds_alternative<core::result::None>(performing.perform(contextFor("x"))));
    EXPECT_EQ(asked, "Svc");
}

}  // namespace
