// The "Create with AI" card in the running application, as a user meets it on a private X server
// with openbox: a local model server on loopback answers the request with a JavaScript action;
// the user describes it, generates with Ctrl+Return, reads the review, adds it with a click, and
// runs the new action on a selection of the text fixture from the bar's search. A second request
// the model answers with prose shows the error view. Pictures of each view, light and dark.
#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/LocalModelSettings.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "AppTests/UI/Popup/Support/AccessibleTree.hpp"
#include "Core/System/PropertyList.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Support/LoopbackHTTPServer.hpp"
// Last: it brings Xlib, whose macros would rename what comes after.
#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
#include <X11/keysym.h>

namespace {

using namespace popuptest;
using namespace std::chrono_literals;

const std::string kShoutAction =
    R"({"name":"Shout Loudly","description":"Upper-cases the selection.","action":{"title":"Shout Loudly",)"
    R"("icon":"textformat","type":"javascript","result":"paste-or-copy",)"
    R"("scriptCode":"function action(text) {\n  return text.toUpperCase() + ' (SHOUTED)';\n}"}})";

/// A local model server whose answers wait until the test lets them go, so the generating view
/// can be seen: the first request gets the action, every later one prose.
class HeldModelServer {
public:
    HeldModelServer()
        : server_([this](const auto& request, auto& connection) {
              if (request.path.find("/chat/completions") == std::string::npos) {
                  connection.respond(404, "text/plain", "");
                  return;
              }
              const int number = ++requests_;
              const auto deadline = std::chrono::steady_clock::now() + 120s;
              while (released_.load() < number && std::chrono::steady_clock::now() < deadline) {
                  std::this_thread::sleep_for(10ms);
              }
              connection.writeHead(200, "text/event-stream");
              const std::string answer =
                  number == 1 ? "<result>" + kShoutAction + "</result>" : "<result>I would rather not.</result>";
              // Cut anywhere, as a model streams.
              for (std::size_t at = 0; at < answer.size(); at += 40) connection.write(sseChunk(answer.substr(at, 40)));
              connection.write("data: [DONE]\n\n");
          }) {}

    std::string url() const { return server_.url("/v1"); }
    int requests() const { return requests_.load(); }
    void release() { ++released_; }

private:
    std::atomic<int> requests_ = 0;
    std::atomic<int> released_ = 0;
    testsupport::LoopbackHTTPServer server_;
};

bool storedActionsHold(const std::string& text) {
    const auto object = core::UserDefaults(core::UserDefaults::standardFile()).object("customActions");
    const auto* data = object ? object->getIf<core::Data>() : nullptr;
    return data && data->bytes.find(text) != std::string::npos;
}

class AICustomActionBuilderDesktopTest : public popuptest::TextFixtureDesktopTest {
protected:
    popuptest::AccessibleTree tree;

    void click(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        std::optional<std::pair<int, int>> centre;
        ASSERT_TRUE(DesktopSession::waitFor([&] { return (centre = tree.centreOf(name, role)).has_value(); }, 30s))
            << "no " << name << " shows in" << tree.applications() << "\n" << readFile(logFile());
        input.moveTo(centre->first, centre->second);
        input.button(true);
        input.button(false);
    }
    bool shows(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        return DesktopSession::waitFor([&] { return tree.centreOf(name, role).has_value(); }, 30s);
    }
    void openSettings() {
        std::string output;
        ASSERT_EQ(session.run({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, &output, 60s), 0);
        std::optional<Geometry> window;
        ASSERT_TRUE(DesktopSession::waitFor([&] { return (window = findWindow(session, "^Custom Actions$")).has_value(); },
                                            30s))
            << readFile(logFile());
        ASSERT_EQ(session.run({"xdotool", "windowmove", "--sync", std::to_string(window->id), "300", "40"}), 0);
    }
    /// The Settings window on screen, once the view named `name` shows in it.
    void picture(const std::string& name, const std::string& scheme) {
        auto window = findWindow(session, "^Custom Actions$");
        ASSERT_TRUE(window);
        // What of it is on the screen.
        window->width = std::min(window->width, DisplayWidth(input.display(), 0) - window->x);
        window->height = std::min(window->height, DisplayHeight(input.display(), 0) - window->y);
        EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *window), name + "-" + scheme));
    }
    void closeSettings() {
        ASSERT_TRUE(popuptest::closeWindow(session, input.display(), "Custom Actions"));
    }
    /// Describes the action in the request field and generates it with Ctrl+Return; the model
    /// holds its answer until `server.release()`.
    void describe(HeldModelServer& server, const std::string& words) {
        ASSERT_NO_FATAL_FAILURE(click("Describe what to create"));
        ASSERT_EQ(session.run({"xdotool", "type", "--delay", "15", words}), 0);
        const int before = server.requests();
        input.chord({XK_Control_L, XK_Return});
        ASSERT_TRUE(DesktopSession::waitFor([&] { return server.requests() > before; }, 30s)) << readFile(logFile());
    }
};

TEST_F(AICustomActionBuilderDesktopTest, AModelWritesAnActionTheUserAddsWithAClickAndRunsFromTheBar) {
    ASSERT_TRUE(tree.ready());
    HeldModelServer server;
    popuptest::useLocalModel(server.url());
    core::UserDefaults(core::UserDefaults::standardFile()).set(core::PropertyList("customActions"), "quorin.settings.lastPane");
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
    ASSERT_TRUE(logHas("Hotkey togglePopup is Ctrl+Alt+C")) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(openSettings());

    ASSERT_TRUE(shows("Describe what to create")) << tree.applications();
    ASSERT_NO_FATAL_FAILURE(picture("ai-builder-desktop-idle", "light"));
    ASSERT_NO_FATAL_FAILURE(describe(server, "Shout the selected text"));
    ASSERT_TRUE(shows("Synthesizing action…", ATSPI_ROLE_LABEL));
    ASSERT_NO_FATAL_FAILURE(picture("ai-builder-desktop-generating", "light"));
    server.release();

    // The review: the title the model gave and the whole script, nothing stored yet.
    ASSERT_TRUE(shows("Add Action")) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(picture("ai-builder-desktop-result", "light"));
    EXPECT_FALSE(storedActionsHold("Shout Loudly"));
    ASSERT_NO_FATAL_FAILURE(click("Add Action"));
    ASSERT_TRUE(DesktopSession::waitFor([] { return storedActionsHold("Shout Loudly"); }, 20s))
        << readFile(core::UserDefaults::standardFile());

    // A request the model answers with prose shows what went wrong.
    ASSERT_NO_FATAL_FAILURE(describe(server, "Something vague"));
    server.release();
    ASSERT_TRUE(shows("Unable to Generate Action", ATSPI_ROLE_LABEL)) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(picture("ai-builder-desktop-error", "light"));
    ASSERT_NO_FATAL_FAILURE(closeSettings());

    // The new action runs on a selection from the bar's search and pastes over it.
    ASSERT_TRUE(dragUntilShown(input, origin->left + 12, origin->left + 260, origin->top + 40));
    std::string selected;
    ASSERT_EQ(session.run({"xclip", "-o", "-selection", "primary"}, &selected), 0);
    ASSERT_FALSE(selected.empty());
    input.chord({XK_Control_L, XK_Alt_L, XK_c});
    ASSERT_TRUE(logHas(": search entered")) << readFile(logFile());
    std::optional<Geometry> palette;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        palette = findWindow(session, "^Velloq Popup$");
        return palette && inputFocus(input.display()) == palette->id;
    }, 20s)) << "the palette never took the keyboard";
    typeText(input, "shout loudly");
    input.chord({XK_Return});
    const std::string shouted = core::text::uppercasedRoot(selected) + " (SHOUTED)";
    EXPECT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile).find(shouted) != std::string::npos; }, 30s))
        << "no " << shouted << " in " << readFile(textFile).substr(0, 300) << "\n" << readFile(logFile());
}

// The same card dark: the request, the review and the error as the window shows them.
TEST_F(AICustomActionBuilderDesktopTest, TheCardsViewsInTheDarkScheme) {
    ASSERT_TRUE(tree.ready());
    HeldModelServer server;
    popuptest::useLocalModel(server.url());
    {
        core::UserDefaults defaults(core::UserDefaults::standardFile());
        defaults.set(core::PropertyList("customActions"), "quorin.settings.lastPane");
        defaults.set(core::PropertyList("dark"), "quorin.appearance");
    }
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(shows("Describe what to create")) << tree.applications();
    ASSERT_NO_FATAL_FAILURE(describe(server, "Shout the selected text"));
    ASSERT_TRUE(shows("Synthesizing action…", ATSPI_ROLE_LABEL));
    ASSERT_NO_FATAL_FAILURE(picture("ai-builder-desktop-generating", "dark"));
    server.release();
    ASSERT_TRUE(shows("Add Action")) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(picture("ai-builder-desktop-result", "dark"));
    ASSERT_NO_FATAL_FAILURE(click("Discard"));
    ASSERT_TRUE(shows("Describe what to create"));
    ASSERT_NO_FATAL_FAILURE(picture("ai-builder-desktop-idle", "dark"));
    input.chord({XK_Control_L, XK_Return});
    server.release();
    ASSERT_TRUE(shows("Unable to Generate Action", ATSPI_ROLE_LABEL)) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(picture("ai-builder-desktop-error", "dark"));
    EXPECT_FALSE(storedActionsHold("Shout Loudly"));
}

}  // namespace
