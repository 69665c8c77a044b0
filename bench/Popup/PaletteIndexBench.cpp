// What a showing of the bar leaves for the turn after it: the palette's search index for the
// showing's catalogue, with 10, 100, 1,000 and 5,000 actions. Timed twice per size: the build for
// a catalogue the cache has not seen, and the prewarm after a later showing of the same
// catalogue (the common case: the user selects again, nothing installed or renamed since), with
// and without the titles' version (the prewarm and the palette's lookup). The 10-action build is
// the floor in the same run. Then the main thread's share of a build for a changed catalogue when
// the cache builds on a worker (as the application's does): the reading of the actions, without
// the worker's part.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteIndexCache.hpp"

namespace {

class BenchAction final : public core::Action {
public:
    explicit BenchAction(int number)
        : id_("bench.tools.action" + std::to_string(number)), title_("Action number " + std::to_string(number)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Text{id_}; }
    std::vector<std::string> keywords() const override { return {"convert", "text"}; }

private:
    std::string id_;
    std::string title_;
};

class TitlesAsTheyAre final : public core::ActionPresenting {
public:
    std::string displayTitle(const core::Action& action) const override { return action.title(); }
    core::ActionIcon popupIcon(const core::Action& action) const override { return action.icon(); }
};

core::ActionList catalogue(int size) {
    core::ActionList actions;
    for (int i = 0; i < size; ++i) actions.push_back(std::make_shared<BenchAction>(i));
    return actions;
}

const app::PaletteIndexBuilder::UsageRecency recency{{"bench.tools.action3", 1700000000}};
const app::PaletteIndexBuilder::Aliases aliases{{"bench.tools.action5", "a5"}};

void BM_FirstBuild(benchmark::State& state) {
    const auto actions = catalogue(static_cast<int>(state.range(0)));
    const TitlesAsTheyAre presenter;
    for (auto _ : state) {
        app::PaletteIndexCache cache;
        cache.prewarm(actions, recency, presenter, aliases);
        benchmark::DoNotOptimize(cache.lookup(actions, recency));
    }
}
BENCHMARK(BM_FirstBuild)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_LaterShowingSameCatalogue(benchmark::State& state) {
    const auto actions = catalogue(static_cast<int>(state.range(0)));
    const TitlesAsTheyAre presenter;
    app::PaletteIndexCache cache;
    cache.prewarm(actions, recency, presenter, aliases);
    for (auto _ : state) {
        cache.prewarm(actions, recency, presenter, aliases);
        benchmark::DoNotOptimize(cache.lookup(actions, recency));
    }
}
BENCHMARK(BM_LaterShowingSameCatalogue)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The same with the titles' version the application's presenter gives: no title is asked.
void BM_LaterShowingSameCatalogueUnderOneTitlesVersion(benchmark::State& state) {
    const auto actions = catalogue(static_cast<int>(state.range(0)));
    const TitlesAsTheyAre presenter;
    app::PaletteIndexCache cache;
    cache.prewarm(actions, recency, presenter, aliases, 1);
    for (auto _ : state) {
        cache.prewarm(actions, recency, presenter, aliases, 1);
        benchmark::DoNotOptimize(cache.lookup(actions, recency));
    }
}
BENCHMARK(BM_LaterShowingSameCatalogueUnderOneTitlesVersion)
    ->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

/// Holds the worker's runs until the benchmark runs them outside the timing.
class HeldLauncher final : public core::Workers::Launcher {
public:
    void launch(std::string, std::stop_source, std::function<void()> body) override { bodies.push_back(std::move(body)); }
    std::vector<std::function<void()>> bodies;
};

void BM_ChangedCatalogueMainThreadShareOnWorker(benchmark::State& state) {
    core::ScopedMainQueue queue;
    const auto launcher = std::make_shared<HeldLauncher>();
    const core::ActionList catalogues[] = {catalogue(static_cast<int>(state.range(0))),
                                           catalogue(static_cast<int>(state.range(0)))};
    const TitlesAsTheyAre presenter;
    app::PaletteIndexCache cache(app::PaletteIndexCache::Building::onWorker, launcher);
    std::size_t turn = 0;
    for (auto _ : state) {
        cache.prewarm(catalogues[turn++ % 2], recency, presenter, aliases, 1);
        state.PauseTiming();
        for (auto& body : launcher->bodies) body();
        launcher->bodies.clear();
        queue.drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChangedCatalogueMainThreadShareOnWorker)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
