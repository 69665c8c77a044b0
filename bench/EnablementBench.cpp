// What building the bar costs on a large selection: the enablement test of many pattern actions,
// and finding every match of a pattern in the selection.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/Actions/ActionVisibility.hpp"
#include "Core/Actions/ActionWithRules.hpp"
#include "Core/System/Regex.hpp"

namespace {

using namespace core;

// Prose with numbers and line breaks, `bytes` long.
std::string selectionOf(std::size_t bytes) {
    static const char* const kWords[] = {"the",   "quick", "brown", "fox",    "jumps", "over", "lazy",
                                         "dog",   "and",   "then",  "writes", "code",  "for",  "velloq",
                                         "while", "it",    "reads", "notes",  "about", "räume"};
    std::string text;
    text.reserve(bytes + 16);
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += kWords[(i * 7 + i / 3) % std::size(kWords)];
        text += i % 13 == 12 ? "\n" : i % 17 == 5 ? " 2024, " : " ";
    }
    text.resize(bytes);
    return text;
}

// Fifty rules of the kinds extensions and custom actions declare. Most say what the whole
// selection must be, and fail at its first characters; `anywhere` of them look for a word
// anywhere in it, which costs a search through the whole selection each.
std::vector<ExtensionActionRules> patternRules(int anywhere) {
    const std::vector<std::string> whole = {
        "^https?://\\S+$",
        "^[\\w.+-]+@[\\w-]+\\.[\\w.]+$",
        "^-?\\d+(\\.\\d+)?$",
        "^#?[0-9a-f]{6}$",
        "^[\\d\\s+*/().-]+$",
        "^\\s*[\\[{]",
        "^\\d{4}-\\d{2}-\\d{2}",
        "^[A-Z]{3}\\s?\\d",
        "^(\\+\\d{1,3})?[\\s\\d-]{7,}$",
        "^.{1,280}$",
    };
    const std::vector<std::string> somewhere = {"\\bTODO\\b", "invoice"};
    std::vector<ExtensionActionRules> rules;
    for (int i = 0; rules.size() < 50; ++i) {
        const auto& base = i < anywhere ? somewhere[i % somewhere.size()] : whole[i % whole.size()];
        // A comment makes every pattern its own, as fifty installed actions would be.
        ActionRequirements requirements;
        requirements.regex = base + "(?#" + std::to_string(i) + ")";
        rules.push_back(ExtensionActionRules{requirements, std::nullopt, std::nullopt});
    }
    return rules;
}

// One selection: its context is prepared once, then every action is tested with it. Arguments:
// the selection's size, and how many of the patterns search anywhere in it.
void BM_EnablementOfFiftyPatternActions(benchmark::State& state) {
    const auto rules = patternRules(static_cast<int>(state.range(1)));
    ActionContext context;
    context.selection.text = selectionOf(static_cast<std::size_t>(state.range(0)));
    int enabled = 0;
    for (auto _ : state) {
        ActionVisibility::prepare(context);
        for (const auto& rule : rules) enabled += rule.isEnabled(context) ? 1 : 0;
    }
    benchmark::DoNotOptimize(enabled);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EnablementOfFiftyPatternActions)
    ->ArgsProduct({{1 << 10, 1 << 20, 10 << 20}, {0, 5}})
    ->Unit(benchmark::kMillisecond);

// The same without a prepared context: each action that searches converts the selection itself.
void BM_EnablementOfFiftyPatternActionsUnprepared(benchmark::State& state) {
    const auto rules = patternRules(static_cast<int>(state.range(1)));
    ActionContext context;
    context.selection.text = selectionOf(static_cast<std::size_t>(state.range(0)));
    int enabled = 0;
    for (auto _ : state) {
        for (const auto& rule : rules) enabled += rule.isEnabled(context) ? 1 : 0;
    }
    benchmark::DoNotOptimize(enabled);
}
BENCHMARK(BM_EnablementOfFiftyPatternActionsUnprepared)
    ->ArgsProduct({{1 << 10, 1 << 20, 10 << 20}, {0}})
    ->Unit(benchmark::kMillisecond);

// Every word of the selection, with its offsets: linear in the text. Without a time limit, which
// covers the whole search and would end the scan of 10 MB early.
void BM_AllMatchesOfWords(benchmark::State& state) {
    const auto regex = Regex::make("\\w+", {.timeLimit = 0});
    const auto text = selectionOf(static_cast<std::size_t>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) found += regex->allMatches(text).size();
    benchmark::DoNotOptimize(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AllMatchesOfWords)->Arg(128 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// One word that is rare in the selection: the scan and the offsets without two million results
// to store, whose memory dominates the case above at 10 MB.
void BM_AllMatchesOfOneWord(benchmark::State& state) {
    const auto regex = Regex::make("velloq", {.timeLimit = 0});
    const auto text = selectionOf(static_cast<std::size_t>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) found += regex->allMatches(text).size();
    benchmark::DoNotOptimize(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AllMatchesOfOneWord)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
