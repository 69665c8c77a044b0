// How long an archive bomb takes to be refused: a 4 MB zip whose one entry unpacks to 4 GiB of
// zeros, as a hostile package might be sent. The refusal must come from the listing, before
// anything is written, well under a second. For scale, the same check of a small honest package.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Core/Extensions/ExtensionArchive.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/System/Error.hpp"

namespace {

namespace fs = std::filesystem;

struct Archives {
    fs::path root;
    fs::path bomb;
    fs::path honest;

    Archives() {
        std::string pattern = (fs::temp_directory_path() / "velloq-bomb-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        bomb = root / "bomb.zip";
        honest = root / "honest.zip";
        // Python's zipfile writes the real thing: true declared sizes (zip64), deflated zeros.
        const std::string script =
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:\n"
            "    with z.open('pkg/zeros', 'w', force_zip64=True) as f:\n"
            "        chunk = bytes(1 << 24)\n"
            "        for _ in range(256): f.write(chunk)\n"
            "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    z.writestr('pkg/velloq.json', '{\"identifier\": \"com.example.pkg\"}')\n"
            "    z.writestr('pkg/run.sh', 'echo hello')\n";
        const auto scriptFile = root / "make.py";
        if (FILE* f = std::fopen(scriptFile.c_str(), "w")) {
            std::fputs(script.c_str(), f);
            std::fclose(f);
        }
        const auto command = "python3 '" + scriptFile.string() + "' '" + bomb.string() + "' '" + honest.string() + "'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("could not write the archives");
    }
    ~Archives() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Archives& archives() {
    static Archives made;
    return made;
}

void BM_ArchiveBombRefused(benchmark::State& state) {
    core::ShellProcessRunner runner;
    const auto staging = archives().root / ".install_staging_bench";
    state.counters["archiveMB"] = double(fs::file_size(archives().bomb)) / 1e6;
    for (auto _ : state) {
        try {
            core::ExtensionArchive::validateZipEntries(runner, archives().bomb, staging);
            state.SkipWithError("the bomb was not refused");
            break;
        } catch (const core::Error&) {
        }
        if (fs::exists(staging)) {
            state.SkipWithError("something was written");
            break;
        }
    }
}
BENCHMARK(BM_ArchiveBombRefused)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HonestArchiveChecked(benchmark::State& state) {
    core::ShellProcessRunner runner;
    const auto staging = archives().root / ".install_staging_bench";
    for (auto _ : state) core::ExtensionArchive::validateZipEntries(runner, archives().honest, staging);
}
BENCHMARK(BM_HonestArchiveChecked)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
