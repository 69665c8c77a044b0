// A synchronous one-line script through the host (gate, thread, fresh context, time limit,
// bridge, preludes, result mapping) against creating a bare context, evaluating the same line and
// releasing it. The first run's library load is printed apart: it happens once per process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "QuorinAction/Runtimes/JavaScript/JavaScriptCoreLibrary.hpp"
#include "QuorinAction/Runtimes/JavaScript/ScriptValues.hpp"
#include "QuorinAction/Runtimes/JavaScript/VelloqJSHost.hpp"

namespace {

constexpr const char* line = "return selection.toUpperCase();";

void BM_HostRun(benchmark::State& state) {
    const app::VelloqJSHost host({"/tmp", nullptr});
    app::VelloqJSHost::Request request{"bench", line};
    request.context.selection.text = "abc";
    request.pasteboardContent = app::VelloqJSHost::PasteboardContent{};
    for (auto _ : state) benchmark::DoNotOptimize(host.run(request));
}
BENCHMARK(BM_HostRun)->Unit(benchmark::kMicrosecond);

void BM_BareContext(benchmark::State& state) {
    const auto& js = app::JavaScriptCoreLibrary::shared();
    for (auto _ : state) {
        JSContextGroupRef group = js.JSContextGroupCreate();
        JSGlobalContextRef context = js.JSGlobalContextCreateInGroup(group, nullptr);
        const app::ScriptValues values(js, context);
        values.set(values.global(), "selection", values.string("abc"));
        benchmark::DoNotOptimize(
            values.text(values.evaluate("(function() { " + std::string(line) + " })()", nullptr)));
        js.JSGlobalContextRelease(context);
        js.JSContextGroupRelease(group);
    }
}
BENCHMARK(BM_BareContext)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    app::JavaScriptCoreLibrary::shared();
    std::printf(
        "JavaScriptCore library load (first run only): %.2f ms\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
