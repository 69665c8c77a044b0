// Inline results, from prewarm to the result the bar reads, each against its floor in the same
// run: the calculator's prewarm against `CalculateAction::evaluateSynchronously` of the same
// text (goal <= 2x), and an inline JavaScript action's prewarm (worker, host run, delivery on
// the main queue) against a bare host run of the same script on the calling thread (goal <=
// 1.2x). Every iteration prewarms afresh: the memo is cleared, so nothing is served from it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "Core/Actions/Builtin/CalculateAction.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/SystemPaths.hpp"
#include "Core/System/WaitingMainQueue.hpp"
#include "QuorinAction/Inline/InlineResultEvaluator.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptAction.hpp"
#include "QuorinAction/Runtimes/JavaScript/VelloqJSHost.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* expression = "12*(3+4)-5/2";
constexpr const char* script = "function action(s) { return s.toUpperCase(); }";

using WaitingMainQueue = core::WaitingMainQueue;

core::ActionContext contextFor(const std::string& text) {
    core::ActionContext context;
    context.selection.text = text;
    return context;
}

/// A home of its own for the outputs folder, removed at the process's end.
struct Home {
    Home() {
        std::string pattern = (fs::temp_directory_path() / "velloq-inline-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Home() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    fs::path path;
};

app::JavaScriptRunServices services() {
    static const Home home;
    return {.paths = core::SystemPaths::under(home.path)};
}

void BM_CalculatorPrewarm(benchmark::State& state) {
    const auto queue = std::make_shared<WaitingMainQueue>();
    core::MainQueue::install(queue);
    const auto evaluator = app::InlineResultEvaluator::make(core::Clock::system());
    const core::ActionPtr calculator = std::make_shared<core::CalculateAction>();
    const auto context = contextFor(expression);
    const auto hash = app::InlineResultEvaluating::textHash(expression);
    for (auto _ : state) {
        evaluator->clearPrewarmed();
        evaluator->prewarm({calculator}, context);
        benchmark::DoNotOptimize(evaluator->prewarmedResult(*calculator, hash));
    }
    core::MainQueue::install(nullptr);
}
BENCHMARK(BM_CalculatorPrewarm)->Unit(benchmark::kMicrosecond);

void BM_CalculatorEvaluate(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(core::CalculateAction::evaluateSynchronously(expression));
}
BENCHMARK(BM_CalculatorEvaluate)->Unit(benchmark::kMicrosecond);

void BM_InlineScriptPrewarm(benchmark::State& state) {
    const auto queue = std::make_shared<WaitingMainQueue>();
    core::MainQueue::install(queue);
    const auto evaluator = app::InlineResultEvaluator::make(core::Clock::system());
    const core::ActionPtr action = std::make_shared<app::JavaScriptAction>(
        services(), app::JavaScriptAction::Definition{.id = "bench.inline",
                                                      .title = "Upper",
                                                      .scriptCode = script,
                                                      .chrome = core::ActionChrome({.isInlineResult = true})});
    const auto context = contextFor("abc");
    const auto hash = app::InlineResultEvaluating::textHash("abc");
    for (auto _ : state) {
        evaluator->clearPrewarmed();
        evaluator->prewarm({action}, context);
        queue->runUntil([&] { return evaluator->prewarmedResult(*action, hash).has_value(); });
    }
    core::MainQueue::install(nullptr);
}
BENCHMARK(BM_InlineScriptPrewarm)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_BareHostRun(benchmark::State& state) {
    const app::VelloqJSHost host(app::JavaScriptAction::hostEnvironment(services()));
    app::VelloqJSHost::Request request{"bench.inline", script};
    request.context = contextFor("abc");
    request.timeout = app::InlineResultEvaluator::prewarmTimeout;
    for (auto _ : state) benchmark::DoNotOptimize(host.run(request));
}
BENCHMARK(BM_BareHostRun)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
