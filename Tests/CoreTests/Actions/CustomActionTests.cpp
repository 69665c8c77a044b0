/*
 * Covers user-defined actions from their stored JSON through enablement to the result of
 * performing them. An action combines a kind (URL, snippet, shell script or JavaScript) with
 * shared services, and the kind decides its chrome and what perform() returns. Shell tests run
 * real scripts through one shared runner, save for one that uses a fake to inspect the exact
 * invocation and a timeout. Printed output is turned into a result, and failures come back as
 * thrown errors. JavaScript goes through a process-wide registry, so a test that sets a runner
 * must clear it again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Core/Actions/CustomAction.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Support/FakeProcessRunner.hpp"
#include "CoreTests/Actions/TestActions.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

/// Real scripts run through the real runner; script outputs go below the test's folder.
std::shared_ptr<const CustomActionServices> services() {
    // Both objects are static because actions keep using the services after this function returns.
    // The runner is declared first, so it is created before the services that use it and destroyed
    // after them.
    static ShellProcessRunner runner;
    static const auto shared = std::make_shared<const CustomActionServices>(
        CustomActionServices{runner, SystemPaths::under(fs::path(testing::TempDir()) / "custom-action-home")});
    return shared;
}

ActionContext customActionContext(std::string text, std::optional<std::string> bundleID = "org.example.Editor") {
    return testsupport::contextWithText(std::move(text), std::move(bundleID));
}

CustomAction shellAction(std::string script, bool replaceSelection) {
    return CustomAction(services(), "custom.0a1b2c3d", "Script", "terminal",
                        CustomActionType::shellScript(std::move(script), replaceSelection));
}

json::Json chromeJson() { return CustomAction::derivedChrome(CustomActionType::openURL("")).toJson(); }

json::Json record(json::Json type) {
    return {{"id", "custom.12345678"}, {"title", "T"}, {"iconName", "star"}, {"type", type}, {"chrome", chromeJson()}};
}

TEST(CustomActionTest, KindObjectsDecode) {
    struct Case {
        json::Json type;
        std::optional<CustomActionType> expected;  // nothing: decoding fails
    };
    // One object may hold several kinds: openURL is taken before textSnippet, and an unknown key
    // beside a known one is ignored. webSearch decodes to openURL with its {query} placeholder
    // unchanged. replaceSelection has no default, so scripts without it are refused, as is a
    // template that is not a string.
    const Case cases[] = {
        {{{"openURL", {{"urlTemplate", "https://a/{text}"}}}}, CustomActionType::openURL("https://a/{text}")},
        {{{"webSearch", {{"urlTemplate", "https://w/{query}"}}}}, CustomActionType::openURL("https://w/{query}")},
        {{{"textSnippet", {{"template", "Hi {text}"}}}, {"openURL", {{"urlTemplate", "u"}}}},
         CustomActionType::openURL("u")},
        {{{"textSnippet", {{"template", "Hi {text}"}}}, {"other", 1}}, CustomActionType::textSnippet("Hi {text}")},
        {{{"shellScript", {{"script", "echo"}, {"replaceSelection", true}}}},
         CustomActionType::shellScript("echo", true)},
        {{{"javaScript", {{"script", "x"}, {"isAsync", true}, {"replaceSelection", false}}}},
         CustomActionType::javaScript("x", true, false)},
        {{{"shellScript", {{"script", "echo"}}}}, std::nullopt},
        {{{"javaScript", {{"script", "x"}, {"isAsync", true}}}}, std::nullopt},
        {{{"openURL", {{"urlTemplate", 3}}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.dump());
        if (c.expected) {
            EXPECT_EQ(CustomActionType::fromJson(c.type), *c.expected);
        } else {
            EXPECT_THROW(CustomActionType::fromJson(c.type), Error);
        }
    }
    // A plain try block is used because the message is checked too. FAIL() returns from the test
    // instead of throwing, so the handler does not swallow it.
    try {
        CustomActionType::fromJson({{"appleScript", {{"script", "x"}}}});
        FAIL() << "an unknown kind decoded";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "Unknown CustomActionType");
    }
}

TEST(CustomActionTest, StoredRecordRoundTripsAndWebSearchIsWrittenAsOpenURL) {
    auto stored = record({{"webSearch", {{"urlTemplate", "https://w/{query}"}}}});
    const auto action = CustomAction::fromJson(stored, services());
    EXPECT_EQ(action.type(), CustomActionType::openURL("https://w/{query}"));
    // The webSearch name is lost on writing: after one load and save the record says openURL, and
    // loading that again gives an equal action.
    const auto written = action.toJson();
    EXPECT_EQ(written.at("type"), json::Json({{"openURL", {{"urlTemplate", "https://w/{query}"}}}}));
    EXPECT_FALSE(written.contains("rules"));
    EXPECT_EQ(CustomAction::fromJson(written, services()), action);

    ExtensionActionRules rules;
    rules.requirements = ActionRequirements{.regex = "^\\d+$"};
    rules.legacyRegex = "x";
    const CustomAction withRules(services(), "custom.aa", "A", "star", CustomActionType::textSnippet("{text}"),
                                 std::nullopt, rules);
    // Goes through text, not just a JSON value, so the backslash in the pattern must survive
    // escaping and parsing.
    EXPECT_EQ(CustomAction::fromJson(json::parseOrThrow(json::dump(withRules.toJson())), services()), withRules);

    for (const char* key : {"id", "title", "iconName", "type", "chrome"}) {
        // A fresh copy per turn, so one key at a time is missing and each of the five is shown to
        // be required.
        auto missing = stored;
        missing.erase(key);
        EXPECT_THROW(CustomAction::fromJson(missing, services()), Error) << key;
    }
}

TEST(CustomActionTest, DerivedChromeFollowsTheKind) {
    struct Case {
        CustomActionType type;
        ExtensionOutputKind outputKind;
        std::optional<ExtensionResultDelivery> recommended;
    };
    // Kinds that produce text recommend a delivery: a snippet, or a script that replaces the
    // selection, gets pasteOrCopy, and a script that does not gets copy. Opening a URL yields no
    // output and no recommendation.
    const Case cases[] = {
        {CustomActionType::openURL("u"), ExtensionOutputKind::none, std::nullopt},
        {CustomActionType::textSnippet("t"), ExtensionOutputKind::text, ExtensionResultDelivery::pasteOrCopy},
        {CustomActionType::shellScript("s", false), ExtensionOutputKind::text, ExtensionResultDelivery::copy},
        {CustomActionType::shellScript("s", true), ExtensionOutputKind::text, ExtensionResultDelivery::pasteOrCopy},
        {CustomActionType::javaScript("s", false, false), ExtensionOutputKind::text, ExtensionResultDelivery::copy},
        {CustomActionType::javaScript("s", true, true), ExtensionOutputKind::text,
         ExtensionResultDelivery::pasteOrCopy},
    };
    for (const auto& c : cases) {
        const auto chrome = CustomAction(services(), "custom.x", "X", "star", c.type).chrome();
        EXPECT_EQ(chrome.badge(), ActionChrome::Badge::custom());
        EXPECT_EQ(chrome.source(), ActionChrome::Source::custom());
        EXPECT_EQ(chrome.popupBehavior(), ActionChrome::PopupBehavior::perform);
        EXPECT_FALSE(chrome.requiresLiveSelection() || chrome.isInlineResult() || chrome.launchesAI());
        EXPECT_EQ(chrome.outputKind(), c.outputKind);
        EXPECT_EQ(chrome.recommendedResult(), c.recommended);
    }
    // Equal values must hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<CustomActionType>{}(CustomActionType::shellScript("s", true)),
              std::hash<CustomActionType>{}(CustomActionType::shellScript("s", true)));
}

TEST(CustomActionTest, EnablementWithAndWithoutRules) {
    const CustomAction plain(services(), "custom.p", "P", "star", CustomActionType::textSnippet("{text}"));
    // White space alone counts as no selection, but around a letter it does no harm.
    EXPECT_FALSE(plain.isEnabled(customActionContext(" \n\t ")));
    EXPECT_TRUE(plain.isEnabled(customActionContext(" a ")));
    // Without rules there is nothing to match, so no match info exists even for an enabled action.
    EXPECT_FALSE(plain.matchInfo(customActionContext("a")));

    ExtensionActionRules rules;
    // The pattern has no anchors, so it finds 42 inside "order 42". captures lists the groups
    // without the whole match, hence a single entry.
    rules.requirements = ActionRequirements{.regex = "(\\d+)"};
    const CustomAction ruled(services(), "custom.r", "R", "star", CustomActionType::textSnippet("{1}"), std::nullopt,
                             rules);
    EXPECT_FALSE(ruled.isEnabled(customActionContext("abc")));
    const auto context = customActionContext("order 42");
    ASSERT_TRUE(ruled.isEnabled(context));
    EXPECT_EQ(ruled.matchInfo(context)->captures, std::vector<std::string>{"42"});
}

TEST(CustomActionTest, OpenURLAndSnippetResults) {
    // The selection is percent-encoded when it fills the template: "a b" becomes a%20b.
    const CustomAction open(services(), "custom.o", "O", "globe",
                            CustomActionType::openURL("https://example.com/?q={text}"));
    const auto inEditor = open.perform(customActionContext("a b"));
    ASSERT_TRUE(inEditor.is<result::OpenURL>());
    EXPECT_EQ(inEditor.as<result::OpenURL>()->url.string(), "https://example.com/?q=a%20b");

    auto fromBrowser = customActionContext("a", "org.mozilla.firefox");
    // The match names the editor while the selection comes from a browser. The selection's source
    // wins, so the link opens in that browser.
    fromBrowser.match = ActionMatchInfo{"a", "a", {}, std::string("org.example.Editor")};
    const auto inBrowser = open.perform(fromBrowser);
    ASSERT_TRUE(inBrowser.is<result::OpenURLInApp>());
    EXPECT_EQ(inBrowser.as<result::OpenURLInApp>()->appBundleIdentifier, "org.mozilla.firefox");

    // A filled template that is no valid URL gives an empty result instead of an error.
    const CustomAction broken(services(), "custom.b", "B", "globe", CustomActionType::openURL("not a url {text}"));
    EXPECT_TRUE(broken.perform(customActionContext("x")).is<result::None>());

    const CustomAction snippet(services(), "custom.s", "S", "text",
                               CustomActionType::textSnippet("Dear {text}, & co"));
    const auto text = snippet.perform(customActionContext("Ann & Bo"));
    ASSERT_TRUE(text.is<result::Text>());
    EXPECT_EQ(text.as<result::Text>()->text, "Dear Ann & Bo, & co");
}

class CustomActionShellTest : public testing::Test {
  protected:
    void SetUp() override {
        folder = fs::path(testing::TempDir()) / "custom-action-shell";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    fs::path folder;
};

TEST_F(CustomActionShellTest, OutputBecomesTheResult) {
    const auto file = folder / "out.txt";
    std::ofstream(file) << "x";
    struct Case {
        std::string script;
        bool replaceSelection;
        std::string expectedCase;  // "copy", "paste", "success", "file", "toast"
        std::string expectedText;
    };
    // How printed text maps to a result: with replaceSelection it is pasted, even a file path,
    // along with the newline that echo adds. Otherwise a lone path becomes a file result without
    // that newline, the toast JSON becomes a toast, and other text is copied. Nothing printed
    // means success, but a single space already counts as output.
    const Case cases[] = {
        {"echo word", false, "copy", "word\n"},
        {"echo word", true, "paste", "word\n"},
        {"", false, "success", ""},
        {"printf ' '", false, "copy", " "},
        {"printf '%s' \"$VELLOQ_TEXT\"", true, "paste", "it's $(touch pwned) `id`"},
        {"echo " + file.string(), false, "file", file.string()},
        {"echo " + file.string(), true, "paste", file.string() + "\n"},
        {R"(echo '{"type":"toast","message":"done"}')", false, "toast", "done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto context = customActionContext("it's $(touch pwned) `id`");
        const auto result = shellAction(c.script, c.replaceSelection).perform(context);
        if (c.expectedCase == "copy") {
            ASSERT_TRUE(result.is<result::Copy>());
            EXPECT_EQ(result.as<result::Copy>()->text, c.expectedText);
        } else if (c.expectedCase == "paste") {
            ASSERT_TRUE(result.is<result::Paste>());
            EXPECT_EQ(result.as<result::Paste>()->text, c.expectedText);
        } else if (c.expectedCase == "file") {
            ASSERT_TRUE(result.is<result::File>());
            EXPECT_EQ(result.as<result::File>()->payload.url(), fs::path(c.expectedText));
        } else if (c.expectedCase == "toast") {
            ASSERT_TRUE(result.is<result::Toast>());
            EXPECT_EQ(result.as<result::Toast>()->feedback.message, c.expectedText);
        } else {
            EXPECT_TRUE(result.is<result::Success>());
        }
    }
    // A relative path, so this looks in the test's own working directory. The file would be there
    // if a shell started in it had run the $(touch pwned) part of the selection.
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(CustomActionShellTest, FailuresPropagate) {
    try {
        // The exit status becomes the error code and standard error its description, newline
        // included; what went to standard output is left out.
        shellAction("echo printed; echo broken >&2; exit 3", false).perform(customActionContext("x"));
        FAIL() << "a failing script succeeded";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), 3);
        EXPECT_EQ(error.description(), "broken\n");
    }
    try {
        // 16777217 is 16 × 1024 × 1024 + 1, one byte over the limit. tr turns the zero bytes into
        // letters so that the output is ordinary text.
        shellAction("head -c 16777217 /dev/zero | tr '\\0' a", false).perform(customActionContext("x"));
        FAIL() << "cut output was used";
    } catch (const Error& error) {
        EXPECT_EQ(error, ShellProcessRunner::outputTooLargeError(16777216));
        EXPECT_EQ(error.description(), "The script printed more than 16 MB. The output was cut off and not used.");
    }
}

TEST(CustomActionShellInvocationTest, RunsTheStoredScriptWithZshAndTheScriptLimits) {
    testsupport::FakeProcessRunner runner;
    const auto fakeServices = std::make_shared<const CustomActionServices>(
        CustomActionServices{runner, SystemPaths::under(testing::TempDir())});
    const CustomAction action(fakeServices, "custom.sh", "Sh", "terminal",
                              CustomActionType::shellScript("echo {text} \"$VELLOQ_TEXT\"", false));
    EXPECT_TRUE(action.perform(customActionContext("sel")).is<result::Success>());
    const auto invocations = runner.invocations();
    ASSERT_EQ(invocations.size(), 1u);
    const auto& invocation = invocations[0];
    EXPECT_EQ(invocation.executableURL, fs::path("/bin/zsh"));
    // {text} stays as written in a script. The selection travels apart from the code, on standard
    // input and in VELLOQ_TEXT.
    EXPECT_EQ(invocation.arguments, (std::vector<std::string>{"-c", "echo {text} \"$VELLOQ_TEXT\""}));
    EXPECT_EQ(invocation.stdinText, "sel");
    EXPECT_EQ(invocation.timeout, 300);
    EXPECT_EQ(invocation.maxOutputBytes, 16777216);
    EXPECT_EQ(invocation.environment.at("VELLOQ_TEXT"), "sel");

    runner.timeOut();
    // The inner handler checks which error it is and throws it on, so EXPECT_THROW can confirm
    // that something was thrown at all; without the rethrow it would fail.
    EXPECT_THROW(
        {
            try {
                action.perform(customActionContext("sel"));
            } catch (const Error& error) {
                EXPECT_EQ(error, ShellProcessRunner::timeoutError(300));
                throw;
            }
        },
        Error);
}

TEST(CustomActionEnvironmentTest, SelectionVariables) {
    auto context = customActionContext("  raw text ", "org.example.Editor");
    context.selection.rtf = "{\\rtf1}";
    // Inherited values that clash with the script's own variables: PATH must pass through, while
    // stale selection data must be replaced or, as for HTML here, removed because this selection
    // has none.
    const std::map<std::string, std::string> inherited = {{"PATH", "/usr/bin"},
                                                          {"VELLOQ_HTML", "<stale>"},
                                                          {"VELLOQ_RTF", "stale"},
                                                          {"VELLOQ_ACTION_ID", "inherited"},
                                                          {"VELLOQ_CAPTURE_7", "inherited"},
                                                          {"QUORIN_EXTENSION_DATA_DIR", "/inherited"}};
    auto environment = CustomAction::scriptEnvironment(context, inherited);
    EXPECT_EQ(environment.at("PATH"), "/usr/bin");
    // A custom script has no action id and no data folder, inherited or not.
    EXPECT_EQ(environment.count("VELLOQ_ACTION_ID"), 0u);
    EXPECT_EQ(environment.count("VELLOQ_CAPTURE_7"), 0u);
    EXPECT_EQ(environment.count("QUORIN_EXTENSION_DATA_DIR"), 0u);
    EXPECT_EQ(environment.at("VELLOQ_TEXT"), "  raw text ");
    EXPECT_EQ(environment.count("VELLOQ_HTML"), 0u);
    EXPECT_EQ(environment.at("VELLOQ_RTF"), "{\\rtf1}");
    EXPECT_EQ(environment.at("VELLOQ_MATCHED"), "  raw text ");
    EXPECT_EQ(environment.at("VELLOQ_BUNDLE_ID"), "org.example.Editor");
    EXPECT_FALSE(environment.at("VELLOQ_LOCALE").empty());
    EXPECT_FALSE(environment.at("VELLOQ_LANGUAGE").empty());
    EXPECT_EQ(environment.count("VELLOQ_CAPTURE_1"), 0u);

    // Now there is a match but no source application: the bundle id falls back to the one in the
    // match, and captures are numbered from 1.
    context.match = ActionMatchInfo{"t", "12-34", {"12", "34"}, std::string("com.match.App")};
    context.selection.sourceApp.bundleIdentifier.reset();
    environment = CustomAction::scriptEnvironment(context, {});
    EXPECT_EQ(environment.at("VELLOQ_MATCHED"), "12-34");
    EXPECT_EQ(environment.at("VELLOQ_BUNDLE_ID"), "com.match.App");
    EXPECT_EQ(environment.at("VELLOQ_CAPTURE_1"), "12");
    EXPECT_EQ(environment.at("VELLOQ_CAPTURE_2"), "34");

    context.match.reset();
    // With neither source the variable is absent, not empty.
    EXPECT_EQ(CustomAction::scriptEnvironment(context, {}).count("VELLOQ_BUNDLE_ID"), 0u);
}

// A selection over 128 KiB made VELLOQ_MATCHED too long, and the script never started.
TEST(CustomActionShellScriptTest, ASelectionTooLongForAVariableReachesTheScriptWholeOnStandardInput) {
    std::string text;
    while (text.size() < 1024 * 1024) text += "é selected tex\n";  // 16 bytes
    ASSERT_EQ(text.size(), 1024u * 1024u);
    // ${NAME-unset} prints "unset" when a variable is not defined, as opposed to empty, so the
    // first script shows that both were left out; cat then copies standard input. The second
    // script ends without reading it, and that must not turn into an error.
    const struct {
        const char* name;
        std::string script;
        std::string expected;
    } cases[] = {
        {"reads standard input", "printf '%s|%s|' \"${VELLOQ_TEXT-unset}\" \"${VELLOQ_MATCHED-unset}\"; cat",
         "unset|unset|" + text},
        {"ignores standard input", "echo ignored", "ignored\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = shellAction(c.script, false).perform(customActionContext(text));
        ASSERT_TRUE(result.is<result::Copy>());
        const auto& printed = result.as<result::Copy>()->text;
        // Sizes are compared first, and the texts inside EXPECT_TRUE, so that a mismatch does not
        // print a megabyte of text.
        EXPECT_EQ(printed.size(), c.expected.size());
        EXPECT_TRUE(printed == c.expected);
    }
}

// Runs no JavaScript: it folds its arguments into one text, so a single comparison shows what was
// passed on. Script "f()" with isAsync true and replaceSelection false gives "f() async sel
// custom.js".
class RecordingJSRunner final : public CustomActionJSRunning {
  public:
    ActionResult run(const std::string& script, bool isAsync, bool replaceSelection, const ActionContext& context,
                     const std::string& actionID) const override {
        return result::Text{script + (isAsync ? " async" : "") + (replaceSelection ? " replace" : "") + " " +
                            context.selection.text + " " + actionID};
    }
};

TEST(CustomActionJavaScriptTest, UsesTheInstalledRunnerOrAnswersWithAToast) {
    const CustomAction js(services(), "custom.js", "JS", "curlybraces",
                          CustomActionType::javaScript("f()", true, false));
    CustomActionJSRunnerRegistry::setRunner(nullptr);
    const auto missing = js.perform(customActionContext("x"));
    ASSERT_TRUE(missing.is<result::Toast>());
    EXPECT_EQ(missing.as<result::Toast>()->feedback,
              (StatusFeedback{"JavaScript runner unavailable", StatusFeedback::Style::error}));

    // The same action object now finds the runner, so the registry is asked at perform time, not
    // at construction.
    CustomActionJSRunnerRegistry::setRunner(std::make_shared<RecordingJSRunner>());
    const auto ran = js.perform(customActionContext("sel"));
    // Cleared before the assertions, since a fatal one returns early and would leave the runner
    // installed for later tests.
    CustomActionJSRunnerRegistry::setRunner(nullptr);
    ASSERT_TRUE(ran.is<result::Text>());
    EXPECT_EQ(ran.as<result::Text>()->text, "f() async sel custom.js");
}

}  // namespace
}  // namespace core
