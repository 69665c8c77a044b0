// One palette keystroke: ranking the whole catalogue for the typed query.
#include <benchmark/benchmark.h>

#include <cctype>
#include <random>

#include "Core/Actions/ActionSearch.hpp"

namespace {

class BenchAction final : public core::Action {
  public:
    explicit BenchAction(std::string id) : id_(std::move(id)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::None{}; }

  private:
    std::string id_;
};

std::vector<core::ActionSearchIndex> makeIndex(std::size_t count) {
    static const char* words[] = {"copy",   "paste",  "search", "translate", "summarize", "format", "json",
                                  "upper",  "lower",  "title",  "count",     "words",     "open",   "link",
                                  "notes",  "send",   "mail",   "calendar",  "define",    "explain", "rewrite",
                                  "base64", "encode", "decode", "sort",      "lines",     "reverse", "markdown"};
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> length(2, 4);
    std::vector<core::ActionSearchIndex> index;
    index.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string title;
        for (int w = length(random); w > 0; --w) {
            if (!title.empty()) title += ' ';
            title += words[pick(random)];
        }
        title[0] = static_cast<char>(std::toupper(title[0]));
        const auto id = "com.example.pkg" + std::to_string(i % 50) + ".action" + std::to_string(i);
        auto keywords = core::ActionSearchKeywords::keywords(id, title);
        std::string joined;
        for (const auto& k : keywords) joined += (joined.empty() ? "" : " ") + k;
        index.emplace_back(id, title, joined, std::make_shared<BenchAction>(id), static_cast<std::int64_t>(i % 97),
                           i % 400 == 0 ? "a" + std::to_string(i) : "");
    }
    return index;
}

// One keystroke's search over `state.range(0)` actions: the goal is the 20,000 figure, and the
// 5,000 one its reference in the same run.
void BM_PaletteKeystroke(benchmark::State& state, const char* query) {
    const auto index = makeIndex(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto ranked = core::ActionSearch::search(query, index);
        benchmark::DoNotOptimize(ranked);
    }
}

void BM_PaletteKeystrokeRanks(benchmark::State& state, const char* query) {
    const auto index = makeIndex(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto ranked = core::ActionSearch::rank(query, index);
        benchmark::DoNotOptimize(ranked);
    }
}

BENCHMARK_CAPTURE(BM_PaletteKeystrokeRanks, two_letters, "co")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystrokeRanks, word, "translate")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystrokeRanks, fuzzy, "cpy ln")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystroke, two_letters, "co")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystroke, word, "translate")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystroke, fuzzy, "cpy ln")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystroke, no_match, "zqx")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
