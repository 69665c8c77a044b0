#pragma once

// Synthetic pointer and keyboard input through XTest, and the text fixture's window, for the
// tests that drive a private desktop.
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>

#include "Support/DesktopSession.hpp"
// Xlib last: its macros would rename what comes after.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace apptest {

/// Input on a connection of the test's own; each request is synced.
class SyntheticInput {
public:
    SyntheticInput() : display_(XOpenDisplay(nullptr)) {}
    ~SyntheticInput() {
        if (display_) XCloseDisplay(display_);
    }
    SyntheticInput(const SyntheticInput&) = delete;
    SyntheticInput& operator=(const SyntheticInput&) = delete;

    bool ok() const { return display_ != nullptr; }
    void moveTo(int x, int y) { send(XTestFakeMotionEvent(display_, -1, x, y, CurrentTime)); }
    void button(bool down) { send(XTestFakeButtonEvent(display_, 1, down, CurrentTime)); }
    /// Two clicks sent in one batch: the server stamps them a moment apart, however late this
    /// thread runs between them, so they always fall within the double-click interval.
    void doubleClick() {
        for (int i = 0; i < 2; ++i) {
            XTestFakeButtonEvent(display_, 1, True, CurrentTime);
            XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        }
        XSync(display_, False);
    }
    void key(KeySym keysym, bool down) {
        send(XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime));
    }
    void chord(std::initializer_list<KeySym> keys) {
        for (const auto k : keys) key(k, true);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) key(*it, false);
    }
    /// Presses at (fromX, y), moves right in steps to toX and releases.
    void drag(int fromX, int toX, int y) {
        moveTo(fromX, y);
        button(true);
        for (int x = fromX + 30; x <= toX; x += 30) moveTo(x, y);
        button(false);
    }
    Display* display() const { return display_; }

private:
    void send(int) { XSync(display_, False); }
    Display* display_;
};

/// Where the text fixture's window shows: its top-left corner once it is visible.
struct WindowOrigin {
    int left = 0;
    int top = 0;
};

inline std::optional<WindowOrigin> textFixtureOrigin(testsupport::DesktopSession& session) {
    std::string geometry;
    const bool shown = testsupport::DesktopSession::waitFor([&] {
        return session.run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "VelloqTextFixture",
                            "getwindowgeometry", "--shell"},
                           &geometry) == 0 &&
               geometry.find("X=") != std::string::npos;
    });
    if (!shown) return std::nullopt;
    auto field = [&](const std::string& name) {
        const auto at = geometry.find(name + "=");
        return std::stoi(geometry.substr(at + name.size() + 1));
    };
    return WindowOrigin{field("X"), field("Y")};
}

/// The words of the fixture, which repeat on every line.
inline const std::string textFixtureWords =
    "alpha bravo charlie delta echo foxtrot golf hotel india alpha bravo charlie delta";

}  // namespace apptest
