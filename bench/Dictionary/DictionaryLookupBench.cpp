// Define's lookup in GCIDE (dict-gcide, about 200,000 head words): a warm lookup, index read
// before, against `grep -m1` of the same head word in the same index file, in the same run; the
// goal is at most 0.2 of grep's time (a binary search, not a scan). And the first lookup of a
// new dictionary, its index read included: the goal is at most 50 ms. And what reading the two
// indexes Debian installs costs: the time, and the heap they hold for as long as they are open;
// and a lookup in the index alone.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Extensions/ShellProcessRunner.hpp"
#include "QuorinAction/Dictionary/DictdIndex.hpp"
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

// The index's part of a lookup alone: a word in the file's order, one with many entries, one
// that lies out of it (dictd sorts ignoring spaces) and one that is not there.
void BM_GcideIndexFind(benchmark::State& state) {
    if (!haveGcide(state)) return;
    const auto index = app::DictdIndex::read(kIndex, "gcide");
    const char* const words[] = {"quixotic", "house", "In the end", "xqzvbnonword"};
    std::size_t next = 0;
    for (auto _ : state) benchmark::DoNotOptimize(index.find(words[next++ % std::size(words)]));
}
BENCHMARK(BM_GcideIndexFind)->Unit(benchmark::kMicrosecond);

std::size_t heapInUse() {
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_InstalledIndexesRead(benchmark::State& state) {
    const std::vector<fs::path> files = {"/usr/share/dictd/gcide.index", "/usr/share/dictd/wn.index"};
    for (const auto& file : files) {
        if (!fs::exists(file)) {
            state.SkipWithError("dict-gcide and dict-wn are not installed");
            return;
        }
    }
    std::size_t held = 0;
    for (auto _ : state) {
        std::vector<std::optional<app::DictdIndex>> indexes(files.size());
        const auto before = heapInUse();
        for (std::size_t i = 0; i < files.size(); ++i) indexes[i].emplace(app::DictdIndex::read(files[i], files[i].stem().string()));
        held = heapInUse() - before;
        benchmark::DoNotOptimize(indexes);
    }
    state.counters["held_KiB"] = static_cast<double>(held) / 1024.0;
}
BENCHMARK(BM_InstalledIndexesRead)->Unit(benchmark::kMillisecond);

}  // namespace
