// The AI page in the running application, as a user meets it on a private X server with openbox:
// the endpoint of a local model server on loopback typed in, its model picked from the list it
// reports when the list is opened, and AI switched off with the page's switch. The
// page's controls are found by their accessible names over AT-SPI and operated with the
// pointer and the keyboard.
#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/System/PropertyList.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Support/LoopbackHTTPServer.hpp"
// Last: they bring Xlib, whose macros would rename what comes after.
#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
#include "AppTests/UI/Preferences/SettingsDesktopSupport.hpp"
#include <X11/keysym.h>

namespace {

using namespace popuptest;
using namespace std::chrono_literals;

/// A local model server that lists one model, counting the listings.
class PirateServer {
public:
    PirateServer()
        : server_([this](const auto& request, auto& connection) {
              if (request.path != "/v1/models") {
                  connection.respond(404, "text/plain", "");
                  return;
              }
              ++listings_;
              connection.respond(200, "application/json", R"({"data":[{"id":"pirate-model"}]})");
          }) {}

    std::string url() const { return server_.url("/v1"); }
    int listings() const { return listings_.load(); }

private:
    std::atomic<int> listings_ = 0;
    testsupport::LoopbackHTTPServer server_;
};

using settingsdesktop::AccessibleTree;

std::string storedSettings() { return readFile(core::UserDefaults::standardFile()); }

/// What the application stored under `key`, read from its file now.
std::optional<core::PropertyList> stored(const std::string& key) {
    return core::UserDefaults(core::UserDefaults::standardFile()).object(key);
}

std::string storedText(const std::string& key) {
    const auto object = stored(key);
    const auto* text = object ? object->getIf<std::string>() : nullptr;
    return text ? *text : std::string();
}

class AIPagesDesktopTest : public popuptest::TextFixtureDesktopTest {
protected:
    AccessibleTree tree;

    /// Clicks the element named `name` once it shows.
    void click(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        std::optional<std::pair<int, int>> centre;
        ASSERT_TRUE(DesktopSession::waitFor([&] { return (centre = tree.centreOf(name, role)).has_value(); }, 20s))
            << "no " << name << " shows in" << tree.applications();
        input.moveTo(centre->first, centre->second);
        input.button(true);
        input.button(false);
    }

    /// Replaces the text of the field named `name` by `text`.
    void typeInto(const std::string& name, const std::string& text) {
        ASSERT_NO_FATAL_FAILURE(click(name));
        input.chord({XK_Control_L, XK_a});
        // xdotool presses Shift where a character needs it (":" of a URL).
        ASSERT_EQ(session.run({"xdotool", "type", "--delay", "15", text}), 0);
    }

    /// Closes the Settings window as its title bar's close button does, and waits until it is gone.
    void closeSettings() {
        const auto window = findWindow(session, "^AI$");
        ASSERT_TRUE(window);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(window->id);
        event.xclient.message_type = XInternAtom(input.display(), "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(input.display(), "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(input.display(), static_cast<Window>(window->id), False, NoEventMask, &event);
        XSync(input.display(), False);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return !findWindow(session, "^AI$"); }, 20s));
    }

    /// Opens the Settings window (on the AI page, where it was left) by a link, clear of the
    /// fixture's text.
    void openSettings() {
        std::string output;
        ASSERT_EQ(session.run({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, &output, 60s), 0);
        std::optional<Geometry> window;
        ASSERT_TRUE(DesktopSession::waitFor([&] { return (window = findWindow(session, "^AI$")).has_value(); }, 20s))
            << readFile(logFile());
        ASSERT_EQ(session.run({"xdotool", "windowmove", "--sync", std::to_string(window->id), "330", "330"}), 0);
    }
};

TEST_F(AIPagesDesktopTest, TheEndpointTheServersModelAndTheMasterSwitchAreSetFromThePage) {
    ASSERT_TRUE(tree.ready());
    PirateServer server;
    {
        // The Settings window opens where it was left: on the AI page.
        core::UserDefaults defaults(core::UserDefaults::standardFile());
        defaults.set(core::PropertyList("ai"), "quorin.settings.lastPane");
    }
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));

    ASSERT_NO_FATAL_FAILURE(openSettings());
    std::optional<Geometry> window;

    // The endpoint of the server, stored as the field is left with Return.
    ASSERT_NO_FATAL_FAILURE(typeInto("Server Endpoint", server.url()));
    input.chord({XK_Return});
    window = findWindow(session, "^AI$");
    ASSERT_TRUE(window);
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *window), "ai-page-endpoint"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return storedText("aiLocalURL") == server.url(); }, 20s))
        << storedSettings();
    EXPECT_EQ(server.listings(), 0) << "nothing is listed before the user opens the list";

    // The list of models, asked for as it opens; the server's model picked from it.
    ASSERT_NO_FATAL_FAILURE(click("Model"));
    ASSERT_TRUE(logHas("Model listing: 1 model(s)")) << readFile(logFile());
    EXPECT_EQ(server.listings(), 1);
    {
        // The screen, with the list over the window.
        window = findWindow(session, "^AI$");
        ASSERT_TRUE(window);
        const Geometry list{0, window->x, window->y, window->width, window->height};
        EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), list), "ai-page-model-list"));
    }
    // The open list has the keyboard: the second entry, after "Default", is the server's model.
    input.chord({XK_Down});
    input.chord({XK_Down});
    input.chord({XK_Return});
    ASSERT_TRUE(DesktopSession::waitFor([&] { return storedText("aiLocalModel") == "pirate-model"; }, 20s))
        << storedSettings();

    // AI off, from the page's switch.
    ASSERT_NO_FATAL_FAILURE(click("AI Tools", ATSPI_ROLE_CHECK_BOX));
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const auto enabled = stored("aiEnabled");
        return enabled && enabled->getIf<bool>() && !*enabled->getIf<bool>();
    }, 20s)) << storedSettings();
    window = findWindow(session, "^AI$");
    ASSERT_TRUE(window);
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *window), "ai-page-off"));
    ASSERT_NO_FATAL_FAILURE(closeSettings());
}

}  // namespace
