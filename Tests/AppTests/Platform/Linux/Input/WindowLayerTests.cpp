#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowLayer.hpp"
#include "Support/DesktopSession.hpp"
// Xlib last: its macros (Status, Bool, None) would rename what comes after.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

namespace {

using testsupport::DesktopSession;

class WindowLayerTest : public ::testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    // The compositor is started by the test that watches it come and go.
    DesktopSession session{{.windowManager = true, .compositor = false}};
    Display* display = nullptr;

    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        int event = 0, error = 0, major = 5, minor = 0;
        ASSERT_TRUE(XFixesQueryExtension(display, &event, &error) && XFixesQueryVersion(display, &major, &minor));
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    bool pumpUntil(const std::function<bool()>& condition) {
        return DesktopSession::waitFor(
            [&] {
                mainQueue.drain();
                return condition();
            },
            std::chrono::seconds(20));
    }

    /// A window of the test, known to the server (the layer asks on a connection of its own).
    Window makeWindow() {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 300, 200, 0, 0, 0);
        XSync(display, False);
        return window;
    }

    std::vector<Atom> atoms(Window window, const char* name) {
        std::vector<Atom> found;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            found.assign(values, values + count);
            XFree(data);
        }
        return found;
    }
    bool has(const std::vector<Atom>& list, const char* name) {
        return std::find(list.begin(), list.end(), XInternAtom(display, name, False)) != list.end();
    }

    /// Whether the window manager shows the window above others on every desktop, and sticky
    /// when it says it supports that.
    bool floats(Window window) {
        const auto desktop = atoms(window, "_NET_WM_DESKTOP");
        const auto state = atoms(window, "_NET_WM_STATE");
        const bool stickySupported = has(atoms(DefaultRootWindow(display), "_NET_SUPPORTED"), "_NET_WM_STATE_STICKY");
        // Format 32 comes back in longs, sign-extended.
        return desktop.size() == 1 && (desktop[0] & 0xFFFFFFFFul) == 0xFFFFFFFFul && has(state, "_NET_WM_STATE_ABOVE") &&
               (!stickySupported || has(state, "_NET_WM_STATE_STICKY"));
    }

    /// The window's desktop and state atoms, for failure messages.
    std::string describe(Window window) {
        std::string text = "desktop";
        for (const auto value : atoms(window, "_NET_WM_DESKTOP")) text += " " + std::to_string(value);
        text += "; state";
        for (const auto atom : atoms(window, "_NET_WM_STATE")) {
            char* name = XGetAtomName(display, atom);
            text += std::string(" ") + (name ? name : "?");
            if (name) XFree(name);
        }
        return text;
    }

    int mapState(Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) ? attributes.map_state : IsUnmapped;
    }
    /// Shown by the window manager, which names its desktop once it manages a window.
    bool managed(Window window) {
        return mapState(window) == IsViewable && !atoms(window, "_NET_WM_DESKTOP").empty() &&
               !atoms(window, "WM_STATE").empty();
    }

    /// Maps the windows and waits until the window manager shows them. Openbox drops the map
    /// requests that reach it while it is still starting (after it announced itself), so the
    /// request is repeated, at most every 250 ms, until it is taken.
    bool mapManaged(std::initializer_list<Window> windows) {
        std::chrono::steady_clock::time_point asked;
        return DesktopSession::waitFor([&] {
            if (std::all_of(windows.begin(), windows.end(), [&](Window window) { return managed(window); })) return true;
            if (std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(250)) {
                for (const Window window : windows) {
                    if (mapState(window) == IsUnmapped) XMapWindow(display, window);
                }
                XSync(display, False);
                asked = std::chrono::steady_clock::now();
            }
            return false;
        });
    }

    std::vector<XRectangle> inputShape(Window window) {
        int count = 0, ordering = 0;
        XRectangle* rectangles = XShapeGetRectangles(display, window, ShapeInput, &count, &ordering);
        std::vector<XRectangle> found(rectangles, rectangles + count);
        if (rectangles) XFree(rectangles);
        return found;
    }
};

bool sameRectangles(const std::vector<XRectangle>& found, const std::vector<XRectangle>& expected) {
    return std::equal(found.begin(), found.end(), expected.begin(), expected.end(),
                      [](const XRectangle& a, const XRectangle& b) {
                          return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
                      });
}

TEST_F(WindowLayerTest, FloatingWindowsAskToStayAboveOnEveryDesktop) {
    app::X11WindowLayer layer;
    ASSERT_TRUE(layer.isAvailable());
    // Asked before the window shows: its initial state, set on the window itself.
    const Window early = makeWindow();
    layer.makeFloating(early);
    EXPECT_TRUE(has(atoms(early, "_NET_WM_STATE"), "_NET_WM_STATE_STICKY")) << describe(early);
    EXPECT_TRUE(floats(early)) << describe(early);
}

TEST_F(WindowLayerTest, AMappedWindowFloatsOnEveryDesktopAndTakesItsInputShape) {
    app::X11WindowLayer layer;
    ASSERT_TRUE(layer.isAvailable());
    // Two windows the window manager has taken in: one floats, the other stays on its desktop.
    const Window floating = makeWindow();
    const Window control = makeWindow();
    ASSERT_TRUE(mapManaged({floating, control})) << describe(floating) << " / " << describe(control);
    ASSERT_FALSE(floats(floating)) << "the window manager placed it on one desktop: " << describe(floating);

    // Once mapped the window manager owns the state; the layer asks it instead.
    layer.makeFloating(floating);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return floats(floating); })) << describe(floating);
    EXPECT_FALSE(floats(control)) << describe(control);

    // The window manager acts on it: on another desktop the control window goes, the floating one stays.
    ASSERT_EQ(session.run({"xdotool", "set_desktop", "1"}), 0);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return mapState(control) != IsViewable; })) << describe(control);
    EXPECT_EQ(mapState(floating), IsViewable) << describe(floating);

    // The input shape applies to the managed window, and the whole window takes input again after.
    layer.setInputRegion(floating, std::vector<core::Rect>{{{20, 10}, {40, 30}}});
    EXPECT_TRUE(DesktopSession::waitFor([&] { return sameRectangles(inputShape(floating), {{20, 10, 40, 30}}); }));
    layer.setInputRegion(floating, std::nullopt);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return sameRectangles(inputShape(floating), {{0, 0, 300, 200}}); }));
    EXPECT_TRUE(floats(floating)) << "the shape leaves the state alone: " << describe(floating);
}

TEST_F(WindowLayerTest, InputRegionLetsClicksThroughElsewhereAndResets) {
    app::X11WindowLayer layer;
    const Window window = makeWindow();
    XMapWindow(display, window);
    XSync(display, False);

    const struct {
        const char* name;
        std::optional<std::vector<core::Rect>> region;
        std::vector<XRectangle> expected;
    } cases[] = {
        {"two parts", std::vector<core::Rect>{{{0, 0}, {10, 10}}, {{50, 20}, {30.4, 5}}}, {{0, 0, 10, 10}, {50, 20, 31, 5}}},
        {"nothing takes input", std::vector<core::Rect>{}, {}},
        {"the whole window again", std::nullopt, {{0, 0, 300, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        layer.setInputRegion(window, c.region);
        EXPECT_TRUE(DesktopSession::waitFor([&] { return sameRectangles(inputShape(window), c.expected); }))
            << [&] {
                   std::string text;
                   for (const auto& r : inputShape(window)) {
                       text += " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
                               "x" + std::to_string(r.height);
                   }
                   return text;
               }();
    }
}

TEST_F(WindowLayerTest, SeesTheCompositorComeAndGo) {
    app::X11WindowLayer layer;
    EXPECT_FALSE(layer.compositorPresent().get());
    std::vector<bool> changes;
    const auto subscription = layer.compositorPresent().subscribe([&](bool present) { changes.push_back(present); });
    const pid_t compositor = session.spawn({"xcompmgr"});
    ASSERT_GT(compositor, 0);
    ASSERT_TRUE(pumpUntil([&] { return layer.compositorPresent().get(); }));
    session.stop(compositor);
    ASSERT_TRUE(pumpUntil([&] { return !layer.compositorPresent().get(); }));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    // A layer made while a compositor runs knows it from the start.
    ASSERT_GT(session.spawn({"xcompmgr"}), 0);
    ASSERT_TRUE(pumpUntil([&] { return layer.compositorPresent().get(); }));
    EXPECT_TRUE(app::X11WindowLayer().compositorPresent().get());
}

}  // namespace
