// A keyboard selection (Shift+Right x5 from the start of a line) in real editors, from the last
// key to the selection monitor's hand-off, in one private Xvfb with a window manager and the
// accessibility bus, wired as the application wires it (AT-SPI inspection, PRIMARY, the copy
// through the clipboard, the paste probe beside the read):
//   BM_KeyboardWriter: LibreOffice Writer, a line of a new document;
//   BM_KeyboardCalc: LibreOffice Calc, a range of cells of a row (its text is the cells' text
//     joined by tabs, so a range one key behind reads short by one cell);
//   BM_KeyboardKate: Kate, the first line of a text file.
// LibreOffice runs with its GTK3 plugin and a fresh profile. A case whose program is not
// installed is skipped with a message. Each prints the median, the 95th percentile and the worst
// gesture in milliseconds (the 150 ms debounce included), the same from the third gesture on
// ("later_*": where accessibility gives nothing, the first two gestures learn the strategy that
// reads the application), and counts the hand-offs of another text ("wrong") and the gestures
// with no hand-off of the selection within 3 s ("missed").
// VELLOQ_BENCH_TRACE=1 prints the monitor's and the coordinator's log lines, timed from the
// last key.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Core/Log.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/MainQueue.hpp"
#include "Gleaner/GleanerLogging.hpp"
#include "Gleaner/SelectionBridge.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "Gleaner/SelectionRetrievalCoordinator.hpp"
#include "QuorinAction/Platform/Linux/Input/LinuxSelectionServices.hpp"
#include "QuorinAction/Platform/Linux/Input/PasteAvailabilityProbe.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "QuorinAction/Platform/Linux/Input/XRecordInputHub.hpp"
#include "QuorinAction/Selection/SelectionMonitor.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#include "GestureTiming.hpp"
#include "OfficeSession.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status
#undef Bool

namespace {

using benchsupport::installed;
using benchsupport::Keys;
using benchsupport::percentile;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int gestures = 20;
const std::string lineText = "Gamma velloq delta";
const std::string cellsText = "Gamma\tvelloq\tdelta\tepsilon\tzeta\teta\ttheta";

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::atomic<Clock::time_point::rep> traceOrigin{0};

void trace(const std::string& line) {
    static const bool enabled = [] {
        const char* value = ::getenv("VELLOQ_BENCH_TRACE");
        return value && *value == '1';
    }();
    if (!enabled) return;
    const auto now = Clock::now().time_since_epoch().count();
    const double ms = double(now - traceOrigin.load()) / 1e6;
    std::fprintf(stderr, "%8.1f ms  %s\n", ms, line.c_str());
}

struct TraceSink : core::LogSink {
    void record(std::chrono::system_clock::time_point, const std::string&, core::LogLevel,
                const std::string& message) override {
        if (message.rfind("monitor:", 0) == 0) trace(message);
    }
};

/// A private desktop with the accessibility bus, shared by the cases.
struct Desktop {
    testsupport::IsolatedHome isolated;  // first: the session and the rest start inside it
    const fs::path home = testsupport::home();
    std::unique_ptr<testsupport::DesktopSession> session;
    app::LinuxSelectionServices services;
    std::shared_ptr<app::X11Clipboard> clipboard;
    std::string error;

    Desktop() {
        session = std::make_unique<testsupport::DesktopSession>(
            testsupport::DesktopOptions{.windowManager = true, .accessibility = true, .compositor = false});
        if (!session->ready()) {
            error = session->error();
            return;
        }
        services = app::LinuxSelectionServices::create();
        clipboard = app::X11Clipboard::open();
        if (!services.atspi || !services.atspi->isAvailable() || !services.primary || !services.front || !clipboard) {
            error = "no selection services";
        }
        core::Log::addSink(std::make_shared<TraceSink>());
        gleaner::GleanerLogging::setLogger([](const std::string& message) { trace(message); });
    }
    ~Desktop() {
        gleaner::GleanerLogging::setLogger({});
        // The connections go before their server does: Xlib ends the process on a lost one.
        clipboard.reset();
        services = app::LinuxSelectionServices{};
        session.reset();
    }
    static Desktop& shared() {
        static Desktop desktop;
        return desktop;
    }

};

/// One editor under test: how to start it, what its window is called, and how a gesture
/// begins and ends there.
struct Editor {
    std::string program;
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    std::string titleContains;
    std::optional<std::string> typed; // typed into a new document, then Return
    std::string selected;             // what Shift+Right x5 from Home selects
    std::vector<KeySym> afterTyping;  // keys that bring the caret back to the line
};

Editor libreOffice(const fs::path& home, const std::string& module) {
    Editor editor;
    editor.program = "soffice";
    editor.argv = benchsupport::libreOfficeArguments(home, module);
    editor.argv.insert(editor.argv.begin() + 1, "--" + module);
    editor.environment = benchsupport::libreOfficeEnvironment();
    editor.afterTyping = {XK_Up};
    if (module == "writer") {
        editor.titleContains = "LibreOffice Writer";
        editor.typed = lineText;
        editor.selected = "Gamma";
    } else {
        editor.titleContains = "LibreOffice Calc";
        editor.typed = cellsText;  // a tab moves to the next cell
        editor.selected = "Gamma\tvelloq\tdelta\tepsilon\tzeta\teta";
    }
    return editor;
}

Editor kate(const fs::path& home) {
    const fs::path file = home / "kate-line.txt";
    std::ofstream(file) << lineText << "\nsecond line\n";
    Editor editor;
    editor.program = "kate";
    editor.argv = {"kate", "--new", file.string()};
    editor.environment = {"QT_ACCESSIBILITY=1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
    editor.titleContains = "kate-line.txt";
    editor.selected = "Gamma";
    return editor;
}

void run(benchmark::State& state, const Editor& editor) {
    if (!installed(editor.program)) {
        state.SkipWithError((editor.program + " is not installed; case skipped").c_str());
        return;
    }
    Desktop& desktop = Desktop::shared();
    if (!desktop.error.empty()) {
        state.SkipWithError(desktop.error.c_str());
        return;
    }
    const pid_t pid = desktop.session->spawn(editor.argv, editor.environment);
    struct Stop {
        Desktop& desktop;
        pid_t pid;
        ~Stop() { desktop.session->stop(pid); }
    } stop{desktop, pid};
    const bool active = testsupport::DesktopSession::waitFor(
        [&] { return desktop.session->activeWindowTitle().find(editor.titleContains) != std::string::npos; }, std::chrono::seconds(40));
    if (!active) {
        state.SkipWithError(("the window \"" + editor.titleContains + "\" did not become active; active: " +
                             desktop.session->activeWindowTitle()).c_str());
        return;
    }
    Keys keys;
    if (!keys.ok()) {
        state.SkipWithError("no X connection for the keys");
        return;
    }
    // Let the editor settle (its accessibility tree, a document that is still loading).
    std::this_thread::sleep_for(std::chrono::seconds(3));
    if (editor.typed) {
        desktop.session->run({"xdotool", "type", "--delay", "30", *editor.typed});
        keys.tap(XK_Return);
        for (const KeySym key : editor.afterTyping) keys.tap(key);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    settings.set(core::SettingKeys::isMouseHoldEnabled(), false);
    auto retrieval = desktop.services.retrievalServices();
    retrieval.clipboard = desktop.clipboard;
    const gleaner::SelectionRetrievalCoordinator coordinator(gleaner::SelectionConfiguration::defaultConfiguration(),
                                                             retrieval);
    app::XRecordInputHub hub;
    auto monitor = app::SelectionMonitor::create(
        {.settings = settings,
         .clock = core::Clock::system(),
         .events = hub.makeMonitorSink(),
         .reader = [&](const app::SelectionMonitor::ReadRequest& request) {
             return gleaner::SelectionBridge::retrieveDetails(
                 coordinator, request.app, request.policy, request.cursor, request.isSelectAll,
                 request.allowCopyFallback, request.requireCopyEvidence, request.gestureTime, request.gesture,
                 request.lastInputTime);
         }});
    monitor->frontmostAppProvider = [front = desktop.services.front] { return front->frontmost(); };
    monitor->policyResolver = [](const auto&) { return core::AppPolicyContext{}; };
    // The application's paste probe, beside the read as the application starts it.
    auto probe = std::make_shared<app::PasteAvailabilityProbe>(
        [inspector = desktop.services.inspector](pid_t process) { return inspector->applicationElement(process); },
        [] { return true; },
        [inspector = desktop.services.inspector](pid_t process) { return inspector->focusIsEditableText(process); });
    monitor->preparePasteProbe = [probe](const gleaner::RunningApplication& app, const core::AppPolicyContext& policy) {
        auto answer = std::make_shared<std::promise<std::optional<bool>>>();
        app::SelectionMonitor::PasteProbe future = answer->get_future().share();
        std::thread([probe, app, policy, answer] { answer->set_value(probe->canPaste(app, policy)); }).detach();
        return future;
    };
    std::mutex handedMutex;
    int handoffs = 0;
    std::string handedText;
    Clock::time_point handedOff;
    monitor->setOnSelection([&](const core::SelectionContext& context, std::optional<bool>) {
        const std::lock_guard lock(handedMutex);
        handedOff = Clock::now();
        handedText = context.text;
        ++handoffs;
    });
    monitor->start();
    if (!monitor->isRunning()) {
        state.SkipWithError("the input feed did not start");
        return;
    }
    const auto pumpUntil = [&](const std::function<bool()>& condition, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!condition() && Clock::now() < end) {
            mainQueue.drain();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return condition();
    };
    std::vector<double> samples;
    int wrong = 0, missed = 0;
    for (auto _ : state) {
        keys.tap(XK_Home);  // clears the selection and the remembered one
        if (!pumpUntil([&] { return !monitor->latestSelection(); }, std::chrono::seconds(5))) {
            state.SkipWithError("the selection was not cleared");
            break;
        }
        // The editor has drawn the caret at the start before the gesture begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int before = 0;
        {
            const std::lock_guard lock(handedMutex);
            before = handoffs;
        }
        keys.press(XK_Shift_L, true);
        for (int i = 0; i < 4; ++i) keys.tap(XK_Right);
        const auto lastKey = Clock::now();
        traceOrigin = lastKey.time_since_epoch().count();
        keys.tap(XK_Right);
        keys.press(XK_Shift_L, false);
        // A loaded machine may space the keys past the debounce: the gesture's last hand-off
        // is the one that counts.
        const bool exact = pumpUntil(
            [&] {
                const std::lock_guard lock(handedMutex);
                return handoffs > before && trimmed(handedText) == editor.selected;
            },
            std::chrono::seconds(3));
        double ms = 0;
        {
            const std::lock_guard lock(handedMutex);
            if (exact) {
                ms = std::chrono::duration<double, std::milli>(handedOff - lastKey).count();
            } else if (handoffs > before) {
                ++wrong;
                trace("bench: wrong text handed off: \"" + handedText + "\"");
                ms = std::chrono::duration<double, std::milli>(handedOff - lastKey).count();
            } else {
                ++missed;
                trace("bench: no hand-off");
                ms = 3000;
            }
        }
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
        // The next gesture is a new one, not a key continuing this one.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        mainQueue.drain();
    }
    monitor->stop();
    state.counters["wrong"] = wrong;
    state.counters["missed"] = missed;
    state.counters["median_ms"] = percentile(samples, 0.5);
    state.counters["p95_ms"] = percentile(samples, 0.95);
    state.counters["max_ms"] = percentile(samples, 1.0);
    if (samples.size() > 2) {
        const std::vector<double> later(samples.begin() + 2, samples.end());
        state.counters["later_median_ms"] = percentile(later, 0.5);
        state.counters["later_p95_ms"] = percentile(later, 0.95);
        state.counters["later_max_ms"] = percentile(later, 1.0);
    }
}

void BM_KeyboardWriter(benchmark::State& state) { run(state, libreOffice(Desktop::shared().home, "writer")); }
void BM_KeyboardCalc(benchmark::State& state) { run(state, libreOffice(Desktop::shared().home, "calc")); }
void BM_KeyboardKate(benchmark::State& state) { run(state, kate(Desktop::shared().home)); }

}  // namespace

BENCHMARK(BM_KeyboardWriter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(gestures);
BENCHMARK(BM_KeyboardCalc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(gestures);
BENCHMARK(BM_KeyboardKate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(gestures);
BENCHMARK_MAIN();
