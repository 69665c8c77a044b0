// A paste result against its floor, in one private Xvfb with openbox and one run:
//   BM_HandlePaste: the result handler's `handle(paste)` from the call until the target window
//     holds the text (the clipboard fixture logs what it pasted);
//   BM_GleanerReplace: the selection library's `Gleaner::replace` with the same clipboard, keys
//     and activation, measured the same way.
// The user's clipboard is owned by another fixture and put back after each paste. Each
// benchmark prints the median and the worst iteration in milliseconds and the pastes the target
// never made; the goal is a ratio of at most 1.1 between the two medians.
// VELLOQ_BENCH_TRACE=1 prints every iteration.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Gleaner/Gleaner.hpp"
#include "Gleaner/RetrievalServices.hpp"
#include "QuorinAction/Effects/DefaultActionResultHandler.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowActivator.hpp"
#include "QuorinAction/Platform/Linux/Input/XTestKeyPoster.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// A private desktop with the user's clipboard owner and the paste target running.
struct Desktop {
    testsupport::IsolatedHome isolated;  // first: the session and the rest start inside it
    const fs::path home = testsupport::home();
    fs::path targetLog;
    pid_t target = -1;
    std::unique_ptr<testsupport::DesktopSession> session;
    std::shared_ptr<app::X11Clipboard> clipboard;
    std::shared_ptr<app::XTestKeyPoster> poster;
    std::unique_ptr<core::DefaultSettingsStore> settings;
    std::unique_ptr<app::DefaultActionResultHandler> handler;
    std::string error;

    static bool hasLine(const fs::path& log, const std::string& line) {
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);) {
            if (l == line) return true;
        }
        return false;
    }

    Desktop() {
        session = std::make_unique<testsupport::DesktopSession>(testsupport::DesktopOptions{.windowManager = true});
        if (!session->ready()) {
            error = session->error();
            return;
        }
        std::ofstream(home / "user.txt") << "the user's clipboard";
        session->spawn({VELLOQ_CLIPBOARD_FIXTURE, "--log", (home / "owner.log").string(), "--serve",
                        "UTF8_STRING=" + (home / "user.txt").string()});
        targetLog = home / "target.log";
        target = session->spawn({VELLOQ_CLIPBOARD_FIXTURE, "--log", targetLog.string(), "--window"});
        if (!testsupport::DesktopSession::waitFor([&] {
                return hasLine(home / "owner.log", "ready") && hasLine(targetLog, "ready");
            }) ||
            !app::X11WindowActivator::activate(target, 5.0)) {
            error = "the fixtures did not start";
            return;
        }
        clipboard = app::X11Clipboard::open();
        poster = std::shared_ptr<app::XTestKeyPoster>(app::XTestKeyPoster::create());
        const auto activate = [](const core::RunningApplication& application) {
            return app::X11WindowActivator::activate(application, 1.0);
        };
        // The library's own path gets the same keys, activation and clipboard.
        gleaner::RetrievalServices services;
        services.postKey = [poster = poster](std::uint32_t keysym, std::uint32_t modifiers) {
            poster->postKey(keysym, modifiers);
        };
        services.activate = activate;
        services.clipboard = clipboard;
        gleaner::RetrievalServices::installPlatformDefault(services);
        settings = std::make_unique<core::DefaultSettingsStore>(std::make_shared<core::InMemorySettingsBackend>());
        handler = std::make_unique<app::DefaultActionResultHandler>(app::DefaultActionResultHandler::Ports{
            .settings = *settings,
            .clipboard = clipboard,
            .keyPoster = poster,
            .replace = {},
            .activate = activate,
            .frontmost = {},
            .urlOpener = nullptr,
            .launchApplication = {},
            .postNotification = {},
            .dictionaryLookup = {},
            .pngData = {},
            .clock = nullptr,
            .temporaryDirectory = home / "run",
        });
    }
    ~Desktop() {
        handler.reset();
        clipboard.reset();
        session.reset();
    }

    core::RunningApplication targetApplication() const {
        return core::RunningApplication{target, std::string("clipboard-fixture"), std::nullopt, 0};
    }
};

Desktop& desktop() {
    static Desktop instance;
    return instance;
}

void report(benchmark::State& state, std::vector<double> milliseconds) {
    if (milliseconds.empty()) return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["worst_ms"] = milliseconds.back();
}

/// Times `paste(text)`, run on a thread of its own, from its start until the target logged the
/// text; the paste's restore of the clipboard ends outside the timing.
template <typename Paste>
void measure(benchmark::State& state, const std::string& name, Paste paste) {
    auto& d = desktop();
    if (!d.error.empty()) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    std::vector<double> samples;
    // Unique across runs: the target's log keeps every earlier line.
    static int n = 0;
    int missed = 0;
    for (auto _ : state) {
        const std::string text = name + " " + std::to_string(++n);
        const auto start = Clock::now();
        std::thread worker([&] { paste(text); });
        const bool arrived = testsupport::DesktopSession::waitFor(
            [&] { return Desktop::hasLine(d.targetLog, "pasted:" + text); }, std::chrono::seconds(4));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        worker.join();
        const double whole = std::chrono::duration<double>(Clock::now() - start).count();
        if (std::getenv("VELLOQ_BENCH_TRACE")) std::fprintf(stderr, "%s: %.1f ms, paste call %.1f ms\n", text.c_str(), seconds * 1000, whole * 1000);
        // Under a loaded machine a target now and then never sees the chord (the library's own
        // path shows it as often): counted, and left out of the figures.
        if (!arrived) ++missed;
        state.SetIterationTime(seconds);
        if (arrived) samples.push_back(seconds * 1000.0);
    }
    report(state, std::move(samples));
    state.counters["missed"] = missed;
}

void BM_HandlePaste(benchmark::State& state) {
    auto& d = desktop();
    measure(state, "handled", [&](const std::string& text) {
        if (d.handler) d.handler->handle(core::result::Paste{text}, d.targetApplication());
    });
}

void BM_GleanerReplace(benchmark::State& state) {
    auto& d = desktop();
    measure(state, "replaced", [&](const std::string& text) {
        gleaner::Gleaner::replace(text, std::nullopt, std::nullopt, {}, d.targetApplication(), false, true,
                                  d.clipboard, std::nullopt);
    });
}

}  // namespace

BENCHMARK(BM_GleanerReplace)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlePaste)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GleanerReplace)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlePaste)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
