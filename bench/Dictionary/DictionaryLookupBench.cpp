// Define's lookup in GCIDE (dict-gcide, about 200,000 head words): a warm lookup, index read
// before, against `grep -m1` of the same head word in the same index file, in the same run; the
// goal is at most 0.2 of grep's time (a binary search, not a scan). And the first lookup of a
// new dictionary, its index read included: the goal is at most 50 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "Core/Extensions/ShellProcessRunner.hpp"
#include "QuorinAction/Dictionary/LocalDictionary.hpp"

namespace {

namespace fs = std::filesystem;

// Two thirds down the index: a scan reads most of the file before it.
constexpr const char* kWord = "quixotic";
constexpr const char* kHeadWord = "Quixotic";
const fs::path kIndex = "/usr/share/dictd/gcide.index";

/// A folder with GCIDE alone (links to Debian's files), so no other database is read.
fs::path gcideOnly() {
    static const fs::path folder = [] {
        const auto made = fs::temp_directory_path() / "velloq-bench-gcide";
        fs::create_directories(made);
        for (const char* name : {"gcide.index", "gcide.dict.dz"}) {
            std::error_code ignored;
            fs::create_symlink(fs::path("/usr/share/dictd") / name, made / name, ignored);
        }
        return made;
    }();
    return folder;
}

bool haveGcide(benchmark::State& state) {
    if (fs::exists(kIndex)) return true;
    state.SkipWithError("dict-gcide is not installed");
    return false;
}

void BM_GcideLookup(benchmark::State& state) {
    if (!haveGcide(state)) return;
    app::LocalDictionary dictionary({gcideOnly()});
    if (!dictionary.define(kWord)) {
        state.SkipWithError("GCIDE has no entry for the word");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(dictionary.define(kWord));
}
BENCHMARK(BM_GcideLookup)->Unit(benchmark::kMicrosecond);

void BM_GrepFirstMatchInGcideIndex(benchmark::State& state) {
    if (!haveGcide(state)) return;
    core::ShellProcessRunner runner;
    const core::ProcessRunner::Invocation grep{.executableURL = "/usr/bin/grep",
                                               .arguments = {"-m1", std::string("^") + kHeadWord + "\t", kIndex.string()},
                                               .environment = {{"LC_ALL", "C"}},
                                               .stdinText = std::nullopt,
                                               .timeout = 60.0,
                                               .maxOutputBytes = std::nullopt};
    for (auto _ : state) benchmark::DoNotOptimize(runner.run(grep));
}
BENCHMARK(BM_GrepFirstMatchInGcideIndex)->Unit(benchmark::kMicrosecond);

void BM_GcideFirstLookupAfterStart(benchmark::State& state) {
    if (!haveGcide(state)) return;
    for (auto _ : state) {
        app::LocalDictionary dictionary({gcideOnly()});
        benchmark::DoNotOptimize(dictionary.define(kWord));
    }
}
BENCHMARK(BM_GcideFirstLookupAfterStart)->Unit(benchmark::kMillisecond);

}  // namespace
