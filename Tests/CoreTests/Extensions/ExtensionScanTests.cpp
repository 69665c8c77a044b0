/*
 * Exercises the scan that turns a folder of extensions into packages with actions. The fixture
 * writes one temporary tree holding a manifest package, loose scripts and folders that must be
 * passed over; each fixture test scans it with different services and compares the outcome through
 * idsByPackage. The factory turns manifest entries into actions while makeScriptAction serves
 * loose files, so leaving either one out shows what the other contributes. A separate test loads
 * loose files one by one to check which kinds are accepted.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "CoreTests/Extensions/ExtensionLoadingSupport.hpp"
#include "CoreTests/Trust/PackageTreeSupport.hpp"
#include "Core/Actions/URLTemplateAction.hpp"
#include "Core/Extensions/ExtensionScanner.hpp"

namespace {

using core::json::Json;

std::map<std::string, std::vector<std::string>> idsByPackage(const std::vector<core::ScannedPackage>& packages) {
    std::map<std::string, std::vector<std::string>> ids;
    for (const auto& package : packages) {
        // operator[] creates the entry even if the package has no actions, so an empty package
        // shows up as an empty list and can be told from one that was not loaded. The map sorts by
        // id, so scan order is not compared.
        auto& list = ids[package.packageID];
        for (const auto& action : package.actions) list.push_back(action->id());
    }
    return ids;
}

class ExtensionScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The ids cover three rules: translate gets the package identifier as prefix, org.other.x
        // is kept as written, and the entry without an id is named after its zero-based position,
        // here com.example.tools.action.1.
        const Json actions = Json::array({
            {{"id", "translate"}, {"url", "https://t/?q={text}"}, {"script", "ignored.sh"}},
            {{"title", "No id"}, {"url", "https://n/?q={text}"}},
            {{"id", "org.other.x"}, {"script", "run.sh"}},
            {{"id", "grp"}, {"type", "group"}, {"subActions", Json::array({{{"id", "in"}, {"url", "https://g"}}})}},
        });
        tree.write("tools/velloq.json",
                   Json{{"identifier", "com.example.tools"}, {"name", "Tools"}, {"actions", actions}}.dump());
        // A second manifest beside velloq.json: com.example.shadow is absent from the expected
        // packages, so velloq.json takes precedence.
        tree.write("tools/manifest.json", testsupport::manifestJSON("com.example.shadow", {"s"}));
        tree.write("tools/run.sh", "echo hi");
        tree.write("loose/a.sh", "# Title: A");
        tree.write("loose/b.js", "// Title: B");
        tree.write("loose/lib/c.sh", "# Title: C");
        tree.write("top.sh", "# Title: Top");
        // The one entry has a type and nothing else, and com.bad is missing from the expected
        // packages altogether, not listed with no actions.
        tree.write("bad/velloq.json", R"({"identifier": "com.bad", "name": "Bad", "actions": [{"type": "keyPress"}]})");
        // A manifest below a folder whose name starts with a dot; com.staged must not be loaded.
        tree.write(".install_staging-1A2B/pkg/velloq.json", testsupport::manifestJSON("com.staged", {"s"}));
    }

    testsupport::TempTree tree;
};

}  // namespace

// The application's factory is the one place manifest entries become actions: without it a
// package loads (and is hashed) with no actions, while loose files still load on their own.
TEST_F(ExtensionScanTest, WithoutFactoryManifestPackagesLoadWithoutActions) {
    const core::ExtensionScanServices services{.factory = nullptr, .makeScriptAction = testsupport::fakeScriptMaker(), .customActionServices = nullptr};
    const auto packages = core::ExtensionScanner::scan(tree.root(), services);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"com.example.tools", {}},
        {"com.custom.a.sh", {"com.custom.a.sh"}},
        {"com.custom.top.sh", {"com.custom.top.sh"}},
    };
    EXPECT_EQ(idsByPackage(packages), expected);

    for (const auto& package : packages) {
        if (package.packageID != "com.example.tools") continue;
        EXPECT_EQ(package.root, tree.root() / "tools");
        EXPECT_EQ(package.manifestURL, tree.root() / "tools/velloq.json");
        // ASSERT leaves the test here if there is no digest, so the next line does not dereference
        // an empty one.
        ASSERT_TRUE(package.digest);
        EXPECT_TRUE(package.digest->files.contains("run.sh"));
    }
}

// Loose files are never built by the factory, so only the shell runs them: code in another
// language is skipped, never handed to the shell.
TEST(ExtensionScanFallbackTest, SkipsScriptsInOtherLanguagesInsteadOfRunningThemInTheShell) {
    struct Case {
        const char* name;
        const char* file;
        bool executable;
        bool built;
    };
    const Case looseFiles[] = {
        {"shell script", "tool.sh", false, true},
        {"JavaScript", "tool.js", false, false},
        {"executable JavaScript", "run.js", true, false},
        {"upper-case extension", "LOUD.JS", true, false},
        {"AppleScript source", "tool.applescript", true, false},
        {"compiled AppleScript", "tool.scpt", true, false},
    };
    testsupport::TempTree tree;
    const core::ExtensionScanServices services{
        .factory = nullptr, .makeScriptAction = testsupport::fakeScriptMaker(), .customActionServices = nullptr};
    for (const auto& c : looseFiles) {
        SCOPED_TRACE(c.name);
        const auto file = tree.write(std::string("loose/") + c.file, "# Title: Tool");
        // The files all have the same content, so name and mode are what varies; the executable
        // bit must not get a JavaScript or AppleScript file accepted.
        if (c.executable) ::chmod(file.c_str(), 0755);
        EXPECT_EQ(core::ExtensionScanner::loadStandaloneFile(file, services, nullptr).has_value(), c.built);
    }
}

TEST_F(ExtensionScanTest, FactoryBuildsEveryEntryInManifestOrder) {
    auto factory = std::make_shared<testsupport::FakeFactory>();
    // Three actions per entry: four entries give the twelve ids below, the second and third copy
    // marked #1 and #2. The group's inner entry does not show up as an action of its own.
    factory->copies = 3;
    const core::ExtensionScanServices services{.factory = factory, .makeScriptAction = {}, .customActionServices = nullptr};
    const auto ids = idsByPackage(core::ExtensionScanner::scan(tree.root(), services));
    // The group goes to the factory too; loose files never do.
    const std::vector<std::string> tools = {
        "com.example.tools.translate", "com.example.tools.translate#1", "com.example.tools.translate#2",
        "com.example.tools.action.1",  "com.example.tools.action.1#1",  "com.example.tools.action.1#2",
        "org.other.x",                 "org.other.x#1",                 "org.other.x#2",
        "com.example.tools.grp",       "com.example.tools.grp#1",       "com.example.tools.grp#2",
    };
    EXPECT_EQ(ids.at("com.example.tools"), tools);
    EXPECT_FALSE(ids.contains("com.custom.a.sh"));  // no script runtime: loose scripts yield nothing
    for (const auto& call : factory->calls()) EXPECT_TRUE(call.starts_with("com.example.tools") || call == "org.other.x");
}

TEST_F(ExtensionScanTest, DeclinedEntriesAndMissingFolderYieldNothing) {
    auto factory = std::make_shared<testsupport::FakeFactory>();
    // The factory sees the id as written in the manifest, without the package prefix that the
    // resulting action carries.
    factory->declines = [](const core::ExtensionActionMetadata& entry) { return entry.id == "translate"; };
    const core::ExtensionScanServices services{.factory = factory, .makeScriptAction = {}, .customActionServices = nullptr};
    // Declining the first entry does not renumber the rest: the entry without an id is still
    // action.1.
    EXPECT_EQ(idsByPackage(core::ExtensionScanner::scan(tree.root(), services)).at("com.example.tools"),
              (std::vector<std::string>{"com.example.tools.action.1", "org.other.x", "com.example.tools.grp"}));
    EXPECT_TRUE(core::ExtensionScanner::scan(tree.root() / "missing", services).empty());
}
