// The Settings window as a user meets it: the real application in a private X server with an
// XEmbed tray and openbox, opened from the tray menu, by a link and by a second launch, closed,
// reopened, and reopened after the application was killed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>

// After Qt: Xlib's macros (None, Status) break Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <memory>
#include <sstream>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Core/System/Files.hpp"
#include "Support/ApplicationLog.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#include "Support/X11Windows.hpp"

namespace {

using testsupport::applicationLog;
using testsupport::applicationLogCount;
using testsupport::DesktopSession;
using namespace std::chrono_literals;

constexpr auto launchLimit = 60s;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

/// The application's desktop as the test drives it: xdotool for the user's hands, Xlib for what
/// the screen shows.
class SettingsDesktop {
public:
    DesktopSession session{{.windowManager = true}};
    Display* display = nullptr;

    ~SettingsDesktop() {
        if (display) XCloseDisplay(display);
    }

    bool start() {
        if (!session.ready()) return false;
        display = XOpenDisplay(nullptr);
        if (!display) return false;
        if (session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}) <= 0) return false;
        return DesktopSession::waitFor([&] { return testsupport::hasSystemTray(display); });
    }

    pid_t launch(const std::string& executable = VELLOQ_EXECUTABLE) {
        const auto shown = applicationLogCount("Tray icon shown");
        const auto pid = session.spawn({executable});
        if (pid > 0 && DesktopSession::waitFor([&] { return applicationLogCount("Tray icon shown") > shown; }, 30s) &&
            DesktopSession::waitFor([&] { return iconWindow().has_value(); }, 20s)) {
            return pid;
        }
        return -1;
    }

    std::vector<std::string> lines(const std::vector<std::string>& argv) {
        std::string output;
        if (session.run(argv, &output) != 0) return {};
        std::vector<std::string> result;
        std::istringstream stream(output);
        for (std::string line; std::getline(stream, line);) {
            if (!line.empty()) result.push_back(line);
        }
        return result;
    }

    std::optional<Geometry> geometry(const std::string& window) {
        Geometry g;
        bool found = false;
        for (const auto& line : lines({"xdotool", "getwindowgeometry", "--shell", window})) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const auto key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") (g.height = value, found = true);
        }
        return found ? std::optional(g) : std::nullopt;
    }

    /// The tray icon: the application's small window the tray embedded.
    std::optional<std::string> iconWindow() {
        for (const auto& window : lines({"xdotool", "search", "--onlyvisible", "--classname", "velloq"})) {
            const auto g = geometry(window);
            if (g && g->width > 0 && g->width <= 64 && g->height <= 64) return window;
        }
        return std::nullopt;
    }

    /// The visible Settings window titled `title`.
    std::optional<std::string> settingsWindow(const std::string& title) {
        const auto found = lines({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found.empty()) return std::nullopt;
        return found.front();
    }

    /// Every window titled `title`, mapped or not, for a failure's message.
    std::string windowReport(const std::string& title) {
        std::string report = "\nwindows titled " + title + ":";
        for (const auto& window : lines({"xdotool", "search", "--name", "^" + title + "$"})) {
            report += "\n" + window;
            for (const auto& line : lines({"xwininfo", "-id", window})) {
                if (line.find("Map State") != std::string::npos || line.find("geometry") != std::string::npos)
                    report += " " + line;
            }
        }
        return report;
    }

    /// What the close button of the title bar does: the window manager asks the window to close.
    void close(const std::string& window) {
        testsupport::askToClose(display, static_cast<Window>(std::stoul(window)));
    }

    std::string activeWindow() {
        const auto found = lines({"xdotool", "getactivewindow"});
        return found.empty() ? std::string() : found.front();
    }

    /// Opens the tray menu with a click on the icon and picks the entry `upPresses` above its
    /// end with the keyboard, as a user does.
    bool pickFromTrayMenu(int upPresses) {
        const auto icon = iconWindow();
        if (!icon) return false;
        const auto g = geometry(*icon);
        if (!g) return false;
        // The menu is up once it has logged its opening and holds the keyboard; a click the tray
        // swallowed (it was still busy with the last one) is tried again.
        const auto opened = applicationLogCount("Tray menu opened");
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt) {
            session.run({"xdotool", "mousemove", std::to_string(g->x + g->width / 2),
                         std::to_string(g->y + g->height / 2), "click", "1"});
            open = DesktopSession::waitFor([&] { return applicationLogCount("Tray menu opened") > opened; }, 3s);
        }
        if (!open || !DesktopSession::waitFor([&] { return isKeyboardGrabbed(); }, 10s)) return false;
        for (int i = 0; i < upPresses; ++i) session.run({"xdotool", "key", "Up"});
        return session.run({"xdotool", "key", "Return"}) == 0;
    }

    /// Picks an entry of the tray menu until `shown` holds: as a user does when a busy tray let
    /// the click or a key go by, the menu is opened again (three tries at most).
    bool pickFromTrayMenuUntil(int upPresses, const std::function<bool()>& shown) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0) session.run({"xdotool", "key", "Escape"});
            if (pickFromTrayMenu(upPresses) && shown()) return true;
        }
        return false;
    }

    bool isKeyboardGrabbed() { return testsupport::isKeyboardGrabbed(display); }

    /// What the window shows, read from the server.
    QImage picture(const std::string& window) {
        const auto id = static_cast<Window>(std::stoul(window));
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, id, &attributes)) return {};
        XImage* image = XGetImage(display, id, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image) return {};
        QImage copy(reinterpret_cast<const uchar*>(image->data), image->width, image->height, image->bytes_per_line,
                    QImage::Format_RGB32);
        QImage owned = copy.copy();
        XDestroyImage(image);
        return owned;
    }

    /// The window's picture once it has painted its page (a blank window is one colour).
    QImage paintedPicture(const std::string& window) {
        QImage image;
        DesktopSession::waitFor([&] {
            image = picture(window);
            std::set<QRgb> colours;
            for (int y = 0; y < image.height() && colours.size() < 3; y += 7) {
                for (int x = 0; x < image.width() && colours.size() < 3; x += 7) colours.insert(image.pixel(x, y));
            }
            return colours.size() >= 3;
        }, 10s);
        return image;
    }
};

/// How many presses of Up from the end of the tray menu reach Settings: past Quit, About and
/// the update check, which is disabled in this build and skipped unless the style lets a
/// disabled entry take the keyboard.
int upPressesToSettings() {
    testsupport::qtApplication();
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    return fusion->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled) ? 4 : 3;
}
constexpr int upPressesToAbout = 2;

TEST(SettingsWindowDesktopTest, OneWindowOpensInFrontFromTheTrayALinkAndASecondLaunchAndKeepsItsPath) {
    // A new user: no settings, and the log counted from this launch on.
    std::filesystem::remove(core::UserDefaults::standardFile());
    std::filesystem::remove(testsupport::home() / ".local/state/QuorinAction/velloq.log");
    SettingsDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.session.error();
    const auto pid = desktop.launch();
    ASSERT_GT(pid, 0) << applicationLog();

    // The tray's Settings entry: a new user's first page, in front.
    std::optional<std::string> window;
    const auto shows = [&](const std::string& title) {
        return [&desktop, &window, title] {
            return DesktopSession::waitFor([&] { return (window = desktop.settingsWindow(title)).has_value(); }, 20s);
        };
    };
    ASSERT_TRUE(desktop.pickFromTrayMenuUntil(upPressesToSettings(), shows("General"))) << applicationLog();
    EXPECT_TRUE(DesktopSession::waitFor([&] { return desktop.activeWindow() == *window; }, 10s)) << "in front";
    const auto size = desktop.geometry(*window);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 860);
    EXPECT_EQ(size->height, 640);
    EXPECT_TRUE(bartest::saveArtifact(desktop.paintedPicture(*window), "settings-general-light"));

    // Closed, then a link and a second launch each bring back the window, in front. (The window
    // manager's window may be a new one each showing; the log tells whether the application
    // made a second Settings window.)
    const auto closeAndReopen = [&](const std::vector<std::string>& argv, const std::string& title) {
        desktop.close(*window);
        EXPECT_TRUE(DesktopSession::waitFor([&] { return !desktop.settingsWindow(title); }, 10s)) << "closed";
        std::string output;
        EXPECT_EQ(desktop.session.run(argv, &output, launchLimit), 0) << "the later launch hands over and ends";
        ASSERT_TRUE(DesktopSession::waitFor([&] { return (window = desktop.settingsWindow(title)).has_value(); }, 20s))
            << applicationLog() << desktop.windowReport(title);
        EXPECT_TRUE(DesktopSession::waitFor([&] { return window && desktop.activeWindow() == *window; }, 10s))
            << "in front";
    };
    closeAndReopen({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, "General");
    ASSERT_FALSE(HasFatalFailure());
    closeAndReopen({VELLOQ_EXECUTABLE}, "General");
    ASSERT_FALSE(HasFatalFailure());

    // The tray's About entry opens its page; the path survives closing and reopening.
    ASSERT_TRUE(desktop.pickFromTrayMenuUntil(upPressesToAbout, shows("About"))) << applicationLog();
    closeAndReopen({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, "About");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(applicationLogCount("Settings window made"), 1u) << "one window made in one process";
    EXPECT_EQ(applicationLogCount("Velloq started"), 1u) << "one process";

    // A size the user chose, then the process killed: a new process reopens About at that size.
    ASSERT_EQ(desktop.session.run({"xdotool", "windowsize", "--sync", *window, "1000", "720"}), 0);
    const auto defaults = core::UserDefaults::standardFile();
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        std::ifstream file(defaults);
        std::stringstream text;
        text << file.rdbuf();
        return text.str().find(" 1000 720\"") != std::string::npos;
    }, 10s)) << "the frame is saved as it settles";
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return desktop.session.hasExited(pid); }, 10s));
    // Dark this time, for the second picture.
    core::UserDefaults(defaults).set(core::PropertyList("dark"), "quorin.appearance");

    ASSERT_GT(desktop.launch(), 0) << applicationLog();
    std::string output;
    ASSERT_EQ(desktop.session.run({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, &output, launchLimit), 0);
    std::optional<std::string> restored;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (restored = desktop.settingsWindow("About")).has_value(); }, 20s))
        << applicationLog();
    const auto restoredSize = desktop.geometry(*restored);
    ASSERT_TRUE(restoredSize);
    EXPECT_EQ(restoredSize->width, 1000);
    EXPECT_EQ(restoredSize->height, 720);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return desktop.activeWindow() == *restored; }, 10s)) << "in front";
    EXPECT_TRUE(bartest::saveArtifact(desktop.paintedPicture(*restored), "settings-about-dark"));
}

/// Two packages as a user would have dropped them into the extensions folder: one of two
/// commands with a README, one of a single command.
std::filesystem::path installFixturePackages() {
    const auto extensions = testsupport::home() / ".quorinaction/extensions";
    std::filesystem::remove_all(extensions);
    core::files::createDirectories(extensions / "notes");
    core::files::atomicWrite(extensions / "notes/velloq.json",
                             R"({"identifier":"com.example.notes","name":"Field Notes","keywords":["jotting"],"actions":[)"
                             R"({"id":"look","title":"Look Up Note","url":"https://example.com/?q={text}","keywords":["jotting"]},)"
                             R"({"id":"file","title":"File Note","url":"https://example.com/f?q={text}"}]})");
    core::files::atomicWrite(extensions / "notes/README.md", "# Field Notes\n\nNotes for the field.\n");
    core::files::createDirectories(extensions / "zip");
    core::files::atomicWrite(extensions / "zip/velloq.json",
                             R"({"identifier":"com.example.zipper","name":"Zipper","actions":[)"
                             R"({"id":"zip","title":"Zipper","url":"https://example.com/z?q={text}"}]})");
    return extensions;
}

/// The desktop's viewer for Markdown files (plain text to xdg-open outside a desktop) in the
/// test's home: a script that notes what it was asked to open. Left to the machine, the README
/// would open in whatever editor is installed, whose window would take the keyboard.
std::filesystem::path installMarkdownViewer() {
    const auto home = testsupport::home();
    const auto opened = home / "viewer-opened";
    std::filesystem::remove(opened);
    const auto script = home / "bin/markdown-viewer";
    core::files::createDirectories(script.parent_path());
    core::files::atomicWrite(script, "#!/bin/sh\necho \"$1\" >> \"" + opened.string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    core::files::createDirectories(home / ".local/share/applications");
    core::files::atomicWrite(home / ".local/share/applications/velloq-test-markdown-viewer.desktop",
                             "[Desktop Entry]\nType=Application\nName=Markdown Viewer\nExec=" + script.string() +
                                 " %f\nMimeType=text/markdown;text/plain;\n");
    core::files::createDirectories(home / ".config");
    core::files::atomicWrite(home / ".config/mimeapps.list",
                             "[Default Applications]\ntext/markdown=velloq-test-markdown-viewer.desktop\n"
                             "text/plain=velloq-test-markdown-viewer.desktop\n");
    return opened;
}

std::optional<std::string> trustOf(const std::string& packageID) {
    const auto trust = core::UserDefaults(core::UserDefaults::standardFile()).object("extension.trust");
    const auto* map = trust ? trust->getIf<core::PropertyList::Dictionary>() : nullptr;
    if (!map) return std::nullopt;
    const auto found = map->find(packageID);
    const auto* state = found == map->end() ? nullptr : found->second.getIf<std::string>();
    return state ? std::optional(*state) : std::nullopt;
}

TEST(SettingsWindowDesktopTest, ANewUserFindsAPackageSwitchesItReadsItsReadmeAndUninstallsIt) {
    std::filesystem::remove(core::UserDefaults::standardFile());
    std::filesystem::remove(testsupport::home() / ".local/state/QuorinAction/velloq.log");
    const auto extensions = installFixturePackages();
    const auto viewerOpened = installMarkdownViewer();
    SettingsDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.session.error();
    auto pid = desktop.launch();
    ASSERT_GT(pid, 0) << applicationLog();

    std::optional<std::string> window;
    const auto waitForWindow = [&](const std::string& title) {
        return DesktopSession::waitFor([&] { return (window = desktop.settingsWindow(title)).has_value(); }, 20s);
    };
    // Points of the window at its first size (860 wide), as the user aims at them.
    const auto clickAt = [&](int x, int y) {
        return desktop.session.run({"xdotool", "mousemove", "--window", *window, std::to_string(x), std::to_string(y),
                                    "click", "1"}) == 0;
    };
    const auto keys = [&](std::vector<std::string> names) {
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "60"};
        argv.insert(argv.end(), names.begin(), names.end());
        return desktop.session.run(argv) == 0;
    };
    const auto typeText = [&](const std::string& text) {
        return desktop.session.run({"xdotool", "type", "--delay", "60", text}) == 0;
    };
    constexpr int searchX = 90, searchY = 52;
    constexpr int switchX = 766, moreX = 818, barY = 34;
    const auto search = [&](const std::string& text) {
        EXPECT_TRUE(clickAt(searchX, searchY));
        EXPECT_TRUE(keys({"ctrl+a", "BackSpace"}));
        if (!text.empty()) {
            EXPECT_TRUE(typeText(text));
        }
    };
    const auto openFirstMatch = [&](const std::string& text, const std::string& title) {
        search(text);
        EXPECT_TRUE(keys({"Down", "Return"}));
        return waitForWindow(title);
    };
    // The General page, found by its name (the list scrolls to keep the selected row in view).
    const auto showGeneral = [&] {
        return openFirstMatch("general", "General");
    };
    const auto pictures = [&](const std::string& scheme) {
        ASSERT_TRUE(showGeneral()) << applicationLog();
        search("");
        EXPECT_TRUE(bartest::saveArtifact(desktop.paintedPicture(*window), "settings-root-general-" + scheme));
        search("nothing matches this");
        EXPECT_TRUE(bartest::saveArtifact(desktop.paintedPicture(*window), "settings-root-no-results-" + scheme));
        ASSERT_TRUE(keys({"Escape"})) << "clears the search";
    };

    ASSERT_TRUE(desktop.pickFromTrayMenuUntil(upPressesToSettings(), [&] { return waitForWindow("General"); }))
        << applicationLog();
    ASSERT_TRUE(DesktopSession::waitFor([&] { return desktop.activeWindow() == *window; }, 10s));
    pictures("light");
    ASSERT_FALSE(HasFatalFailure());

    // A new package lands switched off (its commands are not known until it may run): found by
    // its name, switched on, and then found by a keyword of its commands.
    // Switching it on trusts its code: the confirmation takes the keyboard on "Cancel", and Tab
    // reaches "Enable".
    const auto switchOnAndConfirm = [&] {
        EXPECT_TRUE(clickAt(switchX, barY));
        EXPECT_TRUE(keys({"Tab", "space"}));
    };
    ASSERT_TRUE(openFirstMatch("field", "Settings")) << applicationLog();
    EXPECT_NE(trustOf("com.example.notes"), "trusted");
    switchOnAndConfirm();
    EXPECT_TRUE(DesktopSession::waitFor([&] { return trustOf("com.example.notes") == "trusted"; }, 20s)) << applicationLog();
    ASSERT_TRUE(showGeneral());
    ASSERT_TRUE(openFirstMatch("field look", "Settings")) << "a word of its name and one of a command" << applicationLog();
    EXPECT_TRUE(bartest::saveArtifact(desktop.paintedPicture(*window), "settings-root-package-light"));
    ASSERT_TRUE(clickAt(switchX, barY));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return trustOf("com.example.notes") == "revoked"; }, 20s)) << applicationLog();
    switchOnAndConfirm();
    EXPECT_TRUE(DesktopSession::waitFor([&] { return trustOf("com.example.notes") == "trusted"; }, 20s)) << applicationLog();

    // Its README, from the "…" menu.
    ASSERT_TRUE(clickAt(moreX, barY));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return desktop.isKeyboardGrabbed(); }, 10s)) << "the menu is open";
    ASSERT_TRUE(keys({"Down", "Return"}));
    EXPECT_TRUE(DesktopSession::waitFor(
        [&] { return applicationLogCount("README of type text/markdown handed to the desktop's viewer: true") == 1; }, 20s))
        << applicationLog();
    EXPECT_TRUE(DesktopSession::waitFor(
        [&] { return testsupport::fileText(viewerOpened).find("notes/README.md") != std::string::npos; }, 20s))
        << "the viewer was asked to open: " << testsupport::fileText(viewerOpened);

    // Uninstalled after the confirmation: the folder and the row go, the Actions page shows.
    ASSERT_TRUE(clickAt(moreX, barY));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return desktop.isKeyboardGrabbed(); }, 10s)) << "the menu is open";
    ASSERT_TRUE(keys({"Up", "Return"}));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return !desktop.isKeyboardGrabbed(); }, 10s));
    EXPECT_TRUE(std::filesystem::exists(extensions / "notes")) << "nothing before the confirmation";
    ASSERT_TRUE(keys({"Tab", "space"})) << "past Cancel to Uninstall";
    EXPECT_TRUE(DesktopSession::waitFor([&] { return !std::filesystem::exists(extensions / "notes"); }, 20s)) << applicationLog();
    EXPECT_TRUE(waitForWindow("Actions")) << applicationLog();
    EXPECT_TRUE(std::filesystem::exists(extensions / "zip"));

    // Dark this time, for the other pictures.
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return desktop.session.hasExited(pid); }, 10s));
    core::UserDefaults(core::UserDefaults::standardFile()).set(core::PropertyList("dark"), "quorin.appearance");
    pid = desktop.launch();
    ASSERT_GT(pid, 0) << applicationLog();
    std::string output;
    ASSERT_EQ(desktop.session.run({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, &output, launchLimit), 0);
    ASSERT_TRUE(waitForWindow("Actions")) << applicationLog();
    pictures("dark");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(openFirstMatch("zipper", "Settings")) << applicationLog();
    EXPECT_TRUE(bartest::saveArtifact(desktop.paintedPicture(*window), "settings-root-package-dark"));
}

// The window's views live in a module of their own, opened when the window is first made: a
// tray whose module is missing still runs, and each ask for the window says why there is none.
TEST(SettingsWindowDesktopTest, WithoutItsModuleTheTraySaysWhyAndKeepsRunning) {
    namespace fs = std::filesystem;
    fs::remove(core::UserDefaults::standardFile());
    fs::remove(testsupport::home() / ".local/state/QuorinAction/velloq.log");
    // The launcher and the tray's modules, without the settings module: all a start opens.
    const auto folder = testsupport::home() / "without-settings";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto built = fs::path(VELLOQ_EXECUTABLE).parent_path();
    for (const char* file : {"velloq", "libvelloq-tray.so", "libvelloq-tray-input.so"}) {
        fs::copy_file(built / file, folder / file);
    }
    const auto launcher = (folder / "velloq").string();
    SettingsDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.session.error();
    const auto pid = desktop.launch(launcher);
    ASSERT_GT(pid, 0) << applicationLog();

    const std::string missing = "The Settings window's library could not be loaded: ";
    for (const unsigned asked : {1u, 2u}) {
        SCOPED_TRACE(asked);
        std::string output;
        // (The build's launcher: a link is handed over through the shared libraries.)
        ASSERT_EQ(desktop.session.run({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, &output, launchLimit), 0)
            << "the later launch hands over and ends";
        ASSERT_TRUE(DesktopSession::waitFor([&] { return applicationLogCount("Settings window made") == asked; }, 20s))
            << applicationLog();
        EXPECT_FALSE(desktop.session.hasExited(pid));
    }
    // Logged once, naming the module it looked for.
    EXPECT_EQ(applicationLogCount(missing), 1u) << applicationLog();
    EXPECT_NE(applicationLog().find(missing + (folder / "libvelloq-tray-settings.so").string()), std::string::npos)
        << applicationLog();
    EXPECT_FALSE(desktop.settingsWindow("General"));
    EXPECT_EQ(applicationLogCount("Velloq started"), 1u) << "one process";
}

}  // namespace

