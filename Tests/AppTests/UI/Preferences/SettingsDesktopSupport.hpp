#pragma once

// What the Settings window's desktop tests share: the running application's accessibility tree
// as a screen reader walks it, and a private desktop with the text fixture in which the built
// application runs, its Settings window is opened by a link and driven with the pointer and the
// keyboard, and the bar is read back after a selection.
#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/System/PropertyList.hpp"
#include "Core/System/UserDefaults.hpp"
// Last: it brings Xlib, whose macros would rename what comes after.
#include "AppTests/UI/Popup/Support/AccessibleTree.hpp"
#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
#include <X11/keysym.h>

namespace settingsdesktop {

using popuptest::DesktopSession;
using namespace std::chrono_literals;

/// The running application's accessibility tree, as a screen reader sees it, with what the
/// Settings tests ask of it beyond finding an element.
class AccessibleTree : public popuptest::AccessibleTree {
public:
    /// The names of the push buttons of the application's showing tool bars (the popup bar).
    std::vector<std::string> toolBarButtons() {
        std::vector<std::string> names;
        forApplication([&](AtspiAccessible* app) { collectToolBarButtons(app, false, 0, names); });
        return names;
    }

    /// The name and role of the application's element that has the keyboard focus, for a
    /// failure's message.
    std::string focused() {
        std::string found = "(none)";
        std::function<void(AtspiAccessible*, int)> walk = [&](AtspiAccessible* node, int depth) {
            if (depth > 30) return;
            if (popuptest::hasState(node, ATSPI_STATE_FOCUSED)) {
                gchar* role = atspi_accessible_get_role_name(node, nullptr);
                found = popuptest::accessibleName(node) + " (" + (role ? role : "") + ")";
                g_free(role);
            }
            const int children = atspi_accessible_get_child_count(node, nullptr);
            for (int i = 0; i < children && i < 400; ++i) {
                AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
                if (!child) continue;
                walk(child, depth + 1);
                g_object_unref(child);
            }
        };
        forApplication([&](AtspiAccessible* app) { walk(app, 0); });
        return found;
    }

private:
    void collectToolBarButtons(AtspiAccessible* node, bool inToolBar, int depth, std::vector<std::string>& names) {
        if (depth > 12 || (depth > 1 && !popuptest::hasState(node, ATSPI_STATE_SHOWING))) return;
        const AtspiRole role = atspi_accessible_get_role(node, nullptr);
        if (inToolBar && role == ATSPI_ROLE_PUSH_BUTTON) names.push_back(popuptest::accessibleName(node));
        const bool toolBar = role == ATSPI_ROLE_TOOL_BAR;
        const int children = atspi_accessible_get_child_count(node, nullptr);
        for (int i = 0; i < children && i < 200; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            if (!child) continue;
            collectToolBarButtons(child, inToolBar || toolBar, depth + 1, names);
            g_object_unref(child);
        }
    }
};

/// What the application stored under `key`, read from its file now.
inline std::optional<core::PropertyList> stored(const std::string& key) {
    return core::UserDefaults(core::UserDefaults::standardFile()).object(key);
}

inline std::string storedText(const std::string& key) {
    const auto object = stored(key);
    const auto* text = object ? object->getIf<std::string>() : nullptr;
    return text ? *text : std::string();
}

/// The mean brightness (0 to 255) of a picture's middle: a band around its centre line, its
/// ends left out (a bar's window is wider and taller than the bar it draws).
inline double meanBrightness(const QImage& image) {
    if (image.width() < 8 || image.height() < 8) return -1;
    double sum = 0;
    int count = 0;
    for (int y = image.height() / 2 - 2; y <= image.height() / 2 + 2; ++y) {
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    }
    return sum / count;
}

/// The application in the private desktop with the text fixture, readable over AT-SPI; the
/// Settings window opens where it was left ("quorin.settings.lastPane").
class SettingsDesktopTest : public popuptest::TextFixtureDesktopTest {
protected:
    AccessibleTree tree;

    /// Starts the application with its Settings window remembered on `pane` (and, when given,
    /// the application's look).
    void startOn(const std::string& pane, const std::optional<std::string>& look = std::nullopt) {
        {
            core::UserDefaults defaults(core::UserDefaults::standardFile());
            defaults.set(core::PropertyList(pane), "quorin.settings.lastPane");
            if (look) defaults.set(core::PropertyList(*look), "quorin.appearance");
        }
        ASSERT_TRUE(tree.ready());
        ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
    }

    /// The centre of the element named `name` once it shows and stays put (a window that was
    /// just mapped or moved reports where it was before for a moment).
    std::optional<std::pair<int, int>> settledCentre(const std::function<std::optional<std::pair<int, int>>()>& find) {
        std::optional<std::pair<int, int>> last, centre;
        DesktopSession::waitFor([&] {
            last = centre;
            centre = find();
            return centre && centre == last;
        }, 30s);
        return centre && centre == last ? centre : std::nullopt;
    }

    /// Clicks the element named `name` once it shows.
    void click(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        const auto centre = settledCentre([&] { return tree.centreOf(name, role); });
        ASSERT_TRUE(centre) << "no " << name << " shows in" << tree.applications();
        input.moveTo(centre->first, centre->second);
        input.button(true);
        input.button(false);
    }

    /// Whether the keyboard is on one of the application's windows, waiting for it a while.
    bool keyboardInVelloq() { return popuptest::keyboardOnClass(session, input.display(), "^velloq$"); }

    /// Clicks the element named `name` and waits until the keyboard has followed the click.
    void clickToFocus(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        ASSERT_NO_FATAL_FAILURE(click(name, role));
        ASSERT_TRUE(keyboardInVelloq()) << "the click on " << name << " left the keyboard elsewhere";
    }

    /// Replaces the text of the field named `name` by `text`, typed key by key.
    void typeInto(const std::string& name, const std::string& text) {
        ASSERT_NO_FATAL_FAILURE(clickToFocus(name));
        input.chord({XK_Control_L, XK_a});
        ASSERT_EQ(session.run({"xdotool", "type", "--delay", "40", text}), 0);
    }

    /// Opens the Settings window by a link, waits for it under `title` (a pattern), and has it in
    /// front with the keyboard, as a user brings it back with a click. A bar that still shows is
    /// dismissed first with a click beside the selection: its going hands the keyboard back to
    /// the fixture.
    popuptest::Geometry openSettings(const std::string& title) {
        if (popuptest::findWindow(session, "^Velloq Popup$")) {
            input.moveTo(origin->left + 300, origin->top + 40);
            input.button(true);
            input.button(false);
            EXPECT_TRUE(DesktopSession::waitFor([&] { return !popuptest::findWindow(session, "^Velloq Popup$"); }, 20s));
        }
        std::string output;
        EXPECT_EQ(session.run({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, &output, 60s), 0) << output;
        std::optional<popuptest::Geometry> window;
        EXPECT_TRUE(DesktopSession::waitFor([&] { return (window = popuptest::findWindow(session, title)).has_value(); }, 30s))
            << popuptest::readFile(popuptest::logFile());
        if (!window) return {};
        settingsWindow_ = window->id;
        EXPECT_TRUE(DesktopSession::waitFor([&] {
            if (popuptest::activeWindow(input.display()) == window->id) return true;
            session.run({"xdotool", "windowactivate", "--sync", std::to_string(window->id)});
            return popuptest::activeWindow(input.display()) == window->id;
        }, 30s)) << "the Settings window never came to the front";
        return *window;
    }

    /// The window's pixels as they show now.
    QImage pictureOf(const std::string& title) {
        const auto window = popuptest::findWindow(session, title);
        return window ? popuptest::screenshot(input.display(), *window) : QImage();
    }

    /// Selects words of the fixture, as a user clicks back into the document and drags, and
    /// waits for the bar that this selection shows. A bar that goes at once because the keyboard
    /// left the fixture (the window manager finishing an earlier activation) is selected for
    /// again, as a user would.
    std::optional<popuptest::Geometry> selectInFixture() {
        // Settings goes to the task bar first, as a user puts it aside: a window manager still
        // finishing its activation can then no longer take the keyboard back from the fixture
        // (the next link brings it back as it was).
        if (settingsWindow_) {
            session.run({"xdotool", "windowminimize", "--sync", std::to_string(*settingsWindow_)});
            settingsWindow_.reset();
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int lost =
                popuptest::count(popuptest::readFile(popuptest::logFile()), "dismissed: the application lost the keyboard");
            session.run({"xdotool", "search", "--onlyvisible", "--name", "^VelloqTextFixture$", "windowactivate", "--sync"});
            EXPECT_TRUE(DesktopSession::waitFor([&] { return popuptest::activeWindow(input.display()) == fixture->id; }, 20s));
            // A click first: it drops the previous selection, so the drag makes a new one.
            if (const auto shown = popuptest::selectUntilShown([&] {
                    input.moveTo(origin->left + 300, origin->top + 40);
                    input.button(true);
                    input.button(false);
                    input.drag(origin->left + 12, origin->left + 260, origin->top + 40);
                });
                !shown) {
                ADD_FAILURE() << shown.message();
                return std::nullopt;
            }
            const auto lostAgain = [&] {
                return popuptest::count(popuptest::readFile(popuptest::logFile()), "dismissed: the application lost the keyboard") > lost;
            };
            std::optional<popuptest::Geometry> bar;
            DesktopSession::waitFor([&] {
                bar = popuptest::findWindow(session, "^Velloq Popup$");
                return bar.has_value() || lostAgain();
            }, 20s);
            if (bar && !lostAgain()) return bar;
            if (!lostAgain()) break;
        }
        ADD_FAILURE() << "no bar shows for the selection\n" << popuptest::readFile(popuptest::logFile());
        return std::nullopt;
    }

    /// Waits until the bar's buttons, as a screen reader reads them, satisfy `wanted`.
    bool barButtonsAre(const std::function<bool(const std::vector<std::string>&)>& wanted, std::vector<std::string>& seen) {
        return DesktopSession::waitFor([&] {
            seen = tree.toolBarButtons();
            return !seen.empty() && wanted(seen);
        }, 20s);
    }

private:
    /// The Settings window that `openSettings` last brought to the front.
    std::optional<unsigned long> settingsWindow_;
};

inline bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

inline std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace settingsdesktop
