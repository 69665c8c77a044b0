/*
 * Checks how free-form icon text becomes an `ActionIcon`, and that a path taken from such text
 * can't leave its package or name something unreadable as an image. A fixture builds a scratch
 * package folder on disk before a test and deletes it afterwards, since links, pipes and folders
 * have to exist to be told apart. The tables feed text through `ActionIcon::resolve` and compare
 * whole icons. Two fallbacks recur: the "plus" symbol, and a symbol that carries the given text
 * itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Core/Actions/ActionIcon.hpp"
#include "Core/System/SystemPaths.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using namespace core;
namespace fs = std::filesystem;

class ActionIconResolve : public testing::Test {
  protected:
    void SetUp() override {
        package_ = fs::path(testing::TempDir()) / "pkg";
        fs::create_directories(package_ / "icons");
    }
    // `remove_all` deletes symbolic links without following them, so the links to `/etc` and
    // `/dev/zero` go while their targets stay.
    void TearDown() override { fs::remove_all(package_); }

    fs::path package_;
    // This fixture puts no files in the folder, so the "logo.png" cases resolve by name alone.
    const fs::path customIcons_ = SystemPaths::under(testsupport::home()).customIconsDirectory;
};

TEST_F(ActionIconResolve, TextForms) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        ActionIcon expected;
    };
    // Outer blanks are trimmed, but those inside the parentheses stay. A "custom:" name must be a
    // bare file name, or the result is "plus". `%20` in a file URL is decoded, giving `/opt/i
    // con.png`; with a raw space the URL doesn't parse and the text ends up as a symbol.
    const Case cases[] = {
        {"absent", std::nullopt, ActionIcon::symbol("plus")},
        {"blank", " \n\t ", ActionIcon::symbol("plus")},
        {"symbol form", " symbol(star.fill) ", ActionIcon::symbol("star.fill")},
        {"empty symbol form", "symbol()", ActionIcon::symbol("")},
        {"symbol form keeps inner spaces", "symbol( a )", ActionIcon::symbol(" a ")},
        {"unclosed symbol form", "symbol(star", ActionIcon::symbol("symbol(star")},
        {"custom icon", "custom: logo.png", ActionIcon::local(customIcons_ / "logo.png")},
        {"custom parent", "custom:../x.png", ActionIcon::symbol("plus")},
        {"custom sub-folder", "custom:a/b.png", ActionIcon::symbol("plus")},
        {"custom dot dot", "custom:..", ActionIcon::symbol("plus")},
        {"custom nothing", "custom:", ActionIcon::symbol("plus")},
        {"absolute path outside every folder", "/usr/share/icons/x.png",
         ActionIcon::local("/usr/share/icons/x.png")},
        {"file URL", "file:///opt/i%20con.png", ActionIcon::local("/opt/i con.png")},
        {"unparsable file URL tried as image name", "file:///a b.png", ActionIcon::symbol("file:///a b.png")},
        {"web image", "https://example.com/i.png", ActionIcon::url(*URL::parse("https://example.com/i.png"))},
        {"unparsable web URL", "http://a b", ActionIcon::symbol("http://a b")},
        {"bare image name", "logo.png", ActionIcon::local(customIcons_ / "logo.png")},
        {"upper-case suffix", "LOGO.PNG", ActionIcon::local(customIcons_ / "LOGO.PNG")},
        {"image path without base", "icons/tool.svg", ActionIcon::symbol("icons/tool.svg")},
        {"plain symbol name", "bolt.circle", ActionIcon::symbol("bolt.circle")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ActionIcon::resolve(c.text, customIcons_), c.expected);
    }
}

TEST_F(ActionIconResolve, ImagePathsStayInsideThePackage) {
    EXPECT_EQ(ActionIcon::resolve("icons/tool.svg", customIcons_, package_),
              ActionIcon::local(package_ / "icons/tool.svg"));
    // The path climbs out of the package, so it is refused with its own text as the symbol, the
    // same answer as with no package at all.
    EXPECT_EQ(ActionIcon::resolve("../../etc/x.png", customIcons_, package_), ActionIcon::symbol("../../etc/x.png"));
    EXPECT_EQ(ActionIcon::resolve("../../etc/x.png", customIcons_), ActionIcon::symbol("../../etc/x.png"));

    // A link inside the package that points out of it is refused as well.
    fs::create_directory_symlink("/etc", package_ / "icons" / "escape");
    // By its spelling this path lies within the package. Only following the link shows that it
    // leads to `/etc/x.png`.
    EXPECT_EQ(ActionIcon::resolve("icons/escape/x.png", customIcons_, package_), ActionIcon::symbol("icons/escape/x.png"));
}

TEST_F(ActionIconResolve, PathsNamingAnythingButARegularFileAreRefused) {
    // Drawing the icon reads the file: a device or a pipe would block or never end.
    ASSERT_EQ(::mkfifo((package_ / "icons" / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", package_ / "icons" / "zero.png");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // `resolve` looks at it.
    std::ofstream(package_ / "icons" / "real.png") << "png";
    struct Case {
        const char* name;
        std::string text;
        ActionIcon expected;
    };
    // Refused absolute paths and file URLs give "plus", while a refused relative path keeps its
    // text. A missing file is no reason to refuse: `/nowhere/x.png` stays a local icon.
    const Case cases[] = {
        {"device", "/dev/zero", ActionIcon::symbol("plus")},
        {"device as a file URL", "file:///dev/zero", ActionIcon::symbol("plus")},
        {"folder", package_.string(), ActionIcon::symbol("plus")},
        {"pipe", (package_ / "icons/pipe.png").string(), ActionIcon::symbol("plus")},
        {"link to a device", (package_ / "icons/zero.png").string(), ActionIcon::symbol("plus")},
        {"pipe inside the package", "icons/pipe.png", ActionIcon::symbol("icons/pipe.png")},
        {"regular file", (package_ / "icons/real.png").string(),
         ActionIcon::local(package_ / "icons/real.png")},
        {"missing file is kept", "/nowhere/x.png", ActionIcon::local("/nowhere/x.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ActionIcon::resolve(c.text, customIcons_, package_), c.expected);
    }
}

TEST(ActionIcon, SymbolNameOnlyForSymbols) {
    EXPECT_EQ(ActionIcon::symbol("star").symbolName(), "star");
    EXPECT_EQ(ActionIcon::text("A").symbolName(), std::nullopt);
    EXPECT_EQ(ActionIcon::local("/a.png").symbolName(), std::nullopt);
    // The kind of icon counts in the comparison, not just the string it holds.
    EXPECT_NE(ActionIcon::symbol("a"), ActionIcon::text("a"));
}

}  // namespace
