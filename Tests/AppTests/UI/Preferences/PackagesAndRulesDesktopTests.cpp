// The custom action, extension package and application rule pages in the running application,
// as a new user meets them on a private X server with openbox, the accessibility bus and the
// text fixture: a JavaScript action made on the page runs from the bar; a package picked as a
// zip archive in the install dialog shows its commands on its page, is switched off there and
// on again after the question, and runs; the fixture added on the rules page with "Hotkey Only" shows no bar for a selection
// while the hotkey still works. The controls are found by their accessible names and worked
// with the pointer and the keyboard.
#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/AccessibleTree.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/System/PropertyList.hpp"
#include "Core/System/UserDefaults.hpp"
// Last: it brings Xlib, whose macros would rename what comes after.
#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace popuptest;
using namespace std::chrono_literals;

struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
};

std::string lowerCased(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// The on-screen box of the first (or last) showing object of the application "Velloq" whose
/// name `matches` (and whose role is `role`, when given; never a label otherwise, so a control
/// wins over its caption).
std::optional<ScreenBox> findShowing(const std::function<bool(const std::string&)>& matches,
                                     std::optional<AtspiRole> role = std::nullopt, bool lastMatch = false) {
    std::optional<ScreenBox> found;
    std::function<void(AtspiAccessible*, int)> walk = [&](AtspiAccessible* node, int depth) {
        if ((found && !lastMatch) || !node || depth > 40) return;
        if (depth > 1 && !hasState(node, ATSPI_STATE_SHOWING)) return;
        const AtspiRole nodeRole = atspi_accessible_get_role(node, nullptr);
        if (depth > 0 && (role ? nodeRole == *role : nodeRole != ATSPI_ROLE_LABEL) && matches(accessibleName(node))) {
            if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
                if (AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                    if (box->width > 0 && box->height > 0) found = ScreenBox{box->x, box->y, box->width, box->height};
                    g_free(box);
                }
                g_object_unref(component);
            }
            if (found && !lastMatch) return;
        }
        const int children = atspi_accessible_get_child_count(node, nullptr);
        for (int i = 0; i < children && i < 400 && (!found || lastMatch); ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            walk(child, depth + 1);
            if (child) g_object_unref(child);
        }
    };
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app && accessibleName(app) == "Velloq") walk(app, 0);
        if (app) g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

/// The roles and names of the application's showing objects, for a failure's message.
std::string showingNames() {
    std::string names;
    std::function<void(AtspiAccessible*, int)> walk = [&](AtspiAccessible* node, int depth) {
        if (!node || depth > 40 || names.size() > 6000) return;
        if (depth > 1 && !hasState(node, ATSPI_STATE_SHOWING)) return;
        const auto name = accessibleName(node);
        if (!name.empty()) {
            gchar* role = atspi_accessible_get_role_name(node, nullptr);
            names += " [" + std::string(role ? role : "?") + ": " + name.substr(0, 60) + "]";
            g_free(role);
        }
        const int children = atspi_accessible_get_child_count(node, nullptr);
        for (int i = 0; i < children && i < 400; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            walk(child, depth + 1);
            if (child) g_object_unref(child);
        }
    };
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app && accessibleName(app) == "Velloq") walk(app, 0);
        if (app) g_object_unref(app);
    }
    g_object_unref(desktop);
    return names;
}

/// The part of `g` on the screen: the server refuses to read pixels beyond it.
Geometry onScreen(Display* display, Geometry g) {
    const int width = DisplayWidth(display, DefaultScreen(display)), height = DisplayHeight(display, DefaultScreen(display));
    const int left = std::max(0, g.x), top = std::max(0, g.y);
    g.width = std::max(1, std::min(g.x + g.width, width) - left);
    g.height = std::max(1, std::min(g.y + g.height, height) - top);
    g.x = left;
    g.y = top;
    return g;
}

/// Each scenario runs once in the light and once in the dark scheme, for its pictures.
class PackagesAndRulesDesktopTest : public TextFixtureDesktopTest, public ::testing::WithParamInterface<std::string> {
protected:
    // The fixture answers the paste probe, so an action's result replaces its selection.
    PackagesAndRulesDesktopTest() { editMenu = true; }

    void SetUp() override {
        TextFixtureDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_GE(atspi_init(), 0);
    }

    /// The Settings window opens on `pane` (the page it was left on), in the scheme of the run.
    static void leaveSettingsOn(const std::string& pane) {
        core::UserDefaults defaults(core::UserDefaults::standardFile());
        defaults.set(core::PropertyList(pane), "quorin.settings.lastPane");
        defaults.set(core::PropertyList(GetParam()), "quorin.appearance");
    }

    /// Opens Settings by a link and waits for its window, titled `title`, clear of the
    /// fixture's text.
    void openSettings(const std::string& title) {
        std::string output;
        ASSERT_EQ(session.run({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, &output, 60s), 0);
        std::optional<Geometry> window;
        ASSERT_TRUE(DesktopSession::waitFor([&] { return (window = findWindow(session, "^" + title + "$")).has_value(); }, 30s))
            << readFile(logFile());
        settingsTitle_ = title;
        ASSERT_EQ(session.run({"xdotool", "windowmove", "--sync", std::to_string(window->id), "400", "120"}), 0);
    }

    /// Clicks the first showing object named `name` once it shows.
    void click(const std::string& name, std::optional<AtspiRole> role = std::nullopt, bool lastMatch = false) {
        clickWhere([&](const std::string& n) { return n == name; }, name, role, lastMatch);
    }

    void clickWhere(const std::function<bool(const std::string&)>& matches, const std::string& what,
                    std::optional<AtspiRole> role = std::nullopt, bool lastMatch = false) {
        std::optional<ScreenBox> box;
        ASSERT_TRUE(DesktopSession::waitFor([&] { return (box = findShowing(matches, role, lastMatch)).has_value(); }, 30s))
            << "nothing named " << what << " shows among:" << showingNames();
        input.moveTo(box->x + box->width / 2, box->y + box->height / 2);
        input.button(true);
        input.button(false);
    }

    /// The ids of the application's windows on screen.
    std::set<std::string> velloqWindows() {
        std::string output;
        session.run({"xdotool", "search", "--onlyvisible", "--class", "velloq"}, &output);
        std::istringstream lines(output);
        std::set<std::string> ids;
        for (std::string id; lines >> id;) ids.insert(id);
        return ids;
    }

    /// Clicks the button named `button`, waits for the menu it opens and picks its entry at
    /// `index` (from 0, separators not counted) with the keyboard, as the menu takes it. Menus
    /// are not on the accessibility bus.
    void pickFromMenu(const std::string& button, int index) {
        const auto before = velloqWindows();
        std::set<std::string> menu;
        // On a loaded machine a button that has just come into view can still be moving when it
        // is clicked: a click that opened nothing is made again, as a user would.
        constexpr int attempts = 3;
        for (int attempt = 0; attempt < attempts && menu.empty(); ++attempt) {
            ASSERT_NO_FATAL_FAILURE(click(button));
            DesktopSession::waitFor([&] {
                for (const auto& id : velloqWindows()) {
                    if (!before.contains(id)) menu.insert(id);
                }
                return !menu.empty();
            }, 10s);
        }
        ASSERT_FALSE(menu.empty()) << "no menu opened from " << button;
        for (int step = 0; step <= index; ++step) input.chord({XK_Down});
        input.chord({XK_Return});
        // The entry may open a window of its own; the menu itself closes.
        ASSERT_TRUE(DesktopSession::waitFor([&] {
            const auto now = velloqWindows();
            return std::none_of(menu.begin(), menu.end(), [&](const std::string& id) { return now.contains(id); });
        }, 20s)) << "the menu of " << button << " stayed open";
    }

    /// Types `text` into the field named `name`, replacing what it held.
    void typeInto(const std::string& name, const std::string& text) {
        ASSERT_NO_FATAL_FAILURE(click(name, ATSPI_ROLE_TEXT));
        ASSERT_TRUE(keyboardOnClass(session, input.display(), "^velloq$")) << "the click on " << name << " left the keyboard elsewhere";
        input.chord({XK_Control_L, XK_a});
        ASSERT_EQ(session.run({"xdotool", "type", "--delay", "15", text}), 0);
    }

    /// The Settings window as it shows now, saved under `name` and the scheme.
    void picture(const std::string& name) {
        const auto window = findWindow(session, "^" + settingsTitle_ + "$");
        ASSERT_TRUE(window);
        EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), onScreen(input.display(), *window)), name + "-" + GetParam()));
    }

    /// The fixture in front again, as a user clicks back into the document, and words of its
    /// text selected with the pointer.
    void selectWordsInFixture() {
        ASSERT_EQ(session.run({"xdotool", "search", "--onlyvisible", "--name", "^VelloqTextFixture$", "windowactivate", "--sync"}), 0);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return activeWindow(input.display()) == fixture->id; }, 20s));
        input.drag(origin->left + 12, origin->left + 260, origin->top + 80);
    }

    /// Closes the Settings window as its title bar's close button does, and waits until it is
    /// gone: it can no longer take the keyboard back from the fixture.
    void closeSettings() {
        ASSERT_TRUE(popuptest::closeWindow(session, input.display(), settingsTitle_));
    }

    /// With Settings closed, selects words of the fixture, waits for the bar and clicks its
    /// button named `action`; the selection is then replaced by its upper case. A bar that the
    /// desktop took the keyboard from before the click is gone: the words are selected again.
    void runFromTheBar(const std::string& action) {
        ASSERT_NO_FATAL_FAILURE(closeSettings());
        const auto before = readFile(textFile);
        const std::string dismissed = "dismissed: the application lost the keyboard";
        std::optional<ScreenBox> button;
        for (int attempt = 0; attempt < 3 && !button; ++attempt) {
            const int lost = count(readFile(logFile()), dismissed);
            // Again: a click on another line first, as a press inside the selection would drag it.
            const auto clickElsewhere = [&] {
                input.moveTo(origin->left + 400, origin->top + 140);
                input.button(true);
                input.button(false);
            };
            if (attempt > 0) clickElsewhere();
            ASSERT_TRUE(selectUntilShown([&] { selectWordsInFixture(); }, clickElsewhere));
            DesktopSession::waitFor([&] {
                button = findShowing([&](const std::string& n) { return n == action; }, ATSPI_ROLE_PUSH_BUTTON);
                return button || count(readFile(logFile()), dismissed) > lost;
            }, 30s);
            if (count(readFile(logFile()), dismissed) > lost) button.reset();
        }
        ASSERT_TRUE(button) << "no " << action << " on the bar among:" << showingNames() << "\n" << readFile(logFile());
        input.moveTo(button->x + button->width / 2, button->y + button->height / 2);
        input.button(true);
        input.button(false);
        std::string now;
        EXPECT_TRUE(DesktopSession::waitFor([&] {
            now = readFile(textFile);
            return now.size() == before.size() && now != before && lowerCased(now) == lowerCased(before);
        }, 30s)) << "the selection was not replaced by its upper case: " << now.substr(0, 200) << "\n" << readFile(logFile());
    }

    std::string settingsTitle_;
};

TEST_P(PackagesAndRulesDesktopTest, AJavaScriptActionMadeOnThePageRunsFromTheBar) {
    leaveSettingsOn("customActions");
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
    ASSERT_NO_FATAL_FAILURE(openSettings("Custom Actions"));
    ASSERT_TRUE(DesktopSession::waitFor([] { return findShowing([](const std::string& n) { return n == "JavaScript"; }).has_value(); }, 30s));
    ASSERT_NO_FATAL_FAILURE(picture("desktop-custom-actions"));

    // The quick-create row opens the form with the kind fixed; its script upper-cases the text.
    ASSERT_NO_FATAL_FAILURE(click("JavaScript", ATSPI_ROLE_PUSH_BUTTON));
    ASSERT_NO_FATAL_FAILURE(typeInto("Action Name", "Shout"));
    ASSERT_NO_FATAL_FAILURE(picture("desktop-new-javascript-action"));
    ASSERT_NO_FATAL_FAILURE(click("Add Action", ATSPI_ROLE_PUSH_BUTTON));
    ASSERT_TRUE(DesktopSession::waitFor([] { return findShowing([](const std::string& n) { return n == "JavaScript"; }).has_value(); }, 30s))
        << "back on the custom actions page";

    ASSERT_NO_FATAL_FAILURE(runFromTheBar("Shout"));
}

TEST_P(PackagesAndRulesDesktopTest, AZippedPackageInstalledThroughTheDialogIsSwitchedOffAndOnAfterTheQuestionAndRuns) {
    // A package of two commands, zipped as a user receives it.
    const auto made = testsupport::home() / "received";
    fs::remove_all(made);
    fs::create_directories(made / "shout.velloqext");
    std::ofstream(made / "shout.velloqext" / "manifest.json")
        << R"({"identifier": "com.example.shout", "name": "Shout Tools", "version": "1.2", "author": "Example Tools", "actions": [)"
        << R"({"id": "com.example.shout.up", "title": "Shout Up", "type": "shell", "result": "paste",)"
        << R"( "scriptCode": "printf %s \"$VELLOQ_TEXT\" | tr '[:lower:]' '[:upper:]'"},)"
        << R"({"id": "com.example.shout.down", "title": "Hush Down", "type": "shell", "result": "paste",)"
        << R"( "scriptCode": "printf %s \"$VELLOQ_TEXT\" | tr '[:upper:]' '[:lower:]'"}]})";
    const auto archive = made / "shout.zip";
    ASSERT_EQ(session.run({"sh", "-c", "cd '" + made.string() + "' && zip -qr shout.zip shout.velloqext"}), 0);
    ASSERT_TRUE(fs::exists(archive));

    leaveSettingsOn("customize");
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
    ASSERT_NO_FATAL_FAILURE(openSettings("Actions"));

    // The top bar's add menu, then the archive typed into the dialog as a path.
    // "New Group", "Custom Action", "Install Extension".
    ASSERT_NO_FATAL_FAILURE(pickFromMenu("Add", 2));
    std::optional<Geometry> dialog;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        dialog = findWindow(session, "^Select Extension to Install$");
        return dialog && activeWindow(input.display()) == dialog->id;
    }, 30s)) << "the install dialog never took the keyboard";
    ASSERT_EQ(session.run({"xdotool", "type", "--delay", "15", archive.string()}), 0);
    // Return accepts; the first one may only close the field's completion list.
    const auto dialogShows = [&] { return findWindow(session, "^Select Extension to Install$").has_value(); };
    for (int attempt = 0; attempt < 3 && dialogShows(); ++attempt) {
        input.chord({XK_Return});
        DesktopSession::waitFor([&] { return !dialogShows(); }, 5s);
    }
    ASSERT_FALSE(dialogShows()) << "the dialog took the archive";

    // The Settings search finds it among the installed packages; its page lists its commands.
    ASSERT_TRUE(DesktopSession::waitFor([] {
        return findShowing([](const std::string& n) { return n == "Shout Tools"; }, ATSPI_ROLE_TABLE_CELL).has_value();
    }, 30s)) << "the package joins the list:" << showingNames() << "\n" << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(typeInto("Search Settings", "Shout"));
    ASSERT_NO_FATAL_FAILURE(click("Shout Tools", ATSPI_ROLE_LIST_ITEM));
    const auto commandRowShows = [] {
        return findShowing([](const std::string& n) { return n == "Enable Shout Up"; }, ATSPI_ROLE_CHECK_BOX).has_value();
    };
    ASSERT_TRUE(DesktopSession::waitFor(commandRowShows, 30s)) << "the package's page among:" << showingNames();
    settingsTitle_ = session.activeWindowTitle();
    ASSERT_NO_FATAL_FAILURE(picture("desktop-extension-package"));

    // The page's own switch (the last of that name: the top bar carries one too) holds the
    // package back: its commands leave the page.
    ASSERT_NO_FATAL_FAILURE(click("Enable Shout Tools", ATSPI_ROLE_CHECK_BOX, true));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return !commandRowShows(); }, 30s)) << "switched off among:" << showingNames();
    ASSERT_NO_FATAL_FAILURE(picture("desktop-extension-off"));

    // On again only after the question, which names what it will run.
    // A click while the page still settles after its rows left can miss the switch: clicked
    // again then (once the question shows, it holds the keyboard and the page takes no click).
    const auto questionShows = [] {
        return findShowing([](const std::string& n) { return n.find("Shout Up") != std::string::npos && n.find("Hush Down") != std::string::npos; },
                           ATSPI_ROLE_LABEL)
            .has_value();
    };
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(click("Enable Shout Tools", ATSPI_ROLE_CHECK_BOX, true));
        asked = DesktopSession::waitFor(questionShows, 15s);
    }
    ASSERT_TRUE(asked) << "the question names the commands, among:" << showingNames();
    ASSERT_NO_FATAL_FAILURE(click("OK", ATSPI_ROLE_PUSH_BUTTON));
    ASSERT_TRUE(DesktopSession::waitFor(commandRowShows, 30s)) << "the commands' rows come back once it is trusted";

    ASSERT_NO_FATAL_FAILURE(runFromTheBar("Shout Up"));
}

TEST_P(PackagesAndRulesDesktopTest, AnApplicationAddedWithHotkeyOnlyShowsNoBarForASelectionButTheHotkeyWorks) {
    leaveSettingsOn("appRules");
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
    ASSERT_TRUE(logHas("Hotkey togglePopup is Ctrl+Alt+C")) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(openSettings("App Rules"));
    ASSERT_NO_FATAL_FAILURE(picture("desktop-app-rules-empty"));

    // The fixture, picked from the running applications.
    ASSERT_NO_FATAL_FAILURE(click("Add Application", ATSPI_ROLE_PUSH_BUTTON));
    ASSERT_NO_FATAL_FAILURE(typeInto("Search applications...", "fixture"));
    const auto isFixture = [](const std::string& name) { return lowerCased(name).find("fixture") != std::string::npos; };
    ASSERT_TRUE(DesktopSession::waitFor([&] { return findShowing(isFixture, ATSPI_ROLE_LIST_ITEM).has_value(); }, 30s))
        << "the running fixture is listed among:" << showingNames();
    ASSERT_NO_FATAL_FAILURE(picture("desktop-add-application"));
    ASSERT_NO_FATAL_FAILURE(clickWhere(isFixture, "the fixture", ATSPI_ROLE_LIST_ITEM));

    // Its rule, then "Hotkey Only" from the rule's menu.
    // "Hotkey Only", "Copy Result Only", "Remove Rule".
    ASSERT_NO_FATAL_FAILURE(pickFromMenu("More Actions", 0));
    const auto rules = testsupport::home() / ".quorinaction" / "rules.json";
    ASSERT_TRUE(DesktopSession::waitFor([&] { return readFile(rules).find("hotkey-only") != std::string::npos; }, 30s))
        << readFile(rules);
    ASSERT_NO_FATAL_FAILURE(picture("desktop-app-rules"));

    // A selection shows no bar; the hotkey over it opens the palette.
    const std::string showing = "Popup showing ";
    ASSERT_NO_FATAL_FAILURE(closeSettings());
    const int before = count(readFile(logFile()), showing);
    ASSERT_NO_FATAL_FAILURE(selectWordsInFixture());
    input.chord({XK_Control_L, XK_Alt_L, XK_c});
    ASSERT_TRUE(logHas(showing, before + 1)) << readFile(logFile());
    const auto log = readFile(logFile());
    EXPECT_EQ(count(log, showing), before + 1) << log;
    EXPECT_NE(log.find("search mode", log.rfind(showing)), std::string::npos) << "the hotkey's palette\n" << log;
    EXPECT_EQ(count(log, "monitor: hand-off app="), 0) << "a bar for the selection\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Schemes, PackagesAndRulesDesktopTest, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<std::string>& scheme) { return scheme.param; });

}  // namespace
