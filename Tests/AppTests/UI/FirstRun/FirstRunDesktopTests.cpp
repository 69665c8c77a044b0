// The first-run guidance as a new user meets it: the real application in a private X server
// with an XEmbed tray, openbox and the accessibility bus switched off, driven with the keyboard
// and the mouse. The tour, accessibility switched on from it, the real bar over the sample text,
// the coach mark at the next launch, and the recovery window when accessibility is off again.
#include <gtest/gtest.h>

#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Support/ApplicationLog.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#include "Support/X11Windows.hpp"

namespace {

using testsupport::applicationLog;
using testsupport::applicationLogCount;
using testsupport::DesktopSession;
using namespace std::chrono_literals;

struct WindowFrame {
    int x = 0, y = 0, width = 0, height = 0;
};

/// The user's desktop: xdotool for the hands, Xlib and dbus-send for what the screen and the
/// bus show.
class FirstRunDesktop {
public:
    DesktopSession session{{.windowManager = true}};
    Display* display = nullptr;

    ~FirstRunDesktop() {
        if (display) XCloseDisplay(display);
    }

    bool start() {
        if (!session.ready()) return false;
        display = XOpenDisplay(nullptr);
        if (!display) return false;
        // A window read just as it goes away is no reason to end the test process.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}) <= 0) return false;
        return DesktopSession::waitFor([&] { return testsupport::hasSystemTray(display); });
    }

    /// The application as a user starts it: not a test host.
    pid_t launch() {
        const auto shown = applicationLogCount("Tray icon shown");
        const auto pid = session.spawn({VELLOQ_EXECUTABLE}, {"VELLOQ_TEST_HOST=0", "ASAN_OPTIONS=detect_leaks=0"});
        if (pid > 0 && DesktopSession::waitFor([&] { return applicationLogCount("Tray icon shown") > shown; }, 30s)) return pid;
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

    std::optional<std::string> window(const std::string& title) {
        const auto found = lines({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found.empty()) return std::nullopt;
        return found.front();
    }

    std::optional<WindowFrame> frame(const std::string& window) {
        WindowFrame g;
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

    std::string activeWindow() {
        const auto found = lines({"xdotool", "getactivewindow"});
        return found.empty() ? std::string() : found.front();
    }

    /// The window the server gives the keyboard to. Unlike the window manager's record of the
    /// active window, it never names a window that is gone, whose id a new window may reuse.
    std::string focusedWindow() {
        const auto found = lines({"xdotool", "getwindowfocus", "-f"});
        return found.empty() ? std::string() : found.front();
    }

    void key(const std::string& keys) { session.run({"xdotool", "key", keys}); }

    void click(int x, int y, int repeat = 1) {
        session.run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
        session.run({"xdotool", "click", "--repeat", std::to_string(repeat), "--delay", "80", "1"});
    }

    /// What the window shows, read from the server (the root window for the whole screen).
    QImage picture(Window id) {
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
    QImage picture(const std::string& window) { return picture(static_cast<Window>(std::stoul(window))); }
    QImage screen() { return picture(DefaultRootWindow(display)); }

    /// The picture once it holds `colour` somewhere (a page that has painted its part).
    QImage pictureShowing(const std::string& window, const std::function<bool(const QImage&)>& shows) {
        QImage image;
        DesktopSession::waitFor([&] { return shows(image = picture(window)); }, 10s);
        return image;
    }

    std::optional<bool> accessibilityEnabled() {
        std::string output;
        if (session.run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                         "org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status", "string:IsEnabled"},
                        &output) != 0) {
            return std::nullopt;
        }
        if (output.find("boolean true") != std::string::npos) return true;
        if (output.find("boolean false") != std::string::npos) return false;
        return std::nullopt;
    }

    bool setAccessibility(bool enabled) {
        return session.run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                            "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                            std::string("variant:boolean:") + (enabled ? "true" : "false")}) == 0;
    }
};

/// The box of the pixels of a picture that `matches` picks, in the rows above `untilY`.
std::optional<QRect> pixelBox(const QImage& image, int untilY, const std::function<bool(QColor)>& matches) {
    QRect box;
    for (int y = 0; y < std::min(untilY, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (matches(image.pixelColor(x, y))) box = box.united(QRect(x, y, 1, 1));
        }
    }
    return box.isEmpty() ? std::nullopt : std::optional(box);
}

bool bluish(QColor c) { return c.blue() > 110 && c.blue() > c.red() + 60 && c.green() > c.red(); }
bool greenish(QColor c) { return c.green() > 110 && c.green() > c.red() + 50 && c.green() > c.blue() + 20; }

std::string storedSettings() {
    std::ifstream file(core::UserDefaults::standardFile());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(FirstRunDesktopTest, ANewUserTakesTheTourThenMeetsTheCoachMarkAndTheRecoveryWindow) {
    std::filesystem::remove(core::UserDefaults::standardFile());
    std::filesystem::remove(testsupport::home() / ".local/state/QuorinAction/velloq.log");
    testsupport::qtApplication();
    FirstRunDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.session.error();
    // Off, whatever the desktop's setting kept from an earlier session of this home.
    ASSERT_TRUE(desktop.setAccessibility(false));
    ASSERT_EQ(desktop.accessibilityEnabled(), false);

    // The first launch: the tour, in front, hanging from the top of the screen.
    auto pid = desktop.launch();
    ASSERT_GT(pid, 0) << applicationLog();
    std::optional<std::string> panel;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (panel = desktop.window("Welcome to Velloq")).has_value(); }, 20s))
        << applicationLog();
    const auto frame = desktop.frame(*panel);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 600);
    EXPECT_EQ(frame->height, 452);
    EXPECT_EQ(frame->x, (1280 - 600) / 2);
    EXPECT_EQ(frame->y, 0);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return desktop.activeWindow() == *panel; }, 10s)) << "takes the keyboard";
    // The primary pill is accent-filled at the bottom right; the mock bar's result pill too.
    const auto welcome = desktop.pictureShowing(*panel, [](const QImage& i) { return pixelBox(i, 380, bluish).has_value(); });
    EXPECT_TRUE(bartest::saveArtifact(welcome, "onboarding-welcome"));
    const QPoint primary(frame->x + 600 - 24 - 80, frame->y + 452 - 24 - 19);

    // Return is the primary pill: the permission page.
    desktop.key("Return");
    const auto accessibilityOff = applicationLogCount("Accessibility is on");
    QImage permission = desktop.pictureShowing(*panel, [](const QImage& i) {
        // The row's red dot, settled at its place: the welcome page has none.
        const auto dot = pixelBox(i, 200, [](QColor c) { return c.red() > 180 && c.green() < 110 && c.blue() < 110; });
        return dot && std::abs(dot->x() - 36) <= 2;  // 24 of the panel, 12 of the row
    });
    EXPECT_TRUE(bartest::saveArtifact(permission, "onboarding-permission"));
    // From the primary pill, back past Back to the grant button, and press it.
    desktop.key("shift+Tab");
    desktop.key("shift+Tab");
    desktop.key("space");
    EXPECT_TRUE(DesktopSession::waitFor([&] { return desktop.accessibilityEnabled() == true; }, 10s)) << applicationLog();
    EXPECT_TRUE(DesktopSession::waitFor([&] { return applicationLogCount("Accessibility is on") > accessibilityOff; }, 10s))
        << applicationLog();
    const auto granted = desktop.pictureShowing(*panel, [](const QImage& i) {
        // Above the privacy card, whose lock is green too.
        const auto dot = pixelBox(i, 200, greenish);
        return dot && std::abs(dot->x() - 36) <= 2;  // 24 of the panel, 12 of the row
    });
    EXPECT_TRUE(pixelBox(granted, 200, greenish)) << "the row's dot turns green";
    EXPECT_TRUE(bartest::saveArtifact(granted, "onboarding-permission-granted"));

    // The done page; a double-click on the sample's first word shows the real bar for it.
    desktop.click(primary.x(), primary.y());
    QImage done = desktop.pictureShowing(*panel, [](const QImage& i) {
        const auto box = pixelBox(i, 360, bluish);
        return box && box->height() > 50 && box->x() < 40;  // the sample text's border, settled
    });
    const auto sample = pixelBox(done, 360, bluish);
    ASSERT_TRUE(sample) << "the sample text's accent border";
    EXPECT_TRUE(bartest::saveArtifact(done, "onboarding-done"));
    desktop.click(frame->x + sample->x() + 22, frame->y + sample->y() + 20, 2);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return applicationLog().find("Popup showing") != std::string::npos; }, 20s))
        << applicationLog();
    EXPECT_NE(applicationLog().find("for velloq (process 0"), std::string::npos) << applicationLog();
    const auto afterSelection = desktop.pictureShowing(*panel, [](const QImage& i) { return pixelBox(i, 360, greenish).has_value(); });
    EXPECT_TRUE(pixelBox(afterSelection, 360, greenish)) << "the border turns to the granted colour";
    EXPECT_TRUE(bartest::saveArtifact(desktop.screen(), "onboarding-done-with-bar"));

    // Get Started: the panel goes, the three values are written, and the coach mark shows.
    desktop.click(primary.x(), primary.y());
    ASSERT_TRUE(DesktopSession::waitFor([&] { return !desktop.window("Welcome to Velloq"); }, 10s)) << applicationLog();
    ASSERT_TRUE(DesktopSession::waitFor([&] { return applicationLogCount("Onboarding finished") == 1; }, 10s));
    const auto stored = storedSettings();
    EXPECT_NE(stored.find("\"app.lastRunVersion\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"app.lastRunBuild\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"hasCompletedOnboarding\": true"), std::string::npos) << stored;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return desktop.window("Velloq Hint").has_value(); }, 10s)) << applicationLog();
    // Quit while it shows: nothing is recorded, so it comes again.
    desktop.session.stop(pid);
    EXPECT_EQ(storedSettings().find("hasDismissedPostOnboardingCoachMark"), std::string::npos);

    // The second launch: no tour, the coach mark under the tray icon, not in front of the user's
    // window.
    pid = desktop.launch();
    ASSERT_GT(pid, 0) << applicationLog();
    std::optional<std::string> hint;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (hint = desktop.window("Velloq Hint")).has_value(); }, 20s))
        << applicationLog();
    EXPECT_FALSE(desktop.window("Welcome to Velloq"));
    EXPECT_EQ(applicationLogCount("Onboarding shown"), 1u);
    const auto hintFrame = desktop.frame(*hint);
    ASSERT_TRUE(hintFrame);
    EXPECT_GT(hintFrame->x + hintFrame->width, 1280 - 200) << "at the right, where the tray is";
    EXPECT_LT(hintFrame->y, 120);
    EXPECT_NE(desktop.focusedWindow(), *hint);
    EXPECT_TRUE(bartest::saveArtifact(desktop.picture(*hint), "coach-mark-light"));
    desktop.session.stop(pid);

    // Accessibility off again, in the dark look: the recovery window; switched on, it closes itself
    // and the coach mark follows.
    ASSERT_TRUE(desktop.setAccessibility(false));
    core::UserDefaults(core::UserDefaults::standardFile()).set(core::PropertyList("dark"), "quorin.appearance");
    pid = desktop.launch();
    ASSERT_GT(pid, 0) << applicationLog();
    std::optional<std::string> recovery;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (recovery = desktop.window("Velloq Permissions")).has_value(); }, 20s))
        << applicationLog();
    EXPECT_TRUE(bartest::saveArtifact(desktop.picture(*recovery), "recovery-dark"));
    ASSERT_TRUE(desktop.setAccessibility(true));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return !desktop.window("Velloq Permissions"); }, 10s)) << applicationLog();
    EXPECT_TRUE(DesktopSession::waitFor([&] { return applicationLogCount("Permission-recovery window completed") == 1; }));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (hint = desktop.window("Velloq Hint")).has_value(); }, 10s));
    EXPECT_TRUE(bartest::saveArtifact(desktop.picture(*hint), "coach-mark-dark"));
    desktop.session.stop(pid);

    // Once more off, in the light look: Later dismisses it, and the hint says set-up is not done.
    ASSERT_TRUE(desktop.setAccessibility(false));
    core::UserDefaults(core::UserDefaults::standardFile()).set(core::PropertyList("light"), "quorin.appearance");
    pid = desktop.launch();
    ASSERT_GT(pid, 0) << applicationLog();
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (recovery = desktop.window("Velloq Permissions")).has_value(); }, 20s))
        << applicationLog();
    EXPECT_TRUE(bartest::saveArtifact(desktop.picture(*recovery), "recovery-light"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return desktop.activeWindow() == *recovery; }, 10s));
    desktop.key("Tab");
    desktop.key("space");
    ASSERT_TRUE(DesktopSession::waitFor([&] { return applicationLogCount("Permission-recovery window dismissed") == 1; }))
        << applicationLog();
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (hint = desktop.window("Velloq Hint")).has_value(); }, 10s));
    EXPECT_TRUE(bartest::saveArtifact(desktop.picture(*hint), "coach-mark-setup-light"));
    desktop.session.stop(pid);
}

}  // namespace
