#pragma once

// What the popup's desktop tests share: the running application's log, the windows on the private
// X server, the pixels on screen and typed keys.

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/Support/SyntheticInput.hpp"
#include "Support/ApplicationLog.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#include "Support/X11Windows.hpp"
// Xlib last: its macros would rename what comes after.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace popuptest {

using testsupport::DesktopSession;
using namespace std::chrono_literals;

inline std::filesystem::path logFile() { return testsupport::applicationLogFile(); }

inline std::string readFile(const std::filesystem::path& path) { return testsupport::fileText(path); }

inline int count(const std::string& text, const std::string& what) {
    return static_cast<int>(testsupport::occurrences(text, what));
}

/// Waits until the application's log holds `line` at least `times` times.
inline bool logHas(const std::string& line, int times = 1, std::chrono::milliseconds limit = 30s) {
    return DesktopSession::waitFor([&] { return count(readFile(logFile()), line) >= times; }, limit);
}

/// Makes a selection with `gesture` until the bar shows for it. On a loaded machine an
/// application may publish its selection only after Velloq has read and found nothing ("no
/// text read"): the user then selects again, and so does this, a few times. A gesture that
/// neither shows the bar nor reports a miss fails at once. `again` runs before each retry (a
/// click elsewhere, say, as a press inside the late selection would drag it).
inline ::testing::AssertionResult selectUntilShown(const std::function<void()>& gesture,
                                                   const std::function<void()>& again = {}) {
    const std::string showing = "Popup showing ", miss = "monitor: no text read";
    constexpr int attempts = 4;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::string before = readFile(logFile());
        const int shown = count(before, showing), missed = count(before, miss);
        if (attempt > 0 && again) again();
        gesture();
        if (!DesktopSession::waitFor([&] {
                const std::string now = readFile(logFile());
                return count(now, showing) > shown || count(now, miss) > missed;
            }, 30s)) {
            return ::testing::AssertionFailure() << "the gesture showed no bar and read nothing\n" << readFile(logFile());
        }
        if (count(readFile(logFile()), showing) > shown) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "every gesture read nothing\n" << readFile(logFile());
}

/// Drags across a line of the fixture until the bar shows; before a retry a click to the right
/// of the drag drops the selection the fixture made late.
inline ::testing::AssertionResult dragUntilShown(apptest::SyntheticInput& input, int fromX, int toX, int y) {
    return selectUntilShown([&] { input.drag(fromX, toX, y); },
                            [&] {
                                input.moveTo(toX + 140, y);
                                input.button(true);
                                input.button(false);
                            });
}

struct Geometry {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

inline std::optional<Geometry> findWindow(DesktopSession& session, const std::string& name) {
    std::string output;
    if (session.run({"xdotool", "search", "--onlyvisible", "--name", name, "getwindowgeometry", "--shell"}, &output) !=
        0) {
        return std::nullopt;
    }
    const auto field = [&](const std::string& key) -> std::optional<long> {
        const auto at = output.find(key + "=");
        if (at == std::string::npos) return std::nullopt;
        return std::stol(output.substr(at + key.size() + 1));
    };
    const auto id = field("WINDOW"), x = field("X"), y = field("Y"), w = field("WIDTH"), h = field("HEIGHT");
    if (!id || !x || !y || !w || !h) return std::nullopt;
    return Geometry{static_cast<unsigned long>(*id), static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*w),
                    static_cast<int>(*h)};
}

/// Closes the visible window titled `title` as its title bar's close button does, and waits
/// until it is gone.
inline ::testing::AssertionResult closeWindow(DesktopSession& session, Display* display, const std::string& title) {
    const auto pattern = "^" + title + "$";
    const auto window = findWindow(session, pattern);
    if (!window) return ::testing::AssertionFailure() << "no window " << title;
    testsupport::askToClose(display, static_cast<Window>(window->id));
    if (!DesktopSession::waitFor([&] { return !findWindow(session, pattern); }, 20s)) {
        return ::testing::AssertionFailure() << title << " is still open";
    }
    return ::testing::AssertionSuccess();
}

inline Window activeWindow(Display* display) {
    const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window active = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type, &format, &items,
                           &after, &data) == Success &&
        data && items == 1 && format == 32) {
        active = *reinterpret_cast<Window*>(data);
    }
    if (data) XFree(data);
    return active;
}

/// The window holding the keyboard: the popup's panel bypasses the window manager, so
/// `_NET_ACTIVE_WINDOW` never names it even when it has the focus.
inline Window inputFocus(Display* display) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

/// Whether the keyboard is on a showing window of class `windowClass`, waiting for it a while.
/// Keys pressed after a click but before it would go where the keyboard was: a window manager
/// still finishing another window's activation hands it over only as it takes the click.
inline bool keyboardOnClass(DesktopSession& session, Display* display, const std::string& windowClass) {
    return DesktopSession::waitFor([&] {
        std::string output;
        session.run({"xdotool", "search", "--onlyvisible", "--class", windowClass}, &output);
        const auto focus = std::to_string(inputFocus(display));
        std::istringstream ids(output);
        for (std::string id; ids >> id;) {
            if (id == focus) return true;
        }
        return false;
    }, std::chrono::seconds(20));
}

/// The screen's pixels under a rectangle, as the user sees them.
inline QImage screenshot(Display* display, const Geometry& g) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), g.x, g.y, static_cast<unsigned>(g.width),
                              static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(g.width, g.height, QImage::Format_RGB32);
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) out.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
    }
    XDestroyImage(image);
    return out;
}

inline void typeText(apptest::SyntheticInput& input, const std::string& text) {
    for (const char c : text) input.chord({static_cast<KeySym>(c)});
}

/// Presses at `from`, moves to `to` in small steps (as a hand would) and releases.
inline void dragBy(apptest::SyntheticInput& input, int fromX, int fromY, int toX, int toY) {
    input.moveTo(fromX, fromY);
    input.button(true);
    constexpr int steps = 12;
    for (int step = 1; step <= steps; ++step) {
        input.moveTo(fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
    }
    input.button(false);
}

/// A private desktop with openbox, the AT-SPI bus and the text fixture (writing its text to
/// `textFile`), focused; `startVelloq` then runs the built application in it.
class TextFixtureDesktopTest : public ::testing::Test {
protected:
    static bool prepare() {
        std::filesystem::remove(logFile());
        testsupport::qtApplication();
        return true;
    }

    bool prepared_ = prepare();
    DesktopSession session{{.windowManager = true, .accessibility = true}};
    apptest::SyntheticInput input;
    const std::filesystem::path textFile = testsupport::home() / "fixture-text.txt";
    std::optional<apptest::WindowOrigin> origin;
    std::optional<Geometry> fixture;
    /// The fixture with an Edit menu, so it answers the paste probe.
    bool editMenu = false;

    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        ASSERT_TRUE(input.ok());
        std::vector<std::string> fixtureCommand{VELLOQ_TEXT_FIXTURE};
        if (editMenu) fixtureCommand.push_back("--edit-menu");
        ASSERT_GT(session.spawn(fixtureCommand, {"ASAN_OPTIONS=detect_leaks=0", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                                                 "VELLOQ_FIXTURE_TEXT_FILE=" + textFile.string()}),
                  0);
        origin = apptest::textFixtureOrigin(session);
        ASSERT_TRUE(origin);
        fixture = findWindow(session, "^VelloqTextFixture$");
        ASSERT_TRUE(fixture);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return activeWindow(input.display()) == fixture->id; }))
            << "openbox focuses the new fixture";
    }

    /// The running application, once `startVelloq` started it.
    pid_t velloq = -1;

    void startVelloq(std::vector<std::string> environment = {}) {
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        // A second start (after `stopVelloq`) waits for its own line, past the first one's.
        const int started = count(readFile(logFile()), "monitor: started");
        velloq = session.spawn({VELLOQ_EXECUTABLE}, environment);
        ASSERT_GT(velloq, 0);
        ASSERT_TRUE(logHas("monitor: started", started + 1)) << readFile(logFile());
    }

    /// Ends the application `startVelloq` started, as the session's end would.
    void stopVelloq() {
        ASSERT_GT(velloq, 0);
        session.stop(velloq);
        velloq = -1;
    }
};

}  // namespace popuptest
