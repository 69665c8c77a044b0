// The PRIMARY path of a mouse selection against its floor, in one private Xvfb and one run:
//   BM_PrimaryPathToTextInHand: from the XTest release of a double-click to the selection
//     monitor's hand-off, through the retrieval coordinator and the X11 PRIMARY reader (no
//     accessibility bus: the path never needs it when PRIMARY is fresh);
//   BM_BarePrimaryRead: from the same release to the text of one bare PRIMARY conversion.
// The owner is a separate program that takes PRIMARY at each press, as an editor does. Each
// benchmark prints the median and the worst iteration in milliseconds.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/MainQueue.hpp"
#include "Gleaner/SelectionBridge.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "Gleaner/SelectionRetrievalCoordinator.hpp"
#include "QuorinAction/Platform/Linux/WindowIdentityResolver.hpp"
#include "QuorinAction/Platform/Linux/X11PrimarySelection.hpp"
#include "QuorinAction/Platform/Linux/XRecordInputHub.hpp"
#include "QuorinAction/Platform/Selection/SelectionMonitor.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/X11PrimaryReader.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr const char* ownerId = "velloq-primary-owner";

/// A private desktop with the PRIMARY owner running; the owner's window lies at the origin.
struct Desktop {
    fs::path home;
    std::unique_ptr<testsupport::DesktopSession> session;
    std::string error;

    Desktop() {
        home = fs::temp_directory_path() / ("velloq-primary-bench-" + std::to_string(getpid()));
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        session = std::make_unique<testsupport::DesktopSession>(
            testsupport::DesktopOptions{.windowManager = false, .accessibility = false, .compositor = false});
        if (!session->ready()) {
            error = session->error();
            return;
        }
        const fs::path file = home / "owned";
        session->spawn({VELLOQ_PRIMARY_OWNER_FIXTURE, "benchmark selection words", "refuse", file.string()});
        if (!testsupport::DesktopSession::waitFor([&] { return fs::exists(file); })) error = "no PRIMARY owner";
    }
    ~Desktop() {
        session.reset();
        fs::remove_all(home);
    }
};

/// Double-clicks inside the owner's window; the last release is left to the caller.
class Clicker {
public:
    Clicker() : display_(XOpenDisplay(nullptr)) {}
    ~Clicker() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    /// Everything up to the last release, sent and processed by the server.
    void prepare(int x) {
        XTestFakeMotionEvent(display_, -1, x, 30, CurrentTime);
        button(true), button(false), button(true);
        XSync(display_, False);
    }
    Clock::time_point release() {
        const auto at = Clock::now();
        button(false);
        return at;
    }

private:
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down, CurrentTime);
        XFlush(display_);
    }
    Display* display_;
};

void report(benchmark::State& state, std::vector<double> samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["worst_ms"] = samples.back();
}

void BM_PrimaryPathToTextInHand(benchmark::State& state) {
    Desktop desktop;
    if (!desktop.error.empty()) {
        state.SkipWithError(desktop.error.c_str());
        return;
    }
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    settings.set(core::SettingKeys::isMouseHoldEnabled(), false);
    auto identities = std::make_shared<app::WindowIdentityResolver>();
    auto primary = app::X11PrimarySelection::open(identities);
    if (!primary) {
        state.SkipWithError("no X server");
        return;
    }
    gleaner::RetrievalServices services;
    services.readPrimary = [primary] { return primary->read(); };
    services.inspect = [] { return gleaner::AXElementInspector::Target{}; };
    const gleaner::SelectionRetrievalCoordinator coordinator(gleaner::SelectionConfiguration::defaultConfiguration(),
                                                             services);
    auto monitor = app::SelectionMonitor::create(
        {.settings = settings,
         .clock = core::Clock::system(),
         .events = app::XRecordInputHub().makeMonitorSink(),
         .reader = [&coordinator](const app::SelectionMonitor::ReadRequest& request) {
             return gleaner::SelectionBridge::retrieveDetails(coordinator, request.app, request.policy, request.cursor,
                                                              request.isSelectAll, request.allowCopyFallback,
                                                              request.requireCopyEvidence, request.gestureTime,
                                                              request.gesture);
         }});
    monitor->frontmostAppProvider = [] {
        return std::optional<gleaner::RunningApplication>({1, std::string(ownerId), {}});
    };
    monitor->policyResolver = [](const auto&) { return core::AppPolicyContext{}; };
    std::atomic<int> handoffs = 0;
    std::atomic<int> wrong = 0;
    Clock::time_point handedOff;
    monitor->setOnSelection([&](const core::SelectionContext& context, std::optional<bool>) {
        handedOff = Clock::now();
        if (context.text != "benchmark selection words") ++wrong;
        ++handoffs;
    });
    monitor->start();
    Clicker clicker;
    if (!monitor->isRunning() || !clicker.ok()) {
        state.SkipWithError("the input feed did not start");
        return;
    }
    std::vector<double> samples;
    int x = 40;
    for (auto _ : state) {
        x = x == 40 ? 140 : 40;  // a fresh spot, so every iteration starts a new click count
        clicker.prepare(x);
        const int before = handoffs.load();
        const auto released = clicker.release();
        const auto limit = released + std::chrono::seconds(5);
        while (handoffs.load() == before && Clock::now() < limit) {
            mainQueue.drain();
            std::this_thread::yield();
        }
        if (handoffs.load() == before) {
            state.SkipWithError("no hand-off within 5 s");
            break;
        }
        const double seconds = std::chrono::duration<double>(handedOff - released).count();
        samples.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    monitor->stop();
    if (wrong > 0) state.SkipWithError("a hand-off carried the wrong text");
    report(state, std::move(samples));
}
BENCHMARK(BM_PrimaryPathToTextInHand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_BarePrimaryRead(benchmark::State& state) {
    Desktop desktop;
    if (!desktop.error.empty()) {
        state.SkipWithError(desktop.error.c_str());
        return;
    }
    testsupport::X11PrimaryReader reader;
    Clicker clicker;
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
        const auto text = reader.read();
        const double seconds = std::chrono::duration<double>(Clock::now() - released).count();
        if (!text) {
            state.SkipWithError("PRIMARY did not answer");
            break;
        }
        samples.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    report(state, std::move(samples));
}
BENCHMARK(BM_BarePrimaryRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
