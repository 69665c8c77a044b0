// The desktop entry that `make run` installs, started for a link the way a desktop without GNOME
// or KDE does it: by xdg-open's generic launcher, and by GIO.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Core/System/Files.hpp"
#include "AppTests/Support/RunProgram.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using apptest::runProgram;

// Waits (at most 10 s) until `file` holds `text` and answers what it holds.
std::string awaitContents(const fs::path& file, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string contents;
    while (std::chrono::steady_clock::now() < deadline) {
        contents = core::files::readFile(file).value_or("");
        if (contents.find(text) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return contents;
}

// xdg-open failed with "Permission denied" outside GNOME and KDE: its generic launcher takes
// the Exec key's first word as it stands, and the entry always quoted the program.
TEST(DesktopEntryInstallTest, XdgOpenAndGioBothStartTheInstalledProgramForALink) {
    const auto home = testsupport::home();
    const struct {
        const char* name;
        const char* folder;
        bool linked;  // started through a link whose path needs no quoting
    } cases[] = {
        {"plain path", "programs", false},
        {"path with a space", "my programs", true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = home / ("desktop-" + std::to_string(++index));
        const auto folder = root / c.folder;
        fs::create_directories(folder);
        const auto received = root / "received";
        const auto program = folder / "velloq";
        core::files::atomicWrite(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + received.string() + "'\n");
        fs::permissions(program, fs::perms::owner_all);
        // A private data and configuration folder, and no desktop environment: xdg-open takes
        // its generic path (it wants a display variable set; nothing connects to it).
        const std::map<std::string, std::string> environment = {
            {"XDG_DATA_HOME", (root / "data").string()},
            {"XDG_CONFIG_HOME", (root / "config").string()},
            {"XDG_DATA_DIRS", (root / "none").string()},
            {"XDG_CONFIG_DIRS", (root / "none").string()},
            {"XDG_CURRENT_DESKTOP", ""},
            {"XDG_SESSION_DESKTOP", ""},
            {"DESKTOP_SESSION", ""},
            {"KDE_FULL_SESSION", ""},
            {"GNOME_DESKTOP_SESSION_ID", ""},
            {"BROWSER", ""},
            {"DISPLAY", ":97"},
        };
        const auto installed = runProgram("/bin/bash", {VELLOQ_SOURCE_DIR "/scripts/install-desktop-entry.sh", program.string()},
                                          environment);
        ASSERT_EQ(installed.status, 0) << installed.err;
        const auto entry = core::files::readFile(root / "data/applications/velloq.desktop").value_or("");
        const auto started = c.linked ? root / "data/velloq/velloq" : program;
        EXPECT_NE(entry.find("\nExec=" + started.string() + " %u\n"), std::string::npos) << entry;

        const std::string viaXdgOpen = "quorinaction://command/pause?via=xdg-open";
        const auto opened = runProgram("/usr/bin/xdg-open", {viaXdgOpen}, environment);
        EXPECT_EQ(opened.status, 0) << opened.err;
        EXPECT_EQ(awaitContents(received, viaXdgOpen), viaXdgOpen + "\n");

        const std::string viaGio = "quorinaction://command/pause?via=gio";
        const auto launched = runProgram("/usr/bin/gio", {"open", viaGio}, environment);
        EXPECT_EQ(launched.status, 0) << launched.err;
        EXPECT_EQ(awaitContents(received, viaGio), viaXdgOpen + "\n" + viaGio + "\n");
    }
}

// Where no path without reserved characters can be had (here the data folder has a space too),
// the entry quotes the program as the desktop-entry format says, and GIO starts it.
TEST(DesktopEntryInstallTest, AProgramThatNeedsQuotingIsQuotedAndEscaped) {
    const auto root = testsupport::home() / "quoted desktop";
    const auto folder = root / "we\"ird $name `b` \\x";
    fs::create_directories(folder);
    const auto received = root / "received";
    const auto program = folder / "velloq";
    core::files::atomicWrite(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + received.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    const std::map<std::string, std::string> environment = {
        {"XDG_DATA_HOME", (root / "data").string()},   {"XDG_CONFIG_HOME", (root / "config").string()},
        {"XDG_DATA_DIRS", (root / "none").string()},   {"XDG_CONFIG_DIRS", (root / "none").string()},
        {"XDG_CURRENT_DESKTOP", ""},
    };
    const auto installed =
        runProgram("/bin/bash", {VELLOQ_SOURCE_DIR "/scripts/install-desktop-entry.sh", program.string()}, environment);
    ASSERT_EQ(installed.status, 0) << installed.err;
    const auto entry = core::files::readFile(root / "data/applications/velloq.desktop").value_or("");
    const std::string quoted = "Exec=\"" + root.string() + "/we\\\\\"ird \\\\$name \\\\`b\\\\` \\\\\\\\x/velloq\" %u\n";
    EXPECT_NE(entry.find(quoted), std::string::npos) << entry;

    const std::string link = "quorinaction://command/pause?via=gio";
    const auto launched = runProgram("/usr/bin/gio", {"open", link}, environment);
    EXPECT_EQ(launched.status, 0) << launched.err;
    EXPECT_EQ(awaitContents(received, link), link + "\n");
}

}  // namespace
