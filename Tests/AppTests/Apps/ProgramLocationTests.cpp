// Where Velloq runs from, and the login item and link handler entries following an installed copy.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Core/System/Files.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "QuorinAction/Apps/DesktopEntry.hpp"
#include "QuorinAction/Apps/ProgramLocation.hpp"
#include "QuorinAction/Links/XdgLinkHandlerEntry.hpp"
#include "QuorinAction/LoginItem/LaunchAtLoginManager.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using app::DesktopEntry;
using app::ProgramLocation;
using app::XdgAutostartLoginItem;
using app::XdgLinkHandlerEntry;

// A copy counts as a build tree when its libraries lie in the executable's own folder, compared as
// real folders rather than as path text.
TEST(ProgramLocationTest, LibrariesBesideTheExecutableMeanABuildTree) {
    const auto root = testsupport::home() / "locations";
    // Only folders are made, no executable files, so the answer must come from the folders alone.
    // "missing" is left out on purpose: a library folder that does not exist means no build tree,
    // not an error.
    for (const auto* folder : {"build/Sources/QuorinAction", "usr/bin", "usr/lib/velloq"}) fs::create_directories(root / folder);
    fs::create_directory_symlink(root / "build", root / "linked-build");
    const struct {
        const char* executable;
        const char* libraries;
        bool buildTree;
    } cases[] = {
        {"build/Sources/QuorinAction/velloq", "build/Sources/QuorinAction", true},
        {"build/Sources/QuorinAction/velloq", "linked-build/Sources/QuorinAction", true},  // same folder by another path
        {"usr/bin/velloq", "usr/lib/velloq", false},
        {"usr/bin/velloq", "usr/bin/../lib/velloq", false},
        {"usr/bin/velloq", "missing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.executable) + " with " + c.libraries);
        const auto location = ProgramLocation::of(root / c.executable, root / c.libraries);
        EXPECT_EQ(location.isBuildTree, c.buildTree);
        // The executable is kept as it was given, because this path is what the login item and
        // link entries are later made to name.
        EXPECT_EQ(location.executable, root / c.executable);
    }
    // This test program loaded the application library from the build folder, beside no launcher.
    EXPECT_EQ(ProgramLocation::libraryFolder(), fs::path(VELLOQ_EXECUTABLE).parent_path());
}

// The whole text is compared, so a lost comment, a reordered key or a change in another group
// shows up. Exec[de] is a different key from Exec and must stay, while "Exec = " with spaces is
// the same key and comes back as "Exec=".
TEST(DesktopEntryTest, ReplacingAValueKeepsEveryOtherLine) {
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"replaced in place, other groups and localised keys kept",
         "# made by make run\n[Desktop Entry]\nName=Velloq\nExec[de]=old\nExec = /build/velloq %u\nIcon=velloq\n"
         "[Desktop Action x]\nExec=other\n",
         "# made by make run\n[Desktop Entry]\nName=Velloq\nExec[de]=old\nExec=/usr/bin/velloq\\\\ %u\nIcon=velloq\n"
         "[Desktop Action x]\nExec=other\n"},
        {"added at the end of the group that lacks it", "[Desktop Entry]\nName=Velloq\n[Other]\nExec=x\n",
         "[Desktop Entry]\nName=Velloq\nExec=/usr/bin/velloq\\\\ %u\n[Other]\nExec=x\n"},
        {"added to a last group without a final line feed", "[Desktop Entry]\nName=Velloq",
         "[Desktop Entry]\nName=Velloq\nExec=/usr/bin/velloq\\\\ %u\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The C++ literal holds one backslash before the space. The file must hold two, since a
        // backslash is escaped when written, and parsing has to turn them back into one; the two
        // checks below cover both directions.
        const auto replaced = DesktopEntry::replacingValue(c.text, "Exec", "/usr/bin/velloq\\ %u");
        EXPECT_EQ(replaced, c.expected);
        EXPECT_EQ(DesktopEntry::parse(replaced)->value("Exec"), "/usr/bin/velloq\\ %u");
    }
}

// Plays a program start against entry files on disk: a test leaves entries naming one copy, calls
// follow() as another copy, and reads back what the files now say.
class FollowProgramLocationTest : public testing::Test {
  protected:
    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root);
    }

    // The entries `make run` left for a build folder's copy.
    void writeBuildTreeEntries() {
        // Written through the real login item class, so the test starts from the very form that
        // followProgramLocation meets later.
        XdgAutostartLoginItem(autostart, built).registerItem();
        fs::create_directories(links.parent_path());
        // This entry is written by hand with a MimeType line, which has to survive the change of
        // Exec, and with mode 0644, which the first test checks after the rewrite.
        core::files::atomicWrite(links,
                                 "[Desktop Entry]\nType=Application\nName=Velloq\nExec=" + built.string() +
                                     " %u\nMimeType=x-scheme-handler/quorinaction;\n",
                                 0644);
    }

    // Both objects are built anew for the running copy on each call, so anything remembered
    // between two calls can only come from the files.
    void follow(const ProgramLocation& location) {
        XdgAutostartLoginItem loginItem(autostart, location.executable);
        XdgLinkHandlerEntry linkHandler(links, location.executable);
        app::followProgramLocation(location, loginItem, linkHandler);
    }

    // An entry without an Exec key gives an empty string, which matches none of the expected
    // programs.
    std::string exec(const fs::path& entry) { return DesktopEntry::read(entry).value().value("Exec").value_or(""); }

    // The paths below are built from root, and members are initialised in the order of their
    // declaration, so root has to stay first.
    const fs::path root = testsupport::home() / "follow";
    const fs::path autostart = root / "config/autostart/velloq.desktop";
    const fs::path links = root / "data/applications/velloq.desktop";
    const fs::path built = root / "clone/build/release/Sources/QuorinAction/velloq";
    // The space forces quoting in Exec: the program must be put in quotes, with %u left outside
    // them as a separate argument.
    const fs::path installed = root / "prefix with space/bin/velloq";
};

TEST_F(FollowProgramLocationTest, AnInstalledCopyMakesTheLoginItemAndTheLinkHandlerStartIt) {
    writeBuildTreeEntries();
    testsupport::ScopedLogRecording log;
    follow({installed, false});
    EXPECT_EQ(exec(autostart), DesktopEntry::execProgram(installed));
    EXPECT_EQ(exec(links), "\"" + installed.string() + "\" %u");
    const auto linkEntry = DesktopEntry::read(links).value();
    EXPECT_EQ(linkEntry.value("MimeType"), "x-scheme-handler/quorinaction;");  // the rest kept
    struct stat info {};
    ASSERT_EQ(::stat(links.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions, which a rewrite
    // must not narrow.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_TRUE(log->contains("shell", core::LogLevel::notice, "The login item now starts " + installed.string()));
    EXPECT_TRUE(log->contains("shell", core::LogLevel::notice, "Links now open " + installed.string()));

    // Once they name it, nothing is written again.
    log->clear();
    // Clearing the log and noting the time separate the second call from the first: an unchanged
    // time and an empty log together show that it neither wrote nor announced anything.
    const auto written = fs::last_write_time(links);
    follow({installed, false});
    EXPECT_EQ(fs::last_write_time(links), written);
    EXPECT_TRUE(log->entries().empty());
}

// The running copy differs from the one in the entries, just as in the installed case; only the
// build tree flag keeps them from being rewritten, leaving a single notice to say so.
TEST_F(FollowProgramLocationTest, ABuildTreeKeepsTheEntriesAndSaysWhereItRuns) {
    writeBuildTreeEntries();
    const auto other = root / "other-clone/build/Sources/QuorinAction/velloq";
    testsupport::ScopedLogRecording log;
    follow({other, true});
    EXPECT_EQ(exec(autostart), built.string());
    EXPECT_EQ(exec(links), built.string() + " %u");
    EXPECT_TRUE(log->contains("shell", core::LogLevel::notice,
                              "Velloq runs from a build tree (" + other.string() +
                                  "): the login item and links start this copy"));
}

TEST_F(FollowProgramLocationTest, WhatTheUserSwitchedOffOrNeverHadStaysSo) {
    // No entries at all: none is made (the installed tree's own entry handles links).
    follow({installed, false});
    EXPECT_FALSE(fs::exists(autostart));
    EXPECT_FALSE(fs::exists(links));

    // A login item switched off stays off and untouched.
    writeBuildTreeEntries();
    // Exec still names the build folder's copy, so without Hidden=true this entry would be
    // redirected. Comparing the whole file shows that not even its formatting was touched.
    const std::string off = "[Desktop Entry]\nType=Application\nExec=" + built.string() + "\nHidden=true\n";
    core::files::atomicWrite(autostart, off);
    follow({installed, false});
    EXPECT_EQ(core::files::readFile(autostart), off);
}

}  // namespace
