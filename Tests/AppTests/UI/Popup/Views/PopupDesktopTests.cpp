// The drawn bar in the running application, as a new user meets it: a private X server with
// openbox and the AT-SPI bus, the text fixture, and the built executable.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <atspi/atspi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/Support/SyntheticInput.hpp"
#include "AppTests/UI/Popup/Support/AccessibleTree.hpp"
#include "AppTests/UI/Popup/Support/LocalModelSettings.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/TestEnvironment.hpp"
// Ends with Xlib's headers, like the block below.
#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
// Xlib last: its macros would rename what comes after.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

namespace {

using testsupport::DesktopSession;
using namespace std::chrono_literals;

using popuptest::accessibleName;
using popuptest::activeWindow;
using popuptest::barButtons;
using popuptest::findWindow;
using popuptest::Geometry;
using popuptest::inputFocus;
using popuptest::logFile;
using popuptest::readFile;
using popuptest::screenshot;
using popuptest::typeText;

bool logHas(const std::string& line) { return popuptest::logHas(line); }

QImage paletteListPart(const QImage& palette) {
    constexpr int margin = 28;
    const int top = palette.height() / 2;
    return palette.copy(margin, top, palette.width() - 2 * margin, palette.height() - margin - top);
}

/// Whether a picture holds more than one colour (something was painted in it).
bool anythingPainted(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) return true;
        }
    }
    return false;
}

/// Whether the bar's classic light surface shows on screen, just inside its island's left edge
/// (where no glyph is drawn); `shot` keeps the last picture.
bool barPainted(Display* display, const Geometry& bar, QImage& shot) {
    return DesktopSession::waitFor([&] {
        shot = screenshot(display, bar);
        const QColor edge = shot.pixelColor(28 + 4, shot.height() / 2);
        return edge.red() >= 225 && edge.red() <= 250 && std::abs(edge.red() - edge.blue()) <= 12 && edge.green() >= 225;
    }, 10s);
}

/// Asks the window manager to make a window full-screen (EWMH).
void makeFullScreen(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = 1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}

/// The text with every ASCII letter in lower case: a case transform leaves it unchanged.
std::string lowered(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// A case transform of part of `before` reached the fixture: the same letters, the same length,
/// some of them changed.
bool caseChanged(const std::string& before, const std::string& now) {
    return now.size() == before.size() && now != before && lowered(now) == lowered(before);
}

class PopupDesktopTest : public popuptest::TextFixtureDesktopTest {
protected:
    /// Selects words of the fixture's text (below the menu bar) and waits for the bar's n-th
    /// showing.
    void selectWords(int showing) {
        ASSERT_TRUE(popuptest::dragUntilShown(input, origin->left + 12, origin->left + 260, origin->top + 80));
        EXPECT_GE(count(readFile(logFile()), "Popup showing "), showing) << readFile(logFile());
    }

    /// Ctrl+Alt+C over the selection; the palette (the n-th search) with the keyboard.
    std::optional<Geometry> openPaletteByHotkey(int searches) {
        input.chord({XK_Control_L, XK_Alt_L, XK_c});
        return paletteWithKeyboard(searches);
    }

    std::optional<Geometry> paletteWithKeyboard(int searches) {
        if (!DesktopSession::waitFor([&] { return count(readFile(logFile()), ": search entered") >= searches; }, 30s)) {
            ADD_FAILURE() << "no search entered\n" << readFile(logFile());
            return std::nullopt;
        }
        std::optional<Geometry> palette;
        if (!DesktopSession::waitFor([&] {
                palette = findWindow(session, "^Velloq Popup$");
                return palette && inputFocus(input.display()) == palette->id;
            }, 20s)) {
            ADD_FAILURE() << "the palette never took the keyboard";
            return std::nullopt;
        }
        return palette;
    }

    /// The keyboard left the palette and what is typed next lands in the fixture.
    void expectTypingReachesTheFixture(const Geometry& palette, const std::string& marker) {
        ASSERT_TRUE(DesktopSession::waitFor([&] { return inputFocus(input.display()) != palette.id; }, 20s))
            << "the keyboard did not leave the palette";
        typeText(input, marker);
        EXPECT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile).find(marker) != std::string::npos; }, 20s))
            << "typed keys never reached the fixture: " << readFile(textFile).substr(0, 200);
    }

    static int count(const std::string& text, const std::string& what) { return popuptest::count(text, what); }
};

TEST_F(PopupDesktopTest, ASelectionShowsTheBarBesideTheReleaseAndTheKeyboardStaysInTheFixture) {
    ASSERT_NO_FATAL_FAILURE(startVelloq());

    const int releaseX = origin->left + 260, releaseY = origin->top + 40;
    ASSERT_TRUE(popuptest::dragUntilShown(input, origin->left + 12, releaseX, releaseY));
    std::optional<Geometry> bar;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (bar = findWindow(session, "^Velloq Popup$")).has_value(); }, 20s));
    // Beside the release: the visible bar (inside the 28-pixel margin) starts near the pointer
    // and lies just above or below it.
    const int top = bar->y + 28, bottom = bar->y + bar->height - 28;
    EXPECT_LT(std::min(std::abs(top - releaseY), std::abs(bottom - releaseY)), 80)
        << "bar " << bar->x << "," << bar->y << " " << bar->width << "x" << bar->height;
    EXPECT_LT(std::abs(bar->x + 28 - releaseX), 400) << "bar " << bar->x;
    EXPECT_GT(bar->width, 56 + 34);
    QImage shot;
    const bool painted = barPainted(input.display(), *bar, shot);
    EXPECT_TRUE(bartest::saveArtifact(shot, "bar-on-screen"));
    EXPECT_TRUE(painted) << "the bar's surface was never seen on screen";

    // 200 characters typed at once all reach the fixture; the bar never becomes the active window.
    std::string typed;
    for (int i = 0; i < 20; ++i) typed += "qwertyuiop";
    std::atomic<bool> typing = true;
    std::atomic<bool> barActive = false;
    std::thread watcher([&] {
        apptest::SyntheticInput watch;
        while (typing) {
            if (activeWindow(watch.display()) == bar->id) barActive = true;
            std::this_thread::sleep_for(2ms);
        }
    });
    typeText(input, typed);
    const bool arrived = DesktopSession::waitFor([&] { return readFile(textFile).find(typed) != std::string::npos; }, 20s);
    typing = false;
    watcher.join();
    EXPECT_TRUE(arrived) << "typed text lost; the fixture holds: " << readFile(textFile).substr(0, 400);
    EXPECT_FALSE(barActive) << "_NET_ACTIVE_WINDOW named the bar";
    EXPECT_EQ(activeWindow(input.display()), fixture->id);

    // A click on a button of a new bar leaves the keyboard in the fixture.
    ASSERT_TRUE(popuptest::dragUntilShown(input, origin->left + 12, releaseX, origin->top + 80));
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const auto shown = findWindow(session, "^Velloq Popup$");
        return shown && (bar = shown, true);
    }, 20s));
    input.moveTo(bar->x + 28 + 17, bar->y + 28 + 14);
    input.button(true);
    input.button(false);
    typeText(input, "zz");
    EXPECT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile).find("zz") != std::string::npos; }, 20s))
        << "typing after the click reached the fixture";
    EXPECT_EQ(activeWindow(input.display()), fixture->id);
}

TEST_F(PopupDesktopTest, TheBarShowsOverAFocusedFullScreenWindow) {
    makeFullScreen(input.display(), fixture->id);
    std::optional<Geometry> full;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        full = findWindow(session, "^VelloqTextFixture$");
        return full && full->width >= 1280 && activeWindow(input.display()) == fixture->id;
    }, 20s)) << "the fixture fills the screen and has the focus";

    ASSERT_NO_FATAL_FAILURE(startVelloq());
    ASSERT_TRUE(popuptest::dragUntilShown(input, full->x + 20, full->x + 300, full->y + 40));
    std::optional<Geometry> bar;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (bar = findWindow(session, "^Velloq Popup$")).has_value(); }, 20s));
    QImage shot;
    EXPECT_TRUE(barPainted(input.display(), *bar, shot)) << "the full-screen window covers the bar";
    EXPECT_TRUE(bartest::saveArtifact(shot, "bar-over-full-screen"));
    EXPECT_EQ(activeWindow(input.display()), fixture->id);

    // A click in the bar's transparent margin reaches the fixture: it drops the selection, so a
    // key typed next is inserted instead of replacing the selected words.
    const auto before = readFile(textFile).size();
    ASSERT_GT(before, 0u);
    input.moveTo(bar->x + 8, bar->y + bar->height / 2);
    input.button(true);
    input.button(false);
    typeText(input, "M");
    EXPECT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile).size() == before + 1; }, 20s))
        << "the text went from " << before << " to " << readFile(textFile).size() << " characters";
}

// The hotkey over a selection opens the palette with the keyboard in its field; Escape closes it
// and hands the keyboard back to the fixture, where the next keys land.
TEST_F(PopupDesktopTest, TheHotkeyPaletteTakesTheKeyboardAndEscapeGivesItBack) {
    ASSERT_NO_FATAL_FAILURE(startVelloq());
    ASSERT_TRUE(logHas("Hotkey togglePopup is Ctrl+Alt+C")) << readFile(logFile());

    ASSERT_TRUE(popuptest::dragUntilShown(input, origin->left + 12, origin->left + 260, origin->top + 40));
    const auto palette = openPaletteByHotkey(1);
    ASSERT_TRUE(palette);
    // The palette's card with the shadow margin around it, where the panel's shape expects it.
    const int paletteWidth = static_cast<int>(app::PopupMetrics::searchPanelWidth);
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        const auto now = findWindow(session, "^Velloq Popup$");
        return now && now->width == paletteWidth;
    }, 20s)) << "the palette's panel is " << palette->width << " wide, not " << paletteWidth;

    typeText(input, "xq");
    input.chord({XK_Escape});
    ASSERT_TRUE(DesktopSession::waitFor([&] { return inputFocus(input.display()) != palette->id; }, 20s))
        << "the keyboard did not leave the palette";
    typeText(input, "zz");
    EXPECT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile).find("zz") != std::string::npos; }, 20s));
    EXPECT_EQ(readFile(textFile).find("xq"), std::string::npos) << "keys typed into the palette reached the fixture";
}

/// The desktop whose fixture takes a paste, for what the palette runs.
class PopupPaletteDesktopTest : public PopupDesktopTest {
protected:
    PopupPaletteDesktopTest() { editMenu = true; }
};

// Typing narrows the palette to the upper-case transform, Return replaces the fixture's
// selection with its result and the keyboard goes back to the fixture.
TEST_F(PopupPaletteDesktopTest, TypingUpperAndReturnReplacesTheSelectionAndTheKeyboardGoesBack) {
    ASSERT_NO_FATAL_FAILURE(startVelloq());
    ASSERT_TRUE(logHas("Hotkey togglePopup is Ctrl+Alt+C")) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(selectWords(1));
    const auto before = readFile(textFile);
    const auto palette = openPaletteByHotkey(1);
    ASSERT_TRUE(palette);

    // The panel settles on the screen after it took the keyboard; the picture is taken there.
    Geometry settled = *palette;
    DesktopSession::waitFor([&] {
        const auto now = findWindow(session, "^Velloq Popup$");
        const bool same = now && now->x == settled.x && now->y == settled.y && now->height == settled.height;
        if (now) settled = *now;
        return same;
    }, 5s);
    QImage listed;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return anythingPainted(listed = paletteListPart(screenshot(input.display(), settled))); }, 10s))
        << "the palette's list was never painted";
    typeText(input, "upper");
    QImage shot;
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        shot = screenshot(input.display(), settled);
        return paletteListPart(shot) != listed;
    }, 10s)) << "the palette's list never followed the typed query";
    EXPECT_TRUE(bartest::saveArtifact(shot, "palette-upper"));
    input.chord({XK_Return});

    std::string now;
    EXPECT_TRUE(DesktopSession::waitFor([&] { return caseChanged(before, now = readFile(textFile)); }, 20s))
        << "the selection was not replaced by its upper case: " << now.substr(0, 200) << "\n" << readFile(logFile());
    EXPECT_EQ(now.find("upper"), std::string::npos) << "the query reached the fixture";
    ASSERT_NO_FATAL_FAILURE(expectTypingReachesTheFixture(*palette, "zz"));
}

// Ctrl+2 in the palette runs its second row once: one case transform of the selection, pasted
// once, and the keyboard back in the fixture.
TEST_F(PopupPaletteDesktopTest, CtrlTwoRunsTheSecondRowOnce) {
    // Read over accessibility: the shortcut comes through its own grab, so it is pressed only
    // once the list answers the typed query (its keys may still wait in the palette's queue).
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
    ASSERT_GE(atspi_init(), 0);
    ASSERT_TRUE(logHas("Hotkey togglePopup is Ctrl+Alt+C")) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(selectWords(1));
    const auto before = readFile(textFile);
    const auto palette = openPaletteByHotkey(1);
    ASSERT_TRUE(palette);

    typeText(input, "case");
    std::optional<popuptest::ListSeen> seen;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        seen = popuptest::paletteList();
        return seen && seen->rows.size() >= 2 && lowered(seen->rows[0]).find("case") != std::string::npos &&
               lowered(seen->rows[1]).find("case") != std::string::npos;
    }, 20s)) << "the palette's rows never answered \"case\": " << (seen ? seen->rows.size() : 0) << " rows";
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *palette), "palette-case"));
    input.chord({XK_Control_L, XK_2});
    std::string now;
    EXPECT_TRUE(DesktopSession::waitFor([&] { return caseChanged(before, now = readFile(textFile)); }, 20s))
        << "no case transform reached the selection: " << now.substr(0, 200) << "\n" << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(expectTypingReachesTheFixture(*palette, "zz"));
    // A second run would have pasted the transformed words a second time.
    now = readFile(textFile);
    EXPECT_EQ(now.size(), before.size() + 2) << now.substr(0, 200);
    EXPECT_EQ(lowered(now).find(lowered(before.substr(0, 8))), 0u);
    EXPECT_EQ(count(readFile(logFile()), "Popup showing "), 1);
}

// The bar's search button opens the palette with the keyboard in its field; Escape returns to
// the bar, which gives the keyboard back to the fixture.
TEST_F(PopupPaletteDesktopTest, TheSearchButtonOpensThePaletteAndEscapeReturnsToTheBar) {
    ASSERT_NO_FATAL_FAILURE(startVelloq());
    ASSERT_NO_FATAL_FAILURE(selectWords(1));
    std::optional<Geometry> bar;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (bar = findWindow(session, "^Velloq Popup$")).has_value(); }, 20s));
    QImage shot;
    ASSERT_TRUE(barPainted(input.display(), *bar, shot));
    EXPECT_TRUE(bartest::saveArtifact(shot, "bar"));
    // The search button ends the bar, inside its 28-pixel margin.
    input.moveTo(bar->x + bar->width - 28 - 17, bar->y + 28 + 14);
    input.button(true);
    input.button(false);
    const auto palette = paletteWithKeyboard(1);
    ASSERT_TRUE(palette);
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *palette), "palette-from-bar"));

    typeText(input, "xq");
    input.chord({XK_Escape});
    ASSERT_TRUE(DesktopSession::waitFor([&] { return inputFocus(input.display()) != palette->id; }, 20s))
        << "the keyboard did not leave the palette";
    std::optional<Geometry> back;
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        back = findWindow(session, "^Velloq Popup$");
        return back && back->height < palette->height;
    }, 20s)) << "the bar did not come back in place of the palette: "
             << (back ? std::to_string(back->width) + "x" + std::to_string(back->height) : "no window") << " palette "
             << palette->width << "x" << palette->height << "\n"
             << readFile(logFile());
    if (back) {
        EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *back), "bar-after-escape"));
    }
    typeText(input, "zz");
    EXPECT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile).find("zz") != std::string::npos; }, 20s));
    EXPECT_EQ(readFile(textFile).find("xq"), std::string::npos) << "keys typed into the palette reached the fixture";
}

// The group sub-bar and the tooltip on the running popup.

/// Settings the application reads at its start, written before it starts.
void writeDefaults(const std::string& json) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const auto folder =
        (config && *config ? std::filesystem::path(config) : testsupport::home() / ".config") / "QuorinAction";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "defaults.json") << json;
}

/// The Transform group leads the bar, its members in their usual order.
const std::string transformFirst =
    R"("action.order":["builtin.transform","builtin.transform.upper","builtin.transform.lower","builtin.transform.title"])";

/// Whether the window has a bounding shape of its own (the shaped surface without a compositor).
bool isShaped(Display* display, Window window) {
    Bool bounding = False, clip = False;
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned w = 0, h = 0, cw = 0, ch = 0;
    if (!XShapeQueryExtents(display, window, &bounding, &x, &y, &w, &h, &clip, &cx, &cy, &cw, &ch)) return false;
    return bounding == True;
}

Geometry unite(const Geometry& a, const Geometry& b) {
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {0, x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

std::string clipboardText(DesktopSession& session, const std::string& selection) {
    std::string out;
    session.run({"xclip", "-o", "-selection", selection}, &out);
    return out;
}

/// Whether the named window goes (within ten seconds).
bool gone(DesktopSession& session, const std::string& name) {
    return DesktopSession::waitFor([&] { return !findWindow(session, name).has_value(); }, 10s);
}

TEST_F(PopupDesktopTest, HoveringAGroupOpensItsSubBarAndTooltipAndAMemberTransformsTheSelection) {
    writeDefaults("{" + transformFirst + "}");
    ASSERT_NO_FATAL_FAILURE(startVelloq());
    ASSERT_TRUE(popuptest::dragUntilShown(input, origin->left + 12, origin->left + 260, origin->top + 40));
    std::optional<Geometry> bar;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (bar = findWindow(session, "^Velloq Popup$")).has_value(); }, 20s));
    QImage shot;
    ASSERT_TRUE(barPainted(input.display(), *bar, shot));

    // Resting on the group's button (the bar's first) opens its sub-bar beside the bar, and the
    // button's tooltip above both.
    const int groupX = bar->x + 28 + 12, groupY = bar->y + bar->height / 2;
    input.moveTo(groupX, groupY);
    std::optional<Geometry> sub, tip;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (sub = findWindow(session, "^Velloq Sub-bar$")).has_value(); }, 20s))
        << "no sub-bar after resting on the group";
    const int barTop = bar->y + 28, barBottom = bar->y + bar->height - 28;
    const int subTop = sub->y + 28, subBottom = sub->y + sub->height - 28;
    EXPECT_LE(std::min(std::abs(subBottom - barTop), std::abs(subTop - barBottom)), 12)
        << "sub-bar " << sub->y << "+" << sub->height << ", bar " << bar->y << "+" << bar->height;
    EXPECT_LT(std::abs(sub->x - bar->x), 40) << "the sub-bar starts at its button";
    EXPECT_TRUE(isShaped(input.display(), sub->id)) << "without a compositor the sub-bar is shaped to its surface";
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (tip = findWindow(session, "^Velloq Tooltip$")).has_value(); }, 20s))
        << "no tooltip on the hovered group";
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), unite(unite(*bar, *sub), *tip)), "sub-bar-and-tooltip"));

    // Off both bars (beside the sub-bar, outside its frame) it closes after the grace; the bar
    // and the selection stay.
    input.moveTo(sub->x + sub->width + 10, sub->y + sub->height / 2);
    EXPECT_TRUE(gone(session, "^Velloq Sub-bar$")) << "the sub-bar stayed after the pointer left it";
    EXPECT_TRUE(gone(session, "^Velloq Tooltip$"));
    ASSERT_TRUE(findWindow(session, "^Velloq Popup$")) << "moving off the sub-bar hid the bar";

    // Back on the group, then on its first member: a click runs it on the selection, and the
    // upper case replaces it in the fixture's focused field.
    const auto selected = clipboardText(session, "primary");
    ASSERT_FALSE(selected.empty());
    const auto upper = QString::fromStdString(selected).toUpper().toStdString();
    ASSERT_NE(upper, selected);
    input.moveTo(groupX, groupY);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (sub = findWindow(session, "^Velloq Sub-bar$")).has_value(); }, 20s));
    input.moveTo(sub->x + 28 + 12, sub->y + 28 + 12);
    input.button(true);
    input.button(false);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile).find(upper) != std::string::npos; }, 20s))
        << "not pasted: " << upper << "\n" << readFile(logFile());
    EXPECT_TRUE(gone(session, "^Velloq Sub-bar$"));
    EXPECT_EQ(activeWindow(input.display()), fixture->id);
}

// At twice the scale the release point (native pixels) still decides where the bar goes.
TEST_F(PopupDesktopTest, AtTwiceTheScaleTheBarSitsBesideTheRelease) {
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_SCREEN_SCALE_FACTORS=2"}));
    const int releaseX = origin->left + 620, releaseY = origin->top + 160;
    ASSERT_TRUE(popuptest::dragUntilShown(input, origin->left + 300, releaseX, releaseY));
    std::optional<Geometry> bar;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (bar = findWindow(session, "^Velloq Popup$")).has_value(); }, 20s));
    const int margin = 2 * 28;
    const int top = bar->y + margin, bottom = bar->y + bar->height - margin;
    EXPECT_LT(std::min(std::abs(top - releaseY), std::abs(bottom - releaseY)), 160)
        << "bar " << bar->x << "," << bar->y << " " << bar->width << "x" << bar->height << ", release " << releaseX
        << "," << releaseY;
    EXPECT_GE(releaseX, bar->x - 100) << "bar " << bar->x << "+" << bar->width;
    EXPECT_LE(releaseX, bar->x + bar->width + 100) << "bar " << bar->x << "+" << bar->width;
    EXPECT_GT(bar->width, 2 * (56 + 34)) << "drawn at twice the size";
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *bar), "bar-at-scale-2"));
}

// Glass: translucent over a compositor, shaped to its islands without one.
TEST_F(PopupDesktopTest, GlassIsTranslucentWithACompositorAndShapedWithout) {
    writeDefaults(R"({"popupTheme":"glass"})");
    struct Case {
        const char* name;
        bool compositor;
    };
    ASSERT_NO_FATAL_FAILURE(startVelloq());
    for (const Case c : {Case{"glass-without-compositor", false}, Case{"glass-with-compositor", true}}) {
        SCOPED_TRACE(c.name);
        if (c.compositor) {
            ASSERT_GT(session.spawn({"xcompmgr"}), 0);
            const Atom selection = XInternAtom(input.display(), "_NET_WM_CM_S0", False);
            ASSERT_TRUE(DesktopSession::waitFor([&] { return XGetSelectionOwner(input.display(), selection) != None; }));
        }
        const int y = origin->top + (c.compositor ? 160 : 40);
        ASSERT_TRUE(popuptest::dragUntilShown(input, origin->left + 12, origin->left + 260, y));
        std::optional<Geometry> bar;
        ASSERT_TRUE(DesktopSession::waitFor([&] {
            bar = findWindow(session, "^Velloq Popup$");
            return bar && std::abs(bar->y + bar->height / 2 - y) < 120 && isShaped(input.display(), bar->id) != c.compositor;
        }, 20s)) << (c.compositor ? "still shaped over a compositor" : "not shaped without a compositor");
        if (c.compositor) {
            XWindowAttributes attributes{};
            ASSERT_TRUE(XGetWindowAttributes(input.display(), bar->id, &attributes));
            EXPECT_EQ(attributes.depth, 32) << "a translucent window has an alpha channel";
        }
        // Painted once the island's edge is neither the editor's white nor an unpainted black.
        QImage shot;
        EXPECT_TRUE(DesktopSession::waitFor([&] {
            shot = screenshot(input.display(), *bar);
            const QColor edge = shot.pixelColor(28 + 4, shot.height() / 2);
            return edge != QColor(Qt::white) && edge != QColor(Qt::black);
        }, 10s));
        EXPECT_TRUE(bartest::saveArtifact(shot, c.name));
        input.moveTo(origin->left + 800, origin->top + 280);  // far away: the bar goes
        ASSERT_TRUE(gone(session, "^Velloq Popup$"));
    }
}

// The hotkey with nothing selected takes the clipboard's text: the search showing opens for it,
// and a transform chosen there works on that text and pastes into the focused fixture.
TEST_F(PopupDesktopTest, TheHotkeyWithoutASelectionSearchesTheClipboardsText) {
    const auto clipboardText = testsupport::home() / "clipboard.txt";
    std::ofstream(clipboardText) << "clipboard words";
    const auto ownerLog = testsupport::home() / "owner.log";
    ASSERT_GT(session.spawn({VELLOQ_CLIPBOARD_FIXTURE, "--log", ownerLog.string(), "--serve",
                             "UTF8_STRING=" + clipboardText.string()}),
              0);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return readFile(ownerLog).find("ready") != std::string::npos; }));
    ASSERT_NO_FATAL_FAILURE(startVelloq());
    ASSERT_TRUE(logHas("Hotkey togglePopup is Ctrl+Alt+C")) << readFile(logFile());

    input.moveTo(origin->left + 200, origin->top + 60);
    input.chord({XK_Control_L, XK_Alt_L, XK_c});
    ASSERT_TRUE(logHas("the bar in search mode")) << readFile(logFile());
    std::optional<Geometry> palette;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        palette = findWindow(session, "^Velloq Popup$");
        return palette && inputFocus(input.display()) == palette->id;
    }, 20s)) << "the palette never took the keyboard";

    // Upper case, run on the clipboard's text, is pasted into the fixture's focused field.
    typeText(input, "uppercase");
    input.chord({XK_Return});
    EXPECT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile).find("CLIPBOARD WORDS") != std::string::npos; }, 20s))
        << "the fixture holds: " << readFile(textFile).substr(0, 200) << "\n" << readFile(logFile());
}

// With every action but paste switched off and nothing to work on, the hotkey says so in a toast
// at the pointer.
TEST_F(PopupDesktopTest, TheHotkeyWithNothingToWorkOnShowsTheToastAtThePointer) {
    core::json::Json disabled = core::json::Json::array();
    for (const auto* id : {"builtin.calculate", "builtin.calendar", "builtin.copy", "builtin.count", "builtin.cut",
                           "builtin.define", "builtin.openurl", "builtin.search", "builtin.transform", "builtin.translate", "builtin.transform.lower",
                           "builtin.transform.title", "builtin.transform.upper", "ai.preset.proofread", "ai.preset.rewrite",
                           "ai.preset.summarize", "ai.preset.explain", "ai.preset.translate", "ai.preset.fix_code",
                           "ai.preset.make_shorter", "ai.preset.formal_tone"}) {
        disabled.push_back(id);
    }
    std::filesystem::create_directories(testsupport::home() / ".config/QuorinAction");
    std::ofstream(testsupport::home() / ".config/QuorinAction/defaults.json")
        << core::json::Json{{"disabledActionIDs", disabled}}.dump();
    ASSERT_NO_FATAL_FAILURE(startVelloq());
    ASSERT_TRUE(logHas("Hotkey togglePopup is Ctrl+Alt+C")) << readFile(logFile());

    const int pointerX = origin->left + 200, pointerY = origin->top + 60;
    input.moveTo(pointerX, pointerY);
    input.chord({XK_Control_L, XK_Alt_L, XK_c});
    std::optional<Geometry> toast;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (toast = findWindow(session, "^Velloq Toast$")).has_value(); }, 20s))
        << readFile(logFile());
    EXPECT_LT(std::abs(toast->x + toast->width / 2 - pointerX), 200) << "toast " << toast->x << "," << toast->y;
    EXPECT_LT(std::abs(toast->y + toast->height / 2 - pointerY), 120) << "toast " << toast->x << "," << toast->y;
    EXPECT_FALSE(findWindow(session, "^Velloq Popup$")) << "no search showing without anything to search";
}

// An AI preset run from the palette streams its answer into the card on screen: the card shows
// while the answer is still coming, grows to the whole answer, and its Copy button puts that
// answer on CLIPBOARD.
TEST_F(PopupDesktopTest, AnAIPresetStreamsIntoTheCardAndItsCopyButtonCopiesTheAnswer) {
    const std::string answer = "Dear colleague, thanks for the report.";
    std::atomic<int> completions = 0;
    testsupport::LoopbackHTTPServer server([&](const auto& request, auto& connection) {
        if (request.path.find("/chat/completions") == std::string::npos) {
            connection.respond(404, "text/plain", "");
            return;
        }
        ++completions;
        connection.writeHead(200, "text/event-stream");
        for (const auto* piece : {"<title>Polite", " Note</title>", "<result>Dear", " colleague,"}) {
            connection.write(popuptest::sseChunk(piece));
        }
        // The rest only once the card is on screen with the first words, so it is seen to grow.
        logHas("Result card shown: ");
        for (const auto* piece : {" thanks", " for", " the", " report.", "</result>"}) connection.write(popuptest::sseChunk(piece));
        connection.write("data: [DONE]\n\n");
    });
    popuptest::useLocalModel(server.url("/v1"));
    ASSERT_NO_FATAL_FAILURE(startVelloq());
    ASSERT_TRUE(logHas("Hotkey togglePopup is Ctrl+Alt+C")) << readFile(logFile());

    ASSERT_TRUE(popuptest::dragUntilShown(input, origin->left + 12, origin->left + 260, origin->top + 40));
    const auto palette = openPaletteByHotkey(1);
    ASSERT_TRUE(palette);
    // The query narrows the list to the preset's row, selected first; Return runs it.
    typeText(input, "proofread");
    input.chord({XK_Return});

    // Shown while streaming with part of the answer, then complete with all of it.
    const std::regex shown(R"(Result card shown: (\d+) characters, streaming)");
    std::smatch match;
    std::string log;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        log = readFile(logFile());
        return std::regex_search(log, match, shown);
    }, 30s)) << log;
    const auto first = std::stoul(match[1].str());
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, answer.size());
    ASSERT_TRUE(logHas("Result card complete: " + std::to_string(answer.size()) + " characters")) << readFile(logFile());
    EXPECT_EQ(completions.load(), 1);

    const std::regex button(R"(Result card copy button at (\d+),(\d+) in the panel)");
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        log = readFile(logFile());
        return std::regex_search(log, match, button);
    }, 20s)) << log;
    const int buttonX = std::stoi(match[1].str()), buttonY = std::stoi(match[2].str());
    std::optional<Geometry> card;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        card = findWindow(session, "^Velloq Popup$");
        return card && card->width > buttonX && card->height > buttonY;
    }, 20s)) << "the card's panel never had room for its copy button";
    const QImage shot = screenshot(input.display(), *card);
    EXPECT_TRUE(bartest::saveArtifact(shot, "ai-card-on-screen"));

    input.moveTo(card->x + buttonX, card->y + buttonY);
    input.button(true);
    input.button(false);
    const auto reader = app::X11Clipboard::open();
    ASSERT_TRUE(reader);
    std::optional<std::string> copied;
    EXPECT_TRUE(DesktopSession::waitFor([&] { return (copied = gleaner::PasteboardTypes::text(*reader)) == answer; }, 20s))
        << "CLIPBOARD holds " << copied.value_or("(no text)");
    EXPECT_TRUE(DesktopSession::waitFor([&] { return !findWindow(session, "^Velloq Popup$"); }, 20s))
        << "Copy closes the card";
}

// A screen reader reaches the bar: its drawn buttons are push buttons named as the bar names them,
// and pressing "Copy" through the accessibility action copies the selection, as a click would.
TEST_F(PopupDesktopTest, AScreenReaderFindsTheBarsButtonsAndPressingCopyCopiesTheSelection) {
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
    ASSERT_GE(atspi_init(), 0);
    ASSERT_TRUE(popuptest::dragUntilShown(input, origin->left + 12, origin->left + 260, origin->top + 40));
    std::optional<Geometry> bar;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (bar = findWindow(session, "^Velloq Popup$")).has_value(); }, 20s));
    const auto selected = clipboardText(session, "primary");
    ASSERT_FALSE(selected.empty());

    std::vector<AtspiAccessible*> buttons;
    std::vector<std::string> names;
    AtspiAccessible* copy = nullptr;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        for (auto* button : buttons) g_object_unref(button);
        buttons = barButtons();
        names.clear();
        copy = nullptr;
        for (auto* button : buttons) {
            names.push_back(accessibleName(button));
            if (names.back() == "Copy") copy = button;
        }
        return copy != nullptr;
    }, 20s)) << "no button named Copy among " << buttons.size() << " buttons of the bar";
    EXPECT_NE(std::find(names.begin(), names.end(), "Search all actions"), names.end());
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string()), 0) << "a button has no name";
    // One button for each one the bar shows: each on screen inside the bar, no two in one place.
    std::vector<std::tuple<int, int, int, int>> places;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_TRUE(popuptest::hasState(buttons[i], ATSPI_STATE_SHOWING)) << names[i];
        AtspiComponent* component = atspi_accessible_get_component_iface(buttons[i]);
        ASSERT_TRUE(component) << names[i];
        AtspiRect* place = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
        g_object_unref(component);
        ASSERT_TRUE(place) << names[i];
        EXPECT_GT(place->width, 0) << names[i];
        EXPECT_TRUE(place->x >= bar->x && place->y >= bar->y && place->x + place->width <= bar->x + bar->width &&
                    place->y + place->height <= bar->y + bar->height)
            << names[i] << " at " << place->x << "," << place->y << " outside the bar at " << bar->x << "," << bar->y;
        places.emplace_back(place->x, place->y, place->width, place->height);
        g_free(place);
    }
    std::sort(places.begin(), places.end());
    EXPECT_EQ(std::adjacent_find(places.begin(), places.end()), places.end()) << "two buttons in one place";

    std::string failure;
    EXPECT_TRUE(popuptest::press(copy, &failure)) << failure;
    for (auto* button : buttons) g_object_unref(button);

    const auto reader = app::X11Clipboard::open();
    ASSERT_TRUE(reader);
    std::optional<std::string> copied;
    EXPECT_TRUE(DesktopSession::waitFor([&] { return (copied = gleaner::PasteboardTypes::text(*reader)) == selected; }, 20s))
        << "CLIPBOARD holds " << copied.value_or("(no text)") << ", the selection was " << selected;
}

// A double-clicked word shows the strip of its completions, drawn and named on screen, and a
// click on one puts it in the word's place.
class PopupStripDesktopTest : public PopupDesktopTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(PopupStripDesktopTest, ADoubleClickedWordShowsItsCompletionsAndAClickOnOnePutsItInTheWordsPlace) {
    writeDefaults(R"({"popupThemeColor":")" + GetParam() + R"("})");
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
    ASSERT_GE(atspi_init(), 0);
    // A word selected while the dictionary is still being read gets a bar without the strip.
    ASSERT_TRUE(logHas("Word completion reads")) << readFile(logFile());
    const auto before = readFile(textFile);
    std::optional<Geometry> bar;
    std::string word, completion;
    std::vector<std::string> names;
    // Again only if the double-click went astray.
    for (int attempt = 0; attempt < 3 && completion.empty(); ++attempt) {
        if (attempt > 0) {
            input.chord({XK_Escape});
            ASSERT_TRUE(gone(session, "^Velloq Popup$"));
        }
        const int showings = count(readFile(logFile()), "Popup showing ");
        input.moveTo(origin->left + 18, origin->top + 20);
        input.doubleClick();
        ASSERT_TRUE(DesktopSession::waitFor([&] { return count(readFile(logFile()), "Popup showing ") > showings; }, 20s))
            << readFile(logFile());
        ASSERT_TRUE(DesktopSession::waitFor([&] { return (bar = findWindow(session, "^Velloq Popup$")).has_value(); }, 20s));
        word = clipboardText(session, "primary");
        DesktopSession::waitFor([&] {
            names.clear();
            for (auto* button : barButtons()) {
                names.push_back(accessibleName(button));
                g_object_unref(button);
            }
            const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
                return !word.empty() && name.size() > word.size() && name.starts_with(word);
            });
            if (found != names.end()) completion = *found;
            return !completion.empty();
        }, 5s);
    }
    ASSERT_FALSE(completion.empty()) << "no completion of \"" << word << "\" among the bar's buttons: " << [&] {
        std::string listed;
        for (const auto& name : names) listed += "\"" + name + "\" ";
        return listed;
    }();
    QImage shot;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return anythingPainted(shot = screenshot(input.display(), *bar)); }, 10s));
    EXPECT_TRUE(bartest::saveArtifact(shot, "completion-strip-on-screen-" + GetParam()));

    // A click on the button of the first completion pastes it over the selected word.
    std::vector<AtspiAccessible*> buttons = barButtons();
    std::optional<std::pair<int, int>> centre;
    for (auto* button : buttons) {
        if (!centre && accessibleName(button) == completion) {
            AtspiComponent* component = atspi_accessible_get_component_iface(button);
            if (AtspiRect* place = component ? atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)
                                             : nullptr) {
                centre.emplace(place->x + place->width / 2, place->y + place->height / 2);
                g_free(place);
            }
            if (component) g_object_unref(component);
        }
        g_object_unref(button);
    }
    ASSERT_TRUE(centre) << "the button of " << completion << " has no place on screen";
    input.moveTo(centre->first, centre->second);
    input.button(true);
    input.button(false);
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        const auto now = readFile(textFile);
        return now.size() == before.size() + completion.size() - word.size() && now.find(completion) != std::string::npos;
    }, 20s)) << word << " was not replaced by " << completion << ": " << readFile(textFile).substr(0, 120);
}

INSTANTIATE_TEST_SUITE_P(Schemes, PopupStripDesktopTest, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<std::string>& scheme) { return scheme.param; });

}  // namespace
