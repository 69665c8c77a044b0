// Latency of the selection monitor's mouse-up path on X11: from the synthetic release of a
// double-click (XTest) to the hand-off of the selection read from PRIMARY. Runs in a private
// Xvfb; the PRIMARY owner is a small client of this program.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Input/XRecordInputHub.hpp"
#include "QuorinAction/Selection/SelectionMonitor.hpp"
#include "Support/DesktopSession.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include "Support/X11PrimaryReader.hpp"

namespace {

/// Owns PRIMARY with a fixed text and answers conversions until stopped. Its window covers the
/// clicked spots and takes the button events: the server passes recorded events on when it
/// flushes output to some client, as it does when an application gets the click.
class PrimaryOwner {
public:
    // Setup runs on the constructing thread and ends with a round trip, so the window is mapped
    // and PRIMARY is owned before any click or read. From then on only serve() uses display_,
    // until the destructor has joined it.
    PrimaryOwner() : display_(XOpenDisplay(nullptr)) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 640, 480, 0, 0, 0);
        XSelectInput(display_, window_, ButtonPressMask | ButtonReleaseMask);
        XMapWindow(display_, window_);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        XSetSelectionOwner(display_, XA_PRIMARY, window_, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this] { serve(); });
    }
    // The join comes before the close because serve() may still be using the connection. An idle
    // thread sees stop_ within about 20 ms, when its poll times out.
    ~PrimaryOwner() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
    }

private:
    void serve() {
        const std::string text = "benchmark selection words";
        while (!stop_) {
            // Xlib may already have queued events that polling the socket would not show, so the
            // queue is emptied before each wait.
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                // The button events the window selects are taken off the queue here and dropped.
                if (event.type != SelectionRequest) continue;
                const auto& request = event.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                // A property of None tells the requestor that the conversion was refused. It stays
                // so for any target but the two text ones: a request for TARGETS is refused, while
                // UTF8_STRING gets the 25 bytes of text.
                reply.xselection.property = None;
                if (request.target == utf8_ || request.target == XA_STRING) {
                    // The text is stored before the notification is sent on the same connection,
                    // so the requestor finds it there when the event arrives.
                    XChangeProperty(display_, request.requestor, request.property, request.target, 8,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<int>(text.size()));
                    reply.xselection.property = request.property;
                }
                XSendEvent(display_, request.requestor, False, 0, &reply);
                XFlush(display_);
            }
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, 20);
        }
    }

    Display* display_;
    Window window_ = 0;
    Atom utf8_ = 0;
    // Set by the destructor's thread and read by serve().
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// Times each release by hand: the clock is read just before the release is sent and again inside
// the selection callback, so preparing the click stays out of the result.
void BM_MouseUpToHandoff(benchmark::State& state) {
    // The process id keeps the directories of concurrent runs apart.
    const auto home = std::filesystem::temp_directory_path() / ("velloq-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    // Both variables are set before the session is created, so processes it starts can inherit
    // them.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    {
        testsupport::DesktopSession session({.windowManager = false, .accessibility = false, .compositor = false});
        if (!session.ready()) {
            state.SkipWithError(session.error().c_str());
            return;
        }
        core::ScopedMainQueue mainQueue;
        core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
        settings.set(core::SettingKeys::isMouseHoldEnabled(), false);
        // Declared after the session, so it is destroyed first, while the server it is connected
        // to still exists.
        PrimaryOwner owner;
        auto primary = std::make_shared<testsupport::X11PrimaryReader>();
        auto primaryMutex = std::make_shared<std::mutex>();
        auto monitor = app::SelectionMonitor::create(
            {.settings = settings,
             .clock = core::Clock::system(),
             .events = app::XRecordInputHub().makeMonitorSink(),
             .reader = [primary, primaryMutex](const app::SelectionMonitor::ReadRequest&) {
                 // Every read shares one reader, so the lock lets one conversion run at a time.
                 std::lock_guard lock(*primaryMutex);
                 gleaner::SelectionBridge::Details details;
                 if (auto text = primary->read()) details.result = core::TextResult{*text, {}, {}, {}, {}};
                 return details;
             }});
        // A fixed answer keeps any lookup of the front window out of the measured time.
        monitor->frontmostAppProvider = [] {
            return std::optional<gleaner::RunningApplication>({1, "org.example.Bench", {}});
        };
        monitor->policyResolver = [](const auto&) { return core::AppPolicyContext{}; };
        std::atomic<int> handoffs = 0;
        std::chrono::steady_clock::time_point handedOff;
        monitor->setOnSelection([&](const core::SelectionContext&, std::optional<bool>) {
            // The time is stored before the count rises, because the waiting loop takes the new
            // count as its sign that handedOff is ready.
            handedOff = std::chrono::steady_clock::now();
            ++handoffs;
        });
        monitor->start();
        if (!monitor->isRunning()) {
            state.SkipWithError("the input feed did not start");
            return;
        }
        Display* input = XOpenDisplay(nullptr);
        // Flushing after each event sends it at once instead of leaving it in Xlib's output
        // buffer.
        auto click = [&](bool down) {
            XTestFakeButtonEvent(input, 1, down, CurrentTime);
            XFlush(input);
        };
        int x = 100;
        for (auto _ : state) {
            x = x == 100 ? 300 : 100;  // a fresh spot, so every iteration starts a new click count
            // x is 300 first, then 100, and so on; with y at 100 both spots lie inside the owner's
            // 640 by 480 window.
            XTestFakeMotionEvent(input, -1, x, 100, CurrentTime);
            click(true), click(false), click(true);
            // The round trip makes the server process the first three events before the clock
            // starts, so their backlog is not counted.
            XSync(input, False);
            const int before = handoffs.load();
            const auto released = std::chrono::steady_clock::now();
            click(false);
            // No event loop runs here, so this thread drains the main queue itself while it waits.
            while (handoffs.load() == before) {
                mainQueue.drain();
                std::this_thread::yield();
            }
            // The library takes seconds: 0.004 is shown as 4 ms.
            state.SetIterationTime(std::chrono::duration<double>(handedOff - released).count());
        }
        monitor->stop();
        XCloseDisplay(input);
    }
    // The inner block has ended, so the monitor, the owner and the session are gone before their
    // directory is removed.
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_MouseUpToHandoff)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
