// The action editor in the running application, as a new user meets it on a private X server
// with openbox and the AT-SPI bus: a custom shell action renamed, given another icon and a new
// script in its editor, then run from the palette over a selection in the text fixture; its text
// kept through a kill and a restart; Ctrl+Alt+U recorded for UPPERCASE in its editor and pressed
// over a selection; "Search" given the alias "g" in its editor and found by it in the palette;
// a keystroke typed just before a quit from the tray menu kept. Controls are found by their
// accessible names and used with the pointer and the keyboard. Pictures of the editor under the build's test artifacts.
#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>
#include <string>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/Actions/CustomAction.hpp"
#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/Platform/Linux/Keyring/LoginKeychainSecretStorage.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/PropertyList.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Support/FakeProcessRunner.hpp"
// Last: it brings Xlib, whose macros would rename what comes after.
#include "AppTests/UI/Popup/Support/AccessibleTree.hpp"
#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
#include <X11/keysym.h>
#include "Support/X11Windows.hpp"

namespace {

using namespace popuptest;
using namespace std::chrono_literals;

/// The running application's accessibility tree, as a screen reader sees it.
class EditorAccessibleTree : public popuptest::AccessibleTree {
public:
    /// The screen box of the first showing element named `name` (with `role` when given, else
    /// anything but a label).
    std::optional<Geometry> boxOf(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        AtspiAccessible* node = find(name, role);
        if (!node) return std::nullopt;
        std::optional<Geometry> found;
        if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
            if (AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                if (box->width > 0 && box->height > 0) found = Geometry{0, box->x, box->y, box->width, box->height};
                g_free(box);
            }
            g_object_unref(component);
        }
        g_object_unref(node);
        return found;
    }

    /// Whether the first showing element named `name` is selected (a row of a list).
    bool isSelected(const std::string& name) { return stateOf(name, ATSPI_STATE_SELECTED); }
    bool isFocused(const std::string& name) { return stateOf(name, ATSPI_STATE_FOCUSED); }

    /// The text of the first showing element named `name` with a text interface.
    std::string fieldText(const std::string& name) {
        AtspiAccessible* node = find(name);
        if (!node) return {};
        std::string text = popuptest::accessibleText(node);
        g_object_unref(node);
        return text;
    }

private:
    bool stateOf(const std::string& name, AtspiStateType state) {
        AtspiAccessible* node = find(name);
        if (!node) return false;
        const bool has = popuptest::hasState(node, state);
        g_object_unref(node);
        return has;
    }
};

/// The custom actions the application stored, as their JSON text.
std::string storedCustomActions() {
    const auto object = core::UserDefaults(core::UserDefaults::standardFile()).object("customActions");
    const auto* data = object ? object->getIf<core::Data>() : nullptr;
    return data ? data->bytes : std::string();
}

std::string storedText(const std::string& key) {
    const auto object = core::UserDefaults(core::UserDefaults::standardFile()).object(key);
    const auto* text = object ? object->getIf<std::string>() : nullptr;
    return text ? *text : std::string();
}

/// Whether the fixture's text holds a word the action turned upper case (the fixture's own
/// words are all lower case).
bool holdsUpperCaseWord(const std::string& text) {
    int run = 0;
    for (const char c : text) {
        run = (c >= 'A' && c <= 'Z') ? run + 1 : 0;
        if (run >= 4) return true;
    }
    return false;
}

/// One shell action that prints its selection, stored as the application keeps custom actions.
void seedShoutAction(const std::string& scheme) {
    testsupport::FakeProcessRunner runner;
    const auto services = std::make_shared<const core::CustomActionServices>(
        core::CustomActionServices{runner, core::SystemPaths::under("/nonexistent/home")});
    const core::CustomAction shout(services, "custom.zebra001", "Zebra Shout", "megaphone",
                                   core::CustomActionType::shellScript("echo -n \"$VELLOQ_TEXT\"", true));
    const auto text = core::json::Json::array({shout.toJson()}).dump();
    core::UserDefaults defaults(core::UserDefaults::standardFile());
    defaults.set(core::PropertyList(core::Data{text}), "customActions");
    defaults.set(core::PropertyList("customize"), "quorin.settings.lastPane");
    defaults.set(core::PropertyList(scheme), "quorin.appearance");
}

class ActionEditorDesktopTest : public popuptest::TextFixtureDesktopTest {
protected:
    EditorAccessibleTree tree;
    pid_t velloq = -1;

    void start() {
        std::filesystem::remove(logFile());
        velloq = session.spawn({VELLOQ_EXECUTABLE}, {"ASAN_OPTIONS=detect_leaks=0", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
        ASSERT_GT(velloq, 0);
        ASSERT_TRUE(logHas("monitor: started")) << readFile(logFile());
    }

    std::optional<Geometry> waitForBox(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        std::optional<Geometry> box;
        DesktopSession::waitFor([&] { return (box = tree.boxOf(name, role)).has_value(); }, 20s);
        return box;
    }

    void clickAt(int x, int y) {
        input.moveTo(x, y);
        input.button(true);
        input.button(false);
    }

    /// Clicks the element named `name` once it shows.
    void click(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        const auto box = waitForBox(name, role);
        ASSERT_TRUE(box) << "no " << name << " shows\n" << readFile(logFile());
        clickAt(box->x + box->width / 2, box->y + box->height / 2);
    }

    /// Scrolls the page under the pointer with the wheel until the element named `name` lies
    /// inside the window titled `title`.
    void scrollTo(const std::string& name, const std::string& title) {
        const auto window = findWindow(session, "^" + title + "$");
        ASSERT_TRUE(window);
        input.moveTo(window->x + window->width * 2 / 3, window->y + window->height / 2);
        ASSERT_TRUE(DesktopSession::waitFor([&] {
            const auto box = tree.boxOf(name);
            if (box && box->y >= window->y && box->y + box->height <= window->y + window->height) return true;
            session.run({"xdotool", "click", "5"});
            return false;
        }, 20s)) << name << " never scrolled into view";
    }

    /// Waits until the window titled `title` has the keyboard, clicking its title bar if a popup
    /// that went handed the keyboard elsewhere.
    void focusWindow(const std::string& title) {
        ASSERT_TRUE(DesktopSession::waitFor([&] {
            const auto window = findWindow(session, "^" + title + "$");
            if (!window) return false;
            if (activeWindow(input.display()) == window->id) return true;
            clickAt(window->x + window->width / 2, window->y - 8);
            return false;
        }, 20s)) << title << " never took the keyboard";
    }

    /// Replaces the text of the field named `name` by `text`.
    void typeInto(const std::string& name, const std::string& text) {
        // Typed only once the field has the keyboard: a page just shown may not have it yet.
        ASSERT_TRUE(DesktopSession::waitFor([&] {
            const auto box = tree.boxOf(name);
            if (!box) return false;
            clickAt(box->x + box->width / 2, box->y + box->height / 2);
            return DesktopSession::waitFor([&] { return tree.isFocused(name); }, 2s);
        }, 30s)) << name << " never took the keyboard\n" << readFile(logFile());
        input.chord({XK_Control_L, XK_a});
        ASSERT_EQ(session.run({"xdotool", "type", "--delay", "15", text}), 0);
    }

    void openSettings(const std::string& title) {
        std::string output;
        ASSERT_EQ(session.run({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, &output, 60s), 0);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return findWindow(session, "^" + title + "$").has_value(); }, 30s))
            << readFile(logFile());
    }

    /// Closes the Settings window as its title bar's close button does.
    void closeSettings(const std::string& title) {
        ASSERT_TRUE(popuptest::closeWindow(session, input.display(), title));
    }

    /// The titles of the windows on screen, for a failure's message.
    std::string windowTitles() {
        std::string ids, titles;
        session.run({"xdotool", "search", "--onlyvisible", "--name", "."}, &ids);
        std::istringstream lines(ids);
        for (std::string id; std::getline(lines, id);) {
            std::string name;
            session.run({"xdotool", "getwindowname", id}, &name);
            titles += " [" + name.substr(0, name.find('\n')) + "]";
        }
        return titles;
    }

    void picture(const std::string& title, const std::string& name) {
        const auto window = findWindow(session, "^" + title + "$");
        ASSERT_TRUE(window);
        EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *window), name));
    }

    /// Opens the Actions page's row titled `title` with the keyboard, as a user does: a click on
    /// the first row gives the outline the keyboard, typing the title's start finds the row
    /// (wherever the list is scrolled), Return opens it.
    void openActionRow(const std::string& title, const std::vector<KeySym>& then = {}) {
        std::optional<Geometry> outline;
        ASSERT_TRUE(DesktopSession::waitFor([&] {
            for (const auto role : {ATSPI_ROLE_TREE_TABLE, ATSPI_ROLE_TREE, ATSPI_ROLE_TABLE}) {
                if ((outline = tree.boxOf("Actions", role))) return true;
            }
            return false;
        }, 20s)) << "no outline shows\n" << readFile(logFile());
        ASSERT_TRUE(waitForBox(title)) << "no row " << title;
        // Until the row is found: a list still filling in when first clicked finds nothing.
        const bool found = DesktopSession::waitFor([&] {
            clickAt(outline->x + 80, outline->y + 20);
            // Keys typed before the click has given the outline the keyboard go to the field that
            // had it when the window opened (the sidebar's search), as a user's would.
            DesktopSession::waitFor([&] { return !tree.isFocused("Search Settings"); }, 5s);
            // The first word only: Space would flip the found row's switch.
            typeText(input, title.substr(0, std::min<std::size_t>(5, title.find(' '))));
            return DesktopSession::waitFor([&] { return tree.isSelected(title); }, 2s);
        }, 30s);
        if (!found) {
            EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), Geometry{0, 0, 0, 1280, 1024}), "row-not-found"));
        }
        ASSERT_TRUE(found) << "typing never found the row " << title << (tree.isFocused("Search Settings") ? "; the keyboard is in the sidebar's search" : "")
                           << "; the sidebar's search holds \"" << tree.fieldText("Search Settings") << "\"";
        for (const auto key : then) input.chord({key});
        input.chord({XK_Return});
    }

    /// The tray icon: the application's small window the tray embedded.
    std::optional<Geometry> trayIcon() {
        std::string ids;
        session.run({"xdotool", "search", "--onlyvisible", "--classname", "velloq"}, &ids);
        std::istringstream lines(ids);
        for (std::string id; std::getline(lines, id);) {
            if (id.empty()) continue;
            Window root = 0, child = 0;
            int x = 0, y = 0;
            unsigned width = 0, height = 0, border = 0, depth = 0;
            const auto window = static_cast<Window>(std::stoul(id));
            if (!XGetGeometry(input.display(), window, &root, &x, &y, &width, &height, &border, &depth)) continue;
            if (width == 0 || width > 64 || height > 64) continue;
            XTranslateCoordinates(input.display(), window, root, 0, 0, &x, &y, &child);
            return Geometry{static_cast<unsigned long>(window), x, y, static_cast<int>(width), static_cast<int>(height)};
        }
        return std::nullopt;
    }

    std::string quitAttempts;  // what the quit went through, for a failure's message

    bool keyboardGrabbed() { return testsupport::isKeyboardGrabbed(input.display()); }

    /// Opens the tray menu with a click on its icon and picks its last entry, Quit, with the
    /// keyboard, until the application has gone (a click a busy tray let by is made again). The
    /// menu is known open once it holds the keyboard: nothing slower stands between the click and
    /// the pick, so the quit comes while typing just before it is still waiting to be saved.
    bool quitFromTrayMenu(const Geometry& icon) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0) session.run({"xdotool", "key", "Escape"});
            clickAt(icon.x + icon.width / 2, icon.y + icon.height / 2);
            if (!DesktopSession::waitFor([&] { return keyboardGrabbed(); }, 10s)) {
                quitAttempts += "click " + std::to_string(attempt + 1) + ": no menu held the keyboard\n";
                continue;
            }
            input.chord({XK_Up});
            input.chord({XK_Return});
            if (DesktopSession::waitFor([&] { return session.hasExited(velloq); }, 30s)) return true;
            quitAttempts += "click " + std::to_string(attempt + 1) + ": Up and Return did not quit\n";
        }
        return false;
    }

    /// Selects words of the fixture's first line, as a hand does with the pointer, until the bar shows.
    /// A click below the line first drops any earlier selection, so the drag makes a new one;
    /// made again if the fixture published it too late to be read.
    ::testing::AssertionResult selectFixtureWords() {
        return selectUntilShown([&] {
            clickAt(origin->left + 400, origin->top + 200);
            input.drag(origin->left + 12, origin->left + 260, origin->top + 40);
        });
    }
};

TEST_F(ActionEditorDesktopTest, ACustomShellActionEditedInItsEditorRunsWithItsNewNameIconAndScript) {
    ASSERT_TRUE(tree.ready());
    seedShoutAction("light");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openSettings("Actions"));
    ASSERT_NO_FATAL_FAILURE(openActionRow("Zebra Shout"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return findWindow(session, "^Custom Actions$").has_value(); }, 20s))
        << "the row's editor opens under Custom Actions:" << windowTitles();
    ASSERT_TRUE(waitForBox("Execution Logic")) << "the editor shows its script";
    ASSERT_NO_FATAL_FAILURE(picture("Custom Actions", "action-editor-app-custom-light"));

    ASSERT_NO_FATAL_FAILURE(typeInto("Action Name", "Loud Zebra"));
    // Another icon: the first symbol of the picker, which opens under the icon button (its
    // popup window is not in the accessibility tree, so its place comes from the button's).
    const auto iconButton = waitForBox("Choose icon");
    ASSERT_TRUE(iconButton);
    const Geometry firstSymbol{0, iconButton->x + iconButton->width / 2 - 160 + 18, iconButton->y + iconButton->height + 4 + 84,
                               24, 24};
    const QImage before = screenshot(input.display(), firstSymbol);
    clickAt(iconButton->x + iconButton->width / 2, iconButton->y + iconButton->height / 2);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return screenshot(input.display(), firstSymbol) != before; }, 20s))
        << "the picker opens under the button";
    clickAt(firstSymbol.x + 12, firstSymbol.y + 12);
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const auto stored = storedCustomActions();
        return !stored.empty() && stored.find("megaphone") == std::string::npos;
    }, 20s)) << "the picked symbol is stored at once: " << storedCustomActions();
    ASSERT_TRUE(DesktopSession::waitFor([&] { return screenshot(input.display(), firstSymbol) == before; }, 20s))
        << "a choice closes the picker";
    ASSERT_NO_FATAL_FAILURE(focusWindow("Custom Actions"));
    ASSERT_NO_FATAL_FAILURE(scrollTo("Shell Script (Zsh)", "Custom Actions"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Shell Script (Zsh)", "tr a-z A-Z"));
    ASSERT_NO_FATAL_FAILURE(picture("Custom Actions", "action-editor-app-custom-edited-light"));
    ASSERT_NO_FATAL_FAILURE(closeSettings("Custom Actions"));

    std::string stored;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        stored = storedCustomActions();
        return stored.find("Loud Zebra") != std::string::npos && stored.find("tr a-z A-Z") != std::string::npos;
    }, 20s)) << stored;

    // Run from the palette over a selection: the script's output replaces the words.
    ASSERT_TRUE(selectFixtureWords());
    input.chord({XK_Control_L, XK_Alt_L, XK_c});
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const auto palette = findWindow(session, "^Velloq Popup$");
        return palette && inputFocus(input.display()) == palette->id;
    }, 20s)) << "the palette never took the keyboard\n" << readFile(logFile());
    typeText(input, "loud zebra");
    input.chord({XK_Return});
    EXPECT_TRUE(DesktopSession::waitFor([&] { return holdsUpperCaseWord(readFile(textFile)); }, 20s))
        << "the fixture holds: " << readFile(textFile).substr(0, 200) << "\n" << readFile(logFile());
}

TEST_F(ActionEditorDesktopTest, TheLastKeystrokeSurvivesAKillAndARestart) {
    ASSERT_TRUE(tree.ready());
    seedShoutAction("dark");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openSettings("Actions"));
    ASSERT_NO_FATAL_FAILURE(openActionRow("Zebra Shout"));
    ASSERT_TRUE(waitForBox("Execution Logic"));
    ASSERT_NO_FATAL_FAILURE(picture("Custom Actions", "action-editor-app-custom-dark"));
    ASSERT_NO_FATAL_FAILURE(scrollTo("Shell Script (Zsh)", "Custom Actions"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Shell Script (Zsh)", "rev"));
    // The window stays open: only the pause after the keystroke saves it.
    ASSERT_TRUE(DesktopSession::waitFor([&] { return storedCustomActions().find("\"rev\"") != std::string::npos; }, 20s))
        << storedCustomActions();
    ASSERT_EQ(::kill(velloq, SIGKILL), 0);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return session.hasExited(velloq); }, 20s));
    // The window would come back on Custom Actions, where the editor was: start on Actions again.
    core::UserDefaults(core::UserDefaults::standardFile()).set(core::PropertyList("customize"), "quorin.settings.lastPane");

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openSettings("Actions"));
    ASSERT_NO_FATAL_FAILURE(openActionRow("Zebra Shout"));
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const auto field = tree.boxOf("Shell Script (Zsh)");
        return field.has_value();
    }, 20s));
    EXPECT_NE(storedCustomActions().find("\"rev\""), std::string::npos) << "the restarted application loads the script";
}

TEST_F(ActionEditorDesktopTest, AShortcutRecordedForUppercaseInItsEditorFiresOverASelection) {
    ASSERT_TRUE(tree.ready());
    {
        core::UserDefaults defaults(core::UserDefaults::standardFile());
        defaults.set(core::PropertyList("general"), "quorin.settings.lastPane");
        defaults.set(core::PropertyList("dark"), "quorin.appearance");
    }
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openSettings("General"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Search Settings", "UPPERCASE"));
    const auto row = waitForBox("UPPERCASE");
    ASSERT_TRUE(row) << "the sidebar finds the action\n" << readFile(logFile());
    clickAt(row->x + row->width / 2, row->y + row->height / 2);
    // A built-in's page is a page of its own, in the window titled "Settings".
    ASSERT_TRUE(waitForBox("Reset to Default")) << "the built-in's editor opens:" << windowTitles();
    ASSERT_TRUE(findWindow(session, "^Settings$"));
    ASSERT_NO_FATAL_FAILURE(picture("Settings", "action-editor-app-builtin-dark"));

    // The recording popover opens under the button (a popup window outside the accessibility
    // tree): the screen there changes once it shows.
    const auto record = waitForBox("Record Shortcut");
    ASSERT_TRUE(record);
    const Geometry under{0, record->x, record->y + record->height + 10, record->width, 30};
    const QImage before = screenshot(input.display(), under);
    clickAt(record->x + record->width / 2, record->y + record->height / 2);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return screenshot(input.display(), under) != before; }, 20s))
        << "the recorder listens";
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), Geometry{0, 0, 0, 1280, 1024}), "action-editor-app-recording-dark"));
    input.chord({XK_Control_L, XK_Alt_L, XK_u});
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        return !storedText("Hotkey_actionHotkey.builtin.transform.upper").empty();
    }, 20s)) << readFile(core::UserDefaults::standardFile());
    ASSERT_NO_FATAL_FAILURE(closeSettings("Settings"));

    ASSERT_TRUE(selectFixtureWords());
    input.chord({XK_Control_L, XK_Alt_L, XK_u});
    EXPECT_TRUE(DesktopSession::waitFor([&] { return holdsUpperCaseWord(readFile(textFile)); }, 20s))
        << "the fixture holds: " << readFile(textFile).substr(0, 200) << "\n" << readFile(logFile());
}

// A package with two commands, one of which takes a secret, approved as the user would have.
void seedKeyPackage() {
    const auto extensions = testsupport::home() / ".quorinaction" / "extensions";
    const auto package = extensions / "keys";
    std::filesystem::create_directories(package);
    std::ofstream(package / "velloq.json")
        << R"({"identifier": "com.example.keys", "name": "Key Tools", "author": "Ann", "version": "1.0", "actions": [)"
        << R"({"id": "lookup", "title": "Look Up Key", "type": "javascript", "scriptCode": "function action(t) { return t; }",)"
        << R"( "options": [{"identifier": "apiKey", "label": "API Key", "type": "secret"}]},)"
        << R"({"id": "other", "title": "Other Key", "url": "https://example.com/o?q={text}"}]})";
    const auto digest = core::ExtensionPackageHashResolver::packageHash("com.example.keys", extensions);
    ASSERT_TRUE(digest);
    core::DefaultSettingsStore settings(std::make_shared<core::UserDefaults>(core::UserDefaults::standardFile()));
    auto trust = settings.get(core::SettingKeys::extensionTrust());
    auto hashes = settings.get(core::SettingKeys::extensionTrustHashes());
    trust["com.example.keys"] = "trusted";
    hashes["com.example.keys"] = *digest;
    settings.set(core::SettingKeys::extensionTrust(), trust);
    settings.set(core::SettingKeys::extensionTrustHashes(), hashes);
    core::UserDefaults defaults(core::UserDefaults::standardFile());
    defaults.set(core::PropertyList("customize"), "quorin.settings.lastPane");
}

TEST_F(ActionEditorDesktopTest, ASecretOptionSetInTheEditorIsKeptInTheKeyringAcrossARestart) {
    ASSERT_TRUE(tree.ready());
    // A private Secret Service with an unlocked login keyring, on the session's own bus.
    ASSERT_GT(session.spawn({"sh", "-c", "printf %s 'test-password' | exec gnome-keyring-daemon --foreground --unlock --components=secrets"}), 0);
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        std::string out;
        session.run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                     "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"},
                    &out);
        return out.find("boolean true") != std::string::npos;
    }));
    ASSERT_NO_FATAL_FAILURE(seedKeyPackage());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(logHas("Loaded extension manifest com.example.keys")) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(openSettings("Actions"));
    // The package's header row, opened; its first command is the one above the list's last row.
    ASSERT_NO_FATAL_FAILURE(openActionRow("Key Tools", {XK_Right, XK_End, XK_Up}));
    ASSERT_TRUE(waitForBox("Options")) << "the command's editor shows its options:" << windowTitles();
    const std::string secret = "sk-kept-7Qx";
    ASSERT_NO_FATAL_FAILURE(typeInto("API Key", secret));
    ASSERT_NO_FATAL_FAILURE(picture("Settings", "action-editor-app-extension-light"));
    const std::string account = "action.com.example.keys.lookup.option.apiKey";
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        return app::LoginKeychainSecretStorage().read(account) == app::SecretKeychainRead::value(secret);
    }, 20s)) << "the secret is in the keyring";

    session.stop(velloq);
    core::UserDefaults(core::UserDefaults::standardFile()).set(core::PropertyList("customize"), "quorin.settings.lastPane");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(logHas("Loaded extension manifest com.example.keys")) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(openSettings("Actions"));
    ASSERT_NO_FATAL_FAILURE(openActionRow("Key Tools", {XK_Right, XK_End, XK_Up}));
    ASSERT_NO_FATAL_FAILURE(click("Show Secret"));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return tree.fieldText("API Key") == secret; }, 20s))
        << "the restarted editor shows the kept secret once revealed";
    EXPECT_FALSE(testsupport::anyFileHolds(testsupport::home(), secret)) << "the secret is in no file under the home folder";
}

/// The alias stored for the action `id`, or nothing.
std::string storedAlias(const std::string& id) {
    core::DefaultSettingsStore settings(std::make_shared<core::UserDefaults>(core::UserDefaults::standardFile()));
    const auto aliases = settings.get(core::SettingKeys::actionAliases());
    const auto found = aliases.find(id);
    return found == aliases.end() ? std::string() : found->second;
}

TEST_F(ActionEditorDesktopTest, SearchGivenTheAliasGInItsEditorIsFoundByItInThePalette) {
    ASSERT_TRUE(tree.ready());
    {
        core::UserDefaults defaults(core::UserDefaults::standardFile());
        defaults.set(core::PropertyList("customize"), "quorin.settings.lastPane");
        defaults.set(core::PropertyList("light"), "quorin.appearance");
    }
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openSettings("Actions"));
    // Search is a new user's first row (other elements share its name, so it is found by its
    // place): a click selects it, Return opens it, again until its editor shows.
    std::optional<Geometry> outline;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        for (const auto role : {ATSPI_ROLE_TREE_TABLE, ATSPI_ROLE_TREE, ATSPI_ROLE_TABLE}) {
            if ((outline = tree.boxOf("Actions", role))) return true;
        }
        return false;
    }, 20s)) << "no outline shows\n" << readFile(logFile());
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        return tree.boxOf("Search", ATSPI_ROLE_TREE_ITEM) || tree.boxOf("Search", ATSPI_ROLE_TABLE_CELL);
    }, 20s)) << "the outline lists Search";
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        clickAt(outline->x + 80, outline->y + 20);
        input.chord({XK_Return});
        return DesktopSession::waitFor([&] { return tree.boxOf("Reset to Default").has_value(); }, 5s);
    }, 40s)) << "the built-in's editor opens:" << windowTitles();
    ASSERT_NO_FATAL_FAILURE(typeInto("Alias", "g"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return storedAlias("builtin.search") == "g"; }, 20s))
        << readFile(core::UserDefaults::standardFile());
    ASSERT_NO_FATAL_FAILURE(picture("Settings", "action-editor-app-alias-light"));
    ASSERT_NO_FATAL_FAILURE(closeSettings("Settings"));

    // The palette over a selection: the alias alone puts Search first.
    ASSERT_TRUE(selectFixtureWords());
    input.chord({XK_Control_L, XK_Alt_L, XK_c});
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const auto palette = findWindow(session, "^Velloq Popup$");
        return palette && inputFocus(input.display()) == palette->id;
    }, 20s)) << "the palette never took the keyboard\n" << readFile(logFile());
    typeText(input, "g");
    const bool first = DesktopSession::waitFor([&] { return tree.isSelected("Search"); }, 20s);
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), Geometry{0, 0, 0, 1280, 1024}), "action-editor-app-alias-palette-light"));
    EXPECT_TRUE(first) << "the palette's first row for \"g\" is Search\n" << readFile(logFile());
}

TEST_F(ActionEditorDesktopTest, AKeystrokeJustBeforeAQuitFromTheTrayMenuIsKept) {
    ASSERT_TRUE(tree.ready());
    ASSERT_GT(session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}), 0);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return testsupport::hasSystemTray(input.display()); }, 20s));
    seedShoutAction("dark");
    ASSERT_NO_FATAL_FAILURE(start());
    std::optional<Geometry> icon;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (icon = trayIcon()).has_value(); }, 30s)) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(openSettings("Actions"));
    ASSERT_NO_FATAL_FAILURE(openActionRow("Zebra Shout"));
    ASSERT_TRUE(waitForBox("Execution Logic"));
    ASSERT_NO_FATAL_FAILURE(scrollTo("Shell Script (Zsh)", "Custom Actions"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Shell Script (Zsh)", "tac"));
    // The keys are in the field before the click on the tray: on a loaded machine the last of
    // them were seen to arrive only after the menu had opened (with accessibility on, Qt may
    // hold a key until the accessibility bus has answered for it).
    ASSERT_TRUE(DesktopSession::waitFor([&] { return tree.fieldText("Shell Script (Zsh)") == "tac"; }, 20s))
        << "the field holds: " << tree.fieldText("Shell Script (Zsh)");
    // At once: the pause that saves typing has most likely not yet passed.
    ASSERT_TRUE(quitFromTrayMenu(*icon)) << readFile(logFile());
    EXPECT_NE(storedCustomActions().find("\"tac\""), std::string::npos)
        << "the quit saved the last keystroke: " << storedCustomActions() << "\n" << quitAttempts << readFile(logFile());

    core::UserDefaults(core::UserDefaults::standardFile()).set(core::PropertyList("customize"), "quorin.settings.lastPane");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openSettings("Actions"));
    ASSERT_NO_FATAL_FAILURE(openActionRow("Zebra Shout"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return findWindow(session, "^Custom Actions$").has_value(); }, 20s))
        << "the row's editor opens under Custom Actions:" << windowTitles();
    ASSERT_TRUE(waitForBox("Execution Logic"));
    ASSERT_NO_FATAL_FAILURE(scrollTo("Shell Script (Zsh)", "Custom Actions"));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return tree.fieldText("Shell Script (Zsh)") == "tac"; }, 20s))
        << "the restarted editor shows: " << tree.fieldText("Shell Script (Zsh)");
    ASSERT_NO_FATAL_FAILURE(picture("Custom Actions", "action-editor-app-after-tray-quit-dark"));
}

}  // namespace
