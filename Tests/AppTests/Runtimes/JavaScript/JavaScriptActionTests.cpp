/*
 * Performs script actions on a selected text and checks the result each run gives, from a request
 * for missing options to the text a script returns. The fixture holds one package on disk with a
 * registry of its own, and the actions it makes reach that registry through their run services, so
 * what a test writes and accepts decides whether a script file may run. A package has to be
 * accepted after its files are written, because accepting records the digests of what is on disk
 * at that moment. The last test goes through the custom action runner instead, with the same
 * services.
 */
#include <gtest/gtest.h>

#include <map>

#include "AppTests/Runtimes/JavaScript/ScriptContextFixture.hpp"
#include "AppTests/Runtimes/JavaScript/ScriptPackageFixture.hpp"
#include "Core/Actions/ActionVisibility.hpp"
#include "QuorinAction/Runtimes/JavaScript/DefaultCustomActionJSRunner.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptAction.hpp"

namespace {

namespace fs = std::filesystem;
using app::JavaScriptAction;
using testsupport::ScriptPackage;
using testsupport::the;

/// Stored option values by option identifier; the default for the rest.
class StoredOptions final : public core::ActionOptionReading {
  public:
    explicit StoredOptions(std::map<std::string, std::string> values) : values_(std::move(values)) {}
    std::string stringValue(const std::string&, const core::ExtensionOption& option) const override {
        const auto found = values_.find(option.identifier);
        // A stored empty string counts as found and is returned as it is. The default applies when
        // the identifier has no entry, and an option without a default then reads as empty.
        return found == values_.end() ? option.defaultValue.value_or("") : found->second;
    }

  private:
    std::map<std::string, std::string> values_;
};

class JavaScriptActionTest : public ::testing::Test {
  protected:
    app::JavaScriptRunServices services() {
        // The integrity field is a plain pointer into package_, so the services and the actions
        // made from them must not outlive the fixture.
        return {.paths = core::SystemPaths::under(testsupport::home()), .integrity = &package_.registry()};
    }
    JavaScriptAction action(JavaScriptAction::Definition definition) {
        // Tests that give no id get "pkg.action", which the configuration request is later
        // compared with.
        if (definition.id.empty()) definition.id = "pkg.action";
        return JavaScriptAction(services(), std::move(definition));
    }
    static core::ActionContext selection(std::string text) {
        core::ActionContext context;
        context.selection.text = std::move(text);
        return context;
    }

    // Googletest builds a new fixture object for each test, so each one starts with an empty
    // package folder and an empty registry.
    ScriptPackage package_;
};

TEST_F(JavaScriptActionTest, MissingRequiredOptionsAskForConfigurationWithoutRunning) {
    core::ActionRequirements requirements;
    requirements.requiredOptions = std::vector<std::string>{"key", "region"};
    const std::vector<core::ExtensionOption> options{{"key", "Key"}, {"region", "Region"}};
    struct Case {
        const char* name;
        std::map<std::string, std::string> stored;
        std::string reason;
        std::vector<std::string> missing;
    };
    // The first case stores "region" as an empty string and the second stores nothing at all; both
    // count as missing. The reason turns plural with two, and the identifiers come in the order
    // key, region.
    for (const auto& [name, stored, reason, missing] : std::vector<Case>{
             {"one missing", {{"key", "k"}, {"region", ""}}, "Required option not set.", {"region"}},
             {"two missing", {}, "Required options not set.", {"key", "region"}},
         }) {
        SCOPED_TRACE(name);
        // A script that ran would leave a copy behind. the() throws unless the result is
        // OpenConfiguration, so the case fails if the script's own result comes back.
        const auto result = action({.scriptCode = "function action() { velloq.copy('ran'); }",
                                    .options = options,
                                    .optionStore = std::make_shared<StoredOptions>(stored),
                                    .rules = core::ExtensionActionRules{.requirements = requirements}})
                                .perform(selection("abc"));
        const auto request = the<core::result::OpenConfiguration>(result).request;
        EXPECT_EQ(request.actionID, "pkg.action");
        EXPECT_EQ(request.reason, reason);
        EXPECT_EQ(request.missingOptionIDs, missing);
    }
    // With both values stored, the same requirements let the script run. It reads them from its
    // second argument, and "k" + "eu" gives "keu".
    const auto result = action({.scriptCode = "function action(s, o) { return o.key + o.region; }",
                                .options = options,
                                .optionStore = std::make_shared<StoredOptions>(
                                    std::map<std::string, std::string>{{"key", "k"}, {"region", "eu"}}),
                                .rules = core::ExtensionActionRules{.requirements = requirements}})
                            .perform(selection("abc"));
    EXPECT_EQ(the<core::result::Text>(result).text, "keu");
}

TEST_F(JavaScriptActionTest, WithoutRulesAndChromeItIsAScriptOfItsOwnPackageForAnyText) {
    // Only the id is set, so the fallbacks are what is checked: the selection must not be empty,
    // there is no match to report, and the source is built from the action's own id.
    const auto plain = action({.id = "pkg.plain"});
    EXPECT_TRUE(plain.isEnabled(selection("x")));
    EXPECT_FALSE(plain.isEnabled(selection("")));
    EXPECT_EQ(plain.matchInfo(selection("x")), std::nullopt);
    EXPECT_EQ(plain.chrome().badge(), core::ActionChrome::Badge::script());
    EXPECT_EQ(plain.chrome().source(), core::ActionChrome::Source::extensionPkg("pkg.plain"));
}

TEST_F(JavaScriptActionTest, APackageScriptIsReadVerifiedAtEveryRun) {
    const auto script = package_.write("main.js", "function action(s) { return 'file ' + s; }");
    // Has to follow the write, so that the digest of this main.js is the one later runs are
    // compared with.
    package_.accept();
    // Both a text and a file are given, and the file wins: the result is "file abc", not "code".
    const auto fromFile = action({.scriptCode = "function action() { return 'code'; }",
                                  .packageDirectory = package_.root(),
                                  .scriptFileURL = script});
    EXPECT_EQ(the<core::result::Text>(fromFile.perform(selection("abc"))).text, "file abc");

    // Writing without accept() leaves the old digest in the registry. The action is the same
    // object that has just run, so the refusal shows that the file is checked at each run and not
    // once when the action is made.
    package_.write("main.js", "function action() { return 'edited'; }");
    try {
        fromFile.perform(selection("abc"));
        ADD_FAILURE() << "the edited script ran";
    } catch (const core::ExtensionIntegrityError& error) {
        EXPECT_EQ(error.kind(), core::ExtensionIntegrityError::Kind::filesChanged);
    }
    // The handler set by ScriptPackage counts the reports. The accepted run adds none and the
    // refused one adds one.
    EXPECT_EQ(package_.mismatches(), 1);

    // The same action made with only its text runs that text.
    const auto fromText = action({.scriptCode = "function action() { return 'code'; }"});
    EXPECT_EQ(the<core::result::Text>(fromText.perform(selection("abc"))).text, "code");
}

TEST_F(JavaScriptActionTest, OnlyAPackagesOwnActionGetsADataFolder) {
    // The folder is still empty, which is enough here: the scripts come as text, and the package
    // only has to be a registered root.
    package_.accept();
    const std::string script = "function action() { return 'data ' + velloq.dataDirectory; }";
    const auto packaged = action({.scriptCode = script,
                                  .chrome = core::ActionChrome({.source = core::ActionChrome::Source::extensionPkg("com.ex")}),
                                  .packageDirectory = package_.root()});
    // The folder belongs to "com.ex", the identifier in the chrome's source, and not to the
    // action's id, which is "pkg.action" here.
    const auto folder = core::SystemPaths::under(testsupport::home()).extensionDataDirectory("com.ex", false).value();
    EXPECT_EQ(the<core::result::Text>(packaged.perform(selection("abc"))).text, "data " + folder.string());
    EXPECT_TRUE(fs::is_directory(folder));

    // Differs from the packaged action in its source alone, so the source decides: even with a
    // package directory, a custom action finds the property undefined.
    const auto custom = action({.scriptCode = script,
                                .chrome = core::ActionChrome({.source = core::ActionChrome::Source::custom()}),
                                .packageDirectory = package_.root()});
    EXPECT_EQ(the<core::result::Text>(custom.perform(selection("abc"))).text, "data undefined");
    // Without chrome the source falls back to the action's id, but with no package directory there
    // is still no data folder.
    EXPECT_EQ(action({.scriptCode = script}).dataDirectory(), std::nullopt);
}

TEST_F(JavaScriptActionTest, ACustomActionSeesNoOptionsNoFolderAndNoRequire) {
    const app::DefaultCustomActionJSRunner runner(services());
    // The script joins the text, the number of option keys and two typeof results. Object.keys
    // would throw on undefined, so the options argument is still an object, only an empty one.
    const auto result = runner.run(
        "function action(s, o) { return [s, Object.keys(o).length, typeof velloq.dataDirectory, typeof require].join(); }",
        false, true, selection("abc"), "custom.js");
    EXPECT_EQ(the<core::result::Text>(result).text, "abc,0,undefined,undefined");
    // The two flags are the other way round for the async script. It finds velloq.fetch to be a
    // function, and the value its promise resolves to becomes the text, not the promise itself.
    const auto async = runner.run("async function action(s) { return typeof velloq.fetch + ' ' + s; }", true, false,
                                  selection("abc"), "custom.js");
    EXPECT_EQ(the<core::result::Text>(async).text, "function abc");
}

}  // namespace
