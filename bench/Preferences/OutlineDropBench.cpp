// Validating and planning one drop in the Actions outline over 5,000 actions (50 user groups of
// 20, 100 packages of 20 commands, every other one shown as a group of its own), as a drag asks
// on every pointer move: an action onto the last standalone action (a new group), a member of the
// last group between the top-level rows near the end (out of its group), the last group (carrying
// its members) and a selection of the last 20 actions to the top, and a command of the last
// package to the end of its package's group, against one walk over the outline's tree in the
// same run. Goal: each at most 1 ms.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/ActionsOutlineCoordinator.hpp"

namespace {

using Chrome = core::ActionChrome;

class DropBenchAction final : public core::Action {
  public:
    DropBenchAction(std::string id, Chrome::Fields chrome) : id_(std::move(id)), chrome_(std::move(chrome)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return "Action " + id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("bolt"); }
    core::ActionChrome chrome() const override { return chrome_; }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::ActionResult{core::result::None{}}; }

  private:
    std::string id_;
    Chrome chrome_;
};

// Serves both interfaces the coordinator is given from one list and its groups, filled in the
// constructor. The arranging calls that would change them do nothing or report failure, so each
// iteration plans against the same catalogue.
class DropCatalogue final : public app::ActionsCatalogPort, public app::CatalogueArranging {
  public:
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    core::ActionCustomizationManager customizationManager{store, "/nonexistent/icons"};
    core::ActionBindingStore bindingStore{store};
    core::ActionList list;
    std::vector<core::ActionGroupDef> groupDefs;
    std::map<std::string, std::vector<std::string>, std::less<>> membersByGroup;

    DropCatalogue() {
        for (int g = 0; g < 50; ++g) {
            const auto groupID = "vgroup." + std::to_string(10000000 + g);
            list.push_back(std::make_shared<DropBenchAction>(groupID, Chrome::Fields{.rowStyle = Chrome::RowStyle::actionGroup}));
            core::ActionGroupDef def{groupID, "Group " + std::to_string(g), "folder", {}};
            for (int m = 0; m < 20; ++m) {
                const auto id = "member." + std::to_string(g) + "." + std::to_string(m);
                list.push_back(std::make_shared<DropBenchAction>(id, Chrome::Fields{}));
                def.memberActionIDs.push_back(id);
            }
            // Copied before the next line moves `def` away, after which its member list could no
            // longer be relied on.
            membersByGroup[groupID] = def.memberActionIDs;
            groupDefs.push_back(std::move(def));
        }
        // The user groups have filled 50 × 21 = 1,050 entries by now. The packages add 100 × 20
        // commands and 50 group actions, which brings the list to 3,100.
        for (int p = 0; p < 100; ++p) {
            const auto package = "package" + std::to_string(p);
            const auto badge = Chrome::Badge::extensionPkg("Package " + std::to_string(p));
            // An odd package opens its commands from a group action named like them.
            const bool grouped = p % 2 == 1;
            if (grouped) {
                list.push_back(std::make_shared<DropBenchAction>(
                    package, Chrome::Fields{.badge = badge,
                                            .popupBehavior = Chrome::PopupBehavior::showSubActions,
                                            .source = Chrome::Source::extensionPkg(package)}));
            }
            for (int c = 0; c < 20; ++c) {
                const auto id = package + ".command" + std::to_string(c);
                list.push_back(std::make_shared<DropBenchAction>(
                    id, Chrome::Fields{.badge = badge, .source = Chrome::Source::extensionPkg(package)}));
                if (grouped) membersByGroup[package].push_back(id);
            }
        }
        // Each name carries the entry's own index, since the size is read before the push: from
        // builtin.plain3100 to builtin.plain4999. The benchmarks below name rows by these numbers,
        // so a new total must be carried over to them.
        while (list.size() < 5000) {
            list.push_back(std::make_shared<DropBenchAction>("builtin.plain" + std::to_string(list.size()), Chrome::Fields{}));
        }
    }

    const core::ActionList& actions() const override { return list; }
    const std::vector<core::ActionGroupDef>& groups() const override { return groupDefs; }
    const core::ActionCustomizationManager& customizations() const override { return customizationManager; }
    // The interface wants a mutable store from a const method. The cast is valid because the
    // member isn't const and DropOutline holds the catalogue as a non-const object.
    core::ActionBindingStore& bindings() const override { return const_cast<core::ActionBindingStore&>(bindingStore); }
    core::ActionList presetActions() const override { return {}; }
    bool isEligibleForGrouping(const std::string&) const override { return true; }
    std::vector<core::Subscription> observeChanges(std::function<void()>) const override { return {}; }

    // Planning makes no call; the drop is never carried out here.
    const core::ActionList& arrangedActions() const override { return list; }
    std::vector<std::string> memberActionIDs(const std::string& id) const override {
        const auto found = membersByGroup.find(id);
        return found == membersByGroup.end() ? std::vector<std::string>{} : found->second;
    }
    void setExtensionGroupMemberOrder(const std::string&, const std::vector<std::string>&) override {}
    void addToGroup(const std::string&, const std::string&, std::optional<std::ptrdiff_t>) override {}
    void removeFromGroup(const std::string&, const std::string&) override {}
    std::optional<std::string> createGroup(const std::string&, const std::string&, const std::vector<std::string>&) override {
        return std::nullopt;
    }
    bool moveActions(const std::set<std::size_t>&, std::size_t) override { return false; }
    void ungroup(const std::string&) override {}
};

// The coordinator comes last because it is built with the catalogue and the state; members are
// destroyed in reverse, so it also goes before them.
struct DropOutline {
    core::ScopedMainQueue queue;
    DropCatalogue catalogue;
    app::OwnedActionsPageState state;
    // `later` runs its task on the spot, since no event loop runs here to pick it up afterwards.
    app::ActionsOutlineCoordinator coordinator{
        {.catalog = catalogue, .state = state.state, .later = [](auto task) { task(); }, .arranging = &catalogue}};

    DropOutline() { coordinator.rebuildTree(); }

    // Searches the top-level rows only; a row inside a group gives null. The node belongs to this
    // outline's tree, so the pointer must not be used after the outline is gone.
    const app::OutlineNode* root(const std::string& id) const {
        for (const auto& node : coordinator.rootNodes()) {
            if (node->id == id) return node.get();
        }
        return nullptr;
    }
};

// Adds up id lengths so that each top-level node and its direct children are really read;
// DoNotOptimize keeps the compiler from removing the walk.
void BM_WalkTree(benchmark::State& state) {
    DropOutline outline;
    for (auto _ : state) {
        std::size_t sum = 0;
        for (const auto& node : outline.coordinator.rootNodes()) {
            sum += node->id.size();
            for (const auto& child : node->children) sum += child->id.size();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WalkTree)->Unit(benchmark::kMicrosecond);

// Builds an outline of its own and takes only the id from `row`, which belongs to the caller's.
// With a null `row`, `index` is a place among the top-level rows; otherwise it is a place among
// the row's children, or -1 for the row itself.
void runDrop(benchmark::State& state, const std::vector<std::string>& dragged, const app::OutlineNode* row, int index) {
    DropOutline outline;
    // The rows live in the outline's tree: find them there, not in this one.
    const app::OutlineNode* target = row ? outline.root(row->id) : nullptr;
    if (row && !target) {
        state.SkipWithError("no such row");
        return;
    }
    for (auto _ : state) {
        auto plan = outline.coordinator.validateDrop(dragged, {target, index});
        if (!plan) {
            // A refused drop may return early and would give a misleading time, so it counts as an
            // error. SkipWithError doesn't leave the function; the return does.
            state.SkipWithError("the drop was refused");
            return;
        }
        benchmark::DoNotOptimize(plan);
    }
}

// Uses the last two entries of the list; -1 drops onto the row instead of between rows.
void BM_DropOntoLastAction(benchmark::State& state) {
    DropOutline shape;
    runDrop(state, {"builtin.plain4998"}, shape.root("builtin.plain4999"), -1);
}
BENCHMARK(BM_DropOntoLastAction)->Unit(benchmark::kMicrosecond);

// Groups and members count from 0, so 49 and 19 are the last of each. An index equal to `roots`
// would be the very end; `roots - 2` leaves two rows below the gap.
void BM_DropMemberOutNearTheEnd(benchmark::State& state) {
    DropOutline shape;
    const auto roots = static_cast<int>(shape.coordinator.rootNodes().size());
    runDrop(state, {"member.49.19"}, nullptr, roots - 2);
}
BENCHMARK(BM_DropMemberOutNearTheEnd)->Unit(benchmark::kMicrosecond);

void BM_MoveLastGroupNearTheEnd(benchmark::State& state) {
    DropOutline shape;
    const auto roots = static_cast<int>(shape.coordinator.rootNodes().size());
    runDrop(state, {"vgroup.10000049"}, nullptr, roots - 2);
}
BENCHMARK(BM_MoveLastGroupNearTheEnd)->Unit(benchmark::kMicrosecond);

// No row has to be looked up, since a null row with index 0 is the top. The loop names 4980 to
// 4999, the list's last 20 entries.
void BM_MoveLastTwentyActionsToTheTop(benchmark::State& state) {
    std::vector<std::string> selection;
    for (int i = 4980; i < 5000; ++i) selection.push_back("builtin.plain" + std::to_string(i));
    runDrop(state, selection, nullptr, 0);
}
BENCHMARK(BM_MoveLastTwentyActionsToTheTop)->Unit(benchmark::kMicrosecond);

void BM_ReorderLastPackageCommand(benchmark::State& state) {
    DropOutline shape;
    const auto* group = shape.root("package99");
    // Package 99 is odd, so it should have a group row. Index 20 below is the end only if the
    // children fill places 0 to 19; the drop then takes command0 from first to last.
    if (!group || group->children.size() != 20) {
        state.SkipWithError("the last package shows no group of 20");
        return;
    }
    runDrop(state, {"package99.command0"}, group, 20);
}
BENCHMARK(BM_ReorderLastPackageCommand)->Unit(benchmark::kMicrosecond);


}  // namespace

BENCHMARK_MAIN();
