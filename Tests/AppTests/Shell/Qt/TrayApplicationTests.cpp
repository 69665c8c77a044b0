// The tray application for real: a private X server with an XEmbed tray (trayer), a private
// session bus, and the built executable.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "QuorinAction/Platform/Linux/Input/LinuxAccessibilityTrust.hpp"
#include "Support/ApplicationLog.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
#include "AppTests/Support/SyntheticInput.hpp"
#include <X11/keysym.h>

#include "Support/X11Windows.hpp"
#include <sys/wait.h>

#include <functional>
#include <optional>

namespace {

using testsupport::applicationLog;
using testsupport::applicationLogCount;
using testsupport::applicationLogFile;
using testsupport::DesktopSession;
using namespace std::chrono_literals;

// A later launch hands its arguments to the running instance and ends, yet with the sanitizers
// on a loaded machine its start alone can take tens of seconds: the limit only ends one that hangs.
constexpr auto launchLimit = 60s;

bool logHas(const std::string& line) {
    return DesktopSession::waitFor([&] { return applicationLog().find(line) != std::string::npos; }, 20s);
}

bool logCountReaches(const std::string& line, std::size_t count) {
    return DesktopSession::waitFor([&] { return applicationLogCount(line) >= count; }, 30s);
}

/// Whether another client may grab a combination on the root window: false when some client
/// holds it (the server answers BadAccess).
bool canGrab(Display* display, KeySym key, unsigned int modifiers) {
    static int failures;
    failures = 0;
    XSync(display, False);
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
        if (error->error_code == BadAccess) ++failures;
        return 0;
    });
    const auto code = XKeysymToKeycode(display, key);
    XGrabKey(display, code, modifiers, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    XUngrabKey(display, code, modifiers, DefaultRootWindow(display));
    XSync(display, False);
    XSetErrorHandler(previous);
    return failures == 0;
}

void setAccessibility(DesktopSession& session, bool enabled) {
    std::string output;
    session.run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                 "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                 enabled ? "variant:boolean:true" : "variant:boolean:false"},
                &output);
}

struct XDisplay {
    Display* display = XOpenDisplay(nullptr);
    ~XDisplay() {
        if (display) XCloseDisplay(display);
    }
};

TEST(TrayApplicationTest, OneInstanceShowsItsIconAndHearsLaterLaunchesAndLinks) {
    DesktopSession session({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(session.ready()) << session.error();
    XDisplay x;
    ASSERT_NE(x.display, nullptr);
    ASSERT_GT(session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}), 0);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return testsupport::hasSystemTray(x.display); }));

    const auto first = session.spawn({VELLOQ_EXECUTABLE});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(logHas("Tray icon shown (tray available: yes)")) << applicationLog();
    EXPECT_TRUE(DesktopSession::waitFor([&] { return testsupport::hasViewableWindow(x.display, "velloq"); }))
        << "the tray embeds the icon";

    std::string output;
    EXPECT_EQ(session.run({VELLOQ_EXECUTABLE}, &output, launchLimit), 0);
    EXPECT_TRUE(logHas("Reopen from another launch"));
    EXPECT_TRUE(logHas("Settings window made"));

    EXPECT_EQ(session.run({VELLOQ_EXECUTABLE, "quorinaction://command/pause"}, &output, launchLimit), 0);
    EXPECT_TRUE(logHas("Received 1 link(s) from another launch"));
    // The router asks before pausing: its alert is the first process's window.
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        std::string found;
        return session.run({"xdotool", "search", "--onlyvisible", "--name", "^Quorin Action$"}, &found) == 0 &&
               !found.empty();
    }, 20s));
    EXPECT_FALSE(session.hasExited(first)) << "the first instance keeps running";
    EXPECT_EQ(applicationLog().find("Velloq started", applicationLog().find("Velloq started") + 1), std::string::npos)
        << "only the first process started the application";
}

TEST(TrayApplicationTest, TheRunningApplicationHasItsUpdaterAndWritesTheLoginItemALinkAllows) {
    DesktopSession session({.windowManager = true});
    ASSERT_TRUE(session.ready()) << session.error();
    const auto pid = session.spawn({VELLOQ_EXECUTABLE});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(logHas("Start-up task finished")) << applicationLog();
    // The real update manager, which this build's missing signing key keeps from checking.
    EXPECT_TRUE(logHas("The update checker does not run: this build carries no signing key"));

    const auto entry = testsupport::home() / ".config/autostart/velloq.desktop";
    ASSERT_FALSE(std::filesystem::exists(entry));
    std::string output;
    EXPECT_EQ(session.run({VELLOQ_EXECUTABLE, "quorinaction://set?startAtLogin=true"}, &output, launchLimit), 0);
    std::string alert;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        return session.run({"xdotool", "search", "--onlyvisible", "--name", "^Quorin Action$"}, &alert) == 0 &&
               !alert.empty();
    }, 20s)) << applicationLog();
    alert = alert.substr(0, alert.find('\n'));
    // Cancel has the focus; the one other button, Allow, is next in the focus chain.
    ASSERT_EQ(session.run({"xdotool", "windowactivate", "--sync", alert}), 0);
    ASSERT_EQ(session.run({"xdotool", "key", "--window", alert, "Tab", "space"}), 0);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return std::filesystem::exists(entry); }, 20s)) << applicationLog();
    std::ifstream file(entry);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("Exec="), std::string::npos) << text.str();
    EXPECT_FALSE(session.hasExited(pid));
}

TEST(TrayApplicationTest, LaunchWatchesSelectionsAndGrabsTheHotkeyWhileAccessibilityIsOn) {
    std::filesystem::remove(applicationLogFile());  // lines are counted from this launch on
    DesktopSession session({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(session.ready()) << session.error();
    apptest::SyntheticInput input;
    ASSERT_TRUE(input.ok());
    ASSERT_GT(session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}), 0);
    ASSERT_GT(session.spawn({VELLOQ_TEXT_FIXTURE}, {"ASAN_OPTIONS=detect_leaks=0", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}),
              0);
    const auto origin = apptest::textFixtureOrigin(session);
    ASSERT_TRUE(origin);
    const int left = origin->left, lineY = origin->top + 40;
    ASSERT_TRUE(canGrab(input.display(), XK_c, ControlMask | Mod1Mask));

    ASSERT_GT(session.spawn({VELLOQ_EXECUTABLE}), 0);
    ASSERT_TRUE(logHas("monitor: started")) << applicationLog();
    ASSERT_TRUE(logHas("Hotkey togglePopup is Ctrl+Alt+C")) << applicationLog();
    EXPECT_FALSE(canGrab(input.display(), XK_c, ControlMask | Mod1Mask)) << "the application holds the grab";

    // A drag-select in the fixture opens one showing of the bar, with its session and actions.
    const std::string handoff = "Popup showing ";
    ASSERT_TRUE(popuptest::dragUntilShown(input, left + 12, left + 200, lineY));
    EXPECT_NE(applicationLog().find(" for velloq_text_fixture (process "), std::string::npos) << applicationLog();
    EXPECT_NE(applicationLog().find(": the bar in actions mode"), std::string::npos) << applicationLog();
    EXPECT_EQ(applicationLog().find("the action bar is not part of this build"), std::string::npos) << applicationLog();

    // Accessibility switched off stops the monitor: a drag then is not seen at all.
    setAccessibility(session, false);
    ASSERT_TRUE(logHas("monitor: stopped")) << applicationLog();
    EXPECT_TRUE(logHas("Selections are not watched: accessibility (AT-SPI) is off for this session. Switch it on"))
        << applicationLog();
    input.drag(left + 220, left + 420, lineY);
    setAccessibility(session, true);
    ASSERT_TRUE(logCountReaches("monitor: started", 2)) << applicationLog();
    ASSERT_TRUE(popuptest::dragUntilShown(input, left + 12, left + 300, lineY));
    EXPECT_EQ(applicationLogCount(handoff), 2u) << "one showing per drag while the monitor ran, none while stopped";

    // The hotkey turns the showing bar into the palette, hides it when pressed again, and then
    // opens the palette directly for the remembered selection.
    input.chord({XK_Control_L, XK_Alt_L, XK_c});
    ASSERT_TRUE(logHas(": search entered")) << applicationLog();
    // Earlier showings were hidden too: wait for this hide, not any.
    const auto hiddenBefore = applicationLogCount(" hidden");
    input.chord({XK_Control_L, XK_Alt_L, XK_c});
    ASSERT_TRUE(logCountReaches(" hidden", hiddenBefore + 1)) << applicationLog();
    // The palette had the keyboard: the hotkey names the fixture's application only once the
    // window manager has made the fixture active again, which a loaded machine can delay.
    ASSERT_TRUE(DesktopSession::waitFor([&] { return session.activeWindowTitle() == "VelloqTextFixture"; }, 20s))
        << session.activeWindowTitle();
    input.chord({XK_Control_L, XK_Alt_L, XK_c});
    ASSERT_TRUE(logHas(": the bar in search mode")) << applicationLog();
    EXPECT_EQ(applicationLogCount(handoff), 3u) << applicationLog();
}

// With AT-SPI off the tray watched nothing and said nothing.
TEST(TrayApplicationTest, AStartWithAccessibilityOffSaysWhyAndWatchesOnceItIsSwitchedOn) {
    std::filesystem::remove(applicationLogFile());
    DesktopSession session({.windowManager = false, .accessibility = true});
    ASSERT_TRUE(session.ready()) << session.error();
    setAccessibility(session, false);
    ASSERT_GT(session.spawn({VELLOQ_EXECUTABLE}), 0);
    ASSERT_TRUE(logHas("Selections are not watched: accessibility (AT-SPI) is off for this session. Switch it on with "
                       "\"gsettings set org.gnome.desktop.interface toolkit-accessibility true\""))
        << applicationLog();
    EXPECT_EQ(applicationLog().find("monitor: started"), std::string::npos) << applicationLog();

    setAccessibility(session, true);
    EXPECT_TRUE(logHas("Accessibility is on: selections are watched")) << applicationLog();
    EXPECT_TRUE(logHas("monitor: started")) << applicationLog();
    EXPECT_EQ(applicationLogCount("Selections are not watched"), 1u) << "told once, not at every check";
}

/// The first visible window `xdotool search` finds for the arguments, with its geometry.
struct XdoWindow {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<XdoWindow> findWindow(DesktopSession& session, const std::vector<std::string>& search) {
    std::vector<std::string> argv{"xdotool", "search", "--onlyvisible"};
    argv.insert(argv.end(), search.begin(), search.end());
    argv.insert(argv.end(), {"getwindowgeometry", "--shell"});
    std::string output;
    if (session.run(argv, &output) != 0) return std::nullopt;
    const auto field = [&](const std::string& name) -> std::optional<long> {
        const auto at = output.find(name + "=");
        if (at == std::string::npos) return std::nullopt;
        return std::stol(output.substr(at + name.size() + 1));
    };
    const auto id = field("WINDOW"), x = field("X"), y = field("Y"), width = field("WIDTH"), height = field("HEIGHT");
    if (!id || !x || !y || !width || !height) return std::nullopt;
    return XdoWindow{static_cast<unsigned long>(*id), static_cast<int>(*x), static_cast<int>(*y),
                       static_cast<int>(*width), static_cast<int>(*height)};
}

TEST(TrayApplicationTest, HandOffNamesTheSourceProcessAndWindowAndTheMenuNeverPausesVelloq) {
    std::filesystem::remove(applicationLogFile());
    DesktopSession session({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(session.ready()) << session.error();
    apptest::SyntheticInput input;
    ASSERT_TRUE(input.ok());
    ASSERT_GT(session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}), 0);
    const pid_t fixture =
        session.spawn({VELLOQ_TEXT_FIXTURE}, {"ASAN_OPTIONS=detect_leaks=0", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
    ASSERT_GT(fixture, 0);
    const auto origin = apptest::textFixtureOrigin(session);
    ASSERT_TRUE(origin);
    const auto fixtureWindow = findWindow(session, {"--name", "^VelloqTextFixture$"});
    ASSERT_TRUE(fixtureWindow);

    ASSERT_GT(session.spawn({VELLOQ_EXECUTABLE}), 0);
    ASSERT_TRUE(logHas("monitor: started")) << applicationLog();
    ASSERT_TRUE(popuptest::dragUntilShown(input, origin->left + 12, origin->left + 200, origin->top + 40));
    const std::string source =
        "(process " + std::to_string(fixture) + ", window " + std::to_string(fixtureWindow->id) + ")";
    EXPECT_NE(applicationLog().find(source), std::string::npos) << "expected " << source << " in\n" << applicationLog();

    // Velloq's own window in front (the pause link's question): the menu still names the
    // application the user worked in.
    // The second launch's own exit status is not the subject here (its sanitizer may report
    // leaks of Qt's on the way out); the question it leaves in front is.
    std::string output;
    session.run({VELLOQ_EXECUTABLE, "quorinaction://command/pause"}, &output, launchLimit);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return session.activeWindowTitle() == "Quorin Action"; }, 20s))
        << session.activeWindowTitle();
    std::optional<XdoWindow> icon;
    // The popup's panel shares the icon's class (Qt names every window of the process alike): the
    // icon is the visible one that is not the panel.
    const auto findIcon = [&]() -> std::optional<XdoWindow> {
        std::string ids;
        session.run({"xdotool", "search", "--onlyvisible", "--classname", "^velloq$"}, &ids);
        std::istringstream lines(ids);
        for (std::string id; std::getline(lines, id);) {
            std::string name;
            session.run({"xdotool", "getwindowname", id}, &name);
            if (name.starts_with("Velloq Popup")) continue;
            std::string shell;
            if (session.run({"xdotool", "getwindowgeometry", "--shell", id}, &shell) != 0) continue;
            const auto field = [&](const std::string& key) {
                const auto at = shell.find(key + "=");
                return at == std::string::npos ? 0 : std::stoi(shell.substr(at + key.size() + 1));
            };
            return XdoWindow{std::stoul(id), field("X"), field("Y"), field("WIDTH"), field("HEIGHT")};
        }
        return std::nullopt;
    };
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (icon = findIcon()).has_value(); }));
    input.moveTo(icon->x + icon->width / 2, icon->y + icon->height / 2);
    input.button(true);
    input.button(false);
    ASSERT_TRUE(logHas("Tray menu opened (")) << applicationLog();
    const auto text = applicationLog();
    const auto at = text.find("Tray menu opened (");
    const auto title = text.substr(at + 18, text.find(')', at) - at - 18);
    EXPECT_TRUE(title.starts_with("Pause in ")) << title;
    EXPECT_NE(title.find("fixture"), std::string::npos) << title;
    EXPECT_NE(title, "Pause in velloq");
    EXPECT_NE(title, "Pause in Velloq");
}

TEST(TrayApplicationTest, PermissionNeedsTheAccessibilityBusSwitchedOn) {
    DesktopSession session({.windowManager = false, .accessibility = true});
    ASSERT_TRUE(session.ready()) << session.error();
    int argc = 1;
    char name[] = "AppTests";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    app::LinuxAccessibilityTrust trust;
    EXPECT_EQ(trust.query(), (app::AccessibilityStatus{true, {}}));
    // The bus reports the switch itself, so nothing needs to poll it.
    int reports = 0;
    auto watch = trust.watchChanges([&] { ++reports; });
    ASSERT_TRUE(watch);

    ASSERT_TRUE(app::LinuxAccessibilityTrust::setAccessibilityBusEnabled(false));
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        QCoreApplication::processEvents();
        return reports > 0;
    }));
    const auto off = trust.query();
    EXPECT_FALSE(off.granted);
    EXPECT_EQ(off.reason, "accessibility (AT-SPI) is off for this session");
    EXPECT_NE(off.advice.find("gsettings set org.gnome.desktop.interface toolkit-accessibility true"), std::string::npos);

    EXPECT_NE(trust.request().find("may need a restart"), std::string::npos);
    EXPECT_TRUE(trust.query().granted);
    const int before = reports;
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        QCoreApplication::processEvents();
        return reports > before;
    }));
    // Ended, it reports nothing more.
    watch.reset();
    const int ended = reports;
    ASSERT_TRUE(app::LinuxAccessibilityTrust::setAccessibilityBusEnabled(false));
    ASSERT_TRUE(app::LinuxAccessibilityTrust::setAccessibilityBusEnabled(true));
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, ended);
}

/// A viewable window of ours (WM_CLASS instance "velloq") with its frame in root coordinates:
/// the tray icon inside the tray, or the tray menu, our only top-level window on screen.
struct FoundWindow {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<FoundWindow> findOwnWindow(Display* display, bool topLevelMenu) {
    std::optional<FoundWindow> result;
    const std::function<void(Window, bool)> search = [&](Window window, bool topLevel) {
        if (result) return;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return;
        XClassHint hint{};
        bool ours = false;
        if (XGetClassHint(display, window, &hint)) {
            ours = hint.res_name && std::string(hint.res_name) == "velloq";
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        if (ours && topLevelMenu == topLevel) {
            Window child = 0;
            int x = 0, y = 0;
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
            result = FoundWindow{window, x, y, attributes.width, attributes.height};
            return;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
        for (unsigned i = 0; i < count; ++i) search(children[i], false);
        if (children) XFree(children);
    };
    const auto previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) search(children[i], true);
        if (children) XFree(children);
    }
    XSetErrorHandler(previousHandler);
    return result;
}

TEST(TrayApplicationTest, QuitFromTheTrayMenuEndsTheProcessWithStatusZero) {
    DesktopSession session({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(session.ready()) << session.error();
    XDisplay x;
    ASSERT_NE(x.display, nullptr);
    ASSERT_GT(session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}), 0);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return testsupport::hasSystemTray(x.display); }));

    // The status is the application's own: the leak check's report at exit (Qt's threads'
    // objects under a loaded machine) would set it and take part of the two seconds.
    const auto pid = session.spawn({VELLOQ_EXECUTABLE}, {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(pid, 0);
    std::optional<FoundWindow> icon;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (icon = findOwnWindow(x.display, false)).has_value(); }, 20s))
        << applicationLog();
    // Quit comes after the start-up task, so it also ends what the task started.
    ASSERT_TRUE(logHas("Start-up task finished")) << applicationLog();

    // The tray menu opens on a right click on the icon; its last item is Quit. A loaded machine
    // may still be docking the icon when it is first found, so a click that opened nothing is
    // made again where the icon now is.
    std::optional<FoundWindow> menu;
    for (int attempt = 0; attempt < 4 && !menu; ++attempt) {
        if (attempt > 0) {
            // Off the last place first: xdotool's --sync waits for the pointer to leave where it
            // is, so a move to where it already is (an icon that stayed put) never ends.
            ASSERT_EQ(session.run({"xdotool", "mousemove_relative", "--sync", "0", "40"}), 0);
            icon = findOwnWindow(x.display, false);
        }
        ASSERT_TRUE(icon) << applicationLog();
        const auto cx = std::to_string(icon->x + icon->width / 2), cy = std::to_string(icon->y + icon->height / 2);
        ASSERT_EQ(session.run({"xdotool", "mousemove", "--sync", cx, cy, "click", "3"}), 0);
        DesktopSession::waitFor([&] { return (menu = findOwnWindow(x.display, true)).has_value(); }, 8s);
    }
    ASSERT_TRUE(menu) << "the tray menu shows";
    ASSERT_GT(menu->height, 40);
    const auto mx = std::to_string(menu->x + menu->width / 2), my = std::to_string(menu->y + menu->height - 10);
    ASSERT_EQ(session.run({"xdotool", "mousemove", "--sync", mx, my}), 0);
    ASSERT_EQ(session.run({"xdotool", "click", "1"}), 0);

    int status = -1;
    bool exited = false;
    EXPECT_TRUE(DesktopSession::waitFor([&] { return exited = session.hasExited(pid, &status); }, 2s))
        << "Quit ends the process within two seconds";
    if (!exited) {
        ASSERT_TRUE(DesktopSession::waitFor([&] { return exited = session.hasExited(pid, &status); }, 20s)) << applicationLog();
    }
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << applicationLog();
}

}  // namespace
