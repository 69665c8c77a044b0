/*
 * Checks which kind of action the factory builds from a manifest entry, and which identifiers,
 * icons, keywords, options and output settings that action carries. Most tests decode a small JSON
 * manifest for the package "pkg" and pass its first entry to the factory, together with a real
 * package folder that the fixture creates, since script paths are resolved against files on disk.
 * The results may be wrapped in decorations, so helpers look through to the innermost action
 * before naming or casting it. Refused entries give no action, and a recorded log shows the
 * reason.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Core/Actions/CustomAction.hpp"
#include "Core/Actions/DecoratedAction.hpp"
#include "Core/Actions/GroupAction.hpp"
#include "Core/Actions/URLTemplateAction.hpp"
#include "Core/Extensions/ScriptAction.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/Settings/SettingsActionOptionStore.hpp"
#include "Core/System/Json.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "QuorinAction/Extensions/DefaultActionFactory.hpp"
#include "QuorinAction/Runtimes/AppleScript/AppleScriptAction.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptAction.hpp"
#include "QuorinAction/Runtimes/SystemActions/KeyPressAction.hpp"
#include "QuorinAction/Runtimes/SystemActions/NamedServiceAction.hpp"
#include "QuorinAction/Runtimes/SystemActions/ShortcutAction.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using core::json::Json;

class DefaultActionFactoryTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = testsupport::home() / "factory" / "pkg";
        // Removes the parent and not just the package, because one test also puts files beside it.
        fs::remove_all(root_.parent_path());
        fs::create_directories(root_);
        const auto paths = core::SystemPaths::forCurrentUser();
        factory_ = std::make_unique<app::DefaultActionFactory>(app::DefaultActionFactory::Services{
            .optionStore = nullptr,
            .javaScript = {.paths = paths},
            .customActions = std::make_shared<const core::CustomActionServices>(core::CustomActionServices{runner_, paths}),
        });
    }
    void TearDown() override { fs::remove_all(root_.parent_path()); }

    // Takes a path relative to the package folder and creates the folders in between. Binary mode
    // keeps the content byte for byte, which matters where a test compares the loaded script code.
    void write(const std::string& relative, const std::string& content) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << content;
    }

    /// The manifest "pkg" with the one entry; the manifest's own members from `extra`.
    core::ActionList build(const Json& entry, const Json& extra = Json::object()) {
        Json manifest = {{"identifier", "pkg"}, {"name", "Package"}, {"actions", Json::array({entry})}};
        // Members in `extra` replace those of the same name set above, so a test can override the
        // package name as well as add options or keywords.
        manifest.update(extra);
        const auto decoded = core::ExtensionMetadata::fromJson(manifest);
        // The result is a list because a group entry yields the group followed by its sub-actions.
        return factory_->createActions(decoded.actions.at(0), decoded, root_, 0);
    }
    // Gives null when the factory made nothing, which the refusal tests rely on. More than one
    // action is reported as a failure, so groups go through build instead. It uses EXPECT because
    // the ASSERT macros return without a value and cannot be used in a function that returns one.
    core::ActionPtr one(const Json& entry, const Json& extra = Json::object()) {
        auto actions = build(entry, extra);
        EXPECT_LE(actions.size(), 1u);
        return actions.empty() ? nullptr : actions.front();
    }

    // Declared before the factory that is set up with it, so it is destroyed after that factory.
    core::ShellProcessRunner runner_;
    fs::path root_;
    std::unique_ptr<app::DefaultActionFactory> factory_;
};

/// The action under every decoration; `action` keeps it alive.
template <class T>
const T* innermostAs(const core::ActionPtr& action) {
    // Peels off one decoration per turn. A null action is fine, since dynamic_cast of a null
    // pointer gives null; null also comes back when the innermost action is not a T.
    const core::Action* inner = action.get();
    while (const auto* decorated = dynamic_cast<const core::DecoratedAction*>(inner)) inner = decorated->base().get();
    return dynamic_cast<const T*>(inner);
}

// Turns an action into a label that the row table can compare, so a mismatch prints readable
// names. Suffixes carry the details that matter there: whether a shell action replaces the
// selection, and whether a script came from a file. A class that no branch knows becomes "other"
// instead of passing for one of the expected kinds.
std::string typeName(const core::ActionPtr& action) {
    if (!action) return "none";
    const auto inner = core::DecoratedAction::innermost(action);
    if (dynamic_cast<const app::KeyPressAction*>(inner.get())) return "KeyPress";
    if (dynamic_cast<const app::ShortcutAction*>(inner.get())) return "Shortcut";
    if (dynamic_cast<const app::NamedServiceAction*>(inner.get())) return "Service";
    if (dynamic_cast<const core::URLTemplateAction*>(inner.get())) return "URLTemplate";
    if (const auto* custom = dynamic_cast<const core::CustomAction*>(inner.get())) {
        if (const auto* shell = std::get_if<core::CustomActionType::ShellScript>(&custom->type().value)) {
            return shell->replaceSelection ? "CustomShell+replace" : "CustomShell";
        }
        if (std::holds_alternative<core::CustomActionType::TextSnippet>(custom->type().value)) return "CustomSnippet";
        return "Custom";
    }
    if (const auto* js = dynamic_cast<const app::JavaScriptAction*>(inner.get())) {
        return js->definition().scriptFileURL ? "JavaScript(file)" : "JavaScript";
    }
    if (const auto* as = dynamic_cast<const app::AppleScriptAction*>(inner.get())) {
        return as->definition().scriptFileURL ? "AppleScript(file)" : "AppleScript";
    }
    if (dynamic_cast<const core::ScriptAction*>(inner.get())) return "Script";
    return "other";
}

TEST_F(DefaultActionFactoryTest, EveryRowInOrder) {
    // Entries that end up with no usable content of their own fall back to script.sh, so this file
    // has to exist for the fall-through rows to give an action.
    write("script.sh", "#!/bin/sh\necho hi\n");
    write("tool.js", "function main(input) { return input.text.toUpperCase(); }\n");
    write("lib/tell.applescript", "return \"x\"\n");
    write("run.py", "print('x')\n");
    struct Row {
        const char* name;
        Json entry;
        std::string expected;
    };
    // The rows show the order in which the factory tries an entry's members. For example,
    // "hyper+K" does not parse as a key: with a url the entry becomes a URLTemplate, and without
    // one it goes on to script.sh and becomes a Script. The shellInline row ends the same way,
    // because its code is passed over. Type names match without regard to case, as "JavaScript"
    // shows, and "scpt" is accepted for AppleScript.
    const std::vector<Row> rows = {
        {"a: a key press", {{"id", "k"}, {"type", "keyPress"}, {"keyPress", "cmd+shift+K"}}, "KeyPress"},
        {"a: an unparsable key with a url", {{"id", "k"}, {"type", "keyPress"}, {"keyPress", "hyper+K"}, {"url", "https://e.com/{text}"}}, "URLTemplate"},
        {"a: an unparsable key falls to script.sh", {{"id", "k"}, {"type", "keyPress"}, {"keyPress", "hyper+K"}}, "Script"},
        {"b: a shortcut", {{"id", "s"}, {"type", "shortcut"}, {"shortcutName", "Make PDF"}}, "Shortcut"},
        {"b: a shortcut without name falls through", {{"id", "s"}, {"type", "shortcut"}}, "Script"},
        {"c: a service without name", {{"id", "v"}, {"type", "service"}}, "Service"},
        {"d: a web search through its url", {{"id", "w"}, {"type", "webSearch"}, {"url", "https://e.com/?q={text}"}}, "URLTemplate"},
        {"d: no type is a url entry", {{"id", "u"}, {"url", "https://e.com/{text}"}}, "URLTemplate"},
        {"d: no type and no url is script.sh", {{"id", "u"}}, "Script"},
        {"e: a snippet", {{"id", "t"}, {"type", "textsnippet"}, {"scriptCode", "Hello {text}"}}, "CustomSnippet"},
        {"f: inline JavaScript", {{"id", "j"}, {"type", "JavaScript"}, {"scriptCode", "function main(){return 1}"}}, "JavaScript"},
        {"g: inline AppleScript as scpt", {{"id", "g"}, {"type", "scpt"}, {"scriptCode", "return 1"}}, "AppleScript"},
        {"h: inline shell replaces the selection", {{"id", "h"}, {"type", "shell"}, {"scriptCode", "tr a-z A-Z"}}, "CustomShell+replace"},
        {"i: shellInline code is not run, its script file is", {{"id", "i"}, {"type", "shellInline"}, {"scriptCode", "rm -rf ~"}}, "Script"},
        {"i: a JavaScript file", {{"id", "i"}, {"type", "js"}, {"script", "tool.js"}}, "JavaScript(file)"},
        {"i: an AppleScript file in a folder", {{"id", "i"}, {"type", "applescript"}, {"script", "lib/tell.applescript"}}, "AppleScript(file)"},
        {"i: any other file runs as a process", {{"id", "i"}, {"type", "script"}, {"script", "run.py"}}, "Script"},
        {"a group yields nothing through createAction", {{"id", "grp"}, {"type", "group"}}, "none"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Json manifest = {{"identifier", "pkg"}, {"name", "Package"}, {"actions", Json::array({row.entry})}};
        const auto decoded = core::ExtensionMetadata::fromJson(manifest);
        // Calls createAction directly, as it returns a single action and gives null for a group;
        // createActions would return the group itself.
        const auto action = factory_->createAction(decoded.actions.at(0), decoded, root_, 0);
        EXPECT_EQ(typeName(action), row.expected);
        if (action) {
            // The package identifier is put before the entry's own, so "k" becomes "pkg.k". Each
            // row therefore needs an id.
            EXPECT_EQ(action->id(), "pkg." + row.entry["id"].get<std::string>());
            EXPECT_EQ(action->chrome().source(), core::ActionChrome::Source::extensionPkg("pkg"));
            EXPECT_EQ(action->chrome().badge(), core::ActionChrome::Badge::extensionPkg("Package"));
        }
    }
}

TEST_F(DefaultActionFactoryTest, ScriptFilesKeepTheirPackageAndInlineScriptsHaveNone) {
    write("src/main.js", "const main = (input) => input.text;\n");
    // Kept in a variable because `file` points into it; passing a temporary would leave that
    // pointer dangling.
    const auto fileAction = one({{"id", "f"}, {"type", "js"}, {"script", "src/main.js"}});
    const auto* file = innermostAs<app::JavaScriptAction>(fileAction);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->definition().packageDirectory, root_);
    // The entry directory is the folder of the script itself, here src, while the package
    // directory stays at the package root.
    EXPECT_EQ(file->definition().entryDirectory, root_ / "src");
    EXPECT_EQ(file->definition().scriptFileURL, root_ / "src/main.js");
    // The code is already in the definition when the action has been built, without running the
    // script.
    EXPECT_EQ(file->definition().scriptCode, "const main = (input) => input.text;\n");

    const auto inlineAction = one({{"id", "c"}, {"type", "js"}, {"scriptCode", "x"}, {"async", true}});
    const auto* inlineCode = innermostAs<app::JavaScriptAction>(inlineAction);
    ASSERT_TRUE(inlineCode);
    // Inline code has no file, so there is no folder to record for it.
    EXPECT_FALSE(inlineCode->definition().packageDirectory);
    EXPECT_FALSE(inlineCode->definition().entryDirectory);
    EXPECT_TRUE(inlineCode->definition().isAsync);
}

TEST_F(DefaultActionFactoryTest, ScriptPathsOutsideThePackageAndLinksAreRefused) {
    fs::create_directories(root_.parent_path() / "outside");
    // This file really exists, so "../x.sh" must be refused for where it lies and not because
    // nothing is there.
    std::ofstream(root_.parent_path() / "x.sh") << "echo escaped\n";
    write("real.sh", "echo real\n");
    // The target is an ordinary file inside the package, so the only reason left to refuse this
    // path is that it is a link.
    fs::create_symlink(root_ / "real.sh", root_ / "link.sh");
    write("empty.js", "");
    testsupport::ScopedLogRecording log;
    // Covers a parent step, an absolute path, a home shortcut, a colon in the name and the package
    // folder itself. Each must give no action and log the path as the manifest wrote it.
    for (const std::string path : {"../x.sh", "/bin/sh", "~/x.sh", "a:b.sh", "."}) {
        SCOPED_TRACE(path);
        // Cleared before each case, so a line logged by an earlier one cannot satisfy the check.
        log->clear();
        EXPECT_EQ(one({{"id", "e"}, {"script", path}}), nullptr);
        EXPECT_TRUE(log->contains("factory", core::LogLevel::error, "Script path escapes extension directory: " + path));
    }
    log->clear();
    EXPECT_EQ(one({{"id", "l"}, {"script", "link.sh"}}), nullptr);
    EXPECT_TRUE(log->contains("factory", core::LogLevel::error,
                              "Script link.sh of pkg.l is a symbolic link or not a regular package file; not loaded"));
    log->clear();
    // With no script named, the factory looks for script.sh, which this test does not create. The
    // log names the file but shows its folder only as <private>.
    EXPECT_EQ(one({{"id", "m"}}), nullptr);
    EXPECT_TRUE(log->contains("factory", core::LogLevel::error,
                              "No runnable content for pkg.m: script file script.sh missing at <private>"));
    log->clear();
    // The entry has no type, so the .js ending is what makes this a JavaScript file. It exists and
    // passes the path checks, but empty content is reported like a failed read.
    EXPECT_EQ(one({{"id", "z"}, {"script", "empty.js"}}), nullptr);
    EXPECT_TRUE(log->contains("factory", core::LogLevel::error, "Failed to read JS script file empty.js at <private>"));
}

TEST_F(DefaultActionFactoryTest, GroupsComeFirstThenTheirSubActionsNamedAfterThem) {
    // The sub-actions cover one case each: an id of its own, no id with an empty icon, a nested
    // group, and an icon and keywords of its own.
    const Json group = {{"id", "tools"},
                        {"type", "group"},
                        {"icon", "symbol(hammer)"},
                        {"keywords", Json::array({"kit"})},
                        {"subActions", Json::array({
                                           {{"id", "a"}, {"url", "https://e.com/a"}},
                                           {{"url", "https://e.com/b"}, {"icon", ""}},
                                           {{"id", "nested"}, {"type", "group"}},
                                           {{"id", "c"}, {"url", "https://e.com/c"}, {"icon", "symbol(star)"},
                                            {"keywords", Json::array({"own"})}},
                                       })}};
    const auto actions = build(group, {{"keywords", Json::array({"pkgword"})}});
    // Four sub-actions are declared but the nested group is dropped, which leaves three after the
    // group itself.
    ASSERT_EQ(actions.size(), 4u);
    const auto* groupAction = dynamic_cast<const core::GroupAction*>(actions[0].get());
    ASSERT_TRUE(groupAction);
    EXPECT_EQ(groupAction->id(), "pkg.tools");
    // The entry's own keywords come first and the manifest's follow.
    EXPECT_EQ(groupAction->keywords(), (std::vector<std::string>{"kit", "pkgword"}));
    EXPECT_EQ(groupAction->chrome().rowStyle(), core::ActionChrome::RowStyle::actionGroup);
    EXPECT_EQ(groupAction->chrome().popupBehavior(), core::ActionChrome::PopupBehavior::showSubActions);
    EXPECT_EQ(actions[1]->id(), "pkg.tools.a");
    // A sub-action without an id is named after its position counted from zero, so the second one
    // gets "1".
    EXPECT_EQ(actions[2]->id(), "pkg.tools.1");
    EXPECT_EQ(actions[3]->id(), "pkg.tools.c");
    // An empty icon inherits the group's; the sub-action's own keywords come before the manifest's.
    EXPECT_EQ(actions[2]->icon(), core::ActionIcon::symbol("hammer"));
    EXPECT_EQ(actions[3]->icon(), core::ActionIcon::symbol("star"));
    // The group's keyword "kit" is missing here: sub-actions take over the manifest's keywords but
    // not those of their group.
    EXPECT_EQ(actions[3]->keywords(), (std::vector<std::string>{"own", "pkgword"}));
    // Outside a group an empty icon is the default symbol.
    EXPECT_EQ(one({{"id", "p"}, {"url", "https://e.com"}, {"icon", ""}})->icon(), core::ActionIcon::symbol("plus"));
}

TEST_F(DefaultActionFactoryTest, OptionsAndDeliveriesAreTheEntrysDeclarations) {
    // The id "a" is declared both here and in the entry, with different labels, to show which
    // declaration wins.
    const auto manifestOptions = Json::array({{{"id", "a"}, {"label", "A from manifest"}, {"type", "string"}},
                                              {{"id", "b"}, {"label", "B"}, {"type", "string"}}});
    const auto action = one({{"id", "o"},
                             {"type", "javascript"},
                             {"scriptCode", "function main(){}"},
                             {"options", Json::array({{{"id", "c"}, {"label", "C"}, {"type", "Secret"}},
                                                      {{"id", "a"}, {"label", "A from entry"}, {"type", "boolean"}}})},
                             {"secondary", {{"type", "Copy"}, {"value", "x"}}},
                             {"menuRelevance", "^\\d+$"}},
                            {{"options", manifestOptions}});
    ASSERT_TRUE(action);
    const auto options = action->actionOptions();
    // The manifest gives a and b, the entry c and a. The entry's a replaces the manifest's in its
    // place and c is added at the end, so the result is a, b, c.
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].label, "A from entry");
    EXPECT_EQ(options[1].identifier, "b");
    EXPECT_EQ(options[2].identifier, "c");
    // The entry spells the type "Secret", so option types are matched without regard to case.
    EXPECT_EQ(options[2].type, core::ExtensionOptionType::secret);
    // The delivery is tested before its secondary is read, and the assertion stops the test before
    // the next line dereferences either.
    ASSERT_TRUE(action->delivery() && action->delivery()->secondary);
    EXPECT_TRUE(std::holds_alternative<core::result::Success>(*action->delivery()->secondary));
    // Cast without unwrapping, so the menu decoration has to be the outermost layer.
    EXPECT_TRUE(dynamic_cast<const core::MenuDecoratedAction*>(action.get()));
}

TEST_F(DefaultActionFactoryTest, OutputIsInferredOnlyWhenNothingDeclaresIt) {
    using Kind = core::ExtensionOutputKind;
    using Result = core::ExtensionResultDelivery;
    struct Row {
        const char* name;
        Json entry;
        Json manifest;
        Kind output;
        std::optional<Result> result;
    };
    const auto none = Json::object();
    // The same kind of script, one whose main returns true, appears three times. With nothing
    // declared it counts as no output; with "output" set to file it gives a file and a preview;
    // with "inline" set it gives text. The manifest row declares only a result, so the snippet
    // still makes text but the result becomes copy instead of pasteOrCopy.
    const std::vector<Row> rows = {
        {"a snippet makes text", {{"id", "t"}, {"type", "textsnippet"}, {"scriptCode", "{text}!"}}, none, Kind::text, Result::pasteOrCopy},
        {"a script that returns a value", {{"id", "j"}, {"type", "js"}, {"scriptCode", "const main = (i) => i.text + '!'"}}, none, Kind::text, Result::pasteOrCopy},
        {"a script that returns nothing", {{"id", "j"}, {"type", "js"}, {"scriptCode", "function main() { velloq.copy('x'); return true; }"}}, none, Kind::none, std::nullopt},
        {"a url entry", {{"id", "u"}, {"url", "https://e.com"}}, none, Kind::none, std::nullopt},
        {"the entry declares", {{"id", "j"}, {"type", "js"}, {"scriptCode", "function main() { return true; }"}, {"output", "file"}}, none, Kind::file, Result::preview},
        {"the manifest declares", {{"id", "t"}, {"type", "textsnippet"}, {"scriptCode", "x"}}, {{"result", "copy"}}, Kind::text, Result::copy},
        {"inline forces text", {{"id", "j"}, {"type", "js"}, {"scriptCode", "function main() { return true; }"}, {"inline", true}}, none, Kind::text, Result::pasteOrCopy},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto action = one(row.entry, row.manifest);
        // A failed ASSERT leaves the whole test, so a row that gives no action also ends the rows
        // after it.
        ASSERT_TRUE(action);
        EXPECT_EQ(action->chrome().outputKind(), row.output);
        // Both sides are optional: an empty value means that no result is recommended, as for the
        // url entry.
        EXPECT_EQ(action->chrome().recommendedResult(), row.result);
    }
}

}  // namespace
