// The PRIMARY path of a mouse selection against its floor, in one private Xvfb with a window
// manager and one run:
//   BM_PrimaryPathToTextInHand: from the XTest release of a double-click to the selection
//     monitor's hand-off, wired as the application wires it (the front window's application, the
//     overlay and system-chrome checks over every visible window, the retrieval coordinator and
//     the X11 PRIMARY reader; no accessibility bus: the path never needs it when PRIMARY is
//     fresh);
//   BM_BarePrimaryRead: from the same release to the text of one bare PRIMARY conversion;
//   BM_BarePrimaryReadOnceReleased: the same read started only once the server has processed the
//     release (a round trip on the clicking connection), as any reader that acts on a release
//     first learns of it; the bare read above may overlap the release itself;
//   BM_ReleaseToBarPainted: from the release to the end of the drawn bar's first paint after its
//     show, the bar (twelve actions) bound and ordered front at the monitor's hand-off. The
//     controller's own work between the two (enablement, placement) is left to the popup's show
//     benchmark; this is the selection path and the window's show and paint together.
// The owner is a separate program that takes PRIMARY at each press, as an editor does. Each
// benchmark prints the median, the 95th percentile and the worst of its releases in
// milliseconds; the path also prints the median of each stage and names the stage of its worst
// release.
// clang-format off
// Qt before Xlib, whose macros (Bool, Status, Success) Qt's headers refuse.
#include <QApplication>
#include <QWindow>

#include "DrawnBar.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
// clang-format on

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/MainQueue.hpp"
#include "Gleaner/CopyTriggerGate.hpp"
#include "Gleaner/GleanerMonitor.hpp"
#include "Gleaner/SelectionBridge.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "Gleaner/SelectionRetrievalCoordinator.hpp"
#include "QuorinAction/Platform/Linux/Input/WindowIdentityResolver.hpp"
#include "QuorinAction/Platform/Linux/Input/X11CopyTriggerGate.hpp"
#include "QuorinAction/Platform/Linux/Input/X11FrontWindowSource.hpp"
#include "QuorinAction/Platform/Linux/Input/X11PrimarySelection.hpp"
#include "QuorinAction/Platform/Linux/Input/XRecordInputHub.hpp"
#include "QuorinAction/Selection/SelectionMonitor.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#include "Support/X11PrimaryReader.hpp"
#include "GestureTiming.hpp"

namespace {

using benchsupport::percentile;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int releases = 100;

/// A private desktop with the PRIMARY owner running; the owner's window lies at the origin.
struct Desktop {
    testsupport::IsolatedHome isolated;  // first: the session and the rest start inside it
    const fs::path home = testsupport::home();
    std::unique_ptr<testsupport::DesktopSession> session;
    std::string error;
    int originX = 0;
    int originY = 0;

    Desktop() {
        session = std::make_unique<testsupport::DesktopSession>(
            testsupport::DesktopOptions{.windowManager = true, .accessibility = false, .compositor = false});
        if (!session->ready()) {
            error = session->error();
            return;
        }
        const fs::path file = home / "owned";
        session->spawn({VELLOQ_PRIMARY_OWNER_FIXTURE, "benchmark selection words", "refuse", file.string()});
        if (!testsupport::DesktopSession::waitFor([&] { return fs::exists(file); })) error = "no PRIMARY owner";
        if (error.empty() &&
            !testsupport::DesktopSession::waitFor([&] { return findOwner(); }, std::chrono::seconds(30))) {
            error = "the window manager did not manage the owner";
        }
    }

    /// Where the window manager put the owner's window: its top-left corner on the root, once the
    /// window is viewable inside its frame.
    bool findOwner() {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return false;
        const Window root = DefaultRootWindow(display);
        const Window owner = find(display, root, 0);
        bool found = false;
        if (owner != None) {
            Window parent = None, top = None, *children = nullptr;
            unsigned int n = 0;
            XWindowAttributes attributes{};
            Window child = None;
            found = XQueryTree(display, owner, &top, &parent, &children, &n) && parent != root &&
                    XGetWindowAttributes(display, owner, &attributes) && attributes.map_state == IsViewable &&
                    XTranslateCoordinates(display, owner, root, 0, 0, &originX, &originY, &child);
            if (children) XFree(children);
            // A map request made while the window manager was still starting can go unanswered:
            // asking again brings the window up in its frame.
            if (!found && parent == root && attributes.map_state == IsUnmapped) {
                XMapWindow(display, owner);
                XSync(display, False);
            }
        }
        XCloseDisplay(display);
        return found;
    }

    static Window find(Display* display, Window window, int depth) {
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint)) {
            const bool named = hint.res_name && std::string(hint.res_name) == "velloq-primary-owner";
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            if (named) return window;
        }
        if (depth >= 3) return None;
        Window root = None, parent = None, *children = nullptr;
        unsigned int n = 0;
        Window found = None;
        if (XQueryTree(display, window, &root, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n && found == None; ++i) found = find(display, children[i], depth + 1);
        }
        if (children) XFree(children);
        return found;
    }

    ~Desktop() {
        session.reset();
    }

    /// One desktop for both benchmarks, so the path and its floor run against the same server,
    /// window manager and owner.
    static Desktop& shared() {
        static Desktop desktop;
        return desktop;
    }
};

/// Double-clicks inside the owner's window; the last release is left to the caller.
class Clicker {
public:
    explicit Clicker(const Desktop& desktop)
        : display_(XOpenDisplay(nullptr)), originX_(desktop.originX), originY_(desktop.originY) {}
    ~Clicker() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    /// Everything up to the last release, sent and processed by the server.
    void prepare(int x) {
        XTestFakeMotionEvent(display_, -1, originX_ + x, originY_ + 30, CurrentTime);
        button(true), button(false), button(true);
        XSync(display_, False);
    }
    Clock::time_point release() {
        const auto at = Clock::now();
        button(false);
        return at;
    }
    /// Returns once the server has processed everything sent so far, the release included.
    void settle() { XSync(display_, False); }

private:
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down, CurrentTime);
        XFlush(display_);
    }
    Display* display_;
    int originX_;
    int originY_;
};

void report(benchmark::State& state, const std::vector<double>& samples) {
    if (samples.empty()) return;
    state.counters["median_ms"] = percentile(samples, 0.5);
    state.counters["p95_ms"] = percentile(samples, 0.95);
    state.counters["max_ms"] = percentile(samples, 1.0);
}

/// The stages of one release on the path, in milliseconds.
struct Stages {
    double feed = 0;     // the release recorded and delivered on the main thread
    double monitor = 0;  // the monitor's checks on the main thread until the read starts
    double read = 0;     // the retrieval on its worker
    double handOff = 0;  // the answer back on the main thread and handed off
};

/// The monitor's feed with the time each release reached the main thread.
class TimedSource final : public gleaner::GestureEventSource {
public:
    explicit TimedSource(std::shared_ptr<gleaner::GestureEventSource> inner) : inner_(std::move(inner)) {}
    bool start(Sink sink) override {
        return inner_->start([this, sink = std::move(sink)](const gleaner::GestureEvent& event) {
            if (event.kind == gleaner::GestureEvent::Kind::buttonRelease) delivered = Clock::now();
            if (event.kind == gleaner::GestureEvent::Kind::buttonPress) ++presses;
            sink(event);
        });
    }
    void stop() override { inner_->stop(); }
    Clock::time_point delivered;
    int presses = 0;  // main thread

private:
    std::shared_ptr<gleaner::GestureEventSource> inner_;
};

/// The selection monitor's collaborators as the application's shell input wires them, reading
/// PRIMARY only (no accessibility); a benchmark makes the monitor with its own reader.
struct GesturePipeline {
    GesturePipeline() { settings.set(core::SettingKeys::isMouseHoldEnabled(), false); }
    bool ok() const { return primary && gate; }

    gleaner::SelectionBridge::Details read(const app::SelectionMonitor::ReadRequest& request) const {
        return gleaner::SelectionBridge::retrieveDetails(coordinator, request.app, request.policy, request.cursor,
                                                         request.isSelectAll, request.allowCopyFallback,
                                                         request.requireCopyEvidence, request.gestureTime,
                                                         request.gesture);
    }

    bool isSystemChromeAt(core::Point point) const {
        const core::Rect screen{0, 0, 1280, 1024};
        gleaner::DesktopLayout layout{{gleaner::ScreenArea{screen, screen}}, std::vector<core::Rect>()};
        for (const auto& window : gate->systemWindows()) {
            if (window.layer == gleaner::CopyTriggerGate::panelLayer) layout.dockWindows->push_back(window.frame);
        }
        return gleaner::GleanerMonitor::isSystemChromeLocation(point, layout);
    }

    std::shared_ptr<app::SelectionMonitor> makeMonitor(app::SelectionMonitor::Reader reader) {
        auto monitor = app::SelectionMonitor::create(
            {.settings = settings, .clock = core::Clock::system(), .events = source, .reader = std::move(reader)});
        monitor->policyResolver = [](const auto&) { return core::AppPolicyContext{}; };
        monitor->frontmostAppProvider = [front = front] { return front->frontmost(); };
        monitor->isOverlayPresent = [gate = gate](core::Point point, pid_t frontmost) {
            return gate->isForeignOverlayPresent(point, frontmost);
        };
        monitor->prepareOverlayCheck = [gate = gate] { gate->prepare(); };
        monitor->isSystemChromeAt = [this](core::Point point) { return isSystemChromeAt(point); };
        return monitor;
    }

    static gleaner::RetrievalServices primaryOnly(const std::shared_ptr<app::X11PrimarySelection>& primary) {
        gleaner::RetrievalServices services;
        services.readPrimary = [primary] { return primary->read(); };
        services.inspect = [] { return gleaner::AXElementInspector::Target{}; };
        return services;
    }

    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    std::shared_ptr<app::WindowIdentityResolver> identities = std::make_shared<app::WindowIdentityResolver>();
    std::shared_ptr<app::X11PrimarySelection> primary = app::X11PrimarySelection::open(identities);
    std::shared_ptr<app::X11FrontWindowSource> front = std::make_shared<app::X11FrontWindowSource>(identities);
    std::shared_ptr<app::X11CopyTriggerGate> gate = app::X11CopyTriggerGate::create(identities);
    const gleaner::SelectionRetrievalCoordinator coordinator{gleaner::SelectionConfiguration::defaultConfiguration(),
                                                             primaryOnly(primary)};
    std::shared_ptr<TimedSource> source = std::make_shared<TimedSource>(app::XRecordInputHub().makeMonitorSink());
};

void BM_PrimaryPathToTextInHand(benchmark::State& state) {
    Desktop& desktop = Desktop::shared();
    if (!desktop.error.empty()) {
        state.SkipWithError(desktop.error.c_str());
        return;
    }
    core::ScopedMainQueue mainQueue;
    GesturePipeline pipeline;
    if (!pipeline.ok()) {
        state.SkipWithError("no X server");
        return;
    }
    Clock::time_point readStarted, readEnded;
    auto& source = pipeline.source;
    auto monitor = pipeline.makeMonitor([&](const app::SelectionMonitor::ReadRequest& request) {
        readStarted = Clock::now();
        auto details = pipeline.read(request);
        readEnded = Clock::now();
        return details;
    });
    // Each check of the shell input's wiring, timed.
    std::vector<double> overlayChecks, chromeChecks, frontChecks;
    const auto timed = [](std::vector<double>& into, auto&& work) {
        const auto start = Clock::now();
        auto answer = work();
        into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        return answer;
    };
    monitor->frontmostAppProvider = [&] { return timed(frontChecks, [&] { return pipeline.front->frontmost(); }); };
    monitor->isOverlayPresent = [&](core::Point point, pid_t frontmost) {
        return timed(overlayChecks, [&] { return pipeline.gate->isForeignOverlayPresent(point, frontmost); });
    };
    monitor->isSystemChromeAt = [&](core::Point point) {
        return timed(chromeChecks, [&] { return pipeline.isSystemChromeAt(point); });
    };
    std::atomic<int> handoffs = 0;
    std::atomic<int> wrong = 0;
    Clock::time_point handedOff;
    monitor->setOnSelection([&](const core::SelectionContext& context, std::optional<bool>) {
        handedOff = Clock::now();
        if (context.text != "benchmark selection words") ++wrong;
        ++handoffs;
    });
    monitor->start();
    Clicker clicker(desktop);
    if (!monitor->isRunning() || !clicker.ok()) {
        state.SkipWithError("the input feed did not start");
        return;
    }
    std::vector<double> samples;
    std::vector<Stages> stages;
    int x = 40;
    int missed = 0;
    for (auto _ : state) {
        x = x == 40 ? 140 : 40;  // a fresh spot, so every iteration starts a new click count
        const int before = handoffs.load();
        Clock::time_point released;
        // A loaded machine can stretch the clicks past the double-click interval: then there is
        // no selection gesture, and the double-click is made again.
        for (int attempt = 0; attempt < 3 && handoffs.load() == before; ++attempt) {
            const int pressesBefore = source->presses;
            clicker.prepare(x);
            // A hand takes tens of milliseconds between a press and its release: the feed has
            // passed the second press on before the release comes.
            const auto pressLimit = Clock::now() + std::chrono::seconds(1);
            while (source->presses < pressesBefore + 2 && Clock::now() < pressLimit) {
                mainQueue.drain();
                std::this_thread::yield();
            }
            released = clicker.release();
            const auto limit = released + std::chrono::seconds(attempt < 2 ? 1 : 5);
            while (handoffs.load() == before && Clock::now() < limit) {
                mainQueue.drain();
                std::this_thread::yield();
            }
            if (handoffs.load() == before) ++missed;
        }
        if (handoffs.load() == before) {
            state.SkipWithError("no hand-off within 5 s");
            break;
        }
        const auto ms = [](Clock::time_point from, Clock::time_point to) {
            return std::chrono::duration<double, std::milli>(to - from).count();
        };
        stages.push_back({ms(released, source->delivered), ms(source->delivered, readStarted),
                          ms(readStarted, readEnded), ms(readEnded, handedOff)});
        samples.push_back(ms(released, handedOff));
        state.SetIterationTime(samples.back() / 1000);
    }
    monitor->stop();
    if (wrong > 0) state.SkipWithError("a hand-off carried the wrong text");
    report(state, samples);
    if (stages.empty()) return;
    const auto stageMedian = [&](double Stages::*stage) {
        std::vector<double> values;
        for (const auto& s : stages) values.push_back(s.*stage);
        return percentile(values, 0.5);
    };
    state.counters["feed_ms"] = stageMedian(&Stages::feed);
    state.counters["monitor_ms"] = stageMedian(&Stages::monitor);
    state.counters["read_ms"] = stageMedian(&Stages::read);
    state.counters["handoff_ms"] = stageMedian(&Stages::handOff);
    state.counters["redone"] = missed;
    // The checks on the main thread: the press's system-chrome test, and at the release the
    // front window's application and the overlay test.
    state.counters["chrome_ms"] = percentile(chromeChecks, 0.5);
    state.counters["front_ms"] = percentile(frontChecks, 0.5);
    state.counters["overlay_ms"] = percentile(overlayChecks, 0.5);
    const auto worst = std::max_element(samples.begin(), samples.end()) - samples.begin();
    const auto& w = stages[static_cast<std::size_t>(worst)];
    const std::pair<const char*, double> named[] = {
        {"feed", w.feed}, {"monitor", w.monitor}, {"read", w.read}, {"hand-off", w.handOff}};
    const auto* slowest = &named[0];
    for (const auto& n : named) {
        if (n.second > slowest->second) slowest = &n;
    }
    state.SetLabel(std::string("worst release: ") + slowest->first + " stage " + std::to_string(slowest->second) +
                   " ms");
}
BENCHMARK(BM_PrimaryPathToTextInHand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(releases);

void barePrimaryRead(benchmark::State& state, bool onceReleased) {
    Desktop& desktop = Desktop::shared();
    if (!desktop.error.empty()) {
        state.SkipWithError(desktop.error.c_str());
        return;
    }
    testsupport::X11PrimaryReader reader;
    Clicker clicker(desktop);
    if (!clicker.ok()) {
        state.SkipWithError("no X server");
        return;
    }
    std::vector<double> samples;
    int x = 40;
    for (auto _ : state) {
        x = x == 40 ? 140 : 40;
        clicker.prepare(x);
        const auto released = clicker.release();
        if (onceReleased) clicker.settle();
        const auto text = reader.read();
        const double seconds = std::chrono::duration<double>(Clock::now() - released).count();
        if (!text) {
            state.SkipWithError("PRIMARY did not answer");
            break;
        }
        samples.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    report(state, samples);
}

void BM_BarePrimaryRead(benchmark::State& state) { barePrimaryRead(state, false); }
BENCHMARK(BM_BarePrimaryRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(releases);

void BM_BarePrimaryReadOnceReleased(benchmark::State& state) { barePrimaryRead(state, true); }
BENCHMARK(BM_BarePrimaryReadOnceReleased)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(releases);

/// The drawn bar, made once for the process as the application makes it after start.
struct DrawnBar : benchsupport::DrawnBar {
    void show(const core::SelectionContext& context, core::Point at) {
        showing.context.selection = context;
        place(at.x, at.y + 20);
        orderFront();
    }
    /// One show and paint before the releases, as the application shows the bar warm: its
    /// window, fonts and icons loaded on an idle turn after start.
    void warm() {
        show({}, {100, 300});
        const auto limit = Clock::now() + std::chrono::seconds(5);
        while (!painted() && Clock::now() < limit) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::processEvents();
        hide();
        QCoreApplication::processEvents();
    }
};

QApplication& application() {
    static int argc = 1;
    static char name[] = "PrimaryPathBench";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    return *qApp;
}

void BM_ReleaseToBarPainted(benchmark::State& state) {
    Desktop& desktop = Desktop::shared();
    if (!desktop.error.empty()) {
        state.SkipWithError(desktop.error.c_str());
        return;
    }
    // The application's main queue: the monitor's hops run in Qt's loop beside the bar's events.
    application();
    static DrawnBar bar;
    struct QtQueue {
        QtQueue() { core::MainQueue::install(std::make_shared<app::QtMainQueue>()); }
        ~QtQueue() { core::MainQueue::install(previous); }
        std::shared_ptr<core::MainQueue::Backend> previous = core::MainQueue::installed();
    } qtQueue;
    bar.warm();
    GesturePipeline pipeline;
    if (!pipeline.ok()) {
        state.SkipWithError("no X server");
        return;
    }
    auto& source = pipeline.source;
    auto monitor = pipeline.makeMonitor([&](const app::SelectionMonitor::ReadRequest& request) {
        return pipeline.read(request);
    });
    int handoffs = 0;
    Clock::time_point handedOff;
    monitor->setOnSelection([&](const core::SelectionContext& context, std::optional<bool>) {
        handedOff = Clock::now();
        ++handoffs;
        bar.show(context,
                 {static_cast<double>(desktop.originX + 40), static_cast<double>(desktop.originY + 30)});
    });
    monitor->start();
    Clicker clicker(desktop);
    if (!monitor->isRunning() || !clicker.ok()) {
        state.SkipWithError("the input feed did not start");
        return;
    }
    const auto turn = [] {
        QCoreApplication::processEvents();
        std::this_thread::yield();
    };
    const auto ms = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    std::vector<double> samples, toHand, toPaint;
    int x = 40;
    for (auto _ : state) {
        x = x == 40 ? 140 : 40;
        const int before = handoffs;
        Clock::time_point released;
        for (int attempt = 0; attempt < 3 && handoffs == before; ++attempt) {
            const int pressesBefore = source->presses;
            clicker.prepare(x);
            const auto pressLimit = Clock::now() + std::chrono::seconds(1);
            while (source->presses < pressesBefore + 2 && Clock::now() < pressLimit) turn();
            released = clicker.release();
            const auto limit = released + std::chrono::seconds(attempt < 2 ? 1 : 5);
            while (handoffs == before && Clock::now() < limit) turn();
        }
        if (handoffs == before) {
            state.SkipWithError("no hand-off within 5 s");
            break;
        }
        const auto paintLimit = Clock::now() + std::chrono::seconds(5);
        while (!bar.painted() && Clock::now() < paintLimit) turn();
        if (!bar.painted()) {
            state.SkipWithError("the bar did not paint within 5 s");
            break;
        }
        QCoreApplication::processEvents();  // the paint and its flush
        const auto painted = Clock::now();
        samples.push_back(ms(released, painted));
        toHand.push_back(ms(released, handedOff));
        toPaint.push_back(ms(handedOff, painted));
        state.SetIterationTime(samples.back() / 1000);
        bar.hide();
        const auto settle = Clock::now() + std::chrono::milliseconds(50);
        while (Clock::now() < settle) turn();  // the hide reaches the server before the next press
    }
    monitor->stop();
    report(state, samples);
    if (samples.empty()) return;
    state.counters["in_hand_ms"] = percentile(toHand, 0.5);
    state.counters["show_paint_ms"] = percentile(toPaint, 0.5);
    const auto worst =
        static_cast<std::size_t>(std::max_element(samples.begin(), samples.end()) - samples.begin());
    state.SetLabel(std::string("worst release: ") +
                   (toHand[worst] >= toPaint[worst]
                        ? "selection stage " + std::to_string(toHand[worst])
                        : "show and paint stage " + std::to_string(toPaint[worst])) +
                   " ms");
}
BENCHMARK(BM_ReleaseToBarPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(releases);

}  // namespace

BENCHMARK_MAIN();
