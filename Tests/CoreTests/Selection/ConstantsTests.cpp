#include <gtest/gtest.h>

#include <filesystem>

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

TEST(ConstantsTest, QueryValueCharacters) {
    for (char c : std::string("azAZ09-._~/")) EXPECT_TRUE(Constants::queryValueAllowed(c)) << c;
    for (char c : std::string("%:#[]@!$&'()*+,;=? ")) EXPECT_FALSE(Constants::queryValueAllowed(c)) << c;
}
