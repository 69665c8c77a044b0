// What opening a showing of the bar costs beyond asking the catalogue: `show` with fifty actions
// over the controller's fakes, timed from the call until the panel's frame is set, against the
// coordinator's bar and palette lists for the same context in the same run (the goal is at most
// 1.3 times the second), and the same showing for catalogues of 10 to 5,000 actions, also with the
// bar laid out as its widget does before the first paint, and the goal's ratio of 1,000 to 10
// from showings of the two catalogues in turn (at most 1.2). All are timed
// by hand, the same way; what a showing leaves for the main queue's next turn is run between
// iterations and reported beside ("next_turn_us"). Beside them, the bar's own layout of a showing (islands, classifier and
// pages, as the bar widget lays out on binding) for the same catalogue sizes, and the palette
// index's prewarm as each showing asks for it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "PopupBenchFakes.hpp"
#include "Core/Actions/ActionCoordinator.hpp"
#include "Core/Actions/ContextualActionClassifier.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "QuorinAction/UI/Popup/Model/ContextualActionMemo.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteIndexCache.hpp"
#include "QuorinAction/UI/Popup/Model/PopupBarLayout.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelFrameRule.hpp"
#include "Support/FakeProcessRunner.hpp"
#include "Support/ManualClock.hpp"

namespace {

class BenchAction final : public core::Action {
public:
    BenchAction(std::string id, bool inlineResult) : id_(std::move(id)), inline_(inlineResult) {}
    std::string id() const override { return id_; }
    std::string title() const override { return "Action " + id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    core::ActionChrome chrome() const override { return core::ActionChrome({.isInlineResult = inline_}); }
    bool isEnabled(const core::ActionContext& context) const override { return !context.selection.text.empty(); }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Text{id_}; }

private:
    std::string id_;
    bool inline_;
};

using popupbench::Clock;
using popupbench::CoordinatorSource;
using popupbench::NoExtensions;
using popupbench::TimedPanel;

/// Prewarmed results only, nothing recorded: the fakes of the tests keep every call.
class PrewarmedOnly final : public app::InlineResultEvaluating {
public:
    std::optional<std::string> prewarmedResult(const core::Action& action, std::uint64_t) override {
        return action.id() == "bench.0" ? std::optional<std::string>("42") : std::nullopt;
    }
    std::optional<std::string> evaluateSynchronous(const core::Action&, const core::ActionContext&) override {
        return std::nullopt;
    }
    void startEvaluation(const core::ActionPtr&, const core::ActionContext&, const std::string&, double,
                         OnResult) override {}
    void cancelSession(const std::string&) override {}
    void endSession(const std::string&) override {}
};

/// Takes the showing and answers a size, reading nothing of it.
class SizedBarView final : public app::PopupBarView {
public:
    void bind(app::PopupPanelPort&, app::PopupModeStore&, const app::PopupShowing&) override {}
    std::optional<core::Size> fittingSize() const override { return core::Size{400, 44}; }
    bool focusSearchField() override { return false; }
};

/// Lays the showing's bar out as the bar widget does on binding (its islands and the page on show,
/// with the user's titles and icons) and answers the size of the buttons shown.
class LaidOutBarView final : public app::PopupBarView {
public:
    explicit LaidOutBarView(const core::ActionPresenting& presenter) : presenter_(presenter) {}
    void bind(app::PopupPanelPort&, app::PopupModeStore& store, const app::PopupShowing& showing) override {
        app::PopupBarLayout::Input input;
        input.list = showing.list;
        input.buttons = showing.buttons;
        input.actions = showing.actions;
        input.canPaste = store.canPaste.get();
        input.inlineResults = store.inlineResults.get();
        input.isContextual = [this](const core::ActionPtr& action) { return memo_.isContextual(action); };
        count_ = app::PopupBarLayout::compute(input, presenter_).visibleBarActions.size();
    }
    std::optional<core::Size> fittingSize() const override { return core::Size{40.0 * double(count_), 44}; }
    bool focusSearchField() override { return false; }

private:
    const core::ActionPresenting& presenter_;
    app::ContextualActionMemo memo_;
    std::size_t count_ = 0;
};

/// A catalogue of fifty actions (or `count`; one in 25 with an inline result) and the selection
/// they are shown for.
struct Catalogue {
    core::ScopedMainQueue queue;
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    // The application's contextual classifier, which leads the bar's contextual actions.
    core::ActionRegistry registry{store, "/nonexistent/icons", core::ContextualActionClassifier::isContextual};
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
    core::SelectionContext selection;

    explicit Catalogue(int count = 50, std::shared_ptr<core::ManualMainQueue> mainQueue = std::make_shared<core::ManualMainQueue>())
        : queue(std::move(mainQueue)) {
        for (int i = 0; i < count; ++i) {
            coordinator.registerAction(std::make_shared<BenchAction>("bench." + std::to_string(i), i % 25 == 0));
        }
        queue.drain();
        selection.text = "The quick brown fox jumps over the lazy dog";
        selection.sourceApp.bundleIdentifier = "org.example.Editor";
        selection.cursorPosition = {600, 300};
    }
};

void BM_ResolveActionsAndSearchCatalog(benchmark::State& state) {
    Catalogue catalogue;
    core::ActionContext context;
    context.selection = catalogue.selection;
    std::size_t count = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        count += catalogue.coordinator.resolveActions(context).size();
        count += catalogue.coordinator.searchCatalog(context).size();
        state.SetIterationTime(popupbench::seconds(Clock::now() - start));
    }
    benchmark::DoNotOptimize(count);
    state.counters["actions"] = double(count) / double(state.iterations()) / 2;
}
BENCHMARK(BM_ResolveActionsAndSearchCatalog)->UseManualTime()->Unit(benchmark::kMicrosecond);

/// The controller over the fakes for a catalogue of `count` actions; with `layOut`, the bar view
/// lays the bar out as the widget does.
struct FakesShowing {
    Catalogue catalogue;
    popuptest::Journal journal = popuptest::makeJournal();
    Clock::time_point framed;
    app::AIServiceManager ai{catalogue.store};
    app::PopupWindowController controller;
    double nextTurn = 0;  // seconds, over all showings

    FakesShowing(int count, bool layOut, std::shared_ptr<core::ManualMainQueue> mainQueue = std::make_shared<core::ManualMainQueue>())
        : catalogue(count, std::move(mainQueue)),
          controller(app::PopupWindowController::Collaborators{
              .settings = catalogue.store,
              .ai = ai,
              .clock = std::make_shared<testsupport::ManualClock>(),
              .makePanel = [this] { return std::make_unique<TimedPanel>(framed); },
              .barView = layOut ? std::shared_ptr<app::PopupBarView>(std::make_shared<LaidOutBarView>(catalogue.customizations))
                                : std::make_shared<SizedBarView>(),
              .screens = std::make_shared<popuptest::FakeScreens>(),
              .focus = std::make_shared<popuptest::FakeFocus>(journal),
              .actions = std::make_shared<CoordinatorSource>(catalogue.coordinator),
              .paletteRows = std::make_shared<popuptest::FakePaletteRows>(journal),
              .monitors = std::make_shared<popuptest::FakeMonitors>(journal),
              .inlineResults = std::make_shared<PrewarmedOnly>(),
          }) {}

    /// One showing: the seconds until the frame is set. What it left for the main queue's next
    /// turn is then run, as the event loop would once the bar is on screen, and counted apart.
    double show() {
        const auto start = Clock::now();
        controller.show(catalogue.selection, true);
        const double seconds = popupbench::seconds(framed - start);
        const auto turn = Clock::now();
        catalogue.queue.drain();
        nextTurn += popupbench::seconds(Clock::now() - turn);
        journal->clear();
        return seconds;
    }
};

void showOverFakes(benchmark::State& state, int count, bool layOut = false) {
    FakesShowing showing(count, layOut);
    for (auto _ : state) state.SetIterationTime(showing.show());
    state.counters["actions"] = double(showing.controller.showing().actions->all().size());
    state.counters["next_turn_us"] = showing.nextTurn / double(state.iterations()) * 1e6;
}

void BM_ShowFiftyActionsOverFakes(benchmark::State& state) { showOverFakes(state, 50); }
BENCHMARK(BM_ShowFiftyActionsOverFakes)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The bar's cost as the catalogue grows: the goal is at most 1.2 times the showing of 10 at 1,000.
void BM_ShowByCatalogueSize(benchmark::State& state) { showOverFakes(state, int(state.range(0))); }
BENCHMARK(BM_ShowByCatalogueSize)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same with the bar laid out as the widget does on binding, before its first paint.
void BM_ShowAndLayOutByCatalogueSize(benchmark::State& state) { showOverFakes(state, int(state.range(0)), true); }
BENCHMARK(BM_ShowAndLayOutByCatalogueSize)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

/// The goal's own figure: a catalogue of 1,000 against one of 10, a showing of each in turn (the
/// two in alternating order), without (0) and with (1) the bar laid out. The cases above run one
/// after another, and the host's load changes between them: the ratio of their times moved by
/// 0.1 to 0.2 from one run to the next. "ratio" is the median showing's, "mean ratio" the mean's.
void BM_ThousandAgainstTen(benchmark::State& state) {
    const bool layOut = state.range(0) != 0;
    // One main queue for both: each showing's next turn is run after it, whichever posted it.
    const auto mainQueue = std::make_shared<core::ManualMainQueue>();
    FakesShowing ten(10, layOut, mainQueue);
    FakesShowing thousand(1000, layOut, mainQueue);
    std::vector<double> tens, thousands;
    for (auto _ : state) {
        if (tens.size() % 2 == 0) {
            tens.push_back(ten.show());
            thousands.push_back(thousand.show());
        } else {
            thousands.push_back(thousand.show());
            tens.push_back(ten.show());
        }
        state.SetIterationTime(thousands.back());
    }
    state.counters["ratio"] = popupbench::median(thousands) / popupbench::median(tens);
    state.counters["mean ratio"] = popupbench::mean(thousands) / popupbench::mean(tens);
}
BENCHMARK(BM_ThousandAgainstTen)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

/// The bar widget's layout on binding a showing: the catalogue's bar list for the selection, made
/// afresh for each showing and read as far as the layout needs, with the user's titles and icons.
void BM_BarLayoutByCatalogueSize(benchmark::State& state) {
    Catalogue catalogue(int(state.range(0)));
    core::ActionContext context;
    context.selection = catalogue.selection;
    std::size_t shown = 0;
    for (auto _ : state) {
        app::PopupBarLayout::Input input;
        input.list = catalogue.coordinator.barActions(context);
        input.inlineResults = {{"bench.0", "42"}};
        shown += app::PopupBarLayout::compute(input, catalogue.customizations).visibleBarActions.size();
    }
    benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_BarLayoutByCatalogueSize)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

/// What each showing of the application asks on the queue's next turn beside the inline results:
/// the palette's catalogue for the selection, handed to the palette index's prewarm, here for a
/// catalogue and titles that stay the same (the index built before the first iteration).
void BM_PalettePrewarmPerShowingByCatalogueSize(benchmark::State& state) {
    Catalogue catalogue(int(state.range(0)));
    core::ActionContext context;
    context.selection = catalogue.selection;
    app::PaletteIndexCache cache;
    const auto prewarm = [&] {
        cache.prewarm(catalogue.coordinator.searchCatalog(context), {}, catalogue.customizations, {},
                      catalogue.customizations.version());
    };
    prewarm();
    for (auto _ : state) prewarm();
}
BENCHMARK(BM_PalettePrewarmPerShowingByCatalogueSize)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
