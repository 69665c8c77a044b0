// What a reload of the extensions folder costs: 200 installed packages (three actions and a
// script each), trusted and unchanged, with the file cache warm. Measures the whole load: scan,
// manifests, digests, trust gate, integrity registration and publication.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"

namespace {

namespace fs = std::filesystem;

class PlainAction final : public core::Action {
  public:
    PlainAction(std::string id, std::string title, core::ActionChrome chrome)
        : id_(std::move(id)), title_(std::move(title)), chrome_(std::move(chrome)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    core::ActionChrome chrome() const override { return chrome_; }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Success{}; }

  private:
    std::string id_;
    std::string title_;
    core::ActionChrome chrome_;
};

class PlainFactory final : public core::ActionFactory {
  public:
    // The package folder is ignored, so no script is opened here. The action's place in the
    // manifest gives its id, and an action without a title takes the package's name.
    core::ActionPtr createAction(const core::ExtensionActionMetadata& metadata, const core::ExtensionMetadata& manifest,
                                 const fs::path&, std::size_t index) const override {
        return std::make_shared<PlainAction>(
            manifest.uniformActionID(index), metadata.title.value_or(manifest.name),
            core::ActionChrome({.badge = core::ActionChrome::Badge::extensionPkg(manifest.name),
                                .source = core::ActionChrome::Source::extensionPkg(manifest.identifier)}));
    }
};

struct BenchFolder {
    fs::path root;
    explicit BenchFolder(int packages) {
        // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
        // mutable string.
        std::string pattern = (fs::temp_directory_path() / "velloq-load-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        for (int p = 0; p < packages; ++p) {
            const auto folder = root / ("pkg" + std::to_string(p));
            fs::create_directories(folder);
            const auto id = "com.bench.pkg" + std::to_string(p);
            // The stream is a temporary, closed and flushed at the end of the statement, so the
            // manifest is complete on disk before any load. In the raw string `\\d` stays as two
            // backslashes, which JSON reads as the regex `^\d+$`.
            std::ofstream(folder / "velloq.json")
                << R"({"identifier":")" << id << R"(","name":"Package )" << p << R"(","version":"1.0.0","actions":[)"
                << R"({"id":"search","title":"Search","url":"https://example.com/?q={text}"},)"
                << R"({"id":"run","title":"Run","script":"run.sh"},)"
                << R"({"id":"other","title":"Other","script":"run.sh","regex":"^\\d+$"}]})";
            std::ofstream(folder / "run.sh") << "#!/bin/sh\nprintf '%s' \"$VELLOQ_TEXT\" | tr a-z A-Z\n";
        }
    }
    ~BenchFolder() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        fs::remove_all(root, ec);
    }
};

void BM_Load200Packages(benchmark::State& state) {
    // Static because the library may call this function several times while settling the iteration
    // count; the packages are written once and removed at process exit.
    static const BenchFolder folder(200);
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings(std::make_shared<core::InMemorySettingsBackend>());
    settings.set(core::SettingKeys::extensionTrustMigrated(), true);
    core::StringMap sources;
    // The keys must equal the identifiers BenchFolder writes: p = 7 gives "com.bench.pkg7" in both
    // places.
    for (int p = 0; p < 200; ++p) sources["com.bench.pkg" + std::to_string(p)] = "package";
    settings.set(core::SettingKeys::extensionSources(), sources);
    core::ExtensionIntegrity integrity;
    core::ExtensionManager manager(integrity);
    manager.setActionFactory(std::make_shared<PlainFactory>());
    // The store is passed by address. It is declared before the manager, so it is destroyed after
    // it; keep that order.
    manager.setSettingsStore(&settings);
    std::size_t registered = 0;
    manager.setOnRegister([&](const core::ActionList& actions) { registered += actions.size(); });

    // Turns the asynchronous load into a blocking one by draining the main queue on this thread
    // until the completion has run. `done` is a local captured by reference, so the loop must not
    // return earlier.
    auto loadOnce = [&] {
        bool done = false;
        manager.loadExtensions(folder.root, [&] { done = true; });
        while (!done) {
            if (mainQueue.drain() == 0) std::this_thread::yield();
        }
    };
    loadOnce();  // first sight records the trust; the cache is warm from here on
    for (auto _ : state) loadOnce();
    // With all 200 packages loaded at three actions each, this reads 600; a lower number means the
    // timing covers less work.
    state.counters["actions"] = double(manager.loadedActions().size());
}
// Wall time, because this thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_Load200Packages)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The worker-thread part of a load alone: listing, manifests, validation, digests, factory.
void BM_Scan200Packages(benchmark::State& state) {
    static const BenchFolder folder(200);
    const core::ExtensionScanServices services{
        .factory = std::make_shared<PlainFactory>(), .makeScriptAction = {}, .customActionServices = nullptr};
    // The scan returns its result directly, so no main queue is needed and the calling thread's
    // CPU time can set the iteration count.
    for (auto _ : state) benchmark::DoNotOptimize(core::ExtensionScanner::scan(folder.root, services));
}
BENCHMARK(BM_Scan200Packages)->Unit(benchmark::kMillisecond);

}  // namespace
