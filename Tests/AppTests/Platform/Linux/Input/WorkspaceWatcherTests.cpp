#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Input/WindowIdentityResolver.hpp"
#include "QuorinAction/Platform/Linux/Input/X11EventThread.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WorkspaceWatcher.hpp"
#include "QuorinAction/Platform/Linux/Input/XTestKeyPoster.hpp"
#include "Support/DesktopSession.hpp"
#include "AppTests/Platform/Linux/Input/RootWatch.hpp"
// Xlib last: its macros (Status, Bool, None) would rename what comes after.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using testsupport::DesktopSession;

class WorkspaceWatcherTest : public ::testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    DesktopSession session{{.windowManager = true}};
    Display* display = nullptr;

    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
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

    /// A managed window of the test, mapped.
    Window makeWindow(int x) {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, 50, 200, 150, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        return window;
    }

    int xdotool(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return session.run(argv);
    }
};

TEST_F(WorkspaceWatcherTest, FollowsTheActiveWindowAndTheDesktop) {
    app::X11WorkspaceWatcher watcher;
    ASSERT_TRUE(watcher.isWatching());
    // The window manager names the desktop from the start.
    ASSERT_TRUE(pumpUntil([&] { return watcher.currentDesktop().get() == 0u; }));

    std::vector<std::optional<app::WorkspaceWatcher::WindowId>> seen;
    const auto subscription = watcher.activeWindow().subscribe([&](const auto& window) { seen.push_back(window); });
    const Window first = makeWindow(50);
    const Window second = makeWindow(400);
    for (const Window window : {first, second, first}) {
        SCOPED_TRACE(window);
        ASSERT_EQ(xdotool({"windowactivate", "--sync", std::to_string(window)}), 0);
        ASSERT_TRUE(pumpUntil([&] { return watcher.activeWindow().get() == window; }));
    }
    // Each change once, never the same window twice in a row.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), first);

    std::vector<std::optional<std::uint32_t>> desktops;
    const auto desktopSubscription =
        watcher.currentDesktop().subscribe([&](const auto& desktop) { desktops.push_back(desktop); });
    ASSERT_EQ(xdotool({"set_desktop", "2"}), 0);
    ASSERT_TRUE(pumpUntil([&] { return watcher.currentDesktop().get() == 2u; }));
    ASSERT_EQ(xdotool({"set_desktop", "0"}), 0);
    ASSERT_TRUE(pumpUntil([&] { return watcher.currentDesktop().get() == 0u; }));
    EXPECT_EQ(desktops, (std::vector<std::optional<std::uint32_t>>{2u, 0u}));
}

/// Watchers share one connection: each sees its own events whatever the others asked for,
/// and one's end stops neither the others nor a later start.
TEST_F(WorkspaceWatcherTest, WatchersOnTheSharedConnectionEachGetTheirEventsAndEndAlone) {
    const Atom marker = XInternAtom(display, "VELLOQ_TEST_MARKER", False);
    std::atomic<int> properties{0}, created{0}, afterEnd{0};
    std::atomic<bool> propertiesEnded{false};
    const auto countMarker = [&, marker](Display*, const XEvent& event) {
        if (event.type == PropertyNotify && event.xproperty.atom == marker) {
            if (propertiesEnded) ++afterEnd;
            ++properties;
        }
    };
    auto propertyWatch = inputtest::watchRoot(PropertyChangeMask, countMarker);
    ASSERT_NE(propertyWatch, nullptr);
    // Added to the root's mask on the shared connection: the property watch stays.
    auto creationWatch = inputtest::watchRoot(SubstructureNotifyMask, [&](Display*, const XEvent& event) {
        if (event.type == CreateNotify) ++created;
    });
    ASSERT_NE(creationWatch, nullptr);
    EXPECT_EQ(app::X11EventThread::start([](Display*) { return false; }, [](Display*, const XEvent&) {}), nullptr)
        << "a setup that refuses gets no watch";

    const auto mark = [&] {
        const unsigned char value = 1;
        XChangeProperty(display, DefaultRootWindow(display), marker, XA_CARDINAL, 8, PropModeReplace, &value, 1);
        XSync(display, False);
    };
    mark();
    makeWindow(50);
    ASSERT_TRUE(pumpUntil([&] { return properties >= 1 && created >= 1; }));

    propertyWatch.reset();
    propertiesEnded = true;
    const int createdBefore = created;
    mark();
    makeWindow(300);
    ASSERT_TRUE(pumpUntil([&] { return created > createdBefore; })) << "the other watch goes on";
    EXPECT_EQ(afterEnd, 0) << "no call after the watch ended";

    creationWatch.reset();  // the last: the reader and its connection go
    std::atomic<int> again{0};
    auto later = inputtest::countRootProperty(marker, again);
    ASSERT_NE(later, nullptr);
    mark();
    EXPECT_TRUE(pumpUntil([&] { return again >= 1; })) << "a start after the last end opens it again";
}

/// Requests sent on the shared connection from two threads each get their own answer, one's
/// error reaches no other, and a round trip has handed every event sent before it to the handlers.
TEST_F(WorkspaceWatcherTest, RequestsFromTwoThreadsOnTheSharedConnectionGetTheirOwnAnswersAndErrors) {
    const Atom marker = XInternAtom(display, "VELLOQ_TEST_MARKER", False);
    std::atomic<int> marks{0};
    auto watch = inputtest::countRootProperty(marker, marks);
    ASSERT_NE(watch, nullptr);
    const Window wide = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 321, 10, 0, 0, 0);
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);

    const auto widthOf = [&](Window window) {
        int width = -1;
        watch->run([&](Display* shared) {
            XWindowAttributes attributes{};
            width = XGetWindowAttributes(shared, window, &attributes) ? attributes.width : 0;
        });
        return width;
    };
    constexpr int rounds = 100;
    std::atomic<int> goneAnswered{0};
    std::thread failing([&] {
        for (int i = 0; i < rounds; ++i) {
            if (widthOf(gone) != 0) ++goneAnswered;
        }
    });
    int wrongWidths = 0, unseenMarks = 0;
    for (int i = 1; i <= rounds; ++i) {
        if (widthOf(wide) != 321) ++wrongWidths;
        const unsigned char value = 1;
        XChangeProperty(display, DefaultRootWindow(display), marker, XA_CARDINAL, 8, PropModeReplace, &value, 1);
        XSync(display, False);
        watch->sync();
        if (marks != i) ++unseenMarks;
    }
    failing.join();
    EXPECT_EQ(wrongWidths, 0) << "another thread's failing requests reached these";
    EXPECT_EQ(goneAnswered, 0) << "a gone window's request was answered";
    EXPECT_EQ(unseenMarks, 0) << "a change made before the round trip was not handed over by its end";
}

/// The window identities watch the windows they name on the shared connection: watching the
/// root and ending leave the other watchers the root's events they asked for.
TEST_F(WorkspaceWatcherTest, IdentityWatchesLeaveTheOtherWatchersTheirEvents) {
    std::atomic<int> created{0};
    auto creationWatch = inputtest::watchRoot(SubstructureNotifyMask, [&](Display*, const XEvent& event) {
        if (event.type == CreateNotify) ++created;
    });
    ASSERT_NE(creationWatch, nullptr);
    const auto connection = app::X11Connection::open();
    ASSERT_NE(connection, nullptr);
    const auto createdNow = [&] {
        const int before = created;
        makeWindow(50);
        return pumpUntil([&] { return created > before; });
    };
    {
        app::WindowIdentityResolver resolver(std::vector<std::filesystem::path>{});
        resolver.applicationOf(*connection, DefaultRootWindow(display));
        resolver.applicationOf(*connection, makeWindow(300));
        EXPECT_TRUE(createdNow()) << "while the identities watch the root";
    }
    EXPECT_TRUE(createdNow()) << "after the identities ended";
}

/// The key poster waits for a modifier the user still holds without holding the shared
/// connection: other users' requests go out meanwhile.
TEST_F(WorkspaceWatcherTest, AKeyPosterWaitingForAHeldKeyKeepsNoOtherRequestWaiting) {
    auto poster = app::XTestKeyPoster::create(std::chrono::minutes(1));
    ASSERT_NE(poster, nullptr);
    auto watch = app::X11EventThread::start([](Display*) { return true; }, [](Display*, const XEvent&) {});
    ASSERT_NE(watch, nullptr);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XSync(display, False);
    std::atomic<bool> posted{false};
    std::thread posting([&] {
        poster->postKey(XK_F13, ControlMask);
        posted = true;
    });
    // Requests spread over the poster's first second of waiting (it waits a minute): each must
    // be answered while it still waits.
    int answered = 0, afterThePost = 0;
    DesktopSession::waitFor(
        [&] {
            watch->run([](Display* shared) { XSync(shared, False); });
            if (posted) ++afterThePost;
            return ++answered >= 50;
        },
        std::chrono::seconds(20));
    XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
    posting.join();
    EXPECT_EQ(afterThePost, 0) << "a request waited for the poster's wait to end";
}

}  // namespace
