// The selection capture backends against real applications: a Qt Widgets window with a text
// field and an Edit menu, and a GTK 3 window, each in a private X server with openbox and the
// accessibility bus.
#include <gtest/gtest.h>

// Qt before Xlib, which defines Bool and Status as macros.
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include "AppTests/Support/QtApplication.hpp"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Gleaner/AXMenuNavigator.hpp"
#include "Gleaner/GleanerLogging.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "Gleaner/SelectionRetrievalCoordinator.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiConnection.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiElement.hpp"
#include "QuorinAction/Platform/Linux/Input/LinuxSelectionServices.hpp"
#include "QuorinAction/Platform/Linux/Input/SessionCheck.hpp"
#include "QuorinAction/Platform/Linux/Input/X11FrontWindowSource.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowActivator.hpp"
#include "QuorinAction/Platform/Linux/Input/PasteAvailabilityProbe.hpp"
#include "Support/DesktopSession.hpp"
#include "AppTests/Support/SyntheticInput.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::DesktopSession;
using Command = gleaner::AXMenuNavigator::MenuCommand;

struct Fixture {
    const char* program;
    const char* title;
    const char* desktopId;
};
const Fixture qtFixture{VELLOQ_QT_FIXTURE, "Velloq Qt Fixture", "org.velloq.QtFixture"};
const Fixture gtkFixture{VELLOQ_GTK_FIXTURE, "Velloq GTK Fixture", "org.velloq.GtkFixture"};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// A read of PRIMARY whose answer no stall decided. The owner, another process, must answer
/// within the reader's half-second deadline, which a loaded machine can make it miss (the read
/// then answers nothing, or the text without its time); an owner that is running answers in a
/// few milliseconds, so a read that took half the deadline is made again.
template <typename Read>
auto unstalledRead(Read read) {
    for (int attempt = 1;; ++attempt) {
        const auto started = std::chrono::steady_clock::now();
        auto answer = read();
        if (secondsSince(started) < app::X11PrimarySelection::timeout / 2 || attempt == 10) return answer;
    }
}

class SelectionBackends : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        services = app::LinuxSelectionServices::create();
        ASSERT_TRUE(services.atspi->isAvailable());
        ASSERT_TRUE(services.keyPoster && services.cursor && services.copyGate);
        x11 = app::X11Connection::open();
        ASSERT_NE(x11, nullptr);
    }

    // Starts a fixture and waits until its window is the active one.
    pid_t start(const Fixture& fixture, std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), fixture.program);
        const pid_t pid = session.spawn(arguments, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "NO_AT_BRIDGE=0"});
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(DesktopSession::waitFor([&] { return session.activeWindowTitle() == fixture.title; }, 20s))
            << "active window: " << session.activeWindowTitle();
        return pid;
    }

    std::string clipboard() {
        std::string output;
        session.run({"xclip", "-o", "-selection", "clipboard"}, &output, 3s);
        return output;
    }

    // The inspection once the fixture's selection shows.
    gleaner::AXElementInspector::Target inspectSelection() {
        gleaner::AXElementInspector::Target target;
        DesktopSession::waitFor([&] {
            target = services.inspector->inspect();
            return target.selectedText == std::optional<std::string>("velloq");
        }, 20s);
        return target;
    }

    DesktopSession session{{.windowManager = true, .accessibility = true}};
    app::LinuxSelectionServices services;
    std::unique_ptr<app::X11Connection> x11;  // the test's own
};

TEST_F(SelectionBackends, InspectorReadsTheSelectionItsRangeAndRectangleFromQtAndGtk) {
    for (const auto& [fixture, text] : {std::pair{qtFixture, "alpha velloq omega"}, {gtkFixture, "gamma velloq delta"}}) {
        SCOPED_TRACE(fixture.title);
        const pid_t pid = start(fixture);
        const auto target = inspectSelection();
        ASSERT_EQ(target.selectedText, std::optional<std::string>("velloq"));
        EXPECT_TRUE(target.focusedApp);
        EXPECT_TRUE(target.focusedElement);
        EXPECT_TRUE(app::AtspiElementInspector::isTextEvidenceRole(target.role)) << target.role.value_or("-");
        EXPECT_EQ(target.value, std::optional<std::string>(text));
        ASSERT_TRUE(target.selectedTextRange && target.selectedTextRange->range);
        EXPECT_EQ(*target.selectedTextRange->range, (gleaner::TextRange{6, 6}));
        EXPECT_FALSE(target.webArea);
        ASSERT_TRUE(target.bounds);

        // The rectangle lies inside the fixture's window on screen.
        std::string geometry;
        session.run({"xdotool", "getactivewindow", "getwindowgeometry", "--shell"}, &geometry);
        auto value = [&](const std::string& key) {
            const auto at = geometry.find(key + "=");
            return at == std::string::npos ? -1.0 : std::stod(geometry.substr(at + key.size() + 1));
        };
        const double x = value("X"), y = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
        EXPECT_GT(target.bounds->size.width, 10);
        EXPECT_GT(target.bounds->size.height, 5);
        // Within a couple of pixels: toolkits round the frame and the text extents apart.
        EXPECT_GE(target.bounds->origin.x, x - 2);
        EXPECT_GE(target.bounds->origin.y, y - 2);
        EXPECT_LE(target.bounds->origin.x + target.bounds->size.width, x + width + 2);
        EXPECT_LE(target.bounds->origin.y + target.bounds->size.height, y + height + 2);
        session.stop(pid);
    }
}

// GTK 3 applications hand out a direct connection; the Qt event loop dispatches the process's
// default GLib context, and must never read the replies the accessibility thread waits for.
TEST_F(SelectionBackends, GtkSelectionReadsEveryTimeWhileTheQtEventLoopRuns) {
    testsupport::qtApplication();
    auto* dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_TRUE(dispatcher);
    ASSERT_NE(std::string(dispatcher->metaObject()->className()).find("Glib"), std::string::npos)
        << dispatcher->metaObject()->className() << ": the loop under test is the GLib one";
    start(gtkFixture);

    QEventLoop loop;
    int readsInTime = 0;
    int reads = 0;
    std::vector<std::string> misses;
    std::thread worker([&] {
        // The first read opens the direct connection; each later one travels on it.
        const auto first = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < first &&
               services.inspector->inspect().selectedText != std::optional<std::string>("velloq")) {
            std::this_thread::sleep_for(20ms);
        }
        for (reads = 0; reads < 30; ++reads) {
            const auto started = std::chrono::steady_clock::now();
            const auto target = services.inspector->inspect();
            // A stolen reply holds the read until its deadline, which then answers nothing.
            if (target.selectedText == std::optional<std::string>("velloq")) {
                ++readsInTime;
            } else {
                misses.push_back(target.selectedText.value_or("(nothing)") + " after " +
                                 std::to_string(secondsSince(started)) + " s");
            }
        }
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // Keeps the loop busy with timers too, as the application's is.
    QTimer tick;
    tick.start(1);
    loop.exec();
    worker.join();
    EXPECT_EQ(readsInTime, reads) << (misses.empty() ? std::string() : misses.front());
    // The application's connection never visited the default context at all.
    EXPECT_TRUE(app::AtspiConnection::shared()->keepsConnectionsOnThread());
}

// A browser's focused document reads its selection as the embedded object it selected (one
// U+FFFC); the text is in the object that reported the last change of a text selection.
TEST_F(SelectionBackends, AnEmbeddedObjectsSelectionIsReadFromTheObjectThatReportedIt) {
    const pid_t pid = start(gtkFixture, {"--embedded"});
    gleaner::AXElementInspector::Target target;
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] {
            target = services.inspector->inspect();
            return target.selectedText == std::optional<std::string>("velloq");
        },
        20s))
        << target.selectedText.value_or("(nothing)");
    // The focused view itself holds only the object.
    ASSERT_TRUE(target.focusedElement);
    EXPECT_EQ(target.focusedElement->selectedText(), std::optional<std::string>("\uFFFC"));

    // The retrieval over accessibility alone hands on the embedded object's word.
    auto retrieval = services.retrievalServices();
    retrieval.readPrimary = nullptr;
    const gleaner::SelectionRetrievalCoordinator coordinator(
        gleaner::SelectionConfiguration::defaultConfiguration(), retrieval);
    gleaner::SelectionRetrievalCoordinator::Request request;
    request.allowCopyFallback = false;
    request.gesture = gleaner::SelectionRetrievalCoordinator::Gesture::keyboard;
    // Each of its messages waits for the fixture for half a second at most, which a loaded
    // machine can make it miss: a retrieval that found nothing is made again.
    gleaner::SelectionRetrievalCoordinator::Details details;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        details = coordinator.retrieveDetails(
            gleaner::makeAppIdentity(gleaner::RunningApplication{pid, "org.velloq.GtkFixture", std::nullopt}),
            request);
        return details.result.has_value();
    }, 20s));
    EXPECT_EQ(details.result->text, "velloq");
    EXPECT_EQ(details.result->strategy, gleaner::SelectionStrategy::axTextControl);
}

// A focused button in a browser's window: the inspection of a mouse gesture or a hotkey finds the
// page elsewhere in the window; a keyboard gesture's looks no further than the focus and its
// ancestors, where its keys selected. With the focus in the page, both find the page above it.
TEST_F(SelectionBackends, OnlyAnInspectionBeyondTheFocusSearchesTheWindowForAPage) {
    start(gtkFixture, {"--web-area"});
    // A message that misses its deadline on a loaded machine leaves fields empty: asked again.
    gleaner::AXElementInspector::Target target;
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] {
            target = services.inspector->inspect();
            return target.role == std::optional<std::string>("AXButton") && target.webArea;
        },
        20s))
        << target.role.value_or("(no role)");
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] {
            target = services.inspector->inspectFocus();
            return target.role == std::optional<std::string>("AXButton") && !target.webArea;
        },
        20s))
        << target.role.value_or("(no role)") << (target.webArea ? ", the page found" : "");

    session.run({"xdotool", "key", "Tab"});
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] {
            target = services.inspector->inspectFocus();
            return app::AtspiElementInspector::isTextEvidenceRole(target.role) && target.webArea;
        },
        20s))
        << target.role.value_or("(no role)") << (target.webArea ? ", the page found" : "");
    EXPECT_TRUE(target.containedInRoles.contains("AXWebArea"));
}

// A spreadsheet's grid gives its selected range as text, as its copy would, so a keyboard selection
// there needs no copy; a list's selected rows (files, messages) are items, not text.
TEST_F(SelectionBackends, ASpreadsheetsSelectedCellsAreItsSelectedTextAndAListsSelectedRowsAreNot) {
    start(gtkFixture, {"--sheet"});
    gleaner::AXElementInspector::Target target;
    for (const bool keyboard : {true, false}) {
        ASSERT_TRUE(DesktopSession::waitFor(
            [&] {
                target = keyboard ? services.inspector->inspectFocus() : services.inspector->inspect();
                return target.selectedText == std::optional<std::string>("Gamma\nvelloq");
            },
            20s))
            << target.role.value_or("(no role)") << ": " << target.selectedText.value_or("(no text)");
        EXPECT_EQ(target.role, std::optional<std::string>("AXTable"));
    }

    session.run({"xdotool", "key", "Tab"});
    // The list's parent is no spreadsheet (whose role reads as a table too).
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] {
            target = services.inspector->inspectFocus();
            return target.role == std::optional<std::string>("AXTable") && !target.parentRoles.empty() &&
                   !target.parentRoles.contains("AXTable");
        },
        20s))
        << target.role.value_or("(no role)");
    EXPECT_EQ(target.selectedText, std::nullopt);
}

TEST(AtspiSelectedCells, ARangeReadsAsItsCopyWithTabsBetweenCellsAndLineFeedsBetweenRows) {
    using Cell = app::AtspiElementInspector::Cell;
    const struct {
        std::vector<Cell> cells;
        std::optional<std::string> text;
    } cases[] = {
        {{{0, 0, "Gamma"}}, "Gamma"},
        {{{0, 0, "Gamma"}, {0, 1, "velloq"}, {0, 2, "delta"}}, "Gamma\tvelloq\tdelta"},
        {{{3, 1, "a"}, {3, 2, ""}, {4, 1, ""}, {4, 2, "d"}}, "a\t\n\td"},  // empty cells keep their place
        {{{0, 0, "a"}, {2, 0, "c"}}, "a\nc"},
        // A cell's own line breaks: kept in a cell alone, a space in a range (one line a row).
        {{{0, 1, "line1\nline2"}}, "line1\nline2"},
        {{{0, 0, "a"}, {0, 1, "line1\nline2"}, {1, 0, "x\r\ny"}, {1, 1, "z\r"}}, "a\tline1 line2\nx y\tz "},
        {{}, std::nullopt},
        {{{1, 0, "b"}, {0, 0, "a"}}, std::nullopt},  // not in reading order: no grid's indices
        {{{0, 1, "b"}, {0, 1, "b"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::AtspiElementInspector::cellsText(c.cells), c.text) << c.text.value_or("(none)");
    }
}

// The paste check runs beside the selection read on the one accessibility thread, and can walk
// the whole tree of an application that reports no focus (most of a second). The read must not
// wait behind it: past its deadline it answers nothing and a synthetic copy follows.
TEST_F(SelectionBackends, TheSelectionReadGoesBeforeASlowPasteCheck) {
    const pid_t pid = start(gtkFixture);  // no menu bar: the check goes on to the focus
    inspectSelection();
    const auto application =
        std::dynamic_pointer_cast<app::AtspiElement>(services.inspector->applicationElement(pid));
    ASSERT_TRUE(application);
    std::atomic<bool> walking = false;
    std::atomic<bool> walked = false;
    app::PasteAvailabilityProbe probe(
        [inspector = services.inspector](pid_t process) { return inspector->applicationElement(process); },
        [] { return true; },
        [&, connection = services.atspi](pid_t) {
            // A walk of a large tree: message after message to the application, a few
            // milliseconds each, for longer than any read may wait.
            return connection
                ->call<bool>(3.0,
                             [&] {
                                 walking = true;
                                 while (app::AtspiConnection::beginMessage(0.5)) {
                                     app::AtspiElement::readRoleName(application->object(), 0.5);
                                     std::this_thread::sleep_for(2ms);
                                 }
                                 walked = true;
                                 return false;
                             })
                .value_or(false);
        });
    std::thread check([&] {
        probe.canPaste(gleaner::RunningApplication{pid, "org.velloq.GtkFixture", std::nullopt}, {});
    });
    ASSERT_TRUE(DesktopSession::waitFor([&] { return walking.load(); }, 10s));
    const auto target = services.inspector->inspect();
    const bool stillWalking = !walked;
    check.join();
    EXPECT_EQ(target.selectedText, std::optional<std::string>("velloq"))
        << "the read waited behind the check";
    EXPECT_TRUE(stillWalking) << "the walk ended before the read: nothing was shown";
    // The check gives up waiting at its deadline; the walk stops at its next message, which on a
    // loaded machine may come after that. It uses this test's variables until it has.
    EXPECT_TRUE(DesktopSession::waitFor([&] { return walked.load(); }, 10s));
}

TEST_F(SelectionBackends, IdentityNamesEachWindowByItsDesktopEntry) {
    const fs::path applications = fs::path(std::getenv("HOME")) / ".local/share/applications";
    fs::create_directories(applications / "org");
    std::ofstream(applications / "org.velloq.QtFixture.desktop")
        << "[Desktop Entry]\nType=Application\nName=Qt Fixture\nName[de]=Qt-Testfenster\n"
           "StartupWMClass=velloq-qt-fixture\n";
    std::ofstream(applications / "org.velloq.GtkFixture.desktop") << "[Desktop Entry]\nType=Application\nName=GTK Fixture\n";
    // A nested folder contributes to the id; StartupWMClass ties a WM_CLASS to the entry.
    std::ofstream(applications / "org" / "velloq-Plain.desktop")
        << "[Desktop Entry]\nType=Application\nName=Plain\nStartupWMClass=VelloqPlain\n";
    ::setenv("LANG", "de_DE.UTF-8", 1);
    app::WindowIdentityResolver resolver;

    start(qtFixture);
    auto qt = resolver.frontmostApplication(*x11);
    ASSERT_TRUE(qt);
    EXPECT_EQ(qt->bundleIdentifier, std::optional<std::string>("org.velloq.QtFixture"));
    EXPECT_EQ(qt->localizedName, std::optional<std::string>("Qt-Testfenster"));
    const pid_t gtk = start(gtkFixture);
    auto gtkApp = resolver.frontmostApplication(*x11);
    ASSERT_TRUE(gtkApp);
    EXPECT_EQ(gtkApp->bundleIdentifier, std::optional<std::string>("org.velloq.GtkFixture"));
    EXPECT_EQ(gtkApp->localizedName, std::optional<std::string>("GTK Fixture"));
    EXPECT_EQ(gtkApp->processIdentifier, gtk);
    {
        const auto lock = x11->lock();
        EXPECT_EQ(std::optional<app::X11Windows::WindowId>(gtkApp->window),
                  app::X11Windows::activeWindow(x11->display()));
    }
    EXPECT_TRUE(gtkApp->isRegular);

    // Windows naming no application id: WM_CLASS through StartupWMClass, else lower-cased.
    Display* display = x11->display();
    for (const auto& [klass, expected] : {std::pair{"VelloqPlain", "org-velloq-Plain"}, {"OtherThing", "otherthing"}}) {
        const auto lock = x11->lock();
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        XClassHint hint{const_cast<char*>("plain"), const_cast<char*>(klass)};
        XSetClassHint(display, window, &hint);
        XSync(display, False);
        const auto named = resolver.applicationOfLocked(display, window);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->bundleIdentifier, std::optional<std::string>(expected));
        EXPECT_EQ(named->processIdentifier, ::getpid());  // no _NET_WM_PID: the X client's process
        XDestroyWindow(display, window);
    }
}

// Answers are kept per window; each must follow the change that makes it wrong: an entry
// installed for a window that had none, the window's class changing, and its entry removed.
TEST_F(SelectionBackends, IdentityKeptPerWindowFollowsEntriesAndTheWindowsOwnChanges) {
    const fs::path applications = fs::path(std::getenv("HOME")) / "kept-applications";
    fs::create_directories(applications);
    app::WindowIdentityResolver resolver({applications});
    Display* display = x11->display();
    const auto lock = x11->lock();
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    const auto setClass = [&](const char* klass) {
        XClassHint hint{const_cast<char*>("kept"), const_cast<char*>(klass)};
        XSetClassHint(display, window, &hint);
        XSync(display, False);
    };
    const auto idOf = [&] {
        const auto named = resolver.applicationOfLocked(display, window);
        return named ? named->bundleIdentifier : std::nullopt;
    };
    setClass("KeptApp");
    EXPECT_EQ(idOf(), std::optional<std::string>("keptapp"));
    EXPECT_EQ(idOf(), std::optional<std::string>("keptapp"));  // the kept answer

    // Written the way installers do: into a temporary name, then renamed.
    std::ofstream(applications / "entry.tmp") << "[Desktop Entry]\nType=Application\nName=Kept\nStartupWMClass=KeptApp\n";
    fs::rename(applications / "entry.tmp", applications / "org.velloq.Kept.desktop");
    EXPECT_EQ(idOf(), std::optional<std::string>("org.velloq.Kept"));

    setClass("OtherApp");
    EXPECT_EQ(idOf(), std::optional<std::string>("otherapp"));
    setClass("KeptApp");
    EXPECT_EQ(idOf(), std::optional<std::string>("org.velloq.Kept"));

    fs::remove(applications / "org.velloq.Kept.desktop");
    EXPECT_EQ(idOf(), std::optional<std::string>("keptapp"));
    XDestroyWindow(display, window);
    XSync(display, False);
}

// The server hands a closed client's window numbers to the next client that connects: nothing
// read of a window that was already gone may stand for the window that takes its number.
TEST_F(SelectionBackends, NothingKeptOfAGoneWindowNamesTheNextClientsWindowOfItsNumber) {
    const auto windowOfNewClient = [](const char* klass) {
        Display* client = XOpenDisplay(nullptr);
        const Window window = XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 10, 10, 0, 0, 0);
        XClassHint hint{const_cast<char*>("turnover"), const_cast<char*>(klass)};
        XSetClassHint(client, window, &hint);
        XSync(client, False);
        return std::pair{client, window};
    };
    Display* display = x11->display();
    const auto lock = x11->lock();
    const auto windowExists = [&](Window window) {
        Window root = None;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        return XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) != 0;
    };
    // The resolver's own connection opens first, or it would take the closed client's numbers.
    app::WindowIdentityResolver resolver(std::vector<fs::path>{});
    const Window ours = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    resolver.applicationOfLocked(display, ours);
    const auto [first, gone] = windowOfNewClient("GoneApp");
    XCloseDisplay(first);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return !windowExists(gone); }));

    EXPECT_EQ(resolver.applicationOfLocked(display, gone), std::nullopt);
    const auto [next, taken] = windowOfNewClient("NextApp");
    if (taken != gone) {
        XCloseDisplay(next);
        GTEST_SKIP() << "another client connected in between and took the closed one's numbers";
    }
    const auto named = resolver.applicationOfLocked(display, taken);
    EXPECT_EQ(named ? named->bundleIdentifier : std::nullopt, std::optional<std::string>("nextapp"));
    XCloseDisplay(next);
    XDestroyWindow(display, ours);
    XSync(display, False);
}

/// A managed top-level window of this process, as an application would map it.
Window mapClientWindow(Display* display, const char* name, const char* windowType = nullptr) {
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XClassHint hint{const_cast<char*>(name), const_cast<char*>("VelloqWindows")};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, name);
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (windowType) {
        const Atom type = XInternAtom(display, windowType, False);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    }
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

/// Waits until `client` has handled every message sent to it so far: a _NET_WM_PING round trip
/// (the client answers through the root window, after what it did before). GTK takes the focus
/// itself when it gets to the window manager's offer (WM_TAKE_FOCUS), which on a loaded machine
/// can be after another window was activated; the window manager then cannot focus that one.
bool handledItsMessages(Display* display, Window client) {
    static long serial = 0;
    const long token = ++serial;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = client;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = token;  // the time the answer echoes
    event.xclient.data.l[2] = static_cast<long>(client);
    XSendEvent(display, client, False, NoEventMask, &event);
    XFlush(display);
    return DesktopSession::waitFor([&] {
        while (XPending(display) > 0) {
            XEvent answer;
            XNextEvent(display, &answer);
            if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
                static_cast<Atom>(answer.xclient.data.l[0]) == ping && answer.xclient.data.l[1] == token) {
                return true;
            }
        }
        return false;
    });
}

TEST_F(SelectionBackends, FrontWindowNamesItsWindowAndActivationTargetsItThenItsProcess) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window first = mapClientWindow(display, "first");
    const Window second = mapClientWindow(display, "second");
    const auto managed = [&](Window window) {
        const auto lock = x11->lock();
        for (const auto listed : app::X11Windows::clientListStacking(x11->display())) {
            if (listed == window) return true;
        }
        return false;
    };
    ASSERT_TRUE(DesktopSession::waitFor([&] { return managed(first) && managed(second); }));
    const pid_t gtk = start(gtkFixture);
    app::X11FrontWindowSource front(services.identities);
    const auto gtkFront = front.frontmost();
    ASSERT_TRUE(gtkFront);
    EXPECT_EQ(gtkFront->processIdentifier, gtk);

    const core::RunningApplication firstApp{::getpid(), "velloqwindows", std::nullopt, first};
    const core::RunningApplication secondApp{::getpid(), "velloqwindows", std::nullopt, second};
    // The fixture has taken the focus it was offered when it showed; then it is not the active
    // window, so each activation of it below is waited for (with the offer it makes).
    const Window gtkWindow = static_cast<Window>(gtkFront->window);
    ASSERT_TRUE(handledItsMessages(display, gtkWindow));
    ASSERT_TRUE(app::X11WindowActivator::activate(firstApp, 5.0));
    const struct {
        const char* name;
        core::RunningApplication target;
        Window expected;
    } cases[] = {
        {"the first window, though the second is the process's newest", firstApp, first},
        {"the second window", secondApp, second},
        {"the process when the window is unknown", {::getpid(), "velloqwindows", std::nullopt, 0}, second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(app::X11WindowActivator::activate(*gtkFront, 5.0));
        ASSERT_TRUE(handledItsMessages(display, gtkWindow));
        ASSERT_TRUE(app::X11WindowActivator::activate(c.target, 5.0));
        const auto now = front.frontmost();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->window, c.expected);
        EXPECT_EQ(now->processIdentifier, ::getpid());
        EXPECT_EQ(now->bundleIdentifier, std::optional<std::string>("velloqwindows"));
        EXPECT_TRUE(now->isRegular);
    }

    // Once the window is gone its process's newest window stands in for it. It goes while the
    // fixture is active, so the window manager hands the focus to no one meanwhile.
    ASSERT_TRUE(app::X11WindowActivator::activate(secondApp, 5.0));
    ASSERT_TRUE(app::X11WindowActivator::activate(*gtkFront, 5.0));
    ASSERT_TRUE(handledItsMessages(display, gtkWindow));
    XDestroyWindow(display, second);
    XSync(display, False);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return !managed(second); }));
    EXPECT_TRUE(app::X11WindowActivator::activate(secondApp, 5.0));
    const auto fallback = front.frontmost();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->window, first);

    // A dock is named, but not as a regular window.
    const Window dock = mapClientWindow(display, "dock", "_NET_WM_WINDOW_TYPE_DOCK");
    ASSERT_TRUE(DesktopSession::waitFor([&] { return managed(dock); }));
    const auto docked = services.identities->applicationOf(*x11, dock);
    ASSERT_TRUE(docked);
    EXPECT_EQ(docked->window, dock);
    EXPECT_FALSE(docked->isRegular);
    session.stop(gtk);
    XCloseDisplay(display);
}

TEST_F(SelectionBackends, MenuNavigatorPressesCopyAndTheProbeReadsPaste) {
    session.run({"sh", "-c", "printf before | xclip -i -selection clipboard"});
    const pid_t qt = start(qtFixture);
    inspectSelection();
    const auto app = services.inspector->applicationElement(qt);
    ASSERT_TRUE(app);
    // Each message waits at most this long for the fixture: room for a loaded machine to run it
    // late (a hung application's limits are tested below).
    constexpr double answerWithin = 5.0;
    EXPECT_TRUE(gleaner::AXMenuNavigator::findMenuItem(Command::copy, app, true, answerWithin));
    EXPECT_TRUE(gleaner::AXMenuNavigator::press(Command::copy, app, answerWithin));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return clipboard() == "velloq"; }, 10s)) << clipboard();

    app::PasteAvailabilityProbe probe([inspector = services.inspector](pid_t pid) { return inspector->applicationElement(pid); },
                                      [] { return true; });
    const gleaner::RunningApplication qtApp{qt, "org.velloq.QtFixture", std::nullopt};
    // The probe answers "unknown" past its 0.4 s budget, which a loaded machine can exceed: poll.
    EXPECT_TRUE(DesktopSession::waitFor([&] { return probe.canPaste(qtApp, {}) == std::optional(true); }, 20s));
    core::AppPolicyContext deny;
    deny.denyPaste = true;
    EXPECT_EQ(probe.canPaste(qtApp, deny), std::optional(false));
    EXPECT_EQ(app::PasteAvailabilityProbe([](pid_t) { return nullptr; }, [] { return false; }).canPaste(qtApp, {}),
              std::nullopt);

    // A fixture answers once its accessibility tree is up.
    session.stop(qt);
    const pid_t disabled = start(qtFixture, {"--paste-disabled"});
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        return probe.canPaste(gleaner::RunningApplication{disabled, std::nullopt, std::nullopt}, {}) == false;
    }, 20s));
    const pid_t gtk = start(gtkFixture);  // no menu bar
    inspectSelection();
    const gleaner::RunningApplication gtkApp{gtk, std::nullopt, std::nullopt};
    EXPECT_EQ(probe.canPaste(gtkApp, {}), std::nullopt) << "no menu, and this probe is not told of the focus";
    // Without a Paste item the focused editable entry answers, and only for its own process.
    app::PasteAvailabilityProbe focused(
        [inspector = services.inspector](pid_t pid) { return inspector->applicationElement(pid); }, [] { return true; },
        [inspector = services.inspector](pid_t pid) { return inspector->focusIsEditableText(pid); });
    EXPECT_TRUE(DesktopSession::waitFor([&] { return focused.canPaste(gtkApp, {}) == std::optional(true); }, 20s));
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        return focused.canPaste(gleaner::RunningApplication{disabled, std::nullopt, std::nullopt}, {}) == false;
    }, 20s)) << "a disabled Paste item still says no";
    EXPECT_EQ(focused.canPaste(gtkApp, deny), std::optional(false));
    session.stop(gtk);
    EXPECT_EQ(probe.canPaste(gtkApp, {}), std::nullopt);
    EXPECT_EQ(focused.canPaste(gtkApp, {}), std::nullopt);
}

TEST_F(SelectionBackends, KeyPosterCopiesWhileTheUserStillHoldsShift) {
    session.run({"sh", "-c", "printf before | xclip -i -selection clipboard"});
    start(qtFixture);
    inspectSelection();
    Display* display = x11->display();
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    {
        const auto lock = x11->lock();
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XSync(display, False);
    }
    services.keyPoster->postKey(XK_c, ControlMask);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return clipboard() == "velloq"; }, 10s)) << clipboard();
    // The held Shift was released for the chord and not pressed again.
    const auto lock = x11->lock();
    char keys[32];
    XQueryKeymap(display, keys);
    EXPECT_EQ(keys[shift / 8] & (1 << (shift % 8)), 0);
}

TEST_F(SelectionBackends, CopyGateSeesStackedCoveringAndOverrideRedirectWindows) {
    const pid_t qt = start(qtFixture);
    const auto bounds = app::X11Windows::screenBounds(x11->display());
    const core::Point middle{bounds.size.width / 2, bounds.size.height / 2};
    std::string qtWindow;
    session.run({"xdotool", "getactivewindow"}, &qtWindow);
    session.run({"xdotool", "windowmove", "--sync", qtWindow, "0", "0"});
    session.run({"xdotool", "windowsize", "--sync", qtWindow, std::to_string(int(bounds.size.width)),
                 std::to_string(int(bounds.size.height))});
    EXPECT_FALSE(services.copyGate->isForeignOverlayPresent(middle));  // an ordinary window
    // Told the front window's process, as the monitor tells it, the gate answers alike.
    EXPECT_FALSE(services.copyGate->isForeignOverlayPresent(middle, qt));

    // Another application's window kept above, covering the display, over the frontmost one.
    const pid_t gtk = start(gtkFixture);
    std::string gtkWindow;
    session.run({"xdotool", "getactivewindow"}, &gtkWindow);
    session.run({"xdotool", "windowmove", "--sync", gtkWindow, "0", "0"});
    session.run({"xdotool", "windowsize", "--sync", gtkWindow, std::to_string(int(bounds.size.width)),
                 std::to_string(int(bounds.size.height))});
    {
        Display* display = x11->display();
        const auto lock = x11->lock();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = std::stoul(gtkWindow);
        event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // add
        event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display, False);
    }
    // The topmost window at the point, passing over the window manager's own helpers.
    auto topAt = [&](core::Point point) -> std::optional<gleaner::OnScreenWindowInfo> {
        for (const auto& window : services.copyGate->systemWindows()) {
            if (window.ownerBundleID && gleaner::CopyTriggerGate::contains(window.frame, point)) return window;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const auto top = topAt(middle);
        return top && top->ownerPID == gtk && top->layer == gleaner::CopyTriggerGate::floatingLayer;
    }, 5s));
    EXPECT_EQ(topAt(middle)->ownerBundleID, std::optional<std::string>("org.velloq.GtkFixture"));
    const auto windows = services.copyGate->systemWindows();
    EXPECT_TRUE(std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return w.ownerPID == qt; }));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return services.copyGate->isForeignOverlayPresent(middle); }));
    EXPECT_TRUE(services.copyGate->isForeignOverlayPresent(middle, gtk));
    EXPECT_FALSE(services.copyGate->isForeignOverlayPresent(middle, 0)) << "no front window, no judgement";

    // An override-redirect window of this process on top: listed first, and it is our own.
    Display* display = x11->display();
    Window popup = 0;
    {
        const auto lock = x11->lock();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        popup = XCreateWindow(display, DefaultRootWindow(display), int(middle.x) - 20, int(middle.y) - 20, 40, 40, 0,
                              CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XClassHint hint{const_cast<char*>("velloq"), const_cast<char*>("Velloq")};
        XSetClassHint(display, popup, &hint);
        XMapRaised(display, popup);
        XSync(display, False);
    }
    const auto popupTop = topAt(middle);
    ASSERT_TRUE(popupTop);
    EXPECT_EQ(popupTop->ownerPID, ::getpid());
    EXPECT_EQ(popupTop->layer, gleaner::CopyTriggerGate::popupLayer);
    EXPECT_FALSE(services.copyGate->isForeignOverlayPresent(middle));
    EXPECT_FALSE(services.copyGate->isForeignOverlayPresent(middle, gtk));

    // Asked ahead, as the monitor asks while it learns the front window, the answer still sees
    // a change made before it was asked: the popup gone, the window kept above covers again.
    {
        const auto lock = x11->lock();
        XDestroyWindow(display, popup);
        XSync(display, False);
    }
    services.copyGate->prepare();
    EXPECT_TRUE(services.copyGate->isForeignOverlayPresent(middle, gtk));
}

TEST_F(SelectionBackends, CursorClassifierMapsCursorsSetOnAWindow) {
    ::setenv("XCURSOR_THEME", "Adwaita", 1);
    Display* display = x11->display();
    Window window = 0;
    {
        const auto lock = x11->lock();
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, 0, 0);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
        XMapRaised(display, window);
        XSync(display, False);
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 100, 100);
        XSync(display, False);
    }
    auto show = [&](Cursor cursor) {
        const auto lock = x11->lock();
        XDefineCursor(display, window, cursor);
        XSync(display, False);
    };
    for (const auto& [name, expected] : {std::pair{"xterm", gleaner::CursorClass::beam},
                                         {"left_ptr", gleaner::CursorClass::arrow},
                                         {"hand2", gleaner::CursorClass::pointingHand},
                                         {"crossed_circle", gleaner::CursorClass::other}}) {
        Cursor cursor = 0;
        {
            const auto lock = x11->lock();
            cursor = XcursorLibraryLoadCursor(display, name);
        }
        ASSERT_NE(cursor, 0UL) << name;
        show(cursor);
        EXPECT_TRUE(DesktopSession::waitFor([&] { return services.cursor->current() == expected; }, 5s)) << name;
    }

    // A cursor without a name is measured: a thin bar with serifs is an I-beam.
    XcursorImage* beam = XcursorImageCreate(5, 16);
    beam->xhot = 2;
    beam->yhot = 8;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool opaque = (y == 0 || y == 15) ? (x >= 1 && x <= 3) : x == 2;
            beam->pixels[y * 5 + x] = opaque ? 0xFF000000u : 0;
        }
    }
    Cursor custom = 0;
    {
        const auto lock = x11->lock();
        custom = XcursorImageLoadCursor(display, beam);
    }
    XcursorImageDestroy(beam);
    show(custom);
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        const auto cursor = services.cursor->currentCursor();
        return cursor && cursor->name.empty() && services.cursor->current() == gleaner::CursorClass::beam;
    }, 5s));
}

TEST_F(SelectionBackends, AHungApplicationCannotHoldAnyCallPastItsDeadline) {
    const pid_t qt = start(qtFixture);
    inspectSelection();
    const auto app = services.inspector->applicationElement(qt);
    ASSERT_TRUE(app);
    app::PasteAvailabilityProbe probe([inspector = services.inspector](pid_t pid) { return inspector->applicationElement(pid); },
                                      [] { return true; });
    ASSERT_EQ(::kill(qt, SIGSTOP), 0);

    // Each call's own deadline, with room for scheduling on a loaded machine (a sanitized build
    // under a parallel test run can stall for more than a second).
    constexpr double slack = 3.0;
    auto started = std::chrono::steady_clock::now();
    const auto target = services.inspector->inspect();
    EXPECT_LT(secondsSince(started), 0.5 + slack);
    EXPECT_FALSE(target.selectedText);

    started = std::chrono::steady_clock::now();
    EXPECT_EQ(probe.canPaste(gleaner::RunningApplication{qt, std::nullopt, std::nullopt}, {}), std::nullopt);
    EXPECT_LT(secondsSince(started), 0.4 + slack);

    started = std::chrono::steady_clock::now();
    const auto deadline = started + 500ms;
    EXPECT_FALSE(gleaner::AXMenuNavigator::press(Command::copy, app, 0.5, deadline));
    EXPECT_LT(secondsSince(started), 0.5 + slack);

    started = std::chrono::steady_clock::now();
    EXPECT_FALSE(app->selectedText());
    EXPECT_LT(secondsSince(started), 0.5 + slack);

    started = std::chrono::steady_clock::now();
    const auto identity = services.identities->frontmostApplication(*x11);
    EXPECT_TRUE(identity && identity->processIdentifier == qt);
    services.keyPoster->postKey(XK_c, ControlMask);
    EXPECT_FALSE(services.copyGate->isForeignOverlayPresent({5, 5}));
    EXPECT_LT(secondsSince(started), 0.3 + 0.5 + slack);
    ::kill(qt, SIGCONT);
}

TEST(AtspiKeyBinding, ShortcutOfGtkAndQtMenuItems) {
    struct Case {
        const char* binding;
        std::optional<std::pair<std::string, std::uint64_t>> expected;
    };
    const std::vector<Case> cases{
        {"c;<Alt>e:c;<Control>c", std::pair{std::string("c"), 0}},  // GTK: mnemonic;path;shortcut
        {"<Primary>v", std::pair{std::string("v"), 0}},
        {"Ctrl+C", std::pair{std::string("C"), 0}},                // Qt
        {"Ctrl+Shift+V", std::pair{std::string("V"), 1}},
        {"<Shift><Control>v", std::pair{std::string("v"), 1}},
        {"Shift+Meta+V", std::pair{std::string("V"), 1 | 2 | 8}},  // Control missing: another item
        {"Alt+F", std::nullopt},                                     // a mnemonic, not a shortcut
        {"c;<Alt>e:c;", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto shortcut = app::AtspiElement::parseKeyBinding(c.binding);
        ASSERT_EQ(shortcut.has_value(), c.expected.has_value()) << c.binding;
        if (shortcut) {
            EXPECT_EQ(shortcut->key, c.expected->first) << c.binding;
            EXPECT_EQ(shortcut->modifiers, c.expected->second) << c.binding;
        }
    }
}

TEST(SessionCheck, WaylandIsAnUnsupportedSessionAndNoDisplayIsNamed) {
    using Variables = std::map<std::string, std::string>;
    auto check = [](Variables variables) {
        return app::SessionCheck::fromEnvironment([&](const char* name) -> std::optional<std::string> {
            const auto found = variables.find(name);
            return found == variables.end() ? std::nullopt : std::optional(found->second);
        });
    };
    const app::SessionCheck unsupported{false, "unsupported session"};
    EXPECT_EQ(check({{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}), unsupported);
    EXPECT_EQ(check({{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}), unsupported);
    EXPECT_EQ(check({{"XDG_SESSION_TYPE", "x11"}}), (app::SessionCheck{false, "no X11 display"}));
    EXPECT_EQ(check({{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}), std::nullopt);
}

TEST_F(SelectionBackends, SessionCheckGrantsThisPrivateDesktop) {
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("XDG_SESSION_TYPE", "x11", 1);
    EXPECT_EQ(app::SessionCheck::current(), (app::SessionCheck{true, ""}));
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    EXPECT_EQ(app::SessionCheck::current().reason, "unsupported session");
}

}  // namespace

namespace {

// The server's time now, from a zero-length append to a window of our own.
Time serverTime(Display* display) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                        CopyFromParent, CWEventMask, &attributes);
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    XDestroyWindow(display, window);
    return event.xproperty.time;
}

}  // namespace

TEST_F(SelectionBackends, PrimaryReadsTextOwnerAndTimeAndNothingWithoutAForeignOwner) {
    const auto readPrimary = services.retrievalServices().readPrimary;
    ASSERT_TRUE(readPrimary);
    EXPECT_FALSE(readPrimary()) << "a fresh server has no PRIMARY owner";

    // A drag in the text fixture: its words, its application, a time not before the drag.
    const pid_t fixture = session.spawn({VELLOQ_TEXT_FIXTURE}, {"ASAN_OPTIONS=detect_leaks=0"});
    const auto origin = apptest::textFixtureOrigin(session);
    ASSERT_TRUE(origin);
    apptest::SyntheticInput input;
    ASSERT_TRUE(input.ok());
    const Time before = serverTime(input.display());
    input.drag(origin->left + 12, origin->left + 200, origin->top + 40);
    std::optional<gleaner::PrimarySelection> read;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (read = readPrimary()) && read->text.size() >= 5; }, 20s));
    EXPECT_NE(apptest::textFixtureWords.find(read->text), std::string::npos) << read->text;
    const auto front = services.identities->frontmostApplication(*x11);
    ASSERT_TRUE(front && front->bundleIdentifier);
    EXPECT_EQ(read->ownerBundleIdentifier, front->bundleIdentifier);
    EXPECT_GE(read->ownerTimestamp, before);
    // Asked again, the owner's window found the first time names the same application.
    read = unstalledRead(readPrimary);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ownerBundleIdentifier, front->bundleIdentifier);
    session.stop(fixture);

    // An owner offering only STRING: Latin-1 comes back as UTF-8.
    const fs::path latin1 = fs::path(std::getenv("HOME")) / "latin1.txt";
    std::ofstream(latin1, std::ios::binary) << "caf\xe9 cr\xe8me";
    const pid_t xclip = session.spawn({"xclip", "-quiet", "-selection", "primary", "-target", "STRING", "-i", latin1});
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (read = readPrimary()).has_value(); }, 20s));
    EXPECT_EQ(read->text, "caf\u00e9 cr\u00e8me");
    session.stop(xclip);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return !readPrimary(); }, 20s)) << "the owner went away";

    // PRIMARY held by this process is never read back.
    Display* display = x11->display();
    {
        const auto lock = x11->lock();
        const Window own = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, XA_PRIMARY, own, CurrentTime);
        XSync(display, False);
        ASSERT_EQ(XGetSelectionOwner(display, XA_PRIMARY), own);
    }
    EXPECT_FALSE(readPrimary());
}

namespace {

// The server time at which the fake owner took PRIMARY, once it owns it.
std::optional<std::uint32_t> ownershipTime(const fs::path& file) {
    std::optional<std::uint32_t> time;
    DesktopSession::waitFor([&] {
        std::ifstream in(file);
        unsigned long value = 0;
        if (!(in >> value)) return false;
        time = static_cast<std::uint32_t>(value);
        return true;
    }, 20s);
    return time;
}

}  // namespace

TEST_F(SelectionBackends, PrimaryTimeComesFromTheOwnershipNotificationElseOnlyFromA32BitTimestamp) {
    const fs::path home = std::getenv("HOME");
    struct Case {
        const char* answer;
        bool trusted;  // the TIMESTAMP answer is taken as the time
    };
    // Owners that took PRIMARY before the reader opened: only their TIMESTAMP answer tells.
    for (const auto& c : {Case{"integer", true}, Case{"timestamp", true}, Case{"text", false},
                          Case{"integer8", false}, Case{"refuse", false}}) {
        SCOPED_TRACE(c.answer);
        const fs::path file = home / (std::string("owner-") + c.answer);
        const pid_t owner = session.spawn({VELLOQ_PRIMARY_OWNER_FIXTURE, "owned words", c.answer, file.string()});
        const auto taken = ownershipTime(file);
        ASSERT_TRUE(taken);
        const auto reader = app::X11PrimarySelection::open(services.identities);
        ASSERT_TRUE(reader);
        const auto read = unstalledRead([&] { return reader->read(); });
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text, "owned words");
        EXPECT_EQ(read->ownerBundleIdentifier, std::optional<std::string>("velloq-primary-owner"));
        EXPECT_EQ(read->ownerTimestamp, c.trusted ? *taken : 0u);
        session.stop(owner);
    }

    // An owner that took it while the reader watched: the notification's time, whatever its
    // TIMESTAMP answer says.
    const auto reader = app::X11PrimarySelection::open(services.identities);
    ASSERT_TRUE(reader);
    const fs::path file = home / "owner-watched";
    const pid_t owner = session.spawn({VELLOQ_PRIMARY_OWNER_FIXTURE, "watched words", "text", file.string()});
    const auto taken = ownershipTime(file);
    ASSERT_TRUE(taken);
    std::optional<gleaner::PrimarySelection> read;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (read = reader->read()) && read->text == "watched words"; }, 20s));
    EXPECT_GE(read->ownerTimestamp, *taken);
    EXPECT_LT(read->ownerTimestamp - *taken, 60'000u) << "a time of the change, not the text read as one";
    session.stop(owner);
}

// An owner that takes PRIMARY again while the reader waits for its text (a selection that
// grows under a drag): the notification of that change arrives amid the transfer, and the time
// read is the new one, also on the next read. Were it lost, the text would be judged older than
// the gesture that made it for as long as the owner keeps the selection.
TEST_F(SelectionBackends, PrimaryTakenAgainWhileItsTextIsReadCarriesTheNewTime) {
    const auto reader = app::X11PrimarySelection::open(services.identities);
    ASSERT_TRUE(reader);
    const fs::path file = fs::path(std::getenv("HOME")) / "owner-retaking";
    const pid_t owner =
        session.spawn({VELLOQ_PRIMARY_OWNER_FIXTURE, "growing words", "refuse", file.string(), "retake-on-read"});
    const auto taken = ownershipTime(file);
    ASSERT_TRUE(taken);
    std::optional<gleaner::PrimarySelection> read;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (read = reader->read()) && read->text == "growing words"; }, 20s));
    const auto retaken = ownershipTime(fs::path(file.string() + ".retaken"));
    ASSERT_TRUE(retaken);
    ASSERT_GT(*retaken, *taken);
    EXPECT_GE(read->ownerTimestamp, *retaken);
    const auto again = unstalledRead([&] { return reader->read(); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ownerTimestamp, read->ownerTimestamp);
    session.stop(owner);
}

// A foreign owner named before is asked for its text on the strength of the ownership
// notifications alone; once this process owns PRIMARY it is never asked, though the owner just
// before it was such a one (its selection is answered on the thread that might be reading).
TEST_F(SelectionBackends, PrimaryOfAKnownOwnerIsReadAgainAndThisProcesssOwnIsNeverAskedFor) {
    const auto reader = app::X11PrimarySelection::open(services.identities);
    ASSERT_TRUE(reader);
    const fs::path file = fs::path(std::getenv("HOME")) / "owner-known";
    const pid_t owner = session.spawn({VELLOQ_PRIMARY_OWNER_FIXTURE, "known words", "refuse", file.string()});
    const auto taken = ownershipTime(file);
    ASSERT_TRUE(taken);
    std::optional<gleaner::PrimarySelection> read;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        read = reader->read();
        return read && read->ownerBundleIdentifier == std::optional<std::string>("velloq-primary-owner");
    }, 20s));
    EXPECT_GE(read->ownerTimestamp, *taken);
    for (int i = 0; i < 3; ++i) {
        const auto again = unstalledRead([&] { return reader->read(); });
        ASSERT_TRUE(again);
        EXPECT_EQ(again->text, "known words");
        EXPECT_EQ(again->ownerBundleIdentifier, read->ownerBundleIdentifier);
        EXPECT_EQ(again->ownerTimestamp, read->ownerTimestamp);
    }

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window own = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XA_PRIMARY, own, CurrentTime);
    XSync(display, False);
    // A second round trip: the server has passed the reader the notification of the change by
    // the time it answers this one.
    ASSERT_EQ(XGetSelectionOwner(display, XA_PRIMARY), own);
    EXPECT_FALSE(reader->read());
    XSync(display, False);
    XEvent event;
    EXPECT_FALSE(XCheckTypedEvent(display, SelectionRequest, &event)) << "this process's selection was asked for";
    XCloseDisplay(display);
    session.stop(owner);
}

TEST_F(SelectionBackends, PrimaryOwnedByAHiddenWindowNamesTheApplicationOfTheProcesssManagedWindow) {
    // GTK 4 owns PRIMARY with an unmapped window named after the program, while the window the
    // user works in carries the application id the frontmost application is known by.
    const fs::path file = fs::path(std::getenv("HOME")) / "owner-hidden";
    const pid_t owner =
        session.spawn({VELLOQ_PRIMARY_OWNER_FIXTURE, "hidden words", "refuse", file.string(), "hidden-owner"});
    ASSERT_TRUE(ownershipTime(file));
    const auto reader = app::X11PrimarySelection::open(services.identities);
    ASSERT_TRUE(reader);
    std::optional<gleaner::PrimarySelection> read;
    // Until openbox manages the window the process has no window of its own to name it by.
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        read = reader->read();
        return read && read->ownerBundleIdentifier == std::optional<std::string>("org.velloq.PrimaryOwner");
    }, 20s)) << (read ? read->ownerBundleIdentifier.value_or("(none)") : "(no read)");
    EXPECT_EQ(read->text, "hidden words");
    // Asked again, the managed window found the first time answers the same.
    read = unstalledRead([&] { return reader->read(); });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ownerBundleIdentifier, std::optional<std::string>("org.velloq.PrimaryOwner"));
    session.stop(owner);
}

namespace {

// The managed window of a process, as the window manager lists it.
Window managedWindowOf(Display* display, pid_t pid) {
    for (const auto window : app::X11Windows::clientListStacking(display)) {
        if (app::X11Windows::processOf(display, window) == pid) return window;
    }
    return None;
}

}  // namespace

// The PRIMARY reader and the front window keep what names a window on their own connections;
// a change to the window that named it must show in the very next answer, with no other sign
// between (no new owner, no new active window).
TEST_F(SelectionBackends, KeptOwnerAndFrontAnswersFollowTheirWindowsOwnChanges) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto setClass = [&](Window window, const char* klass) {
        XClassHint hint{const_cast<char*>("kept"), const_cast<char*>(klass)};
        XSetClassHint(display, window, &hint);
        XSync(display, False);
    };
    const auto setApplicationId = [&](Window window, const std::string& id) {
        XChangeProperty(display, window, XInternAtom(display, "_GTK_APPLICATION_ID", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(id.data()), static_cast<int>(id.size()));
        XSync(display, False);
    };
    const struct {
        const char* name;
        bool hidden;
        std::string first;
        std::string renamed;
    } cases[] = {
        {"an owner that is its own managed window", false, "velloq-primary-owner", "renamedowner"},
        {"a hidden owner named by its process's managed window", true, "org.velloq.PrimaryOwner",
         "org.velloq.Renamed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file =
            fs::path(std::getenv("HOME")) / (std::string("kept-owner-") + (c.hidden ? "hidden" : "own"));
        std::vector<std::string> arguments{VELLOQ_PRIMARY_OWNER_FIXTURE, "kept words", "refuse",
                                           file.string()};
        if (c.hidden) arguments.push_back("hidden-owner");
        const pid_t owner = session.spawn(arguments);
        ASSERT_TRUE(ownershipTime(file));
        const auto reader = app::X11PrimarySelection::open(services.identities);
        ASSERT_TRUE(reader);
        std::optional<gleaner::PrimarySelection> read;
        Window named = None;
        ASSERT_TRUE(DesktopSession::waitFor(
            [&] {
                read = reader->read();
                named = managedWindowOf(display, owner);
                return named != None && read && read->ownerBundleIdentifier == c.first;
            },
            20s));
        read = unstalledRead([&] { return reader->read(); });
        ASSERT_TRUE(read);
        EXPECT_EQ(read->ownerBundleIdentifier, c.first);

        if (c.hidden) {
            setApplicationId(named, c.renamed);
        } else {
            setClass(named, "RenamedOwner");
        }
        read = unstalledRead([&] { return reader->read(); });
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text, "kept words");
        EXPECT_EQ(read->ownerBundleIdentifier, c.renamed);
        session.stop(owner);
    }

    const Window window = mapClientWindow(display, "kept front");
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const auto clients = app::X11Windows::clientListStacking(display);
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }));
    ASSERT_TRUE(app::X11WindowActivator::activate({::getpid(), "velloqwindows", std::nullopt, window}, 5.0));
    app::X11FrontWindowSource front(services.identities);
    std::optional<core::RunningApplication> now;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (now = front.frontmost()) && now->window == window; }));
    EXPECT_EQ(now->bundleIdentifier, std::optional<std::string>("velloqwindows"));
    EXPECT_EQ(front.frontmost(), now);
    setClass(window, "RenamedFront");
    now = front.frontmost();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->window, window);
    EXPECT_EQ(now->bundleIdentifier, std::optional<std::string>("renamedfront"));
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}
