// What checking a package costs: the digest of a package of 200 small files (1 MiB in all) and
// of a single large file, both over real files on disk.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"

namespace {

namespace fs = std::filesystem;
using core::ExtensionPackageHashResolver;

/// A package folder made once per process and removed at exit.
struct BenchPackage {
    fs::path root;
    explicit BenchPackage(std::size_t files, std::size_t bytesPerFile) {
        std::string pattern = (fs::temp_directory_path() / "velloq-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        std::ofstream(root / "manifest.json") << R"({"identifier":"bench","name":"Bench","actions":[]})";
        std::string bytes(bytesPerFile, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131 + 7) & 0xFF);
        for (std::size_t i = 0; i < files; ++i) {
            const auto file = root / ("lib" + std::to_string(i % 10)) / ("f" + std::to_string(i) + ".js");
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << bytes;
        }
    }
    ~BenchPackage() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_PackageDigest200Files1MiB(benchmark::State& state) {
    static const BenchPackage package(200, (1 << 20) / 200);
    for (auto _ : state)
        benchmark::DoNotOptimize(ExtensionPackageHashResolver::currentSchemePackageDigest(package.root / "manifest.json"));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_PackageDigest200Files1MiB)->Unit(benchmark::kMillisecond);

void BM_PackageDigestOne50MiBFile(benchmark::State& state) {
    static const BenchPackage package(1, 50u << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(ExtensionPackageHashResolver::currentSchemePackageDigest(package.root / "manifest.json"));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * (50 << 20));
}
BENCHMARK(BM_PackageDigestOne50MiBFile)->Unit(benchmark::kMillisecond);

}  // namespace
