// A synchronous one-line script through the host (gate, thread, fresh context, time limit,
// bridge, preludes, result mapping) against creating a bare context, evaluating the same line and
// releasing it. The first run's library load is printed apart: it happens once per process.
// Both give wall time; their CPU column is the whole process's, as the host evaluates on a worker.
// Then a script's `velloq.fetch` of a loopback URL against `HTTPClient::fetch` of the same URL,
// per request: the script awaits its requests one after another in one run, the client makes
// them one after another on one thread (goal: the script's at most 1.3 times the client's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include <sys/socket.h>

#include "QuorinAction/Network/HTTPClient.hpp"
#include "QuorinAction/Runtimes/JavaScript/FetchDestinationPolicy.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptCoreLibrary.hpp"
#include "QuorinAction/Runtimes/JavaScript/ScriptValues.hpp"
#include "QuorinAction/Runtimes/JavaScript/VelloqJSHost.hpp"
#include "Support/LoopbackHTTPServer.hpp"

namespace {

constexpr const char* line = "return selection.toUpperCase();";

void BM_HostRun(benchmark::State& state) {
    const app::VelloqJSHost host({"/tmp", nullptr});
    app::VelloqJSHost::Request request{"bench", line};
    request.context.selection.text = "abc";
    request.pasteboardContent = app::VelloqJSHost::PasteboardContent{};
    for (auto _ : state) benchmark::DoNotOptimize(host.run(request));
}
BENCHMARK(BM_HostRun)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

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
BENCHMARK(BM_BareContext)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

constexpr int requestsPerRun = 20;

testsupport::LoopbackHTTPServer& server() {
    static testsupport::LoopbackHTTPServer server(
        [](const auto&, auto& connection) { connection.respond(200, "application/json", R"({"answer":42})"); });
    return server;
}

void BM_ScriptFetch(benchmark::State& state) {
    app::VelloqJSHost::Environment environment{"/tmp", nullptr};
    auto policy = std::make_shared<app::FetchDestinationPolicy>(app::FetchDestinationPolicy::standard());
    policy->allowsURL = [](const core::URL&) { return true; };
    policy->allowsAddress = [](const sockaddr&) { return true; };
    environment.fetchPolicy = policy;
    const app::VelloqJSHost host(environment);
    app::VelloqJSHost::Request request{
        "bench", "async function action() { var n = 0; for (var i = 0; i < " + std::to_string(requestsPerRun) +
                     "; i++) { var r = await velloq.fetch('" + server().url("/") +
                     "'); n += r.json().answer; } return n; }"};
    request.isAsync = true;
    request.pasteboardContent = app::VelloqJSHost::PasteboardContent{};
    for (auto _ : state) benchmark::DoNotOptimize(host.run(request));
    state.SetItemsProcessed(state.iterations() * requestsPerRun);
}
BENCHMARK(BM_ScriptFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClientFetch(benchmark::State& state) {
    app::HTTPRequest request;
    request.url = server().url("/");
    for (auto _ : state) {
        for (int i = 0; i < requestsPerRun; ++i) benchmark::DoNotOptimize(app::HTTPClient::fetch(request, 1 << 20));
    }
    state.SetItemsProcessed(state.iterations() * requestsPerRun);
}
BENCHMARK(BM_ClientFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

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
