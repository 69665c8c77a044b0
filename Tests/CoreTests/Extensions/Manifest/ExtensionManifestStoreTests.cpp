/*
 * Runs the manifest store against real folders below the test home: choosing a manifest file,
 * finding a package or an action, and writing manifests back. The fixture empties the extensions
 * folder before a test, and the tests then lay out package folders with writeText and query the
 * store's static functions. Action lookups start from a configured action whose chrome names its
 * package. The last test has several threads write one file while another keeps reading it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/System/Files.hpp"
#include "CoreTests/Actions/TestActions.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "Support/TestEnvironment.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the store sees
    // the complete text once the helper returns.
    std::ofstream(file) << text;
}

class ExtensionManifestStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        extensions_ = testsupport::home() / ".quorinaction" / "extensions";
        // The folder lies at a fixed place under the home directory, so packages left by an
        // earlier test would otherwise turn up in lookups.
        fs::remove_all(extensions_);
        fs::create_directories(extensions_);
    }

    std::shared_ptr<testsupport::ConfiguredAction> extensionAction(const std::string& id,
                                                                   const std::string& package) {
        auto action = std::make_shared<testsupport::ConfiguredAction>();
        action->actionId = id;
        // The package comes from the chrome source and not from the id, which lets a test pair an
        // id with a package that does not contain it.
        action->actionChrome = ActionChrome({.source = ActionChrome::Source::extensionPkg(package)});
        return action;
    }

    fs::path extensions_;
};

TEST_F(ExtensionManifestStoreTest, FindsTheManifestFileByPreference) {
    const auto folder = extensions_ / "tool";
    fs::create_directories(folder);
    EXPECT_EQ(ExtensionManifestStore::manifestFileURL(folder), std::nullopt);
    // The files are added from least to most preferred: Config.json is accepted while it is alone,
    // and velloq.json wins once all three exist.
    writeText(folder / "Config.json", "{}");
    EXPECT_EQ(ExtensionManifestStore::manifestFileURL(folder), folder / "Config.json");
    writeText(folder / "manifest.json", "{}");
    writeText(folder / "velloq.json", "{}");
    EXPECT_EQ(ExtensionManifestStore::manifestFileURL(folder), folder / "velloq.json");

    const auto odd = extensions_ / "odd";
    // A directory with a manifest name is still returned by the name lookup. Reading it is what
    // fails: readManifest reports nullopt, while decodeManifestFile throws, as it does for a
    // missing file.
    fs::create_directories(odd / "velloq.json");
    EXPECT_EQ(ExtensionManifestStore::manifestFileURL(odd), odd / "velloq.json");
    EXPECT_EQ(ExtensionManifestStore::readManifest(odd / "velloq.json"), std::nullopt);
    EXPECT_THROW(ExtensionManifestStore::decodeManifestFile(odd / "velloq.json"), Error);
    EXPECT_THROW(ExtensionManifestStore::decodeManifestFile(odd / "missing.json"), Error);
}

TEST_F(ExtensionManifestStoreTest, APipeUnderAManifestNameIsRefusedWithoutBlocking) {
    const auto folder = extensions_ / "piped";
    fs::create_directories(folder);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // plain open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "velloq.json").c_str(), 0600), 0);
    EXPECT_EQ(ExtensionManifestStore::readManifest(folder / "velloq.json"), std::nullopt);
}

TEST_F(ExtensionManifestStoreTest, PackageLookupUsesOnlyThePreferredFileWhileActionLookupFallsBack) {
    const auto folder = extensions_ / "tool";
    // The numeric name makes the preferred file undecodable, while manifest.json beside it is
    // valid. The package lookup gives up at that point, but the action lookup goes on to the
    // second file.
    writeText(folder / "velloq.json", R"({"id": "pkg", "name": 3})");
    writeText(folder / "manifest.json",
              R"({"id": "pkg", "name": "Tool", "actions": [{"id": "a", "url": "u"}]})");
    // A plain file among the package folders must not disturb either lookup.
    writeText(extensions_ / "loose.sh", "echo");

    EXPECT_EQ(ExtensionManifestStore::manifest("pkg", extensions_), std::nullopt);
    const auto located =
        ExtensionManifestStore::locateManifest(*extensionAction("pkg.a", "pkg"), extensions_);
    ASSERT_TRUE(located);
    EXPECT_EQ(located->manifestURL, folder / "manifest.json");
    EXPECT_EQ(located->targetIndex, 0);
    EXPECT_EQ(located->manifest.name, "Tool");

    writeText(folder / "velloq.json", R"({"id": "pkg", "name": "Fixed"})");
    ASSERT_TRUE(ExtensionManifestStore::manifest("pkg", extensions_));
    EXPECT_EQ(ExtensionManifestStore::manifest("pkg", extensions_)->name, "Fixed");
    // Package identifiers are compared case-sensitively.
    EXPECT_EQ(ExtensionManifestStore::manifest("PKG", extensions_), std::nullopt);
}

TEST_F(ExtensionManifestStoreTest, LocatesActionsByTheirUniformIds) {
    // An entry's own id gets the package prefix unless it already has it, so "a" becomes pkg.a and
    // "pkg.b" stays as it is. An entry without an id is named by position: the third becomes
    // pkg.action.2, its second child pkg.action.2.1, and the child below that pkg.action.2.1.deep.
    writeText(extensions_ / "p" / "velloq.json", R"({"id": "pkg", "name": "P", "actions": [
        {"id": "a", "url": "u"},
        {"id": "pkg.b", "url": "u"},
        {"url": "u", "type": "group", "subActions": [{"url": "x"}, {"url": "y", "subActions": [{"id": "deep"}]}]},
        {"id": "g", "type": "group", "subActions": [{"id": "other.s"}]}]})");
    writeText(extensions_ / "q" / "velloq.json", R"({"id": "other", "name": "O", "actions": [{"id": "a"}]})");
    struct Case {
        const char* actionID;
        // Index of the top-level entry, also when the id belongs to a nested sub-action:
        // pkg.action.2.1.deep yields 2. The positional id pkg.action.0 finds nothing because entry
        // 0 has an id of its own.
        std::optional<std::int64_t> index;
    };
    const Case cases[] = {
        {"pkg.a", 0},
        {"pkg.pkg.b", std::nullopt},
        {"pkg.b", 1},
        {"pkg.action.2", 2},
        {"pkg.action.2.1", 2},
        {"pkg.action.2.1.deep", 2},
        {"pkg.g.other.s", 3},
        {"pkg.action.0", std::nullopt},
        {"other.a", std::nullopt},  // in another package than the one the action names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actionID);
        const auto located =
            ExtensionManifestStore::locateManifest(*extensionAction(c.actionID, "pkg"), extensions_);
        EXPECT_EQ(located ? std::optional(located->targetIndex) : std::nullopt, c.index);
        if (located) {
            EXPECT_EQ(located->manifestURL, extensions_ / "p" / "velloq.json");
        }
    }

    // A built-in is looked up by its own id as a package identifier and normally finds nothing.
    testsupport::MinimalAction builtin("builtin.copy");
    EXPECT_EQ(ExtensionManifestStore::locateManifest(builtin, extensions_), std::nullopt);
}

TEST_F(ExtensionManifestStoreTest, LogsAnUnreadableExtensionsFolder) {
    testsupport::ScopedLogRecording log;
    const auto missing = testsupport::home() / "nowhere" / "exts";
    EXPECT_EQ(ExtensionManifestStore::locateManifest(*extensionAction("pkg.a", "pkg"), missing),
              std::nullopt);
    // The message shows the folder's last component, but the full path is masked.
    EXPECT_TRUE(
        log->contains("factory", LogLevel::error, "Failed to read extensions directory exts at <private>"));
    // Cleared so that the next check sees just what the package lookup logs, which is nothing for
    // the same missing folder.
    log->clear();
    EXPECT_EQ(ExtensionManifestStore::manifest("pkg", missing), std::nullopt);
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(ExtensionManifestStoreTest, WritesSortedIndentedJson) {
    const auto file = extensions_ / "w" / "velloq.json";
    fs::create_directories(file.parent_path());
    const auto manifest =
        ExtensionMetadata::make({.identifier = "pkg",
                                 .name = "Tool",
                                 .actions = {ExtensionActionMetadata{.id = "a", .url = "https://x/"}},
                                 .version = "1.0"});
    ExtensionManifestStore::writeManifest(manifest, file);
    // Keys are sorted, slashes are escaped and there is no final newline. The comparison is byte
    // for byte, so any change of formatting shows up here.
    EXPECT_EQ(files::readFile(file), R"({
  "actions": [
    {
      "id": "a",
      "url": "https:\/\/x\/"
    }
  ],
  "identifier": "pkg",
  "name": "Tool",
  "version": "1.0"
})");
    EXPECT_EQ(ExtensionManifestStore::readManifest(file), manifest);
    // The target folder is not created on demand; writing into a missing one throws.
    EXPECT_THROW(ExtensionManifestStore::writeManifest(manifest, extensions_ / "absent" / "velloq.json"),
                 Error);
}

TEST_F(ExtensionManifestStoreTest, ConcurrentWritersNeverExposeAPartialFile) {
    const auto folder = extensions_ / "busy";
    const auto file = folder / "velloq.json";
    fs::create_directories(folder);
    // The file must exist before the reader starts, or its first reads would count as unreadable.
    ExtensionManifestStore::writeManifest(ExtensionMetadata::make({.identifier = "pkg", .name = "start"}),
                                          file);

    std::atomic<bool> done{false};
    std::atomic<int> unreadable{0};
    std::thread reader([&] {
        while (!done) {
            if (!ExtensionManifestStore::readManifest(file)) ++unreadable;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        // The loop variable w is captured by value because it changes while the threads run.
        writers.emplace_back([&, w] {
            for (int i = 0; i < 25; ++i) {
                // Sizes run from 50 actions (w = 0, i = 0) to 104 (w = 3, i = 24), so successive
                // files differ in length and a mixed or cut-off one is likely to fail to parse.
                std::vector<ExtensionActionMetadata> actions(
                    std::size_t(50 + w * 10 + i), ExtensionActionMetadata{.url = "https://example.com"});
                ExtensionManifestStore::writeManifest(
                    ExtensionMetadata::make(
                        {.identifier = "pkg", .name = "w" + std::to_string(w), .actions = actions}),
                    file);
            }
        });
    }
    for (auto& writer : writers) writer.join();
    // Set after the writers have been joined, so the reader keeps polling through all 100 writes.
    done = true;
    reader.join();
    EXPECT_EQ(unreadable.load(), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);  // no temporary file left behind
}

}  // namespace
}  // namespace core
