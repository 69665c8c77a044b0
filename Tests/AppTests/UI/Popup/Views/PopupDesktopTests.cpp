// The drawn bar in the running application, as a new user meets it: a private X server with
// openbox and the AT-SPI bus, the text fixture, and the built executable.
#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/Support/SyntheticInput.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
// Xlib last: its macros would rename what comes after.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using testsupport::DesktopSession;
using namespace std::chrono_literals;

std::filesystem::path logFile() { return testsupport::home() / ".local/state/QuorinAction/velloq.log"; }

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool logHas(const std::string& line) {
    return DesktopSession::waitFor([&] { return readFile(logFile()).find(line) != std::string::npos; }, 30s);
}

struct Geometry {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Geometry> findWindow(DesktopSession& session, const std::string& name) {
    std::string output;
    if (session.run({"xdotool", "search", "--onlyvisible", "--name", name, "getwindowgeometry", "--shell"}, &output) !=
        0) {
        return std::nullopt;
    }
    const auto field = [&](const std::string& key) -> std::optional<long> {
        const auto at = output.find(key + "=");
        if (at == std::string::npos) return std::nullopt;
        return std::stol(output.substr(at + key.size() + 1));
    };
    const auto id = field("WINDOW"), x = field("X"), y = field("Y"), w = field("WIDTH"), h = field("HEIGHT");
    if (!id || !x || !y || !w || !h) return std::nullopt;
    return Geometry{static_cast<unsigned long>(*id), static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*w),
                    static_cast<int>(*h)};
}

Window activeWindow(Display* display) {
    const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window active = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1 && format == 32) {
        active = *reinterpret_cast<Window*>(data);
    }
    if (data) XFree(data);
    return active;
}

/// The window holding the keyboard: the bar's panel bypasses the window manager, so
/// `_NET_ACTIVE_WINDOW` never names it even when it has the focus.
Window inputFocus(Display* display) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

/// The screen's pixels under a rectangle, as the user sees them.
QImage screenshot(Display* display, const Geometry& g) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), g.x, g.y, static_cast<unsigned>(g.width),
                              static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(g.width, g.height, QImage::Format_RGB32);
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) out.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
    }
    XDestroyImage(image);
    return out;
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

void typeText(apptest::SyntheticInput& input, const std::string& text) {
    for (const char c : text) input.chord({static_cast<KeySym>(c)});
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

/// A private desktop with openbox, the AT-SPI bus and the text fixture (writing its text to
/// `textFile`), focused; `startVelloq` then runs the built application in it.
class PopupDesktopTest : public ::testing::Test {
protected:
    static bool prepare() {
        std::filesystem::remove(logFile());
        testsupport::qtApplication();
        return true;
    }

    bool prepared_ = prepare();
    DesktopSession session{{.windowManager = true, .accessibility = true}};
    apptest::SyntheticInput input;
    const std::filesystem::path textFile = testsupport::home() / "fixture-text.txt";
    std::optional<apptest::WindowOrigin> origin;
    std::optional<Geometry> fixture;
    /// The fixture with an Edit menu, so it answers the paste probe.
    bool editMenu = false;

    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        ASSERT_TRUE(input.ok());
        std::vector<std::string> fixtureCommand{VELLOQ_TEXT_FIXTURE};
        if (editMenu) fixtureCommand.push_back("--edit-menu");
        ASSERT_GT(session.spawn(fixtureCommand, {"ASAN_OPTIONS=detect_leaks=0", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                                                         "VELLOQ_FIXTURE_TEXT_FILE=" + textFile.string()}),
                  0);
        origin = apptest::textFixtureOrigin(session);
        ASSERT_TRUE(origin);
        fixture = findWindow(session, "^VelloqTextFixture$");
        ASSERT_TRUE(fixture);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return activeWindow(input.display()) == fixture->id; }))
            << "openbox focuses the new fixture";
    }

    void startVelloq() {
        ASSERT_GT(session.spawn({VELLOQ_EXECUTABLE}, {"ASAN_OPTIONS=detect_leaks=0"}), 0);
        ASSERT_TRUE(logHas("monitor: started")) << readFile(logFile());
    }

    /// Selects words of the fixture's text (below the menu bar) and waits for the bar's n-th
    /// showing.
    void selectWords(int showing) {
        input.drag(origin->left + 12, origin->left + 260, origin->top + 80);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return count(readFile(logFile()), "Popup showing ") >= showing; }, 30s))
            << readFile(logFile());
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

    static int count(const std::string& text, const std::string& what) {
        int found = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++found;
        return found;
    }
};

TEST_F(PopupDesktopTest, ASelectionShowsTheBarBesideTheReleaseAndTheKeyboardStaysInTheFixture) {
    ASSERT_NO_FATAL_FAILURE(startVelloq());

    const int releaseX = origin->left + 260, releaseY = origin->top + 40;
    input.drag(origin->left + 12, releaseX, releaseY);
    ASSERT_TRUE(logHas("Popup showing ")) << readFile(logFile());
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
    input.drag(origin->left + 12, releaseX, origin->top + 80);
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
    input.drag(full->x + 20, full->x + 300, full->y + 40);
    ASSERT_TRUE(logHas("Popup showing ")) << readFile(logFile());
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

    input.drag(origin->left + 12, origin->left + 260, origin->top + 40);
    ASSERT_TRUE(logHas("Popup showing ")) << readFile(logFile());
    input.chord({XK_Control_L, XK_Alt_L, XK_c});
    ASSERT_TRUE(logHas(": search entered")) << readFile(logFile());
    std::optional<Geometry> palette;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        palette = findWindow(session, "^Velloq Popup$");
        return palette && inputFocus(input.display()) == palette->id;
    }, 20s)) << "the palette never took the keyboard";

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
    const auto empty = screenshot(input.display(), settled);
    typeText(input, "upper");
    QImage shot;
    EXPECT_TRUE(DesktopSession::waitFor([&] { return (shot = screenshot(input.display(), settled)) != empty; }, 10s))
        << "the palette never showed the typed query";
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
    ASSERT_NO_FATAL_FAILURE(startVelloq());
    ASSERT_TRUE(logHas("Hotkey togglePopup is Ctrl+Alt+C")) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(selectWords(1));
    const auto before = readFile(textFile);
    const auto palette = openPaletteByHotkey(1);
    ASSERT_TRUE(palette);

    const auto empty = screenshot(input.display(), *palette);
    typeText(input, "case");
    QImage shot;
    DesktopSession::waitFor([&] { return (shot = screenshot(input.display(), *palette)) != empty; }, 10s);
    EXPECT_TRUE(bartest::saveArtifact(shot, "palette-case"));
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

}  // namespace
