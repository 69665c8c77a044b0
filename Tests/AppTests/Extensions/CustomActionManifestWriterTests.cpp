/*
 * Checks how a custom action becomes an extension manifest, first in memory and then on disk. The
 * metadata call is compared as JSON for each kind of action. The write call must leave a private
 * velloq.json in a folder named after the action's identifier, and the manifest store and action
 * factory then load that file back. Identifiers that cannot serve as a plain folder name must
 * throw and leave nothing outside the extensions folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Json.hpp"
#include "QuorinAction/Extensions/CustomActionManifestWriter.hpp"
#include "QuorinAction/Extensions/DefaultActionFactory.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using app::CustomActionManifestWriter;
using core::json::Json;

// The title and icon are fixed here and appear again in the expected JSON of the first test, so
// both places must change together.
core::CustomAction customAction(const std::string& id, core::CustomActionType type) {
    return core::CustomAction(nullptr, id, "My Action", "symbol(star)", std::move(type));
}

// Uses lstat, so a symbolic link would report its own mode and not its target's. The struct starts
// zeroed, so a failed call gives 0, which matches none of the expected modes.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(CustomActionManifestWriterTest, EachKindWritesItsTypeAndPayloadAndNothingElse) {
    struct Row {
        const char* name;
        core::CustomActionType type;
        Json expectedEntry;
    };
    // Each row lists only the members its kind adds. The shell flag and the last JavaScript flag
    // have no member in the expected JSON, while async is written even when false.
    const std::vector<Row> rows = {
        {"url", core::CustomActionType::openURL("https://e.com/?q={text}"),
         {{"type", "url"}, {"url", "https://e.com/?q={text}"}}},
        {"snippet", core::CustomActionType::textSnippet("Hi {text}"), {{"type", "textsnippet"}, {"scriptCode", "Hi {text}"}}},
        {"shell", core::CustomActionType::shellScript("tr a-z A-Z", false), {{"type", "shell"}, {"scriptCode", "tr a-z A-Z"}}},
        {"javascript", core::CustomActionType::javaScript("main", false, true),
         {{"type", "javascript"}, {"scriptCode", "main"}, {"async", false}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto manifest = CustomActionManifestWriter::metadata(customAction("custom.ABC", row.type)).toJson();
        Json entry = {{"id", "custom.ABC"}, {"title", "My Action"}, {"icon", "symbol(star)"}};
        entry.update(row.expectedEntry);
        const Json expected = {{"identifier", "custom.ABC"}, {"name", "My Action"}, {"actions", Json::array({entry})}};
        // Whole documents are compared, so an extra member fails the test just as a missing one
        // does.
        EXPECT_EQ(manifest, expected);
    }
}

TEST(CustomActionManifestWriterTest, WritesOnePrivatePackageFolderAndRefusesIdentifiersThatAreNoFolderName) {
    const auto folder = testsupport::home() / "writer" / "extensions";
    // Clearing the parent as well means the writer has to create the extensions folder itself, so
    // the modes checked below are its own work.
    fs::remove_all(folder.parent_path());
    const auto action = customAction("custom.1", core::CustomActionType::shellScript("wc -w", false));
    const auto file = CustomActionManifestWriter::write(action, folder);
    EXPECT_EQ(file, folder / "custom.1" / "velloq.json");
    EXPECT_EQ(CustomActionManifestWriter::write(action, folder), file);  // the same file again
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "custom.1"), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    const auto text = core::files::readRegularFile(file).value();
    EXPECT_NE(text.find("\n"), std::string::npos);  // pretty
    EXPECT_LT(text.find("\"actions\""), text.find("\"identifier\""));  // sorted keys

    // Loaded back, a shell action always replaces the selection.
    core::ShellProcessRunner runner;
    const app::DefaultActionFactory factory({
        .optionStore = nullptr,
        .javaScript = {},
        .customActions = std::make_shared<const core::CustomActionServices>(
            core::CustomActionServices{runner, core::SystemPaths::forCurrentUser()}),
    });
    const auto manifest = core::ExtensionManifestStore::decodeManifestFile(file);
    // The cast does no unwrapping, so it succeeds only if the factory returns a CustomAction
    // without any decoration around it.
    const auto loaded = std::dynamic_pointer_cast<const core::CustomAction>(
        factory.createAction(manifest.actions.at(0), manifest, file.parent_path(), 0));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->id(), "custom.1");
    EXPECT_EQ(loaded->type(), core::CustomActionType::shellScript("wc -w", true));

    fs::create_directories(folder.parent_path() / "elsewhere");
    fs::create_symlink(folder.parent_path() / "elsewhere", folder / "custom.link");
    // The explicit length keeps the NUL inside the string; built from the literal alone it would
    // end at "a", an acceptable name. The last identifier names a link to an existing folder,
    // where a write that followed it would succeed.
    for (const auto& id : std::vector<std::string>{"", ".", "..", "../escape", "a/b", std::string("a\0b", 3), "custom.link"}) {
        SCOPED_TRACE(id);
        EXPECT_THROW(CustomActionManifestWriter::write(customAction(id, core::CustomActionType::textSnippet("x")), folder),
                     core::Error);
    }
    EXPECT_TRUE(fs::is_empty(folder.parent_path() / "elsewhere"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escape"));
    fs::remove_all(folder.parent_path());
}

}  // namespace
