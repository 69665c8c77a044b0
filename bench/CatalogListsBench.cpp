// The bar's and the palette's lists are built each time the popup shows; both walk the whole
// catalogue and ask every remaining action whether it is enabled. And the start-up's
// registration of the user's own actions: as one list (what the load does) and one by one (what
// a save does for a single action), each sorting and publishing the catalogue.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Core/Actions/ActionRegistry.hpp"
#include "Core/Actions/GroupAction.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Text.hpp"

namespace {

/// Enabled for any selection that is not blank, as most actions are.
class BenchAction final : public core::Action {
  public:
    BenchAction(std::string id, core::ActionChrome chrome) : id_(std::move(id)), chrome_(std::move(chrome)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    core::ActionChrome chrome() const override { return chrome_; }
    bool isEnabled(const core::ActionContext& context) const override {
        return !core::text::isBlank(context.selection.text);
    }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::None{}; }

  private:
    std::string id_;
    core::ActionChrome chrome_;
};

/// A catalogue of `count` actions: one in ten is an extension group followed by its four
/// members, the rest custom actions, a fiftieth of them in user groups; a few switched off.
struct Catalogue {
    explicit Catalogue(int count) {
        using Source = core::ActionChrome::Source;
        for (int index = 0; actions.size() < static_cast<std::size_t>(count); ++index) {
            const auto id = "action." + std::to_string(index);
            if (index % 10 == 0) {
                const auto package = "pkg" + std::to_string(index);
                actions.push_back(std::make_shared<core::GroupAction>(
                    id, id, core::ActionIcon::symbol("folder"),
                    core::ActionChrome({.popupBehavior = core::ActionChrome::PopupBehavior::showSubActions,
                                        .source = Source::extensionPkg(package)})));
                for (int member = 0; member < 4; ++member)
                    actions.push_back(std::make_shared<BenchAction>(
                        id + "." + std::to_string(member),
                        core::ActionChrome({.source = Source::extensionPkg(package)})));
            } else {
                actions.push_back(
                    std::make_shared<BenchAction>(id, core::ActionChrome({.source = Source::custom()})));
                if (index % 50 == 1) grouped.push_back(id);
            }
        }
        actions.resize(static_cast<std::size_t>(count));
        registry.registerBuiltIns(actions);
        registry.setGroupDefs(
            {{"vgroup.00000001", "One", "folder", {grouped.begin(), grouped.begin() + grouped.size() / 2}},
             {"vgroup.00000002", "Two", "folder", {grouped.begin() + grouped.size() / 2, grouped.end()}}});
        store.set(core::SettingKeys::disabledActionIDs(), {"action.3", "action.20", "action.77"});
        context.selection.text = "some selected words";
    }
    core::ScopedMainQueue queue;
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    core::ActionRegistry registry{store, "/nonexistent/custom-icons",
                                  [](const core::Action& action) { return action.id().ends_with("7"); }};
    core::ActionList actions;
    std::vector<std::string> grouped;
    core::ActionContext context;
};

void BM_BarList(benchmark::State& state) {
    Catalogue catalogue(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(catalogue.registry.availableActions(catalogue.context));
    state.counters["rows"] = static_cast<double>(catalogue.registry.actions().size());
}

void BM_PaletteList(benchmark::State& state) {
    Catalogue catalogue(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(catalogue.registry.searchCatalog(catalogue.context));
    state.counters["rows"] = static_cast<double>(catalogue.registry.actions().size());
}

/// `range(1)` 1 registers the list at once, 0 one action at a time.
void BM_RegisterUsersActions(benchmark::State& state) {
    core::ActionList actions;
    for (int index = 0; index < state.range(0); ++index)
        actions.push_back(std::make_shared<BenchAction>(
            "custom." + std::to_string(index), core::ActionChrome({.source = core::ActionChrome::Source::custom()})));
    for (auto _ : state) {
        state.PauseTiming();
        auto catalogue = std::make_unique<Catalogue>(50);
        state.ResumeTiming();
        if (state.range(1) == 1) {
            catalogue->registry.registerActions(actions);
        } else {
            for (const auto& action : actions) catalogue->registry.registerAction(action);
        }
        state.PauseTiming();
        catalogue.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_RegisterUsersActions)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarList)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteList)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
