/*
 * Checks how the application's folder layout follows from the home folder and the XDG variables,
 * and how an extension's identifier becomes a folder name. Paths are compared as plain values
 * first, because building them must leave the disk as it was; the last test then asks for a
 * directory to be created and reads its mode back. The home folder is shared with other tests of
 * the process, so the first test compares with what was there beforehand instead of expecting an
 * empty home.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Core/System/SystemPaths.hpp"
#include "Support/TestEnvironment.hpp"

namespace fs = std::filesystem;
using core::SystemPaths;

TEST(SystemPathsTest, TheCurrentUsersFoldersFollowHomeAndTheXDGVariables) {
    const auto home = testsupport::home();
    // Other tests of the process may have made these folders already.
    const auto appFolder = home / ".quorinaction";
    // The variable has to be set by the test environment: getenv gives a null pointer for an unset
    // one, and a path must not be built from that.
    const auto temporary = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "velloq";
    const bool appFolderWas = fs::exists(appFolder);
    const bool temporaryWas = fs::exists(temporary);
    const auto paths = SystemPaths::forCurrentUser();
    struct Case {
        const char* name;
        fs::path actual;
        fs::path expected;
    };
    const Case cases[] = {
        {"rules", paths.rulesFile, home / ".quorinaction" / "rules.json"},
        {"secrets", paths.secretsFile, home / ".quorinaction" / "secrets.json"},
        {"extensions", paths.extensionsDirectory, home / ".quorinaction" / "extensions"},
        {"custom icons", paths.customIconsDirectory, home / ".quorinaction" / "custom_icons"},
        {"outputs", paths.outputsDirectory, home / ".quorinaction" / "cache" / "outputs"},
        {"extension data", paths.extensionDataRoot, home / ".quorinaction" / "data"},
        {"configuration", paths.configurationDirectory, fs::path(std::getenv("XDG_CONFIG_HOME")) / "QuorinAction"},
        {"logs", paths.logDirectory, fs::path(std::getenv("XDG_STATE_HOME")) / "QuorinAction"},
        {"app folder", paths.appFolder, appFolder},
        {"temporary", paths.temporaryDirectory, temporary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    // Making the object creates nothing.
    EXPECT_EQ(fs::exists(appFolder), appFolderWas);
    EXPECT_EQ(fs::exists(temporary), temporaryWas);

    // With a home given outright, the XDG variables of the process play no part: temporary files
    // go to .cache/velloq/tmp below that home, not to XDG_RUNTIME_DIR.
    const auto elsewhere = SystemPaths::under("/srv/u");
    EXPECT_EQ(elsewhere.outputsDirectory, fs::path("/srv/u/.quorinaction/cache/outputs"));
    EXPECT_EQ(elsewhere.configurationDirectory, fs::path("/srv/u/.config/QuorinAction"));
    EXPECT_EQ(elsewhere.temporaryDirectory, fs::path("/srv/u/.cache/velloq/tmp"));
}

TEST(SystemPathsTest, ExtensionDataDirectoryNames) {
    const auto paths = SystemPaths::forCurrentUser();
    struct Case {
        const char* name;
        std::string identifier;
        std::string folder;
    };
    // The name is joined to the data root, so an empty identifier would give the root itself and
    // ".." its parent; the added "_" keeps both below it.
    const Case cases[] = {
        {"plain identifier", "com.example.tool-1", "com.example.tool-1"},
        {"slash and space", "a/b c", "a_b_c"},
        {"empty", "", "_"},
        {"dots only", "..", "_.."},
        {"accented letters, one _ per scalar", "caf\xC3\xA9.r\xC3\xA9sum\xC3\xA9", "caf_.r_sum_"},
        {"combining mark is its own scalar", "e\xCC\x81", "e_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto folder = paths.extensionDataDirectory(c.identifier, false);
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, paths.extensionDataRoot / c.folder);
        // Passing false asks for the path alone, so no folder may appear.
        EXPECT_FALSE(fs::exists(*folder));
    }
}

TEST(SystemPathsTest, ExtensionDataDirectoryIsCreatedPrivate) {
    auto paths = SystemPaths::forCurrentUser();
    auto folder = paths.extensionDataDirectory("com.example.tool", true);
    ASSERT_TRUE(folder);
    struct stat st{};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    // The mask drops the file type bits that st_mode carries beside the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(*folder, testsupport::home() / ".quorinaction" / "data" / "com.example.tool");

    // A file where the root folder should be makes creation fail, reported as nothing.
    paths.extensionDataRoot = testsupport::home() / "blocked";
    { std::ofstream(testsupport::home() / "blocked") << "x"; }
    // No folder can be made below a regular file, and the caller gets an empty optional for that,
    // not an exception.
    EXPECT_EQ(paths.extensionDataDirectory("x", true), std::nullopt);
}
