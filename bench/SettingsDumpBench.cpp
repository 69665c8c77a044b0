// What dumping the settings costs: every catalogue key's value and metadata read from a settings
// file where each has been written, against one parse of the metadata entry (the reference: a
// dump that parses it once costs at least that).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/SettingsCatalog.hpp"
#include "Core/Settings/SettingsSnapshotter.hpp"
#include "Core/System/UserDefaults.hpp"

namespace {

using namespace core;
namespace fs = std::filesystem;

struct WrittenSettings {
    fs::path folder = fs::temp_directory_path() / ("velloq-settings-bench-" + std::to_string(::getpid()));
    std::shared_ptr<UserDefaults> defaults;
    std::unique_ptr<DefaultSettingsStore> store;
    std::vector<AnySettingKey> keys = SettingsCatalog::coreKeys();

    WrittenSettings() {
        fs::create_directories(folder);
        defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
        store = std::make_unique<DefaultSettingsStore>(defaults);
        // Each key written once through the store, so each has its metadata.
        for (const auto& key : keys) {
            if (const auto text = key.readJSON(*store)) key.writeJSON(*text, *store);
        }
    }
    ~WrittenSettings() {
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

void BM_DumpSettings(benchmark::State& state) {
    WrittenSettings settings;
    const auto now = std::chrono::system_clock::now();
    std::size_t withMetadata = 0;
    for (auto _ : state) {
        const auto snapshot = SettingsSnapshotter::capture(*settings.store, settings.keys, "bench", now);
        withMetadata = snapshot.metadata.size();
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["keys"] = static_cast<double>(settings.keys.size());
    state.counters["with_metadata"] = static_cast<double>(withMetadata);
}
BENCHMARK(BM_DumpSettings)->Unit(benchmark::kMicrosecond);

void BM_ParseMetadataOnce(benchmark::State& state) {
    WrittenSettings settings;
    const auto entry = settings.store->backend().data(SettingMetadata::storageKey);
    if (!entry) {
        state.SkipWithError("no metadata entry");
        return;
    }
    for (auto _ : state) {
        auto map = settingMetadataMapFromJson(*json::parse(entry->bytes));
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_ParseMetadataOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
