// A keyboard selection from its last key to the selection monitor's hand-off, in one private
// Xvfb with a window manager and the accessibility bus, against a real GTK entry:
//   BM_KeyboardGestureFreshPrimaryFirst: wired as the application wires it: a PRIMARY the entry
//     took at or after the last key is read before any accessibility lookup;
//   BM_KeyboardGestureAccessibilityFirst: the same reads told nothing of the last key, so the
//     focused object is looked up over AT-SPI first.
// Both include the monitor's keyboard debounce; each prints the median, the 95th percentile and
// the worst gesture in milliseconds, and the median of the read alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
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
#include "QuorinAction/Platform/Linux/Input/LinuxSelectionServices.hpp"
#include "QuorinAction/Platform/Linux/Input/XRecordInputHub.hpp"
#include "QuorinAction/Selection/SelectionMonitor.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#include "GestureTiming.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status
#undef Bool

namespace {

using benchsupport::Keys;
using benchsupport::percentile;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int gestures = 30;

/// A private desktop with the GTK entry ("gamma velloq delta") focused.
struct Desktop {
    testsupport::IsolatedHome isolated;  // first: the session and the rest start inside it
    const fs::path home = testsupport::home();
    std::unique_ptr<testsupport::DesktopSession> session;
    app::LinuxSelectionServices services;
    std::string error;

    Desktop() {
        session = std::make_unique<testsupport::DesktopSession>(
            testsupport::DesktopOptions{.windowManager = true, .accessibility = true, .compositor = false});
        if (!session->ready()) {
            error = session->error();
            return;
        }
        session->spawn({VELLOQ_GTK_FIXTURE}, {"NO_AT_BRIDGE=0"});
        const bool active = testsupport::DesktopSession::waitFor(
            [&] { return session->activeWindowTitle().starts_with("Velloq GTK Fixture"); },
            std::chrono::seconds(30));
        if (!active) {
            error = "the entry's window did not become active";
            return;
        }
        services = app::LinuxSelectionServices::create();
        if (!services.atspi || !services.atspi->isAvailable() || !services.primary || !services.front) {
            error = "no selection services";
        }
    }
    ~Desktop() {
        // The connections go before their server does: Xlib ends the process on a lost one.
        services = app::LinuxSelectionServices{};
        session.reset();
    }
    static Desktop& shared() {
        static Desktop desktop;
        return desktop;
    }
};

void run(benchmark::State& state, bool toldOfTheLastKey) {
    Desktop& desktop = Desktop::shared();
    if (!desktop.error.empty()) {
        state.SkipWithError(desktop.error.c_str());
        return;
    }
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    settings.set(core::SettingKeys::isMouseHoldEnabled(), false);
    const gleaner::SelectionRetrievalCoordinator coordinator(gleaner::SelectionConfiguration::defaultConfiguration(),
                                                             desktop.services.retrievalServices());
    std::atomic<double> readMs = 0;
    app::XRecordInputHub hub;
    auto monitor = app::SelectionMonitor::create(
        {.settings = settings,
         .clock = core::Clock::system(),
         .events = hub.makeMonitorSink(),
         .reader = [&](const app::SelectionMonitor::ReadRequest& request) {
             const auto start = Clock::now();
             auto details = gleaner::SelectionBridge::retrieveDetails(
                 coordinator, request.app, request.policy, request.cursor, request.isSelectAll,
                 request.allowCopyFallback, request.requireCopyEvidence, request.gestureTime, request.gesture,
                 toldOfTheLastKey ? request.lastInputTime : std::nullopt);
             readMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
             return details;
         }});
    monitor->frontmostAppProvider = [front = desktop.services.front] { return front->frontmost(); };
    monitor->policyResolver = [](const auto&) { return core::AppPolicyContext{}; };
    std::atomic<int> handoffs = 0;
    std::atomic<int> wrong = 0;
    Clock::time_point handedOff;
    monitor->setOnSelection([&](const core::SelectionContext& context, std::optional<bool>) {
        handedOff = Clock::now();
        if (context.text != "gamma") ++wrong;
        ++handoffs;
    });
    monitor->start();
    Keys keys;
    if (!monitor->isRunning() || !keys.ok()) {
        state.SkipWithError("the input feed did not start");
        return;
    }
    const auto pumpUntil = [&](const std::function<bool()>& condition, std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (!condition() && Clock::now() < end) {
            mainQueue.drain();
            std::this_thread::yield();
        }
        return condition();
    };
    std::vector<double> samples, reads;
    for (auto _ : state) {
        keys.tap(XK_Home);  // clears the entry's selection and the remembered one
        if (!pumpUntil([&] { return !monitor->latestSelection(); }, std::chrono::seconds(5))) {
            state.SkipWithError("the selection was not cleared");
            break;
        }
        const int before = handoffs.load();
        keys.press(XK_Shift_L, true);
        for (int i = 0; i < 4; ++i) keys.tap(XK_Right);
        const auto lastKey = Clock::now();
        keys.tap(XK_Right);
        keys.press(XK_Shift_L, false);
        // A loaded machine may space the keys past the debounce: the gesture's last hand-off
        // is the one that counts.
        if (!pumpUntil([&] { return handoffs.load() > before && monitor->latestSelection() &&
                                    monitor->latestSelection()->context.text == "gamma"; },
                       std::chrono::seconds(5))) {
            state.SkipWithError("no hand-off of the whole selection within 5 s");
            break;
        }
        samples.push_back(std::chrono::duration<double, std::milli>(handedOff - lastKey).count());
        reads.push_back(readMs.load());
        state.SetIterationTime(samples.back() / 1000);
    }
    monitor->stop();
    if (wrong > 0) state.counters["partial"] = wrong.load();
    state.counters["median_ms"] = percentile(samples, 0.5);
    state.counters["p95_ms"] = percentile(samples, 0.95);
    state.counters["max_ms"] = percentile(samples, 1.0);
    state.counters["read_ms"] = percentile(reads, 0.5);
}

void BM_KeyboardGestureFreshPrimaryFirst(benchmark::State& state) { run(state, true); }
void BM_KeyboardGestureAccessibilityFirst(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(BM_KeyboardGestureFreshPrimaryFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(gestures);
BENCHMARK(BM_KeyboardGestureAccessibilityFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(gestures);
BENCHMARK_MAIN();
