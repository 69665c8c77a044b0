// The Actions outline over 5,000 actions (50 user groups of 20, 100 packages of 20 commands):
// one announced change that renamed an action (a rebuild and a reset of the shown outline),
// and one that changed nothing (a rebuild, no reset), against one walk over the catalogue's
// list reading each action's id and chrome, in the same run. Goals: the rename at most 16 ms,
// the unchanged tree at most 1 ms.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsOutlineView.hpp"

namespace {

using Chrome = core::ActionChrome;

// Holds its title and chrome as built, so renaming goes through the customization manager and not
// through the action.
class BenchAction final : public core::Action {
  public:
    BenchAction(std::string id, std::string title, Chrome::Fields chrome)
        : id_(std::move(id)), title_(std::move(title)), chrome_(std::move(chrome)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("bolt"); }
    core::ActionChrome chrome() const override { return chrome_; }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::ActionResult{core::result::None{}}; }

  private:
    std::string id_, title_;
    Chrome chrome_;
};

// Answers the outline's port from lists filled once in the constructor. `store` is declared first
// because the customization manager and the binding store are built on it and must be destroyed
// before it.
class Catalogue final : public app::ActionsCatalogPort {
  public:
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    core::ActionCustomizationManager customizationManager{store, "/nonexistent/icons"};
    core::ActionBindingStore bindingStore{store};
    core::ActionList list;
    std::vector<core::ActionGroupDef> groupDefs;

    Catalogue() {
        for (int g = 0; g < 50; ++g) {
            const auto groupID = "vgroup." + std::to_string(10000000 + g);
            // The group's own row carries the same id as its definition below, and its members
            // follow it directly in the list: group 0 takes indexes 0 to 20, group 1 takes 21 to
            // 41.
            list.push_back(std::make_shared<BenchAction>(groupID, "Group " + std::to_string(g),
                                                         Chrome::Fields{.rowStyle = Chrome::RowStyle::actionGroup}));
            core::ActionGroupDef def{groupID, "Group " + std::to_string(g), "folder", {}};
            for (int m = 0; m < 20; ++m) {
                const auto id = "member." + std::to_string(g) + "." + std::to_string(m);
                list.push_back(std::make_shared<BenchAction>(id, "Member " + id, Chrome::Fields{}));
                def.memberActionIDs.push_back(id);
            }
            groupDefs.push_back(std::move(def));
        }
        for (int p = 0; p < 100; ++p) {
            const auto package = "package" + std::to_string(p);
            for (int c = 0; c < 20; ++c) {
                list.push_back(std::make_shared<BenchAction>(
                    package + ".command" + std::to_string(c), "Command " + std::to_string(c),
                    Chrome::Fields{.badge = Chrome::Badge::extensionPkg("Package " + std::to_string(p)),
                                   .source = Chrome::Source::extensionPkg(package)}));
            }
        }
        // Fills up with plain actions. The groups give 50 * 21 = 1,050 rows and the packages
        // 2,000, so these run from "builtin.plain3050" to "builtin.plain4999", each number being
        // the row's index. BM_RebuildAfterARename renames one of them by id, so changing the
        // counts above can remove its target.
        while (list.size() < 5000) {
            const auto id = "builtin.plain" + std::to_string(list.size());
            list.push_back(std::make_shared<BenchAction>(id, "Plain " + id, Chrome::Fields{}));
        }
    }

    const core::ActionList& actions() const override { return list; }
    const std::vector<core::ActionGroupDef>& groups() const override { return groupDefs; }
    const core::ActionCustomizationManager& customizations() const override { return customizationManager; }
    // The port's method is const but hands out a mutable store. Writing through the cast is
    // defined only while the catalogue itself is not a const object, as in Outline.
    core::ActionBindingStore& bindings() const override { return const_cast<core::ActionBindingStore&>(bindingStore); }
    core::ActionList presetActions() const override { return {}; }
    bool isEligibleForGrouping(const std::string&) const override { return true; }
    // Drops the callback, so a change here announces nothing and the benchmarks call
    // `syncWithParent` themselves.
    std::vector<core::Subscription> observeChanges(std::function<void()>) const override { return {}; }
};

// Members are in order of dependence: the coordinator refers to the catalogue and the state, and
// the view to the coordinator and the appearance, so the view is destroyed first.
struct Outline {
    Catalogue catalogue;
    app::OwnedActionsPageState state;
    // `later` runs its task at once, so work the coordinator puts off still falls inside the timed
    // call.
    app::ActionsOutlineCoordinator coordinator{{.catalog = catalogue, .state = state.state, .later = [](auto task) { task(); }}};
    // No connection of this name is opened here, which gives a disconnected bus and keeps the
    // desktop's own settings out of the run.
    app::DesktopAppearance appearance{QDBusConnection(QStringLiteral("velloq-no-bus"))};
    app::ActionsOutlineTableView view{coordinator, {}, appearance, {}};

    Outline() {
        view.resize(560, 600);
        view.show();
        // Handles the events of the first showing here, before a timed loop starts.
        QCoreApplication::processEvents();
    }
};

// Builds the application and its main queue on the first call and returns the same one afterwards.
// The platform variable must be set before the constructor, which picks the platform plugin.
QApplication& application() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to `argc` and `argv`, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "ActionsOutlineBench";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    static core::ScopedMainQueue queue;
    return *app;
}

void BM_WalkCatalogue(benchmark::State& state) {
    application();
    const Catalogue catalogue;
    for (auto _ : state) {
        std::size_t sum = 0;
        for (const auto& action : catalogue.list) sum += action->id().size() + (action->chrome().launchesAI() ? 1 : 0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WalkCatalogue)->Unit(benchmark::kMillisecond);

void BM_RebuildAfterARename(benchmark::State& state) {
    application();
    Outline outline;
    bool renamed = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Flips between setting the title and clearing it, so each iteration brings a real change;
        // setting "Renamed" twice running would leave the second with nothing new. The override is
        // written while the timer is paused.
        renamed = !renamed;
        outline.catalogue.customizationManager.setOverride("builtin.plain4000", renamed ? std::optional<std::string>("Renamed") : std::nullopt,
                                                           std::nullopt, std::nullopt);
        state.ResumeTiming();
        outline.coordinator.syncWithParent();
        // Inside the timing, so that events the reset posts to the view count too.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RebuildAfterARename)->Unit(benchmark::kMillisecond);

void BM_RebuildUnchanged(benchmark::State& state) {
    application();
    Outline outline;
    for (auto _ : state) {
        outline.coordinator.syncWithParent();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RebuildUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
