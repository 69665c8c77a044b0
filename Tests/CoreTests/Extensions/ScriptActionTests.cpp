/*
 * Performs script actions on made-up selections against throwaway package folders and compares the
 * typed result, the thrown error or the environment handed to the script. A test writes the
 * package's files first and accepts them second, because acceptance records the digests of what is
 * on disk at that moment and a later edit counts as tampering. Performing an action then checks
 * the files against the registry and passes the script to a runner. That runner has a hook between
 * the two steps, which lets a test change the folder after the check has passed. Refusals are
 * proven by a mark file that the script would have left had it started.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "Core/Extensions/ChildProcess.hpp"
#include "Core/Extensions/ScriptAction.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"
#include "CoreTests/Trust/PackageTreeSupport.hpp"
#include "Support/FakeProcessRunner.hpp"

using core::ActionChrome;
using core::ActionContext;
using core::ActionMatchInfo;
using core::ExtensionIntegrity;
using core::ExtensionIntegrityError;
using core::ScriptAction;
using Kind = core::ExtensionIntegrityError::Kind;
using Variables = core::ScriptEnvironment::Variables;
using Scripts = std::map<std::string, std::string>;
using testsupport::TempTree;

namespace {

// The HTML, RTF and match fields stay unset, so a test that needs them adds them itself. The
// bundle identifier is the one the environment test expects when no match supplies another.
ActionContext selection(std::string text) {
    ActionContext context;
    context.selection.text = std::move(text);
    context.selection.sourceApp.bundleIdentifier = "org.example.Editor";
    return context;
}

// Runs whatever the real runner runs, after doing `beforeRun` (the moment between the check and
// the start of the process).
class InterposingRunner final : public core::ProcessRunner {
  public:
    // Does nothing by default, so tests that leave it alone get a plain run.
    std::function<void()> beforeRun = [] {};
    Output run(const Invocation& invocation) override {
        // Has to come first: by now the action has finished its check, and the process does not
        // exist yet.
        beforeRun();
        return real_.run(invocation);
    }

  private:
    core::ShellProcessRunner real_;
};

/// A package with executable scripts, accepted into a registry of its own.
struct Package {
    TempTree tree;
    // Kept apart from `tree`, so data folders created below it never turn up among the package's
    // own files.
    TempTree home;
    // Initialised from `home`, so it must stay declared after it; members are built in declaration
    // order.
    core::SystemPaths paths = core::SystemPaths::under(home.root());
    // Starts empty and belongs to this package alone, so an acceptance in one case cannot let a
    // script through in another.
    ExtensionIntegrity registry;
    InterposingRunner runner;

    // Writes the files but accepts nothing. A test that wants the script to run calls accept()
    // once everything is in place.
    explicit Package(const Scripts& scripts = {}) {
        tree.write("manifest.json", "{}");
        for (const auto& [name, body] : scripts) executable(name, body);
    }

    // Writing alone leaves the file without execute permission, hence the chmod. Calling this
    // again with an existing name replaces the content, which is how the tampering case works.
    std::filesystem::path executable(const std::string& name, const std::string& body) const {
        const auto file = tree.write(name, body);
        ::chmod(file.c_str(), 0755);
        return file;
    }

    // Call this after the last intended write: the digest covers the tree as it stands now. The
    // package root is found through its manifest, so the manifest must exist, and value() throws
    // instead of registering nothing when no digest could be made.
    void accept() {
        const auto digest =
            core::ExtensionPackageHashResolver::currentSchemePackageDigest(tree.root() / "manifest.json");
        registry.registerRoot(tree.root(), digest.value().files);
    }

    // With `root` set to nullopt the action is a standalone script that names no package. The
    // script path always lies in `tree`, whether or not such a file exists, since some tests never
    // run it.
    ScriptAction action(const std::string& script, std::optional<std::filesystem::path> root) {
        return ScriptAction(runner, paths, registry, "com.example.pkg.run", "Run", core::ActionIcon::symbol("plus"),
                            tree.root() / script, std::nullopt, std::nullopt, std::move(root));
    }
    ScriptAction action(const std::string& script) { return action(script, tree.root()); }

    // A script that leaves a mark, so a refusal can be shown to come before any process. The
    // mark's path is spelled out: a script run from its descriptor does not see its own path.
    std::string marking(const std::string& output) const {
        // `output` ends up as printf's format inside single quotes, so callers pass plain words
        // without quotes or percent signs. No newline is added, and the result text therefore
        // equals `output` exactly.
        return "#!/bin/sh\ntouch '" + (tree.root() / "ran").string() + "'\nprintf '" + output + "'\n";
    }
    // The mark is never removed, so each case that relies on it needs a new Package.
    bool ran() const { return std::filesystem::exists(tree.root() / "ran"); }
};

// Catches integrity errors only. Any other exception leaves this function and fails the test,
// while nullopt means the action performed without being refused.
std::optional<ExtensionIntegrityError> refusal(const ScriptAction& action) {
    try {
        action.perform(selection("text"));
    } catch (const ExtensionIntegrityError& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace

TEST(ScriptActionTest, EnabledForAnyVisibleSelectionWithoutRules) {
    Package package;
    const auto action = package.action("run.sh");
    // Visible means at least one character that is not white space: " \n\t " stays disabled while
    // "  a  " is enabled with its spaces. No run.sh exists in this package, so neither question
    // may depend on the file.
    for (const auto& [text, enabled] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {" \n\t ", false}, {"x", true}, {"  a  ", true}}) {
        EXPECT_EQ(action.isEnabled(selection(text)), enabled) << '"' << text << '"';
        EXPECT_FALSE(action.matchInfo(selection(text)).has_value());
    }
    EXPECT_EQ(action.chrome(), ScriptAction::defaultChrome("com.example.pkg.run"));
    EXPECT_EQ(action.chrome().badge(), ActionChrome::Badge::script());
}

TEST(ScriptActionTest, EnvironmentTable) {
    // The stale entries imitate an application that was itself started with such variables. PATH
    // and HOME must pass through, but none of the stale values may reach the script, not even
    // under a name the action does not set itself.
    const Variables inherited = {{"PATH", "/usr/bin"},
                                 {"HOME", "/home/someone"},
                                 {"VELLOQ_HTML", "<stale>"},
                                 {"VELLOQ_CAPTURE_3", "stale"},
                                 {"VELLOQ_SOMETHING_ELSE", "stale"},
                                 {"QUORIN_EXTENSION_DATA_DIR", "/stale"}};
    // The value alone is already as long as the limit, so the name and the equals sign in front of
    // it push the entry over.
    const std::string oversized(core::ChildProcess::maxStringLength(), 'x');
    struct Case {
        const char* name;
        std::function<void(ActionContext&)> change;
        std::map<std::string, std::string> expected;  // each must hold
        // Must be missing altogether, which is not the same as empty: an empty second capture is
        // expected as VELLOQ_CAPTURE_2 with the value "", while the absent third one has no
        // variable.
        std::vector<std::string> absent;
    };
    // Without a match, VELLOQ_MATCHED falls back to the whole text and the bundle identifier comes
    // from the selection. With one, both come from the match: "ex" instead of "text", and
    // com.match.App instead of org.example.Editor.
    const std::vector<Case> cases = {
        {"no match",
         [](ActionContext&) {},
         {{"VELLOQ_TEXT", "text"},
          {"VELLOQ_MATCHED", "text"},
          {"VELLOQ_BUNDLE_ID", "org.example.Editor"},
          {"VELLOQ_ACTION_ID", "com.example.pkg.run"},
          {"PATH", "/usr/bin"},
          {"HOME", "/home/someone"}},
         {"VELLOQ_HTML", "VELLOQ_RTF", "VELLOQ_CAPTURE_1", "VELLOQ_CAPTURE_3", "VELLOQ_SOMETHING_ELSE"}},
        {"match with an empty capture",
         [](ActionContext& c) { c.match = ActionMatchInfo{"text", "ex", {"a", ""}, std::string("com.match.App")}; },
         {{"VELLOQ_MATCHED", "ex"},
          {"VELLOQ_CAPTURE_1", "a"},
          {"VELLOQ_CAPTURE_2", ""},
          {"VELLOQ_BUNDLE_ID", "com.match.App"}},
         {"VELLOQ_CAPTURE_3"}},
        {"rich forms",
         [](ActionContext& c) {
             c.selection.html = "<b>text</b>";
             c.selection.rtf = "{\\rtf1 text}";
         },
         {{"VELLOQ_HTML", "<b>text</b>"}, {"VELLOQ_RTF", "{\\rtf1 text}"}},
         {}},
        {"no source application",
         [](ActionContext& c) { c.selection.sourceApp.bundleIdentifier.reset(); },
         {},
         {"VELLOQ_BUNDLE_ID"}},
        {"NUL bytes are dropped",
         [](ActionContext& c) {
             // The explicit length keeps the NUL in the string; built from the bare literal it
             // would end after the "a". The same goes for the 8 bytes of the HTML below: three,
             // the NUL, then four.
             c.selection.text = std::string("a\0b", 3);
             c.selection.html = std::string("<i>\0</i>", 8);
         },
         {{"VELLOQ_TEXT", "ab"}, {"VELLOQ_MATCHED", "ab"}, {"VELLOQ_HTML", "<i></i>"}},
         {}},
        {"oversized text is left out",
         [&oversized](ActionContext& c) { c.selection.text = oversized; },
         {{"VELLOQ_ACTION_ID", "com.example.pkg.run"}},
         {"VELLOQ_TEXT", "VELLOQ_MATCHED"}},
    };
    Package package;
    const auto action = package.action("run.sh");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one case's change does not leak into the next.
        auto context = selection("text");
        c.change(context);
        const auto environment = action.environment(context, inherited);
        for (const auto& [name, value] : c.expected) {
            // Stops here when the name is missing, because at() on the next line would throw and
            // hide which variable it was.
            ASSERT_TRUE(environment.contains(name)) << name;
            EXPECT_EQ(environment.at(name), value) << name;
        }
        for (const auto& name : c.absent) EXPECT_FALSE(environment.contains(name)) << name;
        // Locale and language depend on the machine, so only their presence can be checked; at()
        // throws if either is missing.
        EXPECT_FALSE(environment.at("VELLOQ_LOCALE").empty());
        EXPECT_FALSE(environment.at("VELLOQ_LANGUAGE").empty());
        EXPECT_NE(environment.at("QUORIN_EXTENSION_DATA_DIR"), "/stale");
    }
}

TEST(ScriptActionTest, DataFolderIsThePackagesOrTheActionsOwn) {
    Package package;
    const struct {
        // An action that comes from an extension package uses the folder named after the package,
        // com.example.pkg. The other two sources have no package, so the folder takes the action's
        // full identifier.
        ActionChrome::Source source;
        std::string folder;
    } cases[] = {
        {ActionChrome::Source::extensionPkg("com.example.pkg"), "com.example.pkg"},
        {ActionChrome::Source::custom(), "com.example.pkg.run"},
        {ActionChrome::Source::ai(), "com.example.pkg.run"},
    };
    for (const auto& c : cases) {
        // Built by hand because Package::action() passes no chrome, and the source is what decides
        // the folder here.
        ActionChrome::Fields fields;
        fields.source = c.source;
        const ScriptAction action(package.runner, package.paths, package.registry, "com.example.pkg.run", "Run",
                                  core::ActionIcon::symbol("plus"), package.tree.root() / "run.sh",
                                  ActionChrome(fields));
        const auto folder = action.environment(selection("t"), {}).at("QUORIN_EXTENSION_DATA_DIR");
        EXPECT_EQ(std::filesystem::path(folder), package.paths.extensionDataRoot / c.folder);
        // Computing the environment also creates the folder, so a script can write to it straight
        // away.
        EXPECT_TRUE(std::filesystem::is_directory(folder));
    }
}

TEST(ScriptActionTest, RunsTheScriptAndMapsWhatItPrints) {
    // One byte more than the cap, the smallest output that must be rejected.
    const std::string limit = std::to_string(core::ProcessRunner::defaultScriptOutputLimit + 1);
    Package package(Scripts{
        {"hello.sh", "#!/bin/sh\necho hello\n"},
        {"silent.sh", "#!/bin/sh\nexit 0\n"},
        {"fails.sh", "#!/bin/sh\nexit 3\n"},
        {"json.sh", "#!/bin/sh\necho '{\"type\":\"copy\",\"value\":\"copied\"}'\n"},
        {"flood.sh", "#!/bin/sh\nhead -c " + limit + " /dev/zero | tr '\\0' x\n"},
        {"echo-input.sh", "#!/bin/sh\nprintf '%s|%s|' \"$VELLOQ_TEXT\" \"$VELLOQ_ACTION_ID\"\ncat\n"},
    });
    package.accept();

    auto result = package.action("hello.sh").perform(selection("text"));
    ASSERT_TRUE(result.is<core::result::Text>());
    // The newline that echo adds is kept; the output is not trimmed.
    EXPECT_EQ(result.as<core::result::Text>()->text, "hello\n");

    // Exit status 0 with nothing printed gives Success, not a Text holding an empty string.
    EXPECT_TRUE(package.action("silent.sh").perform(selection("text")).is<core::result::Success>());

    // Output that is a JSON object with a known type is turned into that kind of result instead of
    // being shown as text.
    result = package.action("json.sh").perform(selection("text"));
    ASSERT_TRUE(result.is<core::result::Copy>());
    EXPECT_EQ(result.as<core::result::Copy>()->text, "copied");

    result = package.action("echo-input.sh").perform(selection("the text"));
    ASSERT_TRUE(result.is<core::result::Text>());
    // The first two fields come from the environment. The last is what cat copied from standard
    // input, so the selection arrives both ways.
    EXPECT_EQ(result.as<core::result::Text>()->text, "the text|com.example.pkg.run|the text");

    // A failing script's exit status becomes the error code, here 3. Too much output gives code 4
    // although the script itself did not choose that number.
    for (const auto& [script, code] : std::vector<std::pair<std::string, std::int64_t>>{{"fails.sh", 3},
                                                                                      {"flood.sh", 4}}) {
        try {
            package.action(script).perform(selection("text"));
            ADD_FAILURE() << script << " did not fail";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.domain(), "Velloq.ActionError") << script;
            EXPECT_EQ(error.code(), code) << script;
        }
    }
}

TEST(ScriptActionTest, AnOversizedSelectionStillArrivesWholeOnStandardInput) {
    // Without a colon, ${VELLOQ_TEXT-unset} prints "unset" only when the variable does not exist.
    // An empty variable would print nothing, so the test tells a dropped text from a blanked one.
    Package package(Scripts{{"count.sh", "#!/bin/sh\nprintf '%s ' \"${VELLOQ_TEXT-unset}\"\nwc -c\n"}});
    package.accept();
    const std::string text(core::ChildProcess::maxStringLength() + 10, 'y');
    const auto result = package.action("count.sh").perform(selection(text));
    ASSERT_TRUE(result.is<core::result::Text>());
    EXPECT_EQ(result.as<core::result::Text>()->text, "unset " + std::to_string(text.size()) + "\n");
}

TEST(ScriptActionTest, ABinaryRunsFromItsVerifiedDescriptorToo) {
    Package package;
    // env suits this because it prints the environment it received, which shows both that the
    // binary ran and that it got the action's variables.
    std::filesystem::copy_file("/usr/bin/env", package.tree.root() / "tool");
    ::chmod((package.tree.root() / "tool").c_str(), 0755);
    package.accept();
    const auto result = package.action("tool").perform(selection("text"));
    ASSERT_TRUE(result.is<core::result::Text>());
    // Searched for and not compared whole, since the rest of the environment differs between
    // machines.
    EXPECT_NE(result.as<core::result::Text>()->text.find("VELLOQ_ACTION_ID=com.example.pkg.run\n"),
              std::string::npos);
}

TEST(ScriptActionTest, RefusedScriptsNeverStart) {
    struct Case {
        const char* name;
        // Applied after acceptance, so whatever it does to the folder is a change the registry
        // does not know about.
        std::function<void(Package&)> change;
        bool accepted;
        bool standalone;
        // Compared as a whole: both the kind and the file named have to be right.
        ExtensionIntegrityError expected;
    };
    const std::vector<Case> cases = {
        {"tampered after acceptance",
         [](Package& p) { p.executable("run.sh", p.marking("evil")); },
         true, false, ExtensionIntegrityError(Kind::filesChanged, "run.sh")},
        {"package never accepted", [](Package&) {}, false, false,
         ExtensionIntegrityError(Kind::notRegistered, "run.sh")},
        {"standalone script outside any accepted folder", [](Package&) {}, false, true,
         ExtensionIntegrityError(Kind::notRegistered, "run.sh")},
        {"a link to another script of the package",
         [](Package& p) {
             // The link's target is itself an accepted file with unchanged content, and the script
             // is still refused: run.sh has to be a file of the package, not a way to reach
             // another.
             std::filesystem::remove(p.tree.root() / "run.sh");
             p.tree.link("run.sh", "other.sh");
         },
         true, false, ExtensionIntegrityError(Kind::notAPackageFile, "run.sh")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new package per case, because a mark left by one would spoil the check of the next.
        Package package;
        package.executable("run.sh", package.marking("ok"));
        package.executable("other.sh", package.marking("other"));
        if (c.accepted) package.accept();
        c.change(package);
        const auto action =
            c.standalone ? package.action("run.sh", std::nullopt) : package.action("run.sh");
        EXPECT_EQ(refusal(action), c.expected);
        // An error alone would not show that nothing ran; the missing mark does.
        EXPECT_FALSE(package.ran());
    }
}

TEST(ScriptActionTest, AStandaloneScriptInAnAcceptedFolderRuns) {
    Package package;
    package.executable("run.sh", package.marking("ok"));
    // Taken after the script is written. The digest brings the root it belongs to along with the
    // file digests, and both go into the registry as they are.
    const auto digest = core::ExtensionPackageHashResolver::standaloneDigest(package.tree.root() / "run.sh");
    package.registry.registerRoot(digest->root, digest->digest.files);
    // The action names no root, so the check has to find the accepted folder from the script's own
    // path.
    const auto result = package.action("run.sh", std::nullopt).perform(selection("text"));
    ASSERT_TRUE(result.is<core::result::Text>());
    EXPECT_EQ(result.as<core::result::Text>()->text, "ok");
}

TEST(ScriptActionTest, AScriptSwappedBetweenCheckAndRunIsNotWhatRuns) {
    const struct {
        const char* name;
        std::function<void(Package&)> swap;
    } cases[] = {
        {"replaced by another file",
         [](Package& p) {
             const auto other = p.executable("swapped.sh", "#!/bin/sh\nprintf swapped\n");
             // The rename puts a different file under the old name in one step, so opening the
             // path again would run the new one.
             std::filesystem::rename(other, p.tree.root() / "run.sh");
         }},
        {"removed", [](Package& p) { std::filesystem::remove(p.tree.root() / "run.sh"); }},
        {"rewritten in place",
         [](Package& p) {
             // Same file, same inode: the interpreter reading through the descriptor would see it.
             std::ofstream(p.tree.root() / "run.sh", std::ios::trunc) << "#!/bin/sh\nprintf tampered\n";
         }},
        {"replaced by a link",
         [](Package& p) {
             p.executable("swapped.sh", "#!/bin/sh\nprintf swapped\n");
             // The old name has to go first, since the link takes its place.
             std::filesystem::remove(p.tree.root() / "run.sh");
             p.tree.link("run.sh", "swapped.sh");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Package package(Scripts{{"run.sh", "#!/bin/sh\nprintf verified\n"}});
        package.accept();
        package.runner.beforeRun = [&] { c.swap(package); };
        // The order is check, swap, start. Each of the four swaps must leave the output at
        // "verified", so what runs is fixed before the hook and not looked up again.
        const auto result = package.action("run.sh").perform(selection("text"));
        ASSERT_TRUE(result.is<core::result::Text>());
        EXPECT_EQ(result.as<core::result::Text>()->text, "verified");
    }
}

TEST(ScriptActionTest, InPlaceWritesRacingTheRunsNeverRun) {
    // Both texts have the same length, so writing one over the other at offset 0 replaces it fully
    // and needs no truncation.
    const std::string verified = "#!/bin/sh\nprintf verified\n";
    const std::string tampered = "#!/bin/sh\nprintf tampered\n";
    Package package(Scripts{{"run.sh", verified}});
    package.accept();
    const auto script = package.tree.root() / "run.sh";
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Opened once and without truncating, so each write lands in the same file that the action
        // checks.
        core::UniqueFd fd(::open(script.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_GE(fd.get(), 0);
        // Even rounds write the tampered text and odd rounds put the accepted one back, so a check
        // can meet either, or a mixture.
        for (std::size_t round = 0; !stop.load(); ++round) {
            const auto& text = round % 2 == 0 ? tampered : verified;
            ASSERT_EQ(::pwrite(fd.get(), text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        }
    });
    int tamperedRuns = 0;
    int verifiedRuns = 0;
    const auto action = package.action("run.sh");
    for (int run = 0; run < 500; ++run) {
        try {
            const auto result = action.perform(selection("text"));
            // Null for another kind of result. Such runs count for neither side.
            const auto* text = result.as<core::result::Text>();
            if (text && text->text == "tampered") ++tamperedRuns;
            if (text && text->text == "verified") ++verifiedRuns;
        } catch (const ExtensionIntegrityError& refused) {
            EXPECT_EQ(refused.kind(), Kind::filesChanged);  // caught by the check: fine
        }
    }
    // Must be set before the join, as the writer loops until it sees it.
    stop = true;
    writer.join();
    EXPECT_EQ(tamperedRuns, 0);
    // If each run had been refused, zero tampered runs would prove nothing, so at least one has to
    // get through.
    EXPECT_GT(verifiedRuns, 0) << "the race never let a run through; the test shows nothing";
}

TEST(ScriptActionTest, EveryFileOfThePackageIsCheckedBeforeEachRun) {
    Package package;
    // The script sources this file by its absolute path, as it cannot find its neighbours from its
    // own location when run from a descriptor.
    const auto library = package.tree.write("lib/helpers.sh", "greeting=approved\n");
    package.executable("run.sh", "#!/bin/sh\n. '" + library.string() + "'\nprintf \"$greeting\"\n");
    package.accept();
    std::vector<std::string> mismatches;
    package.registry.setMismatchHandler([&](const std::string& root) { mismatches.push_back(root); });
    const auto action = package.action("run.sh");

    // Two runs, so that passing once and passing again over an unchanged tree are both covered.
    for (int run = 0; run < 2; ++run) {
        const auto result = action.perform(selection("text"));
        ASSERT_TRUE(result.is<core::result::Text>());
        EXPECT_EQ(result.as<core::result::Text>()->text, "approved");
    }
    // Touched but the same bytes: looked at again, and still fine.
    std::ofstream(library, std::ios::trunc) << "greeting=approved\n";
    const auto touched = action.perform(selection("text"));
    ASSERT_TRUE(touched.is<core::result::Text>());
    EXPECT_EQ(touched.as<core::result::Text>()->text, "approved");
    EXPECT_TRUE(mismatches.empty());

    // The script itself is unchanged; the file it sources is not.
    std::ofstream(library, std::ios::trunc) << "greeting=edited\n";
    // The error names the file that changed, not the script that was asked to run, and the handler
    // hears of the mismatch once.
    EXPECT_EQ(refusal(action), ExtensionIntegrityError(Kind::filesChanged, "lib/helpers.sh"));
    EXPECT_EQ(mismatches.size(), 1u);
    EXPECT_FALSE(package.ran());
}

TEST(ScriptActionTest, ANonExecutableScriptFailsBeforeAnyProcess) {
    TempTree home;
    TempTree tree;
    tree.write("manifest.json", "{}");
    const auto script = tree.write("run.sh", "#!/bin/sh\necho hi\n");  // mode 0644
    ExtensionIntegrity registry;
    // The package is accepted as it is, so the integrity check passes and the missing execute
    // permission is the only thing left to fail on.
    registry.registerRoot(
        tree.root(),
        core::ExtensionPackageHashResolver::currentSchemePackageDigest(tree.root() / "manifest.json")->files);
    // The double records each invocation, so an empty list at the end shows that the failure came
    // before the runner was called.
    testsupport::FakeProcessRunner runner;
    const ScriptAction action(runner, core::SystemPaths::under(home.root()), registry, "id", "Run",
                              core::ActionIcon::symbol("plus"), script, std::nullopt, std::nullopt, tree.root());
    try {
        action.perform(selection("text"));
        ADD_FAILURE() << "ran";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.domain(), "Velloq.ActionError");
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), "Script is not executable: " + script.string());
    }
    EXPECT_TRUE(runner.invocations().empty());
}

TEST(ScriptActionTest, AStandaloneScriptIsItsOwnPackageForTheDigest) {
    Package package(Scripts{{"run.sh", "#!/bin/sh\necho hi\n"}});
    const auto standalone = package.action("run.sh", std::nullopt);
    // Nothing is accepted here: computing a digest does not need the registry. Although a root is
    // passed in, the result has to equal the digest of the script taken alone, and the legacy hash
    // has no value for such an action.
    const auto digest = core::ExtensionPackageHashResolver::packageDigest(standalone, package.tree.root());
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, core::ExtensionPackageHashResolver::standaloneDigest(package.tree.root() / "run.sh"));
    EXPECT_FALSE(core::ExtensionPackageHashResolver::legacyPackageHash(standalone, package.tree.root()));
}
