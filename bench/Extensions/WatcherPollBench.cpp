// One watcher poll (the folder's snapshot) over 500 files in 50 packages, against the floor of
// the same walk: listing each folder and lstat of every entry, nothing kept. Goal: <= 1.5x.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QuorinAction/Extensions/ExtensionsSnapshot.hpp"

namespace {

namespace fs = std::filesystem;

/// 50 package folders of 10 files each, made once per process and removed at its end.
struct Folder {
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "velloq-watch-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        for (int package = 0; package < 50; ++package) {
            const auto dir = root / ("pkg" + std::to_string(package));
            fs::create_directories(dir);
            for (int file = 0; file < 10; ++file) std::ofstream(dir / ("f" + std::to_string(file) + ".js")) << "x";
        }
    }
    ~Folder() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    fs::path root;
};

const fs::path& extensionsFolder() {
    static const Folder folder;
    return folder.root;
}

/// Lists and lstats every entry, recursing into folders.
std::size_t plainWalk(const std::string& path) {
    std::size_t seen = 0;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return 0;
    while (const auto* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const auto child = path + "/" + name;
        struct stat info {};
        if (::lstat(child.c_str(), &info) != 0) continue;
        ++seen;
        if (S_ISDIR(info.st_mode)) seen += plainWalk(child);
    }
    ::closedir(dir);
    return seen;
}

void BM_WatcherPoll(benchmark::State& state) {
    const auto& folder = extensionsFolder();
    for (auto _ : state) benchmark::DoNotOptimize(app::ExtensionsSnapshot::build(folder));
}
BENCHMARK(BM_WatcherPoll);

void BM_PlainLstatWalk(benchmark::State& state) {
    const auto path = extensionsFolder().string();
    for (auto _ : state) benchmark::DoNotOptimize(plainWalk(path));
}
BENCHMARK(BM_PlainLstatWalk);

}  // namespace

BENCHMARK_MAIN();
