// A synchronous one-line script through the host (gate, thread, fresh context, time limit,
// bridge, preludes, result mapping) against creating a bare context, evaluating the same line and
// releasing it. The first run's library load is printed apart: it happens once per process.
// Both give wall time; their CPU column is the whole process's, as the host evaluates on a worker.
// Then a script's `velloq.fetch` of a loopback URL against `HTTPClient::fetch` of the same URL:
// the script awaits its requests one after another in one run, the client makes them one after
// another on one thread. The whole run is printed (BM_ScriptFetch against BM_ClientFetch), and so
// is the fetch's own cost (BM_FetchCostPerRequest): a run that fetches N times minus the same run
// fetching nothing, per request, against the client's time per request, both timed in the same
// iteration (goal: the script's at most 1.3 times the client's). Its floor without JavaScript
// (BM_FetchFloorPerRequest) is the same requests through the fetch's own hand-overs alone.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <time.h>

#include <chrono>
#include <cstdio>

#include "QuorinAction/Network/HTTPClient.hpp"
#include "QuorinAction/Runtimes/JavaScript/FetchDestinationPolicy.hpp"
#include "QuorinAction/Runtimes/JavaScript/FetchTaskBox.hpp"
#include "QuorinAction/Runtimes/JavaScript/JSNativeFetch.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptCoreLibrary.hpp"
#include "QuorinAction/Runtimes/JavaScript/RunCompletionQueue.hpp"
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

/// A host whose fetch may reach the loopback server.
app::VelloqJSHost loopbackHost() {
    app::VelloqJSHost::Environment environment{"/tmp", nullptr};
    auto policy = std::make_shared<app::FetchDestinationPolicy>(app::FetchDestinationPolicy::standard());
    policy->allowsURL = [](const core::URL&) { return true; };
    policy->allowsAddress = [](const sockaddr&) { return true; };
    environment.fetchPolicy = policy;
    return app::VelloqJSHost(environment);
}

/// The script awaiting `count` fetches one after another; with none it is otherwise the same run.
app::VelloqJSHost::Request fetchingScript(int count) {
    app::VelloqJSHost::Request request{
        "bench", "async function action() { var n = 0; for (var i = 0; i < " + std::to_string(count) +
                     "; i++) { var r = await velloq.fetch('" + server().url("/") +
                     "'); n += r.json().answer; } return n; }"};
    request.isAsync = true;
    request.pasteboardContent = app::VelloqJSHost::PasteboardContent{};
    return request;
}

void BM_ScriptFetch(benchmark::State& state) {
    const auto host = loopbackHost();
    const auto request = fetchingScript(requestsPerRun);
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

/// The process's CPU time: the script's threads, the workers and the server's alike.
std::chrono::nanoseconds processCPU() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Each iteration: the fetching run, the same run without fetches, then the client's requests.
// Time is the whole iteration; the counters are per request, in microseconds: "script" the
// fetching run less the empty one, "client" the client's, "ratio" the first over the second,
// and the same in the process's CPU time ("... cpu"), which a loaded machine disturbs less.
void BM_FetchCostPerRequest(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto host = loopbackHost();
    const auto fetching = fetchingScript(requestsPerRun);
    const auto empty = fetchingScript(0);
    app::HTTPRequest request;
    request.url = server().url("/");
    Clock::duration script{}, client{};
    std::chrono::nanoseconds scriptCPU{}, clientCPU{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto startCPU = processCPU();
        benchmark::DoNotOptimize(host.run(fetching));
        const auto fetched = Clock::now();
        const auto fetchedCPU = processCPU();
        benchmark::DoNotOptimize(host.run(empty));
        const auto ran = Clock::now();
        const auto ranCPU = processCPU();
        for (int i = 0; i < requestsPerRun; ++i)
            benchmark::DoNotOptimize(app::HTTPClient::fetch(request, 1 << 20));
        const auto done = Clock::now();
        const auto doneCPU = processCPU();
        script += (fetched - start) - (ran - fetched);
        client += done - ran;
        scriptCPU += (fetchedCPU - startCPU) - (ranCPU - fetchedCPU);
        clientCPU += doneCPU - ranCPU;
    }
    const auto perRequest = [&](auto total) {
        return std::chrono::duration<double, std::micro>(total).count() /
               static_cast<double>(state.iterations() * requestsPerRun);
    };
    state.counters["script"] = perRequest(script);
    state.counters["client"] = perRequest(client);
    state.counters["ratio"] = perRequest(script) / perRequest(client);
    state.counters["script cpu"] = perRequest(scriptCPU);
    state.counters["client cpu"] = perRequest(clientCPU);
    state.counters["ratio cpu"] = perRequest(scriptCPU) / perRequest(clientCPU);
}
BENCHMARK(BM_FetchCostPerRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A request as a script's fetch makes it (no time limit of its own, the body capped, never
/// through a proxy, every address checked).
app::HTTPRequest scriptRequest(const app::FetchDestinationPolicy& policy) {
    app::HTTPRequest request;
    request.url = server().url("/");
    request.connectTimeout = std::chrono::hours(24 * 365);
    request.idleTimeout = std::chrono::hours(24 * 365);
    request.maxBodyBytes = app::JSNativeFetch::maxBodyBytes;
    request.noProxy = true;
    request.allowsAddress = policy.allowsAddress;
    request.pinnedAddresses = policy.pinnedAddresses;
    return request;
}

// The floor under BM_FetchCostPerRequest: the fetch's own machinery without JavaScript. Each
// request is started, handed on and answered as a script's is, and the waiting thread takes the
// answer from the run's queue; the client's requests follow in the same iteration. Argument 0:
// the only request in flight, made on the waiting thread (a script awaiting one fetch at a
// time); 1: made on a fetch worker and posted back (several in flight). Counters as there, per
// request in microseconds: "floor", "client" and "ratio".
void BM_FetchFloorPerRequest(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const bool onWorker = state.range(0) != 0;
    auto policy = std::make_shared<app::FetchDestinationPolicy>(app::FetchDestinationPolicy::standard());
    policy->allowsURL = [](const core::URL&) { return true; };
    policy->allowsAddress = [](const sockaddr&) { return true; };
    app::JSNativeFetch::Channel channel;
    channel.tasks = std::make_shared<app::FetchTaskBox>();
    channel.completions = std::make_shared<app::RunCompletionQueue>();
    channel.policy = policy;
    const auto request = scriptRequest(*policy);
    app::HTTPRequest clientRequest;
    clientRequest.url = server().url("/");
    Clock::duration machinery{}, client{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < requestsPerRun; ++i) {
            bool answered = false;
            app::JSNativeFetch::start(channel, request, [&](const app::JSNativeFetch::Outcome& outcome) {
                benchmark::DoNotOptimize(outcome.body.size());
                answered = true;
            });
            if (onWorker) {
                app::JSNativeFetch::release(channel);
            } else {
                app::JSNativeFetch::dispatch(channel, Clock::now() + std::chrono::minutes(2));
            }
            while (!answered) channel.completions->runOne(std::chrono::milliseconds(50));
        }
        const auto fetched = Clock::now();
        for (int i = 0; i < requestsPerRun; ++i)
            benchmark::DoNotOptimize(app::HTTPClient::fetch(clientRequest, 1 << 20));
        const auto done = Clock::now();
        machinery += fetched - start;
        client += done - fetched;
    }
    channel.tasks->finish();
    channel.completions->close();
    const auto perRequest = [&](auto total) {
        return std::chrono::duration<double, std::micro>(total).count() /
               static_cast<double>(state.iterations() * requestsPerRun);
    };
    state.counters["floor"] = perRequest(machinery);
    state.counters["client"] = perRequest(client);
    state.counters["ratio"] = perRequest(machinery) / perRequest(client);
}
BENCHMARK(BM_FetchFloorPerRequest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
