/*
 * Checks URL parsing, query encoding in both directions, and the file helpers for private folders,
 * atomic replacement and containment. On the URL side the point is that delimiters are found
 * before percent-decoding, so an escaped one stays part of its value. The file tests work on real
 * folders and links below the test home, since modes, leftovers and link targets show on disk
 * alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Core/System/Error.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/URL.hpp"
#include "Support/TestEnvironment.hpp"

TEST(URLTest, PartsAndQueryItems) {
    auto url = core::URL::parse("HTTPS://user@example.com:8080/a%20b?q=x%26y&flag&e=#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "example.com");
    EXPECT_EQ(url->port(), 8080);
    EXPECT_EQ(url->path(), "/a b");
    EXPECT_EQ(url->fragment(), "frag");
    // The query is split at "&" before it is decoded, so "%26" ends up inside the value. "flag"
    // has no "=" and gives no value at all, while "e=" gives an empty one.
    const std::vector<core::URLQueryItem> items = {{"q", "x&y"}, {"flag", std::nullopt}, {"e", ""}};
    EXPECT_EQ(url->queryItems(), items);

    // parse does not repair its input: a raw space, an escape without hex digits and an empty text
    // are refused. fileURL below does the escaping itself.
    EXPECT_FALSE(core::URL::parse("has space"));
    EXPECT_FALSE(core::URL::parse("bad%zz"));
    EXPECT_FALSE(core::URL::parse(""));
    EXPECT_EQ(core::URL::fileURL("/tmp/a b.txt").string(), "file:///tmp/a%20b.txt");
    EXPECT_EQ(core::URL::fileURL("/tmp/a b.txt").filePath(), "/tmp/a b.txt");
}

TEST(URLTest, QueryValueEncodingRoundTrips) {
    const std::string value = "a&b=c+d#e%f/g h\xC3\xA9";
    const auto encoded = core::url::encodeQueryValue(value);
    // "+" is escaped because form decoding reads it as a space, the slash may stand in a query as
    // it is, and the accented letter becomes one escape for each of its two bytes.
    EXPECT_EQ(encoded, "a%26b%3Dc%2Bd%23e%25f/g%20h%C3%A9");
    EXPECT_EQ(core::url::percentDecode(encoded), value);
    auto url = core::URL::parse("x://h?" + core::url::buildQuery({{"m", value}}));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->queryItems().at(0).value, value);
}

TEST(FilesTest, AtomicWriteIsPrivateAndReplaces) {
    const auto folder = testsupport::home() / "a" / "b";
    core::files::createDirectories(folder);
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const auto file = folder / "f.json";
    core::files::atomicWrite(file, "one");
    core::files::atomicWrite(file, "two");
    EXPECT_EQ(core::files::readFile(file), "two");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // no temporary left

    // The folder of the file has to exist already; atomicWrite does not create it and throws.
    EXPECT_THROW(core::files::atomicWrite(testsupport::home() / "missing" / "f", "x"), core::Error);
    EXPECT_EQ(core::files::expandTilde("~/x"), testsupport::home() / "x");
    EXPECT_TRUE(core::files::isWithin(testsupport::home() / "a" / ".." / "a" / "b", testsupport::home() / "a"));
}

namespace fs = std::filesystem;

TEST(FilesTest, IsWithinResolvesLinksAndDotDot) {
    const auto base = testsupport::home() / "B";
    fs::create_directories(base / "inner");
    // Its name starts with that of the base, so comparing the paths as plain strings would take it
    // for a folder inside.
    fs::create_directories(testsupport::home() / "B-other");
    fs::create_directories(testsupport::home() / "outside");
    // By its text, "B/escape/f" lies below the base; followed through the link, it is "outside/f".
    fs::create_directory_symlink(testsupport::home() / "outside", base / "escape");

    struct Case {
        const char* name;
        fs::path destination;
        bool safe;
    };
    // Two ".." after "inner" climb out of the base to "outside", and one stays within it. The path
    // "new/deeper/f" has to be judged although none of its three parts exists.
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
        EXPECT_EQ(core::files::isWithin(c.destination, base), c.safe);
    }
}

TEST(URLTest, QueryValueCharacters) {
    // These are samples of the unreserved characters of RFC 3986, plus the slash that
    // encodeQueryValue leaves alone. The next line holds what has to be escaped, the percent sign
    // included.
    for (char c : std::string("azAZ09-._~/")) EXPECT_TRUE(core::url::isQueryValueAllowed(c)) << c;
    for (char c : std::string("%:#[]@!$&'()*+,;=? ")) EXPECT_FALSE(core::url::isQueryValueAllowed(c)) << c;
}
