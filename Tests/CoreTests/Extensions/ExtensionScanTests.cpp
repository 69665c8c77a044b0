#include <gtest/gtest.h>

#include "CoreTests/Extensions/ExtensionLoadingSupport.hpp"
#include "CoreTests/Trust/PackageTreeSupport.hpp"
#include "Core/Actions/URLTemplateAction.hpp"
#include "Core/Extensions/ExtensionScanner.hpp"

namespace {

using core::json::Json;

std::map<std::string, std::vector<std::string>> idsByPackage(const std::vector<core::ScannedPackage>& packages) {
    std::map<std::string, std::vector<std::string>> ids;
    for (const auto& package : packages) {
        auto& list = ids[package.packageID];
        for (const auto& action : package.actions) list.push_back(action->id());
    }
    return ids;
}

class ExtensionScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const Json actions = Json::array({
            {{"id", "translate"}, {"url", "https://t/?q={text}"}, {"script", "ignored.sh"}},
            {{"title", "No id"}, {"url", "https://n/?q={text}"}},
            {{"id", "org.other.x"}, {"script", "run.sh"}},
            {{"id", "grp"}, {"type", "group"}, {"subActions", Json::array({{{"id", "in"}, {"url", "https://g"}}})}},
        });
        tree.write("tools/velloq.json",
                   Json{{"identifier", "com.example.tools"}, {"name", "Tools"}, {"actions", actions}}.dump());
        tree.write("tools/manifest.json", testsupport::manifestJSON("com.example.shadow", {"s"}));
        tree.write("tools/run.sh", "echo hi");
        tree.write("loose/a.sh", "# Title: A");
        tree.write("loose/b.js", "// Title: B");
        tree.write("loose/lib/c.sh", "# Title: C");
        tree.write("top.sh", "# Title: Top");
        tree.write("bad/velloq.json", R"({"identifier": "com.bad", "name": "Bad", "actions": [{"type": "keyPress"}]})");
        tree.write(".install_staging-1A2B/pkg/velloq.json", testsupport::manifestJSON("com.staged", {"s"}));
    }

    testsupport::TempTree tree;
};

}  // namespace

TEST_F(ExtensionScanTest, WithoutFactoryCoreBuildsURLAndScriptActions) {
    const core::ExtensionScanServices services{.factory = nullptr, .makeScriptAction = testsupport::fakeScriptMaker(), .customActionServices = nullptr};
    const auto packages = core::ExtensionScanner::scan(tree.root(), services);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"com.example.tools", {"com.example.tools.translate", "com.example.tools.action.1", "org.other.x"}},
        {"com.custom.a.sh", {"com.custom.a.sh"}},
        {"com.custom.b.js", {"com.custom.b.js"}},
        {"com.custom.top.sh", {"com.custom.top.sh"}},
    };
    EXPECT_EQ(idsByPackage(packages), expected);

    for (const auto& package : packages) {
        if (package.packageID != "com.example.tools") continue;
        EXPECT_EQ(package.root, tree.root() / "tools");
        EXPECT_EQ(package.manifestURL, tree.root() / "tools/velloq.json");
        ASSERT_TRUE(package.digest);
        EXPECT_TRUE(package.digest->files.contains("run.sh"));
        EXPECT_TRUE(std::dynamic_pointer_cast<const core::URLTemplateAction>(package.actions[0]));
        const auto& script = static_cast<const testsupport::FakeAction&>(*package.actions[2]);
        EXPECT_EQ(script.origin(), "run.sh");
        EXPECT_EQ(script.chrome(), testsupport::packageChrome("com.example.tools", "Tools"));
    }
}

TEST_F(ExtensionScanTest, FactoryBuildsEveryEntryInManifestOrder) {
    auto factory = std::make_shared<testsupport::FakeFactory>();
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
    factory->declines = [](const core::ExtensionActionMetadata& entry) { return entry.id == "translate"; };
    const core::ExtensionScanServices services{.factory = factory, .makeScriptAction = {}, .customActionServices = nullptr};
    EXPECT_EQ(idsByPackage(core::ExtensionScanner::scan(tree.root(), services)).at("com.example.tools"),
              (std::vector<std::string>{"com.example.tools.action.1", "org.other.x", "com.example.tools.grp"}));
    EXPECT_TRUE(core::ExtensionScanner::scan(tree.root() / "missing", services).empty());
}
