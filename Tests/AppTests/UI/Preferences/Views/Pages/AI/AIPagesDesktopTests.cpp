// The AI pages in the running application, as a user meets them on a private X server with
// openbox: the endpoint of a local model server on loopback typed in, its model picked from the
// list it reports when the list is opened, an AI action "Pirate" added and run from the bar of a
// text fixture, its answer streaming into the card from that server, and AI switched off with the
// page's switch, after which the AI actions have left the bar. The pages' controls are found by
// their accessible names over AT-SPI and operated with the pointer and the keyboard.
#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/AccessibleTree.hpp"
#include "AppTests/UI/Popup/Support/LocalModelSettings.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/System/PropertyList.hpp"
#include "Core/System/UserDefaults.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "Support/LoopbackHTTPServer.hpp"
// Last: it brings Xlib, whose macros would rename what comes after.
#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
#include <X11/keysym.h>

namespace {

using namespace popuptest;
using namespace std::chrono_literals;

const std::string pirateAnswer = "Ahoy, matey! Arr.";

/// A local model server that lists one model and answers every chat in a pirate's words,
/// streamed: the rest of the answer only once the card shows its first words. It counts the
/// listings and keeps the bodies of the chats.
class PirateServer {
public:
    PirateServer()
        : server_([this](const auto& request, auto& connection) {
              if (request.path == "/v1/models") {
                  ++listings_;
                  connection.respond(200, "application/json", R"({"data":[{"id":"pirate-model"}]})");
                  return;
              }
              if (request.path != "/v1/chat/completions") {
                  connection.respond(404, "text/plain", "");
                  return;
              }
              {
                  std::lock_guard lock(mutex_);
                  chats_.push_back(request.body);
              }
              connection.writeHead(200, "text/event-stream");
              for (const auto* piece : {"<title>Pirate", " Talk</title>", "<result>Ahoy", ", matey!"}) {
                  connection.write(sseChunk(piece));
              }
              logHas("Result card shown: ");
              for (const auto* piece : {" Arr.", "</result>"}) connection.write(sseChunk(piece));
              connection.write("data: [DONE]\n\n");
          }) {}

    std::string url() const { return server_.url("/v1"); }
    int listings() const { return listings_.load(); }
    std::vector<std::string> chats() const {
        std::lock_guard lock(mutex_);
        return chats_;
    }

private:
    std::atomic<int> listings_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> chats_;
    testsupport::LoopbackHTTPServer server_;
};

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

/// The AI actions the application stored, read from its file now.
std::vector<app::AIActionPreset> storedPresets() {
    core::DefaultSettingsStore settings(std::make_shared<core::UserDefaults>(core::UserDefaults::standardFile()));
    return app::AIServiceManager(settings).presets();
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class AIPagesDesktopTest : public popuptest::TextFixtureDesktopTest {
protected:
    AccessibleTree tree;

    /// Where the element named `name` shows, once it does.
    std::pair<int, int> centre(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        std::optional<std::pair<int, int>> found;
        EXPECT_TRUE(DesktopSession::waitFor([&] { return (found = tree.centreOf(name, role)).has_value(); }, 20s))
            << "no " << name << " shows in" << tree.applications();
        return found.value_or(std::pair{-1, -1});
    }

    /// Clicks the element named `name` once it shows.
    void click(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        const auto [x, y] = centre(name, role);
        ASSERT_GE(x, 0);
        input.moveTo(x, y);
        input.button(true);
        input.button(false);
    }

    /// Turns the wheel over the page until the element named `name` is inside the window, below
    /// the page's top bar.
    void scrollTo(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        const auto window = findWindow(session, "^AI$");
        ASSERT_TRUE(window);
        // Over the page, right of the sidebar.
        input.moveTo(window->x + window->width * 2 / 3, window->y + window->height / 2);
        ASSERT_TRUE(DesktopSession::waitFor([&] {
            const auto at = tree.centreOf(name, role);
            if (!at) return false;
            const bool above = at->second < window->y + 50, below = at->second > window->y + window->height - 30;
            if (!above && !below) return true;
            const unsigned wheel = above ? 4 : 5;
            XTestFakeButtonEvent(input.display(), wheel, True, CurrentTime);
            XTestFakeButtonEvent(input.display(), wheel, False, CurrentTime);
            XSync(input.display(), False);
            return false;
        }, 20s)) << name << " never came into the window";
    }

    /// Replaces the text of the field named `name` by `text`.
    void typeInto(const std::string& name, const std::string& text) {
        ASSERT_NO_FATAL_FAILURE(click(name));
        ASSERT_TRUE(keyboardOnClass(session, input.display(), "^velloq$")) << "the click on " << name << " left the keyboard elsewhere";
        input.chord({XK_Control_L, XK_a});
        // xdotool presses Shift where a character needs it (":" of a URL).
        ASSERT_EQ(session.run({"xdotool", "type", "--delay", "15", text}), 0);
    }

    /// The Settings window as it stands on screen.
    void saveSettings(const std::string& name) {
        const auto window = findWindow(session, "^AI$");
        ASSERT_TRUE(window);
        EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *window), name));
    }

    /// Closes the Settings window as its title bar's close button does, and waits until it is gone.
    void closeSettings() {
        ASSERT_TRUE(popuptest::closeWindow(session, input.display(), "AI"));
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

    /// Opens the model list, as the user does, once the page's form can be operated; answers
    /// with the screen under the window, the list over it.
    void openModelList(int listings, const PirateServer& server) {
        ASSERT_NO_FATAL_FAILURE(click("Model"));
        ASSERT_TRUE(logHas("Model listing: 1 model(s)", listings)) << readFile(logFile());
        EXPECT_EQ(server.listings(), listings);
    }

    void saveModelList(const std::string& name) {
        const auto window = findWindow(session, "^AI$");
        ASSERT_TRUE(window);
        const Geometry list{0, window->x, window->y, window->width, window->height};
        EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), list), name));
    }

    /// Selects words of the fixture, as the user does, and waits for the bar: the n-th showing.
    void selectInTheFixture() {
        // The fixture in front first: a window that closed hands the keyboard on a moment later,
        // and a bar shown before that goes with it ("lost the keyboard"): then it is selected for
        // again, as a user would.
        ASSERT_EQ(session.run({"xdotool", "search", "--onlyvisible", "--name", "^VelloqTextFixture$", "windowactivate",
                               "--sync"}),
                  0);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return activeWindow(input.display()) == fixture->id; }, 20s));
        const std::string lostLine = "dismissed: the application lost the keyboard";
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int lost = count(readFile(logFile()), lostLine);
            // A press inside the last selection would drag it: a click below it clears it first.
            ASSERT_TRUE(selectUntilShown([&] {
                input.moveTo(origin->left + 400, origin->top + 150);
                input.button(true);
                input.button(false);
                input.drag(origin->left + 12, origin->left + 260, origin->top + 40);
            }));
            const bool bar = DesktopSession::waitFor([&] {
                return findWindow(session, "^Velloq Popup$").has_value() || count(readFile(logFile()), lostLine) > lost;
            }, 20s);
            if (count(readFile(logFile()), lostLine) == lost) {
                ASSERT_TRUE(bar) << readFile(logFile());
                return;
            }
        }
        FAIL() << "each bar went as the fixture lost the keyboard\n" << readFile(logFile());
    }

    /// The bar's buttons once its "Copy" shows.
    std::vector<std::string> barNames() {
        std::vector<std::string> names;
        EXPECT_TRUE(DesktopSession::waitFor([&] { return contains(names = barButtonNames(), "Copy"); }, 20s))
            << names.size() << " buttons";
        return names;
    }
};

TEST_F(AIPagesDesktopTest, APirateActionAddedOnThePagesRunsFromTheBarOnTheChosenServerUntilAIIsOff) {
    ASSERT_TRUE(tree.ready());
    PirateServer server;
    {
        // The Settings window opens where it was left: on the AI page.
        core::UserDefaults defaults(core::UserDefaults::standardFile());
        defaults.set(core::PropertyList("ai"), "quorin.settings.lastPane");
        defaults.set(core::PropertyList("light"), "quorin.appearance");
    }
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
    ASSERT_NO_FATAL_FAILURE(openSettings());

    // The endpoint of the server, stored as the field is left with Return.
    ASSERT_NO_FATAL_FAILURE(typeInto("Server Endpoint", server.url()));
    input.chord({XK_Return});
    ASSERT_NO_FATAL_FAILURE(saveSettings("ai-page-desktop-light"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return storedText("aiLocalURL") == server.url(); }, 20s))
        << storedSettings();
    EXPECT_EQ(server.listings(), 0) << "nothing is listed before the user opens the list";

    // The list of models, asked for as it opens; the server's model picked from it. The open
    // list has the keyboard: the second entry, after "Default", is the server's model.
    ASSERT_NO_FATAL_FAILURE(openModelList(1, server));
    ASSERT_NO_FATAL_FAILURE(saveModelList("ai-model-list-desktop-light"));
    input.chord({XK_Down});
    input.chord({XK_Down});
    input.chord({XK_Return});
    ASSERT_TRUE(DesktopSession::waitFor([&] { return storedText("aiLocalModel") == "pirate-model"; }, 20s))
        << storedSettings();

    // A new AI action, from the row under the list; its page slides in while the tree is read.
    ASSERT_NO_FATAL_FAILURE(scrollTo("Add Custom AI Action"));
    ASSERT_NO_FATAL_FAILURE(click("Add Custom AI Action"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Action Title", "Pirate"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Prompt Instruction", "Talk like a pirate."));
    ASSERT_NO_FATAL_FAILURE(saveSettings("ai-new-preset-page-desktop-light"));
    ASSERT_NO_FATAL_FAILURE(click("Add Action"));
    std::optional<app::AIActionPreset> pirate;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        for (const auto& preset : storedPresets()) {
            if (preset.title == "Pirate") pirate = preset;
        }
        return pirate.has_value();
    }, 20s)) << storedSettings();
    EXPECT_EQ(pirate->prompt, "Talk like a pirate.");
    EXPECT_TRUE(pirate->isEnabled);
    // Back on the AI page, the new action last in the list.
    ASSERT_GE(centre("Enable Pirate").first, 0);
    ASSERT_NO_FATAL_FAILURE(closeSettings());

    // In the bar over a selection: the AI tools' group opens its bar as the pointer rests on it,
    // and a click on "Pirate" streams the server's answer into the card.
    ASSERT_NO_FATAL_FAILURE(selectInTheFixture());
    EXPECT_TRUE(contains(barNames(), "AI Tools"));
    const auto [groupX, groupY] = centre("AI Tools", ATSPI_ROLE_PUSH_BUTTON);
    ASSERT_GE(groupX, 0);
    input.moveTo(groupX, groupY);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return findWindow(session, "^Velloq Sub-bar$").has_value(); }, 20s))
        << "no bar of AI actions after resting on the group";
    // The ninth action is on the AI bar's second page.
    std::vector<std::string> names;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        names = barButtonNames();
        return contains(names, "Pirate") || contains(names, "Next page");
    }, 20s));
    if (!contains(names, "Pirate")) {
        ASSERT_NO_FATAL_FAILURE(click("Next page", ATSPI_ROLE_PUSH_BUTTON));
    }
    ASSERT_NO_FATAL_FAILURE(click("Pirate", ATSPI_ROLE_PUSH_BUTTON)) << [] {
        std::string shown;
        for (const auto& name : barButtonNames()) shown += " [" + name + "]";
        return shown;
    }();
    const std::regex shown(R"(Result card shown: (\d+) characters, streaming)");
    std::smatch match;
    std::string log;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        log = readFile(logFile());
        return std::regex_search(log, match, shown);
    }, 30s)) << log;
    EXPECT_LT(std::stoul(match[1].str()), pirateAnswer.size()) << "the card shows while the answer streams";
    ASSERT_TRUE(logHas("Result card complete: " + std::to_string(pirateAnswer.size()) + " characters"))
        << readFile(logFile());
    const auto chats = server.chats();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_NE(chats[0].find("Talk like a pirate."), std::string::npos) << chats[0];
    EXPECT_NE(chats[0].find("pirate-model"), std::string::npos) << chats[0];
    if (const auto card = findWindow(session, "^Velloq Popup$")) {
        EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *card), "ai-pirate-card-desktop-light"));
    }

    // Dark, after a restart: the page, the list and Pirate's own page as the user left them.
    ASSERT_NO_FATAL_FAILURE(stopVelloq());
    {
        core::UserDefaults defaults(core::UserDefaults::standardFile());
        defaults.set(core::PropertyList("dark"), "quorin.appearance");
    }
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_GE(centre("Enable Pirate").first, 0);
    ASSERT_NO_FATAL_FAILURE(saveSettings("ai-page-desktop-dark"));
    ASSERT_NO_FATAL_FAILURE(openModelList(2, server));
    ASSERT_NO_FATAL_FAILURE(saveModelList("ai-model-list-desktop-dark"));
    input.chord({XK_Escape});
    ASSERT_NO_FATAL_FAILURE(scrollTo("Edit Pirate"));
    ASSERT_NO_FATAL_FAILURE(click("Edit Pirate"));
    ASSERT_GE(centre("Action Title").first, 0);
    ASSERT_NO_FATAL_FAILURE(saveSettings("ai-preset-page-desktop-dark"));
    // Escape closes the page unchanged.
    input.chord({XK_Escape});
    ASSERT_GE(centre("Enable Pirate").first, 0);

    // AI off, from the page's switch: the page dims, and the bar has no AI tools any more.
    ASSERT_NO_FATAL_FAILURE(scrollTo("AI Tools", ATSPI_ROLE_CHECK_BOX));
    ASSERT_NO_FATAL_FAILURE(click("AI Tools", ATSPI_ROLE_CHECK_BOX));
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const auto enabled = stored("aiEnabled");
        return enabled && enabled->getIf<bool>() && !*enabled->getIf<bool>();
    }, 20s)) << storedSettings();
    ASSERT_NO_FATAL_FAILURE(saveSettings("ai-page-off-desktop-dark"));
    ASSERT_NO_FATAL_FAILURE(closeSettings());
    ASSERT_NO_FATAL_FAILURE(selectInTheFixture());
    names = barNames();
    EXPECT_FALSE(contains(names, "AI Tools"));
    EXPECT_FALSE(contains(names, "Pirate"));
    EXPECT_EQ(server.chats().size(), 1u);
}

}  // namespace
