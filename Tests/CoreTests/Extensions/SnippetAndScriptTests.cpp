/*
 * Pins down how plain text turns into an action, either as a snippet held in memory or as one
 * script stored on disk. The snippet tables run the parser alone and then with action services,
 * with and without a factory, to show which builder gets the entry. The script tables write each
 * text into a temporary tree and load it through the scanner, which tries the snippet reading
 * first and the script headers second. Fakes stand in for the factory and for the script maker, so
 * the origin of a result tells which path made it.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "CoreTests/Extensions/ExtensionLoadingSupport.hpp"
#include "CoreTests/Trust/PackageTreeSupport.hpp"
#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Actions/CustomAction.hpp"
#include "Core/Actions/URLTemplateAction.hpp"
#include "Core/Extensions/ExtensionScanner.hpp"
#include "Core/Extensions/Trust/ContentFingerprint.hpp"
#include "Core/Extensions/VelloqSnippetParser.hpp"
#include "Core/System/SystemPaths.hpp"
#include "Support/FakeProcessRunner.hpp"

using core::VelloqSnippetParser;

namespace {

// Rows fill these fields by position and stop at the last one they need, so the field order
// matters and a new field belongs at the end with a default. An `id` holding "" is a real entry
// whose identifier is empty, which is not the same as no entry.
struct SnippetCase {
    const char* name;
    const char* text;
    std::optional<std::string> id;  // nothing: no entry at all
    std::optional<std::string> url = std::nullopt;
    std::optional<std::string> type = std::nullopt;
    std::optional<std::string> code = std::nullopt;
    // The icon expected when the text names none; a row with an icon key has to override it.
    std::string icon = "sparkles";
};

}  // namespace

TEST(VelloqSnippetParserTest, ReadsTitleIdentifierAndKind) {
    // In the row about comment lines, `# sh:` opens an empty block. `// title: x` uses the other
    // marker and `# just a comment` has no key, so both are kept as code. `# icon: star` closes
    // the block, and `not code` after it is dropped. Slugs are lower case, and a run of other
    // characters becomes one dot: `Grüße, 2 Welt!` gives `grüße.2.welt`, with nothing left for the
    // final mark.
    const SnippetCase cases[] = {
        {"marker alone", "#velloq", std::nullopt},
        {"plain prose", "Just some words\nand more", std::nullopt},
        {"url snippet", "# title: Hello World!\n# url: https://example.com/?q={text}", "snippet.hello.world",
         "https://example.com/?q={text}"},
        {"empty title does not fall back", "# Title:\n# name: Backup\n# url: https://x", std::nullopt},
        {"name when no title", "// name: Backup\n// url: https://x", "snippet.backup", "https://x"},
        {"keys ignore case, shell script has a space", "# URL: https://x\n# Shell Script: y\n# title: T",
         "snippet.t", "https://x"},
        {"a line without a hash stays in the block", "# title: T\n# url: https://x\n// sh: y", "snippet.t",
         "https://x\n// sh: y"},
        {"shell block keeps inner indentation", "# title: S\n# shell:\necho a\n  echo b\n", "snippet.s", std::nullopt,
         "shell", "echo a\n  echo b"},
        {"js inline value continues", "# title: J\n# js: first();\nsecond();", "snippet.j", std::nullopt,
         "javascript", "first();\nsecond();"},
        {"comment lines stay in the block, a key line ends it",
         "# title: B\n# sh:\n// title: x\n# just a comment\n# icon: star\nnot code", "snippet.b", std::nullopt, "shell",
         "// title: x\n# just a comment", "star"},
        {"url wins over js", "# title: U\n# js: a()\n# url: https://u", "snippet.u", "https://u"},
        {"js wins over sh", "# title: V\n# sh: ls\n# js: b()", "snippet.v", std::nullopt, "javascript", "b()"},
        {"declared identifier, even empty", "# title: W\n# identifier:\n# url: https://w", "", "https://w"},
        {"id key", "# title: W\n# id: my.id\n# url: https://w", "my.id", "https://w"},
        {"a lone key far down counts", "line\nline\n# shell", std::nullopt},
        {"no kind", "# title: Only a title", std::nullopt},
        {"slug keeps letters and numbers", "# title: Grüße, 2 Welt!\n# url: x", "snippet.grüße.2.welt", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = VelloqSnippetParser::parseSnippetMetadata(c.text);
        // Stops the test when only one side has a value, so the dereferences of `parsed` and
        // `c.id` below can't meet an empty optional. Rows that expect no entry end at the
        // `continue`.
        ASSERT_EQ(parsed.has_value(), c.id.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->action.id, c.id);
        // The identifier is stored twice, on the action and on the manifest around it, and both
        // must agree.
        EXPECT_EQ(parsed->manifest.identifier, *c.id);
        EXPECT_EQ(parsed->action.url, c.url);
        EXPECT_EQ(parsed->action.type, c.type);
        EXPECT_EQ(parsed->action.scriptCode, c.code);
        EXPECT_EQ(parsed->action.icon, c.icon);
        EXPECT_EQ(parsed->manifest.actions.size(), 1u);
    }
}

// The same kind of text is parsed with a null factory and then with a fake one. Without a factory,
// URL and shell entries still become Core's own actions, while an AppleScript entry gives null.
TEST(VelloqSnippetParserTest, BuildsCoreActionsOrHandsTheEntryToTheFactory) {
    testsupport::FakeProcessRunner runner;
    auto services = std::make_shared<const core::CustomActionServices>(
        core::CustomActionServices{runner, core::SystemPaths::under("/nonexistent")});

    // The icon value carries its own `symbol:` prefix, so only the part after the first colon of
    // the line is the value, and `symbol:star` must come out as the symbol `star`.
    const auto url = VelloqSnippetParser::parse("# title: Find\n# icon: symbol:star\n# url: https://f/?q={text}", nullptr,
                                                "/tmp", services);
    // Has to be an ASSERT, because a null result would be dereferenced on the next line.
    ASSERT_TRUE(std::dynamic_pointer_cast<const core::URLTemplateAction>(url));
    EXPECT_EQ(url->icon(), core::ActionIcon::symbol("star"));

    const auto shell = VelloqSnippetParser::parse("# title: Tidy\n# shell: tr a b", nullptr, "/tmp", services);
    const auto custom = std::dynamic_pointer_cast<const core::CustomAction>(shell);
    ASSERT_TRUE(custom);
    // Comparing the whole type value covers the script text and the flag beside it in one check.
    EXPECT_EQ(custom->type(), core::CustomActionType::shellScript("tr a b", true));
    // A shell snippet built by Core must not be taken for an extension's action, although its text
    // came from the same parser.
    EXPECT_FALSE(core::ActionIdentity::isExtension(*custom));

    EXPECT_EQ(VelloqSnippetParser::parse("# title: A\n# applescript: beep", nullptr, "/tmp", services), nullptr);

    testsupport::FakeFactory factory;
    // The text that gave null above now gives an action, and the recorded calls show that the
    // factory was asked exactly once, with the slug identifier `snippet.a`.
    const auto built = VelloqSnippetParser::parse("# title: A\n# icon: symbol:star\n# applescript: beep", &factory,
                                                  "/tmp", services);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->id(), "snippet.a");
    EXPECT_EQ(factory.calls(), std::vector<std::string>{"snippet.a"});
}

TEST(StandaloneScriptTest, HeaderCommentsDescribeTheAction) {
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        // Sets mode 0755 before loading. The row for `b` needs it, since that name has no
        // extension to mark it as a script.
        bool executable;
        std::optional<std::string> id;  // nothing: no action
        std::string title = {};
        std::string origin = {};  // the script file for script actions, "" for URL actions
    };
    // Script headers are stricter than snippet keys: `# Title:` needs its capital and the space
    // after the hash. Only the first colon splits, so `# Title: A: B` yields `A: B`. In `u.txt`
    // the `url` key makes the text a snippet, which is why its identifier is `snippet.u` and not
    // one built from the file name.
    const Case cases[] = {
        {"title on line two", "tool.sh", "#!/bin/sh\n# Title: Word count\nwc -w", false, "com.custom.tool.sh",
         "Word count", "tool.sh"},
        {"value after the first colon", "a.sh", "# Title: A: B", false, "com.custom.a.sh", "A: B", "a.sh"},
        {"later title wins, identifier header", "b", "// name: one\n# Identifier: my.tool\n// Title: two", true,
         "my.tool", "two", "b"},
        {"no space after the hash", "c.sh", "#Title: x", false, std::nullopt},
        {"lower-case title key", "d.sh", "# title: x\nls", false, std::nullopt},
        {"not executable, other extension", "notes.txt", "# Title: Notes", false, std::nullopt},
        {"extension check is case-sensitive", "run.PY", "# Title: Run", false, std::nullopt},
        {"python by extension", "run.py", "# Title: Run", false, "com.custom.run.py", "Run", "run.py"},
        {"snippet lines come first", "u.txt", "// url: https://u/?q={text}\n# Title: U", false, "snippet.u", "U", ""},
        {"title on line 51 is not seen", "late.sh", nullptr, false, std::nullopt},
        {"CRLF lines count twice", "crlf.sh", nullptr, false, std::nullopt},
    };
    testsupport::TempTree tree;
    std::string late;
    for (int i = 0; i < 50; ++i) late += "echo\n";
    late += "# Title: Late";
    std::string crlf;
    for (int i = 0; i < 25; ++i) crlf += "echo\r\n";
    crlf += "# Title: Hidden";

    core::ExtensionScanServices services{.factory = nullptr, .makeScriptAction = testsupport::fakeScriptMaker(), .customActionServices = nullptr};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row without text takes one of the two long texts built above, chosen by its file name.
        const std::string text = c.text ? c.text : (std::string(c.file) == "late.sh" ? late : crlf);
        const auto file = tree.write(c.file, text);
        if (c.executable) ::chmod(file.c_str(), 0755);
        const auto package = core::ExtensionScanner::loadStandaloneFile(file, services, nullptr);
        ASSERT_EQ(package.has_value(), c.id.has_value());
        if (!package) continue;
        EXPECT_EQ(package->packageID, *c.id);
        // The root of a lone script is the folder that holds it, not the script itself.
        EXPECT_EQ(package->root, tree.root());
        const auto hash = core::ContentFingerprint::sha256Hex(text);
        // For a lone script the package hash is simply the SHA-256 of its bytes, and the same
        // value appears again as the only entry of the file map.
        EXPECT_EQ(package->digest, (core::PackageDigest{hash, {{c.file, hash}}}));
        ASSERT_EQ(package->actions.size(), 1u);
        const auto& action = *package->actions.front();
        EXPECT_EQ(action.id(), *c.id);
        EXPECT_EQ(action.title(), c.title);
        if (c.origin.empty()) {
            EXPECT_TRUE(dynamic_cast<const core::URLTemplateAction*>(&action));
        } else {
            // The type is checked first because the `static_cast` below is undefined for an object
            // of another class.
            ASSERT_TRUE(dynamic_cast<const testsupport::FakeAction*>(&action));
            EXPECT_EQ(static_cast<const testsupport::FakeAction&>(action).origin(), c.origin);
        }
    }
}

TEST(StandaloneScriptTest, FactoryBuildsTheEntryButNeverTheSnippet) {
    testsupport::TempTree tree;
    testsupport::FakeFactory factory;
    // The factory is left out of the services and passed as an argument to each call, so the
    // argument alone decides whether it is used.
    core::ExtensionScanServices services{.factory = nullptr, .makeScriptAction = testsupport::fakeScriptMaker(), .customActionServices = nullptr};

    const auto script = tree.write("x.sh", "# Title: X\n# Icon: bolt");
    const auto built = core::ExtensionScanner::loadStandaloneScriptExtension(script, services, &factory);
    ASSERT_TRUE(built);
    EXPECT_EQ(static_cast<const testsupport::FakeAction&>(*built).origin(), "factory");

    // A declined entry falls back to Core's own script action.
    factory.declines = [](const core::ExtensionActionMetadata&) { return true; };
    const auto fallback = core::ExtensionScanner::loadStandaloneScriptExtension(script, services, &factory);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(static_cast<const testsupport::FakeAction&>(*fallback).origin(), "x.sh");

    const auto snippet = tree.write("s.txt", "# title: S\n# url: https://s");
    // The factory has been in use since the first load, so the count is compared with its value
    // just before the snippet instead of with zero.
    const auto before = factory.calls().size();
    EXPECT_TRUE(std::dynamic_pointer_cast<const core::URLTemplateAction>(
        core::ExtensionScanner::loadStandaloneScriptExtension(snippet, services, &factory)));
    EXPECT_EQ(factory.calls().size(), before);
}
