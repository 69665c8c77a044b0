// The Actions page in the running application, as a new user meets it: on a private X server
// with openbox and a tray, Settings opens on Actions with the real catalogue; a click on the
// first row's switch turns that action off in the stored settings, a second click on again,
// and a double click on the row opens its settings. Pictures light and dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

using testsupport::fileText;
using testsupport::applicationLogFile;
using testsupport::DesktopSession;
using namespace std::chrono_literals;

class ActionsDesktop {
  public:
    DesktopSession session{{.windowManager = true}};
    Display* display = nullptr;

    ~ActionsDesktop() {
        if (display) XCloseDisplay(display);
    }

    bool start() {
        if (!session.ready() || !(display = XOpenDisplay(nullptr))) return false;
        if (session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}) <= 0) return false;
        return DesktopSession::waitFor([&] { return testsupport::hasSystemTray(display); });
    }

    std::string first(const std::vector<std::string>& argv) {
        std::string output;
        if (session.run(argv, &output) != 0) return {};
        return output.substr(0, output.find('\n'));
    }

    std::optional<std::string> window(const std::string& title) {
        auto found = first({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        return found.empty() ? std::nullopt : std::optional(found);
    }

    QImage picture(const std::string& window) {
        const auto id = static_cast<::Window>(std::stoul(window));
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, id, &attributes)) return {};
        XImage* image = XGetImage(display, id, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image) return {};
        QImage copy = QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height,
                             image->bytes_per_line, QImage::Format_RGB32)
                          .copy();
        XDestroyImage(image);
        return copy;
    }

    /// The centre of the topmost switch that is on: a short run of the accent's blue (a focus
    /// ring's lines are longer or thinner).
    std::optional<QPoint> firstSwitchOn(const QImage& image) {
        const auto blue = [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            return c.blue() > 150 && c.red() < 120 && c.blue() - c.red() > 80;
        };
        for (int y = 0; y < image.height(); ++y) {
            int run = 0;
            for (int x = image.width() / 2; x <= image.width(); ++x) {
                if (x < image.width() && blue(x, y)) {
                    ++run;
                    continue;
                }
                if (run >= 16 && run <= 32) return QPoint(x - run / 2, y + 7);
                run = 0;
            }
        }
        return std::nullopt;
    }

    void clickAt(const std::string& window, QPoint at, int repeat = 1) {
        session.run({"xdotool", "mousemove", "--window", window, std::to_string(at.x()), std::to_string(at.y()), "click",
                     "--repeat", std::to_string(repeat), "--delay", "80", "1"});
    }
};

std::filesystem::path defaultsFile() { return core::UserDefaults::standardFile(); }

TEST(ActionsPageDesktopTest, TheActionsPageShowsTheCatalogueSwitchesAnActionAndOpensItsSettings) {
    testsupport::qtApplication();
    std::filesystem::remove(defaultsFile());
    for (const std::string scheme : {"light", "dark"}) {
        SCOPED_TRACE(scheme);
        {
            core::UserDefaults defaults(defaultsFile());
            defaults.set(core::PropertyList("customize"), "quorin.settings.lastPane");
            defaults.set(core::PropertyList(scheme), "quorin.appearance");
        }
        const auto log = applicationLogFile();
        std::filesystem::remove(log);
        ActionsDesktop desktop;
        ASSERT_TRUE(desktop.start()) << desktop.session.error();
        ASSERT_GT(desktop.session.spawn({VELLOQ_EXECUTABLE}, {"ASAN_OPTIONS=detect_leaks=0"}), 0);
        // The link goes to the running application once it owns the session.
        ASSERT_TRUE(DesktopSession::waitFor([&] { return fileText(log).find("Tray icon shown") != std::string::npos; }, 60s))
            << fileText(log);
        std::string output;
        ASSERT_EQ(desktop.session.run({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, &output, 60s), 0);
        std::optional<std::string> window;
        ASSERT_TRUE(DesktopSession::waitFor([&] { return (window = desktop.window("Actions")).has_value(); }, 30s))
            << fileText(log);

        // The catalogue has landed once a switch shows.
        QImage image;
        std::optional<QPoint> toggle;
        const bool shown = DesktopSession::waitFor([&] {
            image = desktop.picture(*window);
            return (toggle = desktop.firstSwitchOn(image)).has_value();
        }, 30s);
        EXPECT_TRUE(bartest::saveArtifact(image, "settings-actions-app-" + scheme));
        ASSERT_TRUE(shown) << "a switch that is on shows";

        // Off, then on again: the stored set follows the switch.
        desktop.clickAt(*window, *toggle);
        const bool stored = DesktopSession::waitFor(
            [&] { return fileText(defaultsFile()).find("disabledActionIDs") != std::string::npos; }, 10s);
        EXPECT_TRUE(bartest::saveArtifact(desktop.picture(*window), "settings-actions-app-off-" + scheme));
        ASSERT_TRUE(stored) << "clicked at " << toggle->x() << "," << toggle->y() << "\n" << fileText(defaultsFile());
        EXPECT_TRUE(DesktopSession::waitFor([&] { return !desktop.firstSwitchOn(desktop.picture(*window)) ||
                                                         desktop.firstSwitchOn(desktop.picture(*window))->y() > toggle->y() + 10; }, 10s))
            << "the switch shows off";
        desktop.clickAt(*window, *toggle);
        EXPECT_TRUE(DesktopSession::waitFor([&] {
            const auto again = desktop.firstSwitchOn(desktop.picture(*window));
            return again && std::abs(again->y() - toggle->y()) < 6;
        }, 10s)) << "the switch shows on again";

        // A double click on the row's title opens the action's settings: another page, another title.
        desktop.clickAt(*window, QPoint(toggle->x() - 300, toggle->y()), 2);
        EXPECT_TRUE(DesktopSession::waitFor([&] { return !desktop.window("Actions"); }, 10s))
            << "the row's settings replace the Actions page";
    }
}

}  // namespace
