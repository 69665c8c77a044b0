#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Core/Selection/Constants.hpp"
#include "Support/TestEnvironment.hpp"

namespace fs = std::filesystem;
using core::Constants;

TEST(ConstantsTest, PathSafety) {
    const auto base = testsupport::home() / "B";
    fs::create_directories(base / "inner");
    fs::create_directories(testsupport::home() / "B-other");
    fs::create_directories(testsupport::home() / "outside");
    fs::create_directory_symlink(testsupport::home() / "outside", base / "escape");

    struct Case {
        const char* name;
        fs::path destination;
        bool safe;
    };
    const Case cases[] = {
        {"the base itself", base, true},
        {"base with trailing slash", base.string() + "/", true},
        {"file below", base / "inner" / "file.txt", true},
        {"file that does not exist yet, two levels down", base / "new" / "deeper" / "f", true},
        {"sibling that extends the name", testsupport::home() / "B-other" / "f", false},
        {"leaving through ..", base / "inner" / ".." / ".." / "outside" / "f", false},
        {"dot-dot that stays inside", base / "inner" / ".." / "f", true},
        {"symbolic link inside pointing out", base / "escape" / "f", false},
        {"parent of base", testsupport::home(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Constants::isPathSafe(c.destination, base), c.safe);
    }
}

TEST(ConstantsTest, ExtensionDataDirectoryNames) {
    struct Case {
        const char* name;
        std::string identifier;
        std::string folder;
    };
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
        auto folder = Constants::extensionDataDirectory(c.identifier, false);
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, Constants::extensionDataRoot() / c.folder);
        EXPECT_FALSE(fs::exists(*folder));
    }
}

TEST(ConstantsTest, ExtensionDataDirectoryIsCreatedPrivate) {
    auto folder = Constants::extensionDataDirectory("com.example.tool", true);
    ASSERT_TRUE(folder);
    struct stat st{};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(*folder, testsupport::home() / ".quorinaction" / "data" / "com.example.tool");

    // A file where the root folder should be makes creation fail, reported as nothing.
    Constants::extensionDataRootOverride = testsupport::home() / "blocked";
    { std::ofstream(testsupport::home() / "blocked") << "x"; }
    EXPECT_EQ(Constants::extensionDataDirectory("x", true), std::nullopt);
    Constants::extensionDataRootOverride.reset();
}

TEST(ConstantsTest, OutputsOverride) {
    const auto expected = testsupport::home() / ".quorinaction" / "cache" / "outputs";
    EXPECT_EQ(Constants::outputsDirectory(), expected);
    Constants::outputsDirectoryOverride = fs::path("/elsewhere");
    EXPECT_EQ(Constants::outputsDirectory(), fs::path("/elsewhere"));
    Constants::outputsDirectoryOverride.reset();
    EXPECT_EQ(Constants::outputsDirectory(), expected);
    EXPECT_EQ(Constants::rulesFileURL(), testsupport::home() / ".quorinaction" / "rules.json");
}

TEST(ConstantsTest, QueryValueCharacters) {
    for (char c : std::string("azAZ09-._~/")) EXPECT_TRUE(Constants::queryValueAllowed(c)) << c;
    for (char c : std::string("%:#[]@!$&'()*+,;=? ")) EXPECT_FALSE(Constants::queryValueAllowed(c)) << c;
}
