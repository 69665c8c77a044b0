// Applications that come and go while the tray application watches selections: GTK 3 and Qt
// windows start one after another, each takes PRIMARY and reports its focus and selection over
// AT-SPI, and each ends in one of the ways real applications end (quitting after the user
// selected something, killed at once, gone while the selection is being read, gone before any
// gesture). After every cycle the next drag must still bring the bar, for the application that
// is in front now, and the application must never have died or reported a sanitizer error.
//
// VELLOQ_STRESS_CYCLES sets the number of cycles (a few by default; `make stress` runs 500).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Support/ApplicationLog.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#include "AppTests/Support/SyntheticInput.hpp"

namespace {

using testsupport::applicationLogFile;
using testsupport::fileText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::DesktopSession;

constexpr int defaultCycles = 20;

struct Fixture {
    const char* program;
    const char* title;
};
const Fixture gtkFixture{VELLOQ_GTK_FIXTURE, "Velloq GTK Fixture"};
const Fixture qtFixture{VELLOQ_QT_FIXTURE, "Velloq Qt Fixture"};

/// How one cycle's application ends.
enum class Ending {
    quitsAfterTheBar,     // SIGTERM once the bar showed for its selection
    killedAfterTheBar,    // SIGKILL once the bar showed
    killedWhileRead,      // SIGKILL right after the mouse-up, while its selection is read
    quitsWhileRead,       // SIGTERM right after the mouse-up
    killedBeforeAnyDrag,  // SIGKILL as soon as its window is in front: its first events in flight
};
// Never two unchecked endings in a row, so the drag after each is checked; an odd count, so GTK
// and Qt applications (every other cycle) meet every ending.
constexpr Ending endings[] = {Ending::quitsAfterTheBar,  Ending::killedWhileRead,    Ending::killedAfterTheBar,
                              Ending::killedBeforeAnyDrag, Ending::quitsAfterTheBar, Ending::quitsWhileRead,
                              Ending::killedAfterTheBar};

int cycles() {
    const char* text = std::getenv("VELLOQ_STRESS_CYCLES");
    const int asked = text ? std::atoi(text) : 0;
    return asked > 0 ? asked : defaultCycles;
}

std::string tail(const std::string& text, std::size_t lines = 30) {
    auto at = text.size();
    for (std::size_t seen = 0; at > 0 && seen <= lines; --at) {
        if (text[at - 1] == '\n') ++seen;
    }
    return text.substr(at);
}

/// What the sanitizers wrote about the application (its reports go to files of their own).
std::string sanitizerReports(const fs::path& folder) {
    std::string reports;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const auto text = fileText(entry.path());
        if (!text.empty()) reports += entry.path().filename().string() + ":\n" + text + "\n";
    }
    return reports;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class ApplicationTurnover : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        ASSERT_TRUE(input.ok());
        fs::remove(applicationLogFile());
        fs::create_directories(reports);
        ASSERT_GT(session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}), 0);
        const auto logs = (reports / "velloq").string();
        velloq = session.spawn({VELLOQ_EXECUTABLE},
                               {"ASAN_OPTIONS=detect_leaks=0:log_path=" + logs,
                                "UBSAN_OPTIONS=print_stacktrace=1:log_path=" + logs,
                                "TSAN_OPTIONS=halt_on_error=0:second_deadlock_stack=1:suppressions=" VELLOQ_TSAN_SUPPRESSIONS
                                ":log_path=" + logs});
        ASSERT_GT(velloq, 0);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return log().find("monitor: started") != std::string::npos; }, 60s))
            << tail(log());
    }

    std::string log() const { return fileText(applicationLogFile()); }

    std::optional<Geometry> activeGeometry() {
        std::string output;
        if (session.run({"sh", "-c", "xdotool getactivewindow getwindowgeometry --shell 2>/dev/null"}, &output) != 0) {
            return std::nullopt;
        }
        const auto field = [&](const std::string& name) -> std::optional<int> {
            const auto at = output.find(name + "=");
            if (at == std::string::npos) return std::nullopt;
            return std::atoi(output.c_str() + at + name.size() + 1);
        };
        const auto x = field("X"), y = field("Y"), width = field("WIDTH"), height = field("HEIGHT");
        if (!x || !y || !width || !height) return std::nullopt;
        return Geometry{*x, *y, *width, *height};
    }

    // The bar of an earlier gesture may still stand where the next window opens: a click on the
    // empty desktop (as a user would) takes it away, should the window's change not have. A bar
    // that a loaded machine shows late may come after a click: clicked until it is gone.
    bool waitForNoBar() {
        // A bar that shows takes the place of the one before: the last line of either kind tells.
        const auto noBar = [&] {
            const auto text = log();
            const auto shown = text.rfind("Popup showing ");
            return shown == std::string::npos || (text.rfind(" hidden") != std::string::npos && text.rfind(" hidden") > shown);
        };
        for (int click = 0; click < 30; ++click) {
            if (noBar()) return true;
            input.moveTo(1270, 1010);
            input.button(true);
            input.button(false);
            if (DesktopSession::waitFor(noBar, 1s)) return true;
        }
        return noBar();
    }

    // A drag across the text of the window in front (a Qt window's menu bar above its field).
    void dragAcross(const Geometry& window) {
        const int y = window.y + window.height * 3 / 5;
        input.drag(window.x + 12, window.x + std::min(window.width - 20, 220), y);
    }

    bool barShowsFor(pid_t pid) {
        const auto named = "(process " + std::to_string(pid) + ",";
        return DesktopSession::waitFor([&] {
            const auto text = log();
            for (auto at = text.find("Popup showing "); at != std::string::npos; at = text.find("Popup showing ", at + 1)) {
                if (text.substr(at, text.find('\n', at) - at).find(named) != std::string::npos) return true;
            }
            return false;
        }, 20s);
    }

    void endApplication(pid_t pid, int signal) {
        ::kill(pid, signal);
        // Reaped (a SIGTERM the application ignored is followed by SIGKILL).
        session.stop(pid);
    }

    std::string state() {
        std::string primary;
        session.run({"xclip", "-o", "-selection", "primary"}, &primary, 3s);
        return "\nPRIMARY: " + primary + "\nlog:\n" + tail(log()) + "\nsanitizers:\n" + sanitizerReports(reports);
    }

    DesktopSession session{{.windowManager = true, .accessibility = true}};
    apptest::SyntheticInput input;
    fs::path reports = testsupport::home() / "sanitizer-reports";
    pid_t velloq = -1;
};

TEST_F(ApplicationTurnover, TheBarComesForTheNextGestureAfterEveryApplicationThatCameAndWent) {
    const int total = cycles();
    int bars = 0;
    for (int cycle = 0; cycle < total; ++cycle) {
        const Fixture& fixture = cycle % 2 == 0 ? gtkFixture : qtFixture;
        // The last application is read to the end: every cycle is followed by a checked one.
        const Ending ending = cycle == total - 1 ? Ending::quitsAfterTheBar : endings[cycle % std::size(endings)];
        SCOPED_TRACE("cycle " + std::to_string(cycle) + ", " + fixture.title);
        if (cycle > 0 && cycle % 50 == 0) std::cout << cycle << " of " << total << " cycles, " << bars << " bars" << std::endl;
        ASSERT_TRUE(waitForNoBar()) << state();
        const pid_t pid = session.spawn({fixture.program}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "NO_AT_BRIDGE=0",
                                                            "ASAN_OPTIONS=detect_leaks=0", "TSAN_OPTIONS=report_bugs=0"});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return session.activeWindowTitle() == fixture.title; }, 20s))
            << "active window: " << session.activeWindowTitle() << state();
        if (ending == Ending::killedBeforeAnyDrag) {
            endApplication(pid, SIGKILL);
            continue;
        }
        const auto window = activeGeometry();
        ASSERT_TRUE(window);
        dragAcross(*window);
        if (ending == Ending::killedWhileRead || ending == Ending::quitsWhileRead) {
            endApplication(pid, ending == Ending::killedWhileRead ? SIGKILL : SIGTERM);
            ASSERT_FALSE(session.hasExited(velloq)) << state();
            continue;
        }
        // The hand-off: this application's selection reached the bar.
        ASSERT_TRUE(barShowsFor(pid)) << state();
        ++bars;
        ASSERT_FALSE(session.hasExited(velloq)) << state();
        endApplication(pid, ending == Ending::quitsAfterTheBar ? SIGTERM : SIGKILL);
    }
    EXPECT_FALSE(session.hasExited(velloq)) << state();
    EXPECT_EQ(sanitizerReports(reports), "");
    // The accessibility thread alone dispatched every application's connection.
    EXPECT_EQ(log().find("connections start on the main loop"), std::string::npos) << tail(log());
    std::cout << total << " cycles, " << bars << " bars" << std::endl;
}

}  // namespace
