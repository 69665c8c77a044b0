// The paste probe over AT-SPI against a GTK window with a menu bar, in a private Xvfb with a
// window manager and the accessibility bus:
//   BM_PasteProbeFirstGesture: a probe that has not seen the window: it walks the menus to the
//     Paste item (what every gesture cost before the item was kept);
//   BM_PasteProbeLaterGesture: a later gesture in the same window: the kept item's state;
//   BM_PasteItemStateFloor: the floor, one state read of the item itself.
// Each includes the probe's hand-over to its worker and back, as the selection path pays it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "Gleaner/AXMenuNavigator.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiElementInspector.hpp"
#include "QuorinAction/Platform/Linux/Input/LinuxSelectionServices.hpp"
#include "QuorinAction/Platform/Linux/Input/PasteAvailabilityProbe.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;

/// A private desktop with the menu window active.
struct Desktop {
    testsupport::IsolatedHome isolated;  // first: the session and the rest start inside it
    std::unique_ptr<testsupport::DesktopSession> session;
    app::LinuxSelectionServices services;
    gleaner::RunningApplication window;
    std::string error;

    Desktop() {
        session = std::make_unique<testsupport::DesktopSession>(
            testsupport::DesktopOptions{.windowManager = true, .accessibility = true, .compositor = false});
        if (!session->ready()) {
            error = session->error();
            return;
        }
        session->spawn({VELLOQ_MENU_WINDOW}, {"NO_AT_BRIDGE=0"});
        const bool active = testsupport::DesktopSession::waitFor(
            [&] { return session->activeWindowTitle().starts_with("Velloq Menu Window"); },
            std::chrono::seconds(30));
        if (!active) {
            error = "the menu window did not become active";
            return;
        }
        services = app::LinuxSelectionServices::create();
        if (!services.inspector || !services.front) {
            error = "no accessibility services";
            return;
        }
        // The window's accessible tree shows once its application registered on the bus.
        const bool found = testsupport::DesktopSession::waitFor(
            [&] {
                const auto front = services.front->frontmost();
                if (!front || front->window == 0) return false;
                window = *front;
                return probe()->probePaste(window.processIdentifier, window.window).has_value();
            },
            std::chrono::seconds(30));
        if (!found) error = "the menu window's Paste item did not answer";
    }
    ~Desktop() {
        // The connections go before their server does: Xlib ends the process on a lost one.
        services = app::LinuxSelectionServices{};
        session.reset();
    }
    std::unique_ptr<app::PasteAvailabilityProbe> probe() const {
        return std::make_unique<app::PasteAvailabilityProbe>(
            [inspector = services.inspector](pid_t pid) { return inspector->applicationElement(pid); },
            [] { return true; });
    }
    static Desktop& shared() {
        static Desktop desktop;
        return desktop;
    }
};

bool ready(benchmark::State& state) {
    const Desktop& desktop = Desktop::shared();
    if (desktop.error.empty()) return true;
    state.SkipWithError(desktop.error.c_str());
    return false;
}

void BM_PasteProbeFirstGesture(benchmark::State& state) {
    if (!ready(state)) return;
    const Desktop& desktop = Desktop::shared();
    for (auto _ : state) {
        state.PauseTiming();
        auto probe = desktop.probe();
        state.ResumeTiming();
        if (!probe->probePaste(desktop.window.processIdentifier, desktop.window.window)) {
            state.SkipWithError("no answer");
            break;
        }
    }
}

void BM_PasteProbeLaterGesture(benchmark::State& state) {
    if (!ready(state)) return;
    const Desktop& desktop = Desktop::shared();
    auto probe = desktop.probe();
    probe->probePaste(desktop.window.processIdentifier, desktop.window.window);
    for (auto _ : state) {
        if (!probe->probePaste(desktop.window.processIdentifier, desktop.window.window)) {
            state.SkipWithError("no answer");
            break;
        }
    }
}

void BM_PasteItemStateFloor(benchmark::State& state) {
    if (!ready(state)) return;
    const Desktop& desktop = Desktop::shared();
    const auto item = gleaner::AXMenuNavigator::findMenuItem(
        gleaner::AXMenuNavigator::MenuCommand::paste,
        desktop.services.inspector->applicationElement(desktop.window.processIdentifier), false, 0.5);
    if (!item) {
        state.SkipWithError("no Paste item");
        return;
    }
    item->setMessagingTimeout(app::PasteAvailabilityProbe::configuration().axReadTimeout);
    for (auto _ : state) {
        if (!item->isEnabled()) {
            state.SkipWithError("no answer");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_PasteItemStateFloor)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PasteProbeFirstGesture)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_PasteProbeLaterGesture)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_MAIN();
