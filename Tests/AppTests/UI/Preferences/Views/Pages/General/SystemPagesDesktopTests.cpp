// The General page in the real application, as a new user meets it: in a private X server with
// openbox, a tray and the accessibility bus, "Appear Automatically" is switched off and on with
// the pointer and a selection in a fixture shows the bar only while it is on; the tray icon is
// hidden and brought back the same way.
#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
#include "AppTests/Support/SyntheticInput.hpp"
#include "Core/System/UserDefaults.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiConnection.hpp"
#include "Support/ApplicationLog.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#include "Support/X11Windows.hpp"

namespace {

using testsupport::applicationLog;
using testsupport::applicationLogCount;
using testsupport::applicationLogFile;
using testsupport::DesktopSession;
using namespace std::chrono_literals;

struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
};

/// The on-screen box of the first showing element of the application with this role and
/// accessible name, found through the accessibility bus as a screen reader finds it.
std::optional<ScreenBox> findOnScreen(app::AtspiConnection& bus, AtspiRole role, const std::string& name) {
    return bus.call<std::optional<ScreenBox>>(10.0, [&]() -> std::optional<ScreenBox> {
        std::function<std::optional<ScreenBox>(AtspiAccessible*, int)> walk = [&](AtspiAccessible* node, int depth)
            -> std::optional<ScreenBox> {
            if (!node || depth > 40) return std::nullopt;
            gchar* nodeName = atspi_accessible_get_name(node, nullptr);
            const bool named = nodeName && name == nodeName;
            g_free(nodeName);
            if (named && atspi_accessible_get_role(node, nullptr) == role) {
                AtspiStateSet* states = atspi_accessible_get_state_set(node);
                const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
                if (states) g_object_unref(states);
                if (AtspiComponent* component = showing ? atspi_accessible_get_component_iface(node) : nullptr) {
                    AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
                    g_object_unref(component);
                    if (rect) {
                        const ScreenBox box{rect->x, rect->y, rect->width, rect->height};
                        g_free(rect);
                        if (box.width > 0 && box.height > 0) return box;
                    }
                }
            }
            const int children = atspi_accessible_get_child_count(node, nullptr);
            for (int i = 0; i < children; ++i) {
                AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
                auto found = walk(child, depth + 1);
                if (child) g_object_unref(child);
                if (found) return found;
            }
            return std::nullopt;
        };
        AtspiAccessible* desktop = atspi_get_desktop(0);
        std::optional<ScreenBox> result;
        const int apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (int i = 0; i < apps && !result; ++i) {
            AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            gchar* appName = application ? atspi_accessible_get_name(application, nullptr) : nullptr;
            // Named after the application ("Velloq") or its program ("velloq").
            if (appName && g_ascii_strcasecmp(appName, "velloq") == 0) {
                result = walk(application, 0);
            }
            g_free(appName);
            if (application) g_object_unref(application);
        }
        g_object_unref(desktop);
        return result;
    }).value_or(std::nullopt);
}

/// The applications on the accessibility bus, for a failure's message.
std::string accessibleApplications(app::AtspiConnection& bus) {
    return bus.call<std::string>(10.0, [] {
        std::string names;
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const int apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (int i = 0; i < apps; ++i) {
            AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            gchar* name = application ? atspi_accessible_get_name(application, nullptr) : nullptr;
            names += std::string(name ? name : "?") + " (" +
                     std::to_string(application ? atspi_accessible_get_child_count(application, nullptr) : 0) + ") ";
            g_free(name);
            if (application) g_object_unref(application);
        }
        g_object_unref(desktop);
        return names;
    }).value_or("(no answer)");
}

/// What the settings store holds for a switch, read from the user-defaults file as another
/// process sees it.
std::optional<bool> storedSwitch(const std::string& key) {
    core::UserDefaults defaults(core::UserDefaults::standardFile());
    const auto object = defaults.object(key);
    const bool* value = object ? object->getIf<bool>() : nullptr;
    return value ? std::optional(*value) : std::nullopt;
}

bool trayIconShows(DesktopSession& session) {
    std::string output;
    session.run({"xdotool", "search", "--onlyvisible", "--classname", "velloq"}, &output);
    std::istringstream windows(output);
    for (std::string window; std::getline(windows, window);) {
        std::string geometry;
        if (session.run({"xdotool", "getwindowgeometry", "--shell", window}, &geometry) != 0) continue;
        const auto width = geometry.find("WIDTH=");
        if (width != std::string::npos && std::stoi(geometry.substr(width + 6)) <= 64) return true;
    }
    return false;
}

TEST(SystemPagesDesktopTest, GeneralSwitchesTurnTheBarAndTheTrayIconOffAndOn) {
    std::filesystem::remove(core::UserDefaults::standardFile());
    std::filesystem::remove(applicationLogFile());
    DesktopSession session({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(session.ready()) << session.error();
    apptest::SyntheticInput input;
    ASSERT_TRUE(input.ok());
    ASSERT_GT(session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}), 0);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return testsupport::hasSystemTray(input.display()); }));
    ASSERT_GT(session.spawn({VELLOQ_TEXT_FIXTURE}, {"ASAN_OPTIONS=detect_leaks=0", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}), 0);
    const auto origin = apptest::textFixtureOrigin(session);
    ASSERT_TRUE(origin);
    const int left = origin->left, lineY = origin->top + 40;
    ASSERT_GT(session.spawn({VELLOQ_EXECUTABLE}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}), 0);
    ASSERT_TRUE(DesktopSession::waitFor([] { return applicationLogCount("monitor: started") > 0; }, 60s)) << applicationLog();
    ASSERT_TRUE(DesktopSession::waitFor([&] { return trayIconShows(session); }, 30s));

    app::AtspiConnection bus;
    ASSERT_TRUE(bus.isAvailable());
    // The window in front first (a drag in the fixture raised that), as a user would bring it
    // back, then the switch clicked where it shows.
    const auto click = [&](const std::string& name) {
        std::string output;
        if (session.run({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, &output, 60s) != 0) return false;
        if (!DesktopSession::waitFor([&] { return session.activeWindowTitle() == "General"; }, 20s)) {
            ADD_FAILURE() << "in front: " << session.activeWindowTitle();
            return false;
        }
        std::optional<ScreenBox> box;
        if (!DesktopSession::waitFor([&] { return (box = findOnScreen(bus, ATSPI_ROLE_CHECK_BOX, name)).has_value(); }, 30s)) {
            ADD_FAILURE() << "no showing check box " << name << " among: " << accessibleApplications(bus);
            return false;
        }
        input.moveTo(box->x + box->width / 2, box->y + box->height / 2);
        input.button(true);
        input.button(false);
        return true;
    };
    const std::string handOff = "monitor: hand-off app=";
    // The fixture in front again, as a user clicks back into the document.
    const auto selectInFixture = [&](int fromX, int toX) {
        ASSERT_EQ(session.run({"xdotool", "search", "--onlyvisible", "--name", "VelloqTextFixture", "windowactivate",
                               "--sync"}),
                  0);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return session.activeWindowTitle() == "VelloqTextFixture"; }, 20s));
        input.drag(fromX, toX, lineY);
    };

    // Off: a selection in the fixture shows no bar.
    ASSERT_TRUE(click("Appear Automatically")) << applicationLog();
    ASSERT_TRUE(DesktopSession::waitFor([] { return storedSwitch("isAppEnabled") == false; }, 10s));
    selectInFixture(left + 220, left + 420);
    ASSERT_FALSE(HasFatalFailure());
    // On again: the next selection shows it, and the earlier one never did.
    ASSERT_TRUE(click("Appear Automatically"));
    ASSERT_TRUE(DesktopSession::waitFor([] { return storedSwitch("isAppEnabled") == true; }, 10s));
    // Away from the first selection: a press inside a selection would drag its text.
    ASSERT_TRUE(popuptest::selectUntilShown([&] { selectInFixture(left + 12, left + 200); },
                                            [&] {
                                                input.moveTo(left + 340, lineY);
                                                input.button(true);
                                                input.button(false);
                                            }));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(DesktopSession::waitFor([&] { return applicationLogCount(handOff) >= 1; }, 30s)) << applicationLog();
    EXPECT_EQ(applicationLogCount(handOff), 1u) << "no bar while it was off";

    // The tray icon goes and comes back; Settings stays reachable meanwhile.
    ASSERT_TRUE(click("Show Menu Bar Icon"));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return !trayIconShows(session); }, 20s)) << "hidden";
    ASSERT_TRUE(click("Show Menu Bar Icon"));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return trayIconShows(session); }, 20s)) << "shown again";
    EXPECT_EQ(storedSwitch("showMenuBarIcon"), true);
}

}  // namespace
