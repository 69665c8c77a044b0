/*
 * Covers script path checks in two stages: a judgement on the text alone, then resolution against
 * a real folder, where links and file types matter too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Core/Extensions/Manifest/ScriptPathResolver.hpp"
#include "Support/TestEnvironment.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

TEST(ScriptPathResolverTest, JudgesValuesWithoutTheDisk) {
    // ".." is fine while the path stays inside: "a/../run.sh" ends at run.sh, and "x.." is an
    // ordinary name.
    const std::string_view safe[] = {"run.sh", "./run.sh", "lib/run.sh", "a/../run.sh", "a b/c.sh", "x.."};
    for (auto value : safe) {
        SCOPED_TRACE(value);
        EXPECT_TRUE(ScriptPathResolver::isSafeRelativePath(value));
    }
    // Paths that end at the folder itself, such as "a/..", are refused too. The explicit lengths
    // keep the NUL bytes in the views; built from a plain literal, they would stop at the first
    // one.
    const std::string_view unsafe[] = {
        "",
        "../run.sh",
        "/bin/sh",
        "~/run.sh",
        "~run.sh",
        "a:b",
        ".",
        "a/..",
        "./",
        "a/../..",
        "a/../../x",
        std::string_view("run.sh\0../../x", 15),
        std::string_view("\0", 1),
    };
    for (auto value : unsafe) {
        SCOPED_TRACE(std::string(value));
        EXPECT_FALSE(ScriptPathResolver::isSafeRelativePath(value));
    }
}

class ScriptPathResolverFolderTest : public ::testing::Test {
  protected:
    // Clears leftovers first, because creating a link fails if its name already exists. Link
    // targets are relative to the link's own folder, so "../outside.sh" lands beside the package.
    void SetUp() override {
        root_ = testsupport::home() / "resolver";
        package_ = root_ / "pkg";
        fs::remove_all(root_);
        fs::create_directories(package_ / "lib");
        std::ofstream(package_ / "run.sh") << "echo hi";
        std::ofstream(package_ / "lib" / "tool.sh") << "echo tool";
        std::ofstream(root_ / "outside.sh") << "echo out";
        fs::create_symlink("lib/tool.sh", package_ / "inner-link.sh");
        fs::create_symlink("../outside.sh", package_ / "escape-link.sh");
        fs::create_directory_symlink("..", package_ / "up");
        ASSERT_EQ(::mkfifo((package_ / "pipe").c_str(), 0600), 0);
    }

    fs::path root_;
    fs::path package_;
};

// An accepted path comes back as package plus value, not canonicalised: "./" stays, and
// inner-link.sh is returned under its own name, not its target's.
TEST_F(ScriptPathResolverFolderTest, ResolvesRegularFilesInsideThePackageOnly) {
    struct Case {
        const char* value;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"run.sh", package_ / "run.sh"},
        {"./lib/tool.sh", package_ / "./lib/tool.sh"},
        {"inner-link.sh", package_ / "inner-link.sh"},
        {"escape-link.sh", std::nullopt},  // a link that leaves the package
        {"up/outside.sh", std::nullopt},   // a linked folder that leaves the package
        {"../outside.sh", std::nullopt},
        {"lib", std::nullopt},   // a folder
        {"pipe", std::nullopt},  // not a regular file
        {"missing.sh", std::nullopt},
        {".", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ScriptPathResolver::resolve(c.value, package_), c.expected);
    }
}

}  // namespace
}  // namespace core
