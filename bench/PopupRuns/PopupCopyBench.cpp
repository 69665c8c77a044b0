// A click on Copy against its floor, in one private Xvfb with openbox and one run:
//   BM_PopupCopy: the popup controller runs an action returning a copy (perform on a worker,
//     delivery, the real result handler on a worker) from the call until another client sees
//     CLIPBOARD change owner;
//   BM_ClientTakesClipboard: a plain client writes CLIPBOARD, measured the same way.
// The pointer's click itself is not part of either (the bar is not drawn here). Each prints the
// median and the worst iteration in milliseconds; the goal is a ratio of at most 1.5.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Effects/DefaultActionResultHandler.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#include "Support/ManualClock.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class CopyAction final : public core::Action {
public:
    explicit CopyAction(std::string text) : text_(std::move(text)) {}
    std::string id() const override { return "builtin.copy"; }
    std::string title() const override { return "Copy"; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("doc.on.doc"); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Copy{text_}; }

private:
    std::string text_;
};

struct Desktop {
    testsupport::IsolatedHome isolated;  // first: the session and the rest start inside it
    const fs::path home = testsupport::home();
    std::unique_ptr<testsupport::DesktopSession> session;
    std::shared_ptr<app::X11Clipboard> clipboard;  // Velloq's
    std::shared_ptr<app::X11Clipboard> other;      // the plain client
    std::shared_ptr<app::X11Clipboard> observer;   // who sees the owner change
    core::ScopedMainQueue mainQueue;
    std::unique_ptr<core::DefaultSettingsStore> settings;
    std::unique_ptr<app::AIServiceManager> ai;
    std::shared_ptr<app::PopupWindowController> controller;
    std::shared_ptr<app::DefaultActionResultHandler> handler;
    std::string error;

    Desktop() {
        session = std::make_unique<testsupport::DesktopSession>(testsupport::DesktopOptions{.windowManager = true});
        if (!session->ready()) {
            error = session->error();
            return;
        }
        clipboard = app::X11Clipboard::open();
        other = app::X11Clipboard::open();
        observer = app::X11Clipboard::open();
        settings = std::make_unique<core::DefaultSettingsStore>(std::make_shared<core::InMemorySettingsBackend>());
        ai = std::make_unique<app::AIServiceManager>(*settings);
        handler = std::make_shared<app::DefaultActionResultHandler>(app::DefaultActionResultHandler::Ports{
            .settings = *settings,
            .clipboard = clipboard,
            .keyPoster = nullptr,
            .replace = {},
            .activate = {},
            .frontmost = {},
            .urlOpener = nullptr,
            .launchApplication = {},
            .postNotification = {},
            .dictionaryLookup = {},
            .pngData = {},
            .clock = nullptr,
            .temporaryDirectory = home / "run",
        });
        auto journal = popuptest::makeJournal();
        controller = std::make_shared<app::PopupWindowController>(app::PopupWindowController::Collaborators{
            .settings = *settings,
            .ai = *ai,
            .clock = std::make_shared<testsupport::ManualClock>(),
            .makePanel = [journal] { return std::make_unique<popuptest::FakePanel>(journal); },
            .barView = std::make_shared<popuptest::FakeBarView>(journal),
            .screens = std::make_shared<popuptest::FakeScreens>(),
            .focus = std::make_shared<popuptest::FakeFocus>(journal),
            .actions = std::make_shared<popuptest::FakeActionSource>(),
            .paletteRows = std::make_shared<popuptest::FakePaletteRows>(journal),
            .toast = std::make_shared<popuptest::FakeToast>(journal),
            .runs = {.resultHandler = handler},
        });
    }
    ~Desktop() {
        controller.reset();
        clipboard.reset();
        other.reset();
        observer.reset();
        session.reset();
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

/// Times `take(text)` from its call until the observer counts a new owner, the main queue
/// running meanwhile.
template <typename Prepare, typename Take>
void measure(benchmark::State& state, const std::string& name, Prepare prepare, Take take) {
    auto& d = desktop();
    if (!d.error.empty()) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    std::vector<double> samples;
    static int n = 0;
    int missed = 0;
    for (auto _ : state) {
        const std::string text = name + " " + std::to_string(++n);
        prepare();
        d.mainQueue.drain();
        const auto before = d.observer->changeCount();
        const auto start = Clock::now();
        take(text);
        bool changed = false;
        while (Clock::now() - start < std::chrono::seconds(4)) {
            d.mainQueue.drain();
            if (d.observer->changeCount() != before) {
                changed = true;
                break;
            }
            // A short sleep, not a yield: on two cores a spinning main thread would take a core
            // from the workers and the X server, where the application's sleeps in its loop.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!changed) ++missed;
        state.SetIterationTime(seconds);
        if (changed) samples.push_back(seconds * 1000.0);
        // Let the effect's worker finish before the next round.
        const auto settleUntil = Clock::now() + std::chrono::milliseconds(20);
        while (Clock::now() < settleUntil) d.mainQueue.drain();
    }
    report(state, std::move(samples));
    state.counters["missed"] = missed;
}

void BM_PopupCopy(benchmark::State& state) {
    auto& d = desktop();
    core::SelectionContext selection;
    selection.text = "word";
    selection.sourceApp.bundleIdentifier = "org.example.Editor";
    selection.cursorPosition = {400, 300};
    measure(
        state, "popup", [&] { if (d.controller) d.controller->show(selection, true); },
        [&](const std::string& text) {
            d.controller->runAction(std::make_shared<CopyAction>(text), *d.controller->currentActionContext(), false);
        });
}

/// The result handler's copy alone, called on this thread: the part of the popup's path that
/// is the effect itself.
void BM_HandlerCopy(benchmark::State& state) {
    auto& d = desktop();
    measure(state, "handler", [] {}, [&](const std::string& text) { d.handler->handle(core::result::Copy{text}, std::nullopt); });
}

void BM_ClientTakesClipboard(benchmark::State& state) {
    auto& d = desktop();
    measure(
        state, "client", [] {},
        [&](const std::string& text) {
            gleaner::PasteboardItem item;
            item.set(std::string(gleaner::PasteboardTypes::plainText), text);
            item.set("UTF8_STRING", text);
            d.other->write({item});
        });
}

}  // namespace

BENCHMARK(BM_ClientTakesClipboard)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopupCopy)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientTakesClipboard)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopupCopy)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlerCopy)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
