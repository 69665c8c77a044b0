// Resident memory of the running tray application once it idles after use, in a private X
// server with an XEmbed tray (trayer), a private session bus and a loopback model server:
// - the least Qt tray program's (TrivialTray.cpp), the floor;
// - the application's once its icon shows, after 5 bars over a selection in a text window,
//   and after 5 AI cards more (the Summarize action by its hotkey, each answer streamed in and
//   the card closed by a click beside it), each read after the process has idled for a while.
// The goal is at most 40 MiB after the cards. RssAnon (the heap and other private memory) is
// reported beside each figure.
// With VELLOQ_BENCH_SMAPS_DIR set, each stage's /proc/PID/smaps is copied there (floor.smaps,
// started.smaps, bars.smaps, cards.smaps), for a breakdown by mapping. VELLOQ_BENCH_VELLOQ_ENV
// adds variables (NAME=value, separated by spaces) to the application's environment, e.g. a
// heap profiler's preload; the application is then killed after the last stage, so that what the
// profiler sees as never freed is what was live at that idle. VELLOQ_BENCH_HOLD_SECONDS keeps
// the idle application that long after the last stage, its process id printed.
// VELLOQ_BENCH_EXECUTABLE names another build's (or installed tree's) executable to measure in
// place of this build's, for a before and after on one machine.
// Then the wake-ups (context switches of all threads) of the application over a minute of idling
// after 5 bars, against the floor's over the same minute: the goal is none. Threads that end in
// that minute (idle workers) are counted apart: their own switches go with them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "AppTests/Support/SyntheticInput.hpp"
#include "ProcessCounters.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/PropertyList.hpp"
#include "Core/System/UserDefaults.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/TestEnvironment.hpp"
#include "Support/X11Windows.hpp"
#include <X11/keysym.h>

namespace {

using testsupport::DesktopSession;
using namespace std::chrono_literals;

/// How long the process idles before its memory is read.
constexpr auto settleTime = 3s;
constexpr int showings = 5;

std::string answer() {
    std::string text;
    while (text.size() < 1500) text += "A short summary of the selected words, as a model would write it. ";
    return text;
}

std::string sseChunk(std::string_view content) {
    return "data: " + core::json::Json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump() + "\n\n";
}

/// A local model that streams the same answer to every chat, in pieces.
testsupport::LoopbackHTTPServer::Handler modelHandler() {
    return [](const auto& request, auto& connection) {
        if (request.path == "/v1/models") {
            connection.respond(200, "application/json", R"({"data":[{"id":"bench-model"}]})");
            return;
        }
        if (request.path != "/v1/chat/completions") {
            connection.respond(404, "text/plain", "");
            return;
        }
        connection.writeHead(200, "text/event-stream");
        const auto text = answer();
        for (std::size_t at = 0; at < text.size(); at += 60) connection.write(sseChunk(text.substr(at, 60)));
        connection.write("data: [DONE]\n\n");
    };
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::filesystem::path logFile() { return testsupport::home() / ".local/state/QuorinAction/velloq.log"; }

int logCount(const std::string& line) {
    const auto text = readFile(logFile());
    int count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

bool logReaches(const std::string& line, int count) {
    return DesktopSession::waitFor([&] { return logCount(line) >= count; }, 30s);
}

double statusMiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return -1;
}

/// Keeps the process's mappings at a stage when VELLOQ_BENCH_SMAPS_DIR names a folder.
void keepMappings(pid_t pid, const std::string& stage) {
    const char* folder = std::getenv("VELLOQ_BENCH_SMAPS_DIR");
    if (!folder || !*folder) return;
    std::ofstream(std::filesystem::path(folder) / (stage + ".smaps")) << readFile("/proc/" + std::to_string(pid) + "/smaps");
}

std::vector<std::string> extraEnvironment() {
    std::vector<std::string> variables;
    std::istringstream words(std::getenv("VELLOQ_BENCH_VELLOQ_ENV") ? std::getenv("VELLOQ_BENCH_VELLOQ_ENV") : "");
    for (std::string word; words >> word;) variables.push_back(word);
    return variables;
}

/// The text window's top-left corner.
std::optional<apptest::WindowOrigin> fixtureOrigin(DesktopSession& session) { return apptest::textFixtureOrigin(session); }

class Run {
public:
    testsupport::IsolatedHome home;
    testsupport::LoopbackHTTPServer model{modelHandler()};
    DesktopSession session{{.windowManager = true, .accessibility = true}};
    apptest::SyntheticInput input;
    std::string error;

    bool prepare() {
        if (!session.ready()) return fail(session.error());
        if (!input.ok()) return fail("no X connection for input");
        Display* display = input.display();
        session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"});
        if (!DesktopSession::waitFor([&] { return testsupport::hasSystemTray(display); })) return fail("no tray");
        {
            core::DefaultSettingsStore settings(std::make_shared<core::UserDefaults>(core::UserDefaults::standardFile()));
            app::AIServiceManager ai(settings);
            ai.setActiveProviderType(app::AIProviderType::local);
            ai.setLocalURL(model.url("/v1"));
            ai.setLocalModel("bench-model");
            core::UserDefaults(core::UserDefaults::standardFile())
                .set(core::PropertyList(std::string("Ctrl+Alt+S")), "Hotkey_actionHotkey.ai.preset.summarize");
        }
        session.spawn({VELLOQ_TEXT_FIXTURE}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
        origin_ = fixtureOrigin(session);
        if (!origin_) return fail("the text window does not show");
        return true;
    }

    pid_t startVelloq() {
        const char* other = std::getenv("VELLOQ_BENCH_EXECUTABLE");
        const pid_t pid = session.spawn({other && *other ? other : VELLOQ_EXECUTABLE}, extraEnvironment());
        if (!logReaches("monitor: started", 1)) fail("the selection monitor does not start");
        return pid;
    }

    /// Selects words in the text window and waits for the bar (the n-th showing).
    bool showBar(int n) {
        if (!closeAll()) return false;
        // A user's pace: a press within the double-click interval of the click that cleared the
        // selection would extend the new one from there.
        std::this_thread::sleep_for(700ms);
        input.drag(origin_->left + 12, origin_->left + 260, origin_->top + 20);
        if (!logReaches("Popup showing ", n)) return fail("no bar " + std::to_string(n));
        if (!DesktopSession::waitFor([&] { return popupShows(); }, 20s)) return fail("the bar is not on screen");
        return true;
    }

    /// The Summarize action by its hotkey over the bar, until the card has the whole answer.
    bool showCard(int n) {
        input.chord({XK_Control_L, XK_Alt_L, XK_s});
        if (!logReaches("Result card complete: ", n)) return fail("no complete card " + std::to_string(n));
        return true;
    }

    /// Escape closes what shows; a click in the text below the selection then clears it (a press
    /// inside it would drag it).
    bool closeAll() {
        // Pressed again while the popup stays: one that comes while the card takes the keyboard
        // can go astray.
        bool closed = false;
        for (int attempt = 0; attempt < 10 && !closed; ++attempt) {
            input.chord({XK_Escape});
            closed = DesktopSession::waitFor([&] { return !popupShows(); }, 1s);
        }
        if (!closed) return fail("the popup does not close");
        input.moveTo(origin_->left + 400, origin_->top + 150);
        input.button(true);
        input.button(false);
        return true;
    }

    bool fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }

private:
    bool popupShows() {
        std::string ids;
        session.run({"xdotool", "search", "--onlyvisible", "--name", "^Velloq Popup$"}, &ids);
        return !ids.empty();
    }

    std::optional<apptest::WindowOrigin> origin_;
};

void BM_IdleMemoryAfterBarsAndCards(benchmark::State& state) {
    for (auto _ : state) {
        Run run;
        if (!run.prepare()) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        const pid_t floor = run.session.spawn({VELLOQ_TRIVIAL_TRAY});
        DesktopSession::waitFor([&] { return testsupport::hasViewableWindow(run.input.display(), "velloq-trivial-tray"); });
        std::this_thread::sleep_for(settleTime);
        state.counters["floor_rss_MiB"] = statusMiB(floor, "VmRSS");
        keepMappings(floor, "floor");
        run.session.stop(floor);

        const pid_t velloq = run.startVelloq();
        std::this_thread::sleep_for(settleTime);
        state.counters["started_rss_MiB"] = statusMiB(velloq, "VmRSS");
        state.counters["started_anon_MiB"] = statusMiB(velloq, "RssAnon");
        keepMappings(velloq, "started");
        for (int n = 1; n <= showings; ++n) {
            if (!run.showBar(n)) break;
        }
        run.closeAll();
        std::this_thread::sleep_for(settleTime);
        state.counters["bars_rss_MiB"] = statusMiB(velloq, "VmRSS");
        state.counters["bars_anon_MiB"] = statusMiB(velloq, "RssAnon");
        keepMappings(velloq, "bars");
        for (int n = 1; n <= showings && run.error.empty(); ++n) {
            if (!run.showBar(showings + n) || !run.showCard(n)) break;
        }
        run.closeAll();
        std::this_thread::sleep_for(settleTime);
        state.counters["cards_rss_MiB"] = statusMiB(velloq, "VmRSS");
        state.counters["cards_anon_MiB"] = statusMiB(velloq, "RssAnon");
        keepMappings(velloq, "cards");
        if (!run.error.empty()) {
            state.SkipWithError((run.error + "\n" + readFile(logFile())).c_str());
            return;
        }
        if (const char* hold = std::getenv("VELLOQ_BENCH_HOLD_SECONDS")) {
            // Time to look at the idle process from outside (its pages, its connections).
            std::fprintf(stderr, "velloq idles as process %d\n", static_cast<int>(velloq));
            std::this_thread::sleep_for(std::chrono::seconds(std::atoi(hold)));
        }
        if (!extraEnvironment().empty()) ::kill(velloq, SIGKILL);
        run.session.stop(velloq);
    }
}
BENCHMARK(BM_IdleMemoryAfterBarsAndCards)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleWakeUpsAfterBars(benchmark::State& state) {
    constexpr auto idleTime = 60s;
    for (auto _ : state) {
        Run run;
        if (!run.prepare()) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        const pid_t floor = run.session.spawn({VELLOQ_TRIVIAL_TRAY});
        DesktopSession::waitFor([&] { return testsupport::hasViewableWindow(run.input.display(), "velloq-trivial-tray"); });
        const pid_t velloq = run.startVelloq();
        for (int n = 1; n <= showings && run.error.empty(); ++n) run.showBar(n);
        run.closeAll();
        if (!run.error.empty()) {
            state.SkipWithError((run.error + "\n" + readFile(logFile())).c_str());
            return;
        }
        std::this_thread::sleep_for(settleTime);
        const auto floorBefore = benchtray::wakeUpsByThread(floor), velloqBefore = benchtray::wakeUpsByThread(velloq);
        std::this_thread::sleep_for(idleTime);
        const auto velloqAfter = benchtray::wakeUpsByThread(velloq);
        const auto velloqIdle = benchtray::activityBetween(velloqBefore, velloqAfter);
        benchtray::printWokenThreads(velloq, velloqBefore, velloqAfter);
        const auto floorIdle = benchtray::activityBetween(floorBefore, benchtray::wakeUpsByThread(floor));
        state.counters["wakeups_per_60s"] = static_cast<double>(velloqIdle.wakeUps);
        state.counters["threads_ended"] = velloqIdle.threadsEnded;
        state.counters["floor_wakeups_per_60s"] = static_cast<double>(floorIdle.wakeUps);
        run.session.stop(velloq);
        run.session.stop(floor);
    }
}
BENCHMARK(BM_IdleWakeUpsAfterBars)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
