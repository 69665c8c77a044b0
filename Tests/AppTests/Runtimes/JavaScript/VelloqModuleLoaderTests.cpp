/*
 * Checks how a `require` specifier becomes a module file of an extension package, and what a
 * script sees when it requires one. Tests write files into the fixture's package and call
 * accept(), which marks the state later reads are checked against; a write after that counts as a
 * change. From there they either call VelloqModuleLoader::load directly, with refusal() catching
 * the expected error, or run a whole script through VelloqJSHost with runInPackage(). Both routes
 * use the registry of the same package.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AppTests/Runtimes/JavaScript/ScriptContextFixture.hpp"
#include "AppTests/Runtimes/JavaScript/ScriptPackageFixture.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptAction.hpp"
#include "QuorinAction/Runtimes/JavaScript/VelloqModuleLoader.hpp"

namespace {

namespace fs = std::filesystem;
using app::ModuleResolutionError;
using app::VelloqModuleLoader;
using testsupport::ScriptPackage;

// GoogleTest builds a new fixture for each test, so every test starts with its own package_ and
// must write and accept what it needs.
class VelloqModuleLoaderTest : public ::testing::Test {
  protected:
    /// The message of a refused `require` from `dir` (the root when empty).
    std::string refusal(const std::string& specifier, const fs::path& dir = {}) {
        // Only ModuleResolutionError is caught. Another exception type leaves the helper and fails
        // the test on its own.
        try {
            VelloqModuleLoader::load(specifier, dir.empty() ? package_.root() : dir, package_.root(),
                                     package_.registry());
        } catch (const ModuleResolutionError& error) {
            return error.message();
        }
        // A load that succeeds is recorded as a failure without stopping the test. The empty
        // string returned next matches none of the expected messages.
        ADD_FAILURE() << specifier << " resolved";
        return {};
    }
    // Joins without normalising, which gives the absolute form that the "tried" lists in the
    // messages print.
    std::string path(const std::string& relative) const { return (package_.root() / relative).string(); }

    /// Runs a synchronous package script through the host and returns the text it shows.
    std::string runInPackage(const std::string& script, const fs::path& entryDirectory, bool isAsync = false) {
        app::VelloqJSHost::Request request{"pkg.action", script};
        // The entry function receives this text as its argument, which is where the "abc" in the
        // expected results comes from.
        request.context.selection.text = "abc";
        request.isAsync = isAsync;
        request.timeout = 5;
        // The package directory is the limit modules may not leave. The entry directory is where
        // the script's own relative requires and its `__dirname` start.
        request.packageDirectory = package_.root();
        request.entryDirectory = entryDirectory;
        const auto result = app::VelloqJSHost(app::JavaScriptAction::hostEnvironment(
                                                  {.paths = core::SystemPaths::under(testsupport::home()),
                                                   .integrity = &package_.registry()}))
                                .run(request);
        // A toast gets a prefix and other results a fixed string, so a script that failed or
        // showed something else cannot be mistaken for the expected text.
        if (const auto* text = result.as<core::result::Text>()) return text->text;
        if (const auto* toast = result.as<core::result::Toast>()) return "toast: " + toast->feedback.message;
        return "other result";
    }

    ScriptPackage package_;
};

// The path is tried as written, then with ".js" added, then as a folder's "index.js". The first
// candidate that exists wins, so "./exact" loads the file without an extension.
TEST_F(VelloqModuleLoaderTest, CandidatesAreTriedAsGivenThenWithJsThenAsAFoldersIndex) {
    package_.write("lib.js", "exports.name = 'lib.js';");
    package_.write("dir/index.js", "exports.name = 'index';");
    package_.write("exact", "exports.name = 'exact';");
    package_.write("nested/deep.js", "exports.name = 'deep';");
    // An existing folder without an index, so that the third candidate is tried and listed.
    fs::create_directories(package_.root() / "empty");
    package_.accept();

    struct Case {
        std::string specifier;
        std::string file;
    };
    for (const auto& [specifier, file] : std::vector<Case>{{"./lib", "lib.js"},
                                                           {"./lib.js", "lib.js"},
                                                           {"./dir", "dir/index.js"},
                                                           {"./exact", "exact"},
                                                           {"./nested/../lib", "lib.js"},
                                                           {"./nested/deep", "nested/deep.js"}}) {
        SCOPED_TRACE(specifier);
        const auto module = VelloqModuleLoader::load(specifier, package_.root(), package_.root(), package_.registry());
        // Paths compare element by element, without looking at the disk. "./nested/../lib"
        // therefore passes only if the loader returns the normalised root/lib.js.
        EXPECT_EQ(module.url, package_.root() / file);
        EXPECT_EQ(module.directoryURL, (package_.root() / file).parent_path());
        EXPECT_NE(module.source.find("exports.name"), std::string::npos);
    }
    // From a sub-folder, "../" climbs back to the root.
    EXPECT_EQ(VelloqModuleLoader::load("../lib", package_.root() / "nested", package_.root(), package_.registry()).url,
              package_.root() / "lib.js");

    // "missing" is not a folder, so index.js is not among the candidates; for "empty" below it is.
    EXPECT_EQ(refusal("./missing"),
              "Cannot find module \"./missing\" (tried: " + path("missing") + ", " + path("missing.js") + ")");
    EXPECT_EQ(refusal("./empty"), "Cannot find module \"./empty\" (tried: " + path("empty") + ", " + path("empty.js") +
                                      ", " + path("empty/index.js") + ")");
}

// Each specifier is refused with its exact message. Only the part before the first slash is named,
// so "fs/promises" reports "fs" and "lodash/fp" reports "lodash". "node:fs" and "." count as bare
// specifiers, since neither starts with "./" or "../".
TEST_F(VelloqModuleLoaderTest, OnlyRelativeSpecifiersInsideThePackageAreResolved) {
    package_.write("main.js", "");
    package_.accept();
    // Both tails start with the quote that closes the name, so a row only has to put its opening
    // words and the name in front.
    const std::string builtin = "\" is not available to Velloq extensions; it cannot run in the sandboxed runtime";
    const std::string bare =
        "\" is not supported; bundle npm libraries with esbuild (see docs/developer-guide/extensions-modules.md)";
    struct Case {
        std::string specifier;
        std::string message;
    };
    for (const auto& [specifier, message] : std::vector<Case>{
             {"fs", "Node builtin \"fs" + builtin},
             {"fs/promises", "Node builtin \"fs" + builtin},
             {"node:fs", "Bare specifier \"node:fs" + bare},
             {"lodash", "Bare specifier \"lodash" + bare},
             {"lodash/fp", "Bare specifier \"lodash" + bare},
             {".", "Bare specifier \"." + bare},
             {"", "Bare specifier \"" + bare},
             {"/etc/hosts",
              "require(\"/etc/hosts\") must be a relative path (./ or ../); absolute paths are not supported"},
             {"../x", "require(\"../x\") resolves outside the extension package; modules cannot read outside the "
                      "package directory"},
             {"./a/../../x", "require(\"./a/../../x\") resolves outside the extension package; modules cannot read "
                             "outside the package directory"},
         }) {
        SCOPED_TRACE(specifier);
        // "./a/../../x" names a folder that does not exist, yet it is reported as outside the
        // package: one step down and two up end beside the root, and that is judged before any
        // file is looked for.
        EXPECT_EQ(refusal(specifier), message);
    }
    // The script names the folder it requires from; containment is still against the root.
    EXPECT_NE(refusal("./hosts", "/etc").find("resolves outside the extension package"), std::string::npos);
}

// A candidate that exists but may not be read ends the search with a refusal; the loader does not
// move on to the next name.
TEST_F(VelloqModuleLoaderTest, LinksUnhashedFilesAndChangedFilesAreRefused) {
    package_.write("real.js", "exports.ok = true;");
    package_.write("link.js", "exports.tried = true;");  // would be the next candidate
    // The target lies inside the package, so it is the link itself that is refused, not where it
    // points.
    fs::create_symlink(package_.root() / "real.js", package_.root() / "link");
    // A regular file, present before accept(), that is still refused with the same message as the
    // link.
    package_.write(".DS_Store", "exports.hidden = true;");
    package_.write("edited.js", "exports.v = 1;");
    // The byte 0xFF cannot occur in valid UTF-8.
    package_.write("bytes.js", "exports.s = '\xff';");
    package_.accept();

    const std::string notAFile =
        "\") is a symbolic link or not a regular file of the extension package; modules must be plain files inside "
        "the package";
    EXPECT_EQ(refusal("./link"), "require(\"./link" + notAFile);
    EXPECT_EQ(refusal("./.DS_Store"), "require(\"./.DS_Store" + notAFile);
    // Neither refusal counts as a changed file, so the extension stays on.
    EXPECT_EQ(package_.mismatches(), 0);

    // Bytes that are not UTF-8: not found, with that file listed once more.
    EXPECT_EQ(refusal("./bytes"), "Cannot find module \"./bytes\" (tried: " + path("bytes") + ", " + path("bytes.js") +
                                      ", " + path("bytes.js") + ")");

    // Edited after approval: the extension is turned off (and nothing more of it is read).
    package_.write("edited.js", "exports.v = 2;");
    // The edit replaces one digit by another and keeps the length, so the size of the file alone
    // would not reveal it.
    EXPECT_EQ(refusal("./edited"),
              "require(\"./edited\") changed after the extension was turned on; the extension was turned off");
    EXPECT_EQ(package_.mismatches(), 1);
}

// In the cycle, a.js sets `early` and requires b.js, which gets a's unfinished exports: `early` is
// "a" and `late` is still undefined. So `seen` becomes "a:undefined", and a.js passes it on as
// `fromB`.
TEST_F(VelloqModuleLoaderTest, RequireSharesExportsAndSeesPartialExportsInACycle) {
    package_.write("a.js", "exports.early = 'a'; var b = require('./b'); exports.late = 'a2'; exports.fromB = b.seen;");
    package_.write("b.js", "var a = require('./a'); exports.seen = a.early + ':' + String(a.late);");
    package_.write("lib/shared.js", "module.exports = { count: 0 };");
    package_.write("lib/user.js", "var s = require('./shared'); s.count++; module.exports = s;");
    package_.write("lib/thrower.js", "exports.half = 1; throw new Error('module broke');");
    package_.accept();

    // Every call builds a new host, so module state does not carry over: the counter raised to 1
    // below is back at 0 in the last check.
    EXPECT_EQ(runInPackage("function action() { return require('./a').fromB; }", package_.root()), "a:undefined");
    // user.js raises the count of the object it got from shared.js and exports that same object.
    // The script then finds both names equal and the count at 1, hence "true1".
    EXPECT_EQ(runInPackage("function action() { var u = require('./lib/user'); var s = require('./lib/shared');"
                           " return String(u === s) + s.count; }",
                           package_.root()),
              "true1");
    // A refusal by the loader reaches the script as an ordinary exception that carries the
    // loader's message.
    EXPECT_EQ(runInPackage("function action() { try { require('fs'); } catch (e) { return e.message; } }",
                           package_.root()),
              "Node builtin \"fs\" is not available to Velloq extensions; it cannot run in the sandboxed runtime");
    // An error thrown while a module runs passes through `require` to the caller, with its message
    // unchanged.
    EXPECT_EQ(runInPackage("function action() { try { require('./lib/thrower'); } catch (e) { return e.message; } }",
                           package_.root()),
              "module broke");
    // Required from a module's own folder.
    EXPECT_EQ(runInPackage("function action() { return require('./shared').count; }", package_.root() / "lib"), "0");
}

// A function exported under the name `action` comes before the globals, and a global `action`
// comes before an anonymous export. `exports.action`, `exports.main` and a global `main` each
// serve when nothing else is offered.
TEST_F(VelloqModuleLoaderTest, TheEntryIsPickedFromTheExportsAndTheGlobals) {
    package_.accept();
    struct Case {
        const char* name;
        std::string script;
        std::string expected;
    };
    for (const auto& [name, script, expected] : std::vector<Case>{
             {"exported function", "module.exports = function(s) { return 'exported ' + s; };", "exported abc"},
             {"global action wins over an anonymous export",
              "module.exports = function() { return 'export'; }; function action() { return 'global'; }", "global"},
             {"an export named action wins",
              "module.exports = function action() { return 'named'; }; function other() {}", "named"},
             {"exports.action", "exports.action = function(s) { return 'a ' + s; };", "a abc"},
             {"exports.main", "exports.main = function() { return 'm'; };", "m"},
             {"global main", "function main() { return 'gm'; }", "gm"},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(runInPackage(script, package_.root()), expected);
    }
    // The entry returns a promise here, so the request is marked async and the text is the value
    // the promise resolves to.
    EXPECT_EQ(runInPackage("exports.action = async function(s) { return 'later ' + s; };", package_.root(), true),
              "later abc");
}

// The folder name holds a quote, a backslash, a newline and a multi-byte character. Pasted
// unescaped into JavaScript source, the first three would end, alter or break a string literal.
TEST_F(VelloqModuleLoaderTest, AnyEntryFolderNameReachesDirnameExactly) {
    const std::string name = "odd \" \\ \n\xE2\x80\xA8 name";
    package_.write(name + "/helper.js", "exports.dir = __dirname;");
    package_.accept();
    const auto folder = package_.root() / name;
    EXPECT_EQ(runInPackage("function action() { return __dirname; }", folder), folder.string());
    // A module gets the `__dirname` of its own folder, which here is the entry folder as well.
    EXPECT_EQ(runInPackage("function action() { return require('./helper').dir; }", folder), folder.string());
}

}  // namespace
