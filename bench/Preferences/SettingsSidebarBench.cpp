// A keystroke in the Settings sidebar's search (filtering, grouping and resetting the list
// model) with 500 extension packages and 100 built-in actions, against one pass of the row
// matching over the same rows, in the same run. Goals: a keystroke at most 2 ms and at most 1.5
// times the matching pass.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "QuorinAction/UI/Preferences/ItemModels/SidebarItemModel.hpp"
#include "QuorinAction/UI/Preferences/Model/PreferencesPages.hpp"

namespace {

using app::SettingsPage;
using app::SettingsSidebarRow;

struct Rows {
    std::vector<SettingsSidebarRow> system = app::PreferencesPages::systemRows();
    std::vector<SettingsSidebarRow> extension;

    Rows() {
        const auto icon = SettingsSidebarRow::Bare{core::ActionIcon::symbol("bolt.fill")};
        for (int i = 0; i < 100; ++i) {
            const auto id = "builtin.action" + std::to_string(i);
            extension.push_back({SettingsPage::builtinAction(id), "Built-in Action " + std::to_string(i),
                                 {"transform", "text", id}, icon});
        }
        for (int i = 0; i < 500; ++i) {
            const auto id = "com.example.package" + std::to_string(i);
            extension.push_back({SettingsPage::extensionPackage(id), "Package " + std::to_string(i),
                                 {"Look Up " + std::to_string(i), "Send " + std::to_string(i), "lookup", id}, icon});
        }
        extension = app::SettingsSidebarOrder::sorted(std::move(extension));
    }
};

// The texts a user types, one keystroke after another.
const std::vector<std::string> queries = {"p", "pa", "pac", "pack", "packa", "package 4", "package 42", "look up 4"};

void BM_SidebarKeystroke(benchmark::State& state) {
    const Rows rows;
    app::SidebarItemModel model;
    std::size_t next = 0;
    for (auto _ : state) {
        model.setRows(rows.system, rows.extension, queries[next++ % queries.size()]);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_SidebarKeystroke)->Unit(benchmark::kMicrosecond);

void BM_MatchesPass(benchmark::State& state) {
    const Rows rows;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& query = queries[next++ % queries.size()];
        std::size_t found = 0;
        for (const auto& row : rows.system) found += row.matches(query) ? 1 : 0;
        for (const auto& row : rows.extension) found += row.matches(query) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_MatchesPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
