// What word completion adds to a showing of the bar for a double-clicked word: from the moment
// the selection is accepted (the completion lookup starts on a worker, as the shell's prewarm
// does) until `show` has set the panel's frame, the drawn bar bound (it asks for the completions
// then) and painted once offscreen, over the controller's fakes. The floor is the same showing of
// a catalogue without the completion action, of the same word, shown in turn with each case's
// showings; the goal is a case's "ratio" counter (its median over the floor's) of at most 1.2:
// - for words with completions in the word list, and for words that need Hunspell's guesses,
//   each a different word from the last ones shown (the action's cache never answers);
// - for one word selected again and again (the kept completions answer: what is left is the
//   strip's own drawing);
// - for the first showing after start: a new dictionary whose reading has just started on a
//   worker, as the start-up does once the tray shows.
// What the showing posted to the main queue runs after it, outside the timing, as the application's
// loop runs it after the showing's turn (a word's guesses are handed to the worker from there).
// Every case, the floor too, spends the same idle between its showings (outside the timing), as
// a user does between double-clicks: a showing straight after the last one finds the caches and
// branch predictors warm and costs a third of one after a pause, so a floor measured back to back
// would be compared with showings that waited for Hunspell's worker in between.
// Uses the system's US English dictionary (hunspell-en-us).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>

#include "AppTests/UI/Popup/Support/BarActions.hpp"
#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "../PopupBenchFakes.hpp"
#include "Core/Actions/ActionCoordinator.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/StandingWorkers.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/BuiltinActions/CompletionAction.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelFrameRule.hpp"
#include "QuorinAction/UI/Popup/Views/PopupBarWidget.hpp"
#include "QuorinAction/UI/Popup/Views/PopupDesktopLook.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "Support/FakeProcessRunner.hpp"
#include "Support/ManualClock.hpp"

namespace {

using Clock = std::chrono::steady_clock;

using popupbench::seconds;

// Twenty words each, more than the action keeps, shown in turn.
const std::vector<std::string> kWordsWithCompletions = {
    "select", "complete", "quick", "brown", "jump", "write", "read", "print", "order", "paint",
    "light", "dark", "open", "close", "test", "word", "spell", "check", "build", "hand"};
const std::vector<std::string> kWordsNeedingGuesses = {
    "recieve", "teh", "wrod", "becuase", "definately", "seperate", "occured", "untill", "wich", "thier",
    "adress", "calender", "enviroment", "goverment", "neccessary", "posession", "reccomend", "tommorow",
    "wierd", "acheive"};

/// Short beside a user's pause, long enough for the process to sleep and its caches to cool.
constexpr auto kIdleBetweenShowings = std::chrono::milliseconds(10);
/// Showings per case: each waits its idle, so a time-bound run would take minutes.
constexpr int kShowings = 400;

const std::vector<std::filesystem::path> kDataFolders{"/usr/share"};
const std::vector<std::string> kNames{"en_US"};

class BenchAction final : public core::Action {
public:
    explicit BenchAction(std::string id) : id_(std::move(id)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return "Action " + id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    bool isEnabled(const core::ActionContext& context) const override { return !context.selection.text.empty(); }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Text{id_}; }

private:
    std::string id_;
};

using popupbench::CoordinatorSource;
using popupbench::NoExtensions;
using popupbench::TimedPanel;

class NoInlineResults final : public app::InlineResultEvaluating {
public:
    std::optional<std::string> prewarmedResult(const core::Action&, std::uint64_t) override { return std::nullopt; }
    std::optional<std::string> evaluateSynchronous(const core::Action&, const core::ActionContext&) override {
        return std::nullopt;
    }
    void startEvaluation(const core::ActionPtr&, const core::ActionContext&, const std::string&, double,
                         OnResult) override {}
    void cancelSession(const std::string&) override {}
    void endSession(const std::string&) override {}
};

class FixedLook final : public app::PopupDesktopLook {
public:
    bool isDark() const override { return false; }
    bool reduceMotion() const override { return false; }
    bool reduceTransparency() const override { return false; }
};

/// The drawn bar: bound to the showing (which asks for the completions) and painted once.
class DrawnBarView final : public app::PopupBarView {
public:
    DrawnBarView()
        : widget_(app::PopupBarWidget::Environment{.presenter = &presenter_,
                                                   .measurer = std::make_shared<app::QtTextMeasurer>(),
                                                   .look = std::make_shared<FixedLook>(),
                                                   .customIconsDirectory = {},
                                                   .accent = [] { return QColor(0x34, 0x99, 0xFF); }}) {}
    void bind(app::PopupPanelPort&, app::PopupModeStore& store, const app::PopupShowing& showing) override {
        widget_.bind(store, showing, app::PopupBarSettings{});
        const auto size = widget_.sizeHint();
        widget_.resize(size);
        // Painted into memory kept across showings, as the panel's backing store is kept: a new
        // image each showing would be fresh pages, faulted in while it is filled, and what they
        // cost depends on what the process freed before (a replaced dictionary), not on the bar.
        const auto bytesPerLine = static_cast<qsizetype>(size.width()) * 4;
        const auto bytes = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(size.height());
        if (pixels_.size() < bytes) pixels_.resize(bytes);
        QImage image(pixels_.data(), size.width(), size.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget_.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    std::optional<core::Size> fittingSize() const override {
        const auto size = widget_.sizeHint();
        return core::Size{double(size.width()), double(size.height())};
    }
    bool focusSearchField() override { return false; }
    std::size_t completions() const { return widget_.completions().size(); }

private:
    bartest::PlainPresenter presenter_;
    app::PopupBarWidget widget_;
    std::vector<uchar> pixels_;
};

/// Thirty actions, the completion action last when there is one, and the controller over them.
struct Bench {
    core::ScopedMainQueue queue;
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    core::ActionRegistry registry{store, "/nonexistent/icons", [](const core::Action&) { return false; }};
    core::RuleEngine rules;
    NoExtensions extensions;
    core::ActionCustomizationManager customizations{store, "/nonexistent/icons"};
    core::ActionBindingStore bindings{store};
    testsupport::FakeProcessRunner runner;
    core::ActionCoordinator coordinator{
        registry, rules, extensions, store, customizations, bindings,
        std::make_shared<const core::CustomActionServices>(
            core::CustomActionServices{runner, core::SystemPaths::under("/nonexistent/home")}),
        [](core::SettingsStore&, const core::ActionCoordinator::DictionaryLookup&) { return core::ActionList{}; }};
    core::StandingWorkers workers{"Prewarm", "Completions"};
    Clock::time_point framed;
    app::AIServiceManager ai{store};
    std::shared_ptr<DrawnBarView> bar = std::make_shared<DrawnBarView>();
    popuptest::Journal journal = popuptest::makeJournal();
    std::unique_ptr<app::PopupWindowController> controller;
    std::shared_ptr<const app::CompletionAction> completion;
    /// The actions a new one replaced, kept until the showing after it has let go of their lists:
    /// the application never replaces its dictionary, so freeing one is no part of a showing.
    std::vector<std::shared_ptr<const app::CompletionAction>> replaced;
    core::SelectionContext selection;
    /// The workers' jobs (the reading, lookups), finished.
    std::vector<std::future<void>> workerDone;

    Bench() {
        for (int i = 0; i < 30; ++i) coordinator.registerAction(std::make_shared<BenchAction>("bench." + std::to_string(i)));
        queue.drain();
        selection.sourceApp.bundleIdentifier = "org.example.Editor";
        selection.cursorPosition = {600, 300};
        controller = std::make_unique<app::PopupWindowController>(app::PopupWindowController::Collaborators{
            .settings = store,
            .ai = ai,
            .clock = std::make_shared<testsupport::ManualClock>(),
            .makePanel = [this] { return std::make_unique<TimedPanel>(framed); },
            .barView = bar,
            .screens = std::make_shared<popuptest::FakeScreens>(),
            .focus = std::make_shared<popuptest::FakeFocus>(journal),
            .actions = std::make_shared<CoordinatorSource>(coordinator),
            .paletteRows = std::make_shared<popuptest::FakePaletteRows>(journal),
            .monitors = std::make_shared<popuptest::FakeMonitors>(journal),
            .inlineResults = std::make_shared<NoInlineResults>(),
        });
    }

    /// A new completion action over a new dictionary, its reading started on a worker as at start.
    void registerCompletion() {
        if (completion) replaced.push_back(completion);
        // As the shell makes it: what no prewarm started runs on the same workers.
        completion = std::make_shared<const app::CompletionAction>(
            std::make_shared<app::SpellDictionary>(kDataFolders, kNames),
            app::CompletionAction::Options{.background = [this](std::function<void()> job) {
                onWorker(std::move(job));
                return true;
            }});
        coordinator.registerAction(completion);
        queue.drain();
        completion->readAhead();
    }

    void onWorker(std::function<void()> job) {
        auto done = std::make_shared<std::promise<void>>();
        workerDone.push_back(done->get_future());
        workers.run([job = std::move(job), done] {
            job();
            done->set_value();
        });
    }

    /// Outside the timing: the worker has finished, as before a user's next double-click.
    void awaitWorker() {
        for (auto& done : workerDone) done.wait();
        workerDone.clear();
        // And its thread is back waiting for work, as it is long before the next double-click.
        while (workers.idleCount() < workers.threadCount()) std::this_thread::yield();
    }

    /// Outside the timing: the main queue's jobs run and the worker done, then the idle every case
    /// has between two showings.
    void betweenShowings() {
        queue.drain();
        awaitWorker();
        replaced.clear();
        std::this_thread::sleep_for(kIdleBetweenShowings);
    }

    /// The selection accepted, then shown: the seconds until the panel is framed.
    double acceptAndShow(const std::string& word) {
        selection.text = word;
        const auto start = Clock::now();
        if (completion) completion->prewarm(selection.text);
        controller->show(selection, true);
        const auto elapsed = seconds(framed - start);
        journal->clear();
        return elapsed;
    }
};

/// The process's Qt application, offscreen unless a platform is named.
void ensureQt() {
    static int argc = 1;
    static char name[] = "WordCompletionShowBench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* made = new QApplication(argc, argv);
    (void)made;
}

bool haveDictionary(benchmark::State& state) {
    ensureQt();
    if (std::filesystem::exists("/usr/share/hunspell/en_US.dic")) return true;
    state.SkipWithError("hunspell-en-us is not installed");
    return false;
}

/// Each case's showings against the floor's, one of each in turn, the two in alternating order:
/// the host's load changes between two benchmarks run one after the other (a floor measured
/// alone moved its ratio by 0.1 to 0.2 from one run to the next), and so falls on both alike.
class Comparison {
public:
    void add(double floor, double shown) {
        floor_.push_back(floor);
        shown_.push_back(shown);
    }
    /// The counters: the floor's median (µs), and the case's median and mean over the floor's.
    void report(benchmark::State& state) const {
        if (floor_.empty()) return;
        state.counters["floor us"] = popupbench::median(floor_) * 1e6;
        state.counters["ratio"] = popupbench::median(shown_) / popupbench::median(floor_);
        state.counters["mean ratio"] = popupbench::mean(shown_) / popupbench::mean(floor_);
    }

private:
    std::vector<double> floor_;
    std::vector<double> shown_;
};

/// Shows the words in turn on a bar with the completion action and on the floor's bar without
/// it; `beforeShowing` readies the case's bench (outside the timing) before each of its showings.
template <typename BeforeShowing>
void compareWithFloor(benchmark::State& state, const std::vector<std::string>& words, BeforeShowing beforeShowing) {
    if (!haveDictionary(state)) return;
    // Made in this order and gone in the reverse one: each installs its main queue over the last.
    Bench floor;
    Bench shown;
    floor.betweenShowings();
    shown.betweenShowings();
    Comparison comparison;
    std::size_t i = 0;
    std::size_t shownWithStrip = 0;
    for (auto _ : state) {
        const auto& word = words[i % words.size()];
        const auto showFloor = [&] {
            const double seconds = floor.acceptAndShow(word);
            floor.betweenShowings();
            return seconds;
        };
        const auto showCase = [&] {
            beforeShowing(shown);
            const double seconds = shown.acceptAndShow(word);
            if (shown.bar->completions() > 0) ++shownWithStrip;
            shown.betweenShowings();
            return seconds;
        };
        double floorSeconds = 0;
        double caseSeconds = 0;
        if (i % 2 == 0) {
            floorSeconds = showFloor();
            caseSeconds = showCase();
        } else {
            caseSeconds = showCase();
            floorSeconds = showFloor();
        }
        state.SetIterationTime(caseSeconds);
        comparison.add(floorSeconds, caseSeconds);
        ++i;
    }
    comparison.report(state);
    state.counters["with strip"] = double(shownWithStrip) / double(state.iterations());
}

void showWords(benchmark::State& state, const std::vector<std::string>& words) {
    bool registered = false;
    compareWithFloor(state, words, [&](Bench& bench) {
        if (!std::exchange(registered, true)) {
            bench.registerCompletion();
            bench.betweenShowings();
        }
    });
}

void BM_ShowWordWithCompletions(benchmark::State& state) { showWords(state, kWordsWithCompletions); }
BENCHMARK(BM_ShowWordWithCompletions)->UseManualTime()->Iterations(kShowings)->Unit(benchmark::kMicrosecond);

void BM_ShowWordNeedingGuesses(benchmark::State& state) { showWords(state, kWordsNeedingGuesses); }
BENCHMARK(BM_ShowWordNeedingGuesses)->UseManualTime()->Iterations(kShowings)->Unit(benchmark::kMicrosecond);

// One word shown again and again: the kept completions answer.
void BM_ShowWordSelectedAgain(benchmark::State& state) { showWords(state, {"selec"}); }
BENCHMARK(BM_ShowWordSelectedAgain)->UseManualTime()->Iterations(kShowings)->Unit(benchmark::kMicrosecond);

/// The first showing after start: the dictionary's reading has just begun.
void BM_FirstShowAfterStart(benchmark::State& state) {
    compareWithFloor(state, kWordsWithCompletions, [](Bench& bench) { bench.registerCompletion(); });
}
BENCHMARK(BM_FirstShowAfterStart)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

}  // namespace
