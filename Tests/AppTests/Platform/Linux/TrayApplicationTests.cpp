// The tray application for real: a private X server with an XEmbed tray (trayer), a private
// session bus, and the built executable.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <X11/Xlib.h>

#include <fstream>
#include <sstream>

#include "QuorinAction/Platform/Linux/LinuxAccessibilityTrust.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#include "Support/X11Windows.hpp"

namespace {

using testsupport::DesktopSession;
using namespace std::chrono_literals;

// Drives the built program from outside and judges it by its log file, its windows and its exit
// status. The first test leaves one instance running and starts others, which must hand over their
// request and end. The second test works inside this process and switches the accessibility bus
// off and on again. The log is read anew on each call, and a file that does not exist yet reads as
// empty text, so callers can poll it.
std::string logText() {
    std::ifstream file(testsupport::home() / ".local/state/QuorinAction/velloq.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Searches the whole log, so a line written before the call counts too.
bool logHas(const std::string& line) {
    return DesktopSession::waitFor([&] { return logText().find(line) != std::string::npos; }, 20s);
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
    // Opened once the session is ready, since a null name means the display in the environment.
    // Declared after the session, it is closed before the session ends.
    XDisplay x;
    ASSERT_NE(x.display, nullptr);
    ASSERT_GT(session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}), 0);
    // The tray must be up before the program starts, as the log line checked below has to report
    // it as available.
    ASSERT_TRUE(DesktopSession::waitFor([&] { return testsupport::hasSystemTray(x.display); }));

    const auto first = session.spawn({VELLOQ_EXECUTABLE});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(logHas("Tray icon shown (tray available: yes)")) << logText();
    EXPECT_TRUE(DesktopSession::waitFor([&] { return testsupport::hasViewableWindow(x.display, "velloq"); }))
        << "the tray embeds the icon";

    std::string output;
    // Unlike spawn, run waits for the program: a later launch has to end by itself with status 0.
    EXPECT_EQ(session.run({VELLOQ_EXECUTABLE}, &output, 20s), 0);
    EXPECT_TRUE(logHas("Reopen from another launch"));
    EXPECT_TRUE(logHas("The Settings window is not part of this build"));

    EXPECT_EQ(session.run({VELLOQ_EXECUTABLE, "quorinaction://command/pause"}, &output, 20s), 0);
    EXPECT_TRUE(logHas("Received 1 link(s) from another launch"));
    // The router asks before pausing: its alert is the first process's window.
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        std::string found;
        return session.run({"xdotool", "search", "--onlyvisible", "--name", "^Quorin Action$"}, &found) == 0 &&
               !found.empty();
    }, 20s));
    EXPECT_FALSE(session.hasExited(first)) << "the first instance keeps running";
    // The second search starts one past the first hit, so a single start line gives npos.
    EXPECT_EQ(logText().find("Velloq started", logText().find("Velloq started") + 1), std::string::npos)
        << "only the first process started the application";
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

    ASSERT_TRUE(app::LinuxAccessibilityTrust::setAccessibilityBusEnabled(false));
    // The same object is queried again after each change, so its answer must follow the session's
    // current state and not an earlier result.
    const auto off = trust.query();
    EXPECT_FALSE(off.granted);
    EXPECT_EQ(off.reason, "accessibility (AT-SPI) is off for this session");

    // The request returns advice for the user and also switches the bus back on, which the next
    // query confirms.
    EXPECT_NE(trust.request().find("may need a restart"), std::string::npos);
    EXPECT_TRUE(trust.query().granted);
}

}  // namespace
