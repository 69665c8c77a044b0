// What building the bar costs on a large selection: the enablement test of many pattern actions,
// and finding every match of a pattern in the selection.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/Actions/ActionRegistry.hpp"
#include "Core/Actions/ActionVisibility.hpp"
#include "Core/Actions/ActionWithRules.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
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

// An installed action with its rules, as the bar's registry tests it.
class RuleAction final : public Action {
  public:
    RuleAction(std::string id, ExtensionActionRules rules) : id_(std::move(id)), rules_(std::move(rules)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    ActionIcon icon() const override { return ActionIcon::symbol("star"); }
    bool isEnabled(const ActionContext& context) const override { return rules_.isEnabled(context); }
    ActionResult perform(const ActionContext&) const override { return result::None{}; }

  private:
    std::string id_;
    ExtensionActionRules rules_;
};

// The bar's question as the popup asks it: the registry's available actions for a selection
// nobody prepared, with `rules` as installed actions.
struct Bar {
    ScopedMainQueue mainQueue;
    DefaultSettingsStore settings{std::make_shared<InMemorySettingsBackend>()};
    ActionRegistry registry{settings, {}, [](const Action&) { return false; }};

    explicit Bar(const std::vector<ExtensionActionRules>& rules) {
        ActionList actions;
        for (std::size_t i = 0; i < rules.size(); ++i) {
            actions.push_back(std::make_shared<RuleAction>("com.example.rule" + std::to_string(i), rules[i]));
        }
        registry.registerBuiltIns(actions);
    }
};

// Fifty pattern actions through the registry. Arguments: the selection's size, and how many of
// the patterns search anywhere in it.
void BM_BarEnablementOfFiftyPatternActions(benchmark::State& state) {
    Bar bar(patternRules(static_cast<int>(state.range(1))));
    ActionContext context;
    context.selection.text = selectionOf(static_cast<std::size_t>(state.range(0)));
    std::size_t shown = 0;
    for (auto _ : state) shown += bar.registry.availableActions(context).size();
    benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_BarEnablementOfFiftyPatternActions)
    ->ArgsProduct({{1 << 20, 10 << 20}, {5}})
    ->Unit(benchmark::kMillisecond);

// The floor of the case above, in the same run: the selection converted once and each pattern
// that searches anywhere run over it once, nothing else.
void BM_FloorOfFivePatternsAnywhere(benchmark::State& state) {
    std::vector<Regex> patterns;
    for (const auto& rule : patternRules(5)) {
        if (patterns.size() == 5) break;
        patterns.push_back(*Regex::cached(*rule.requirements->regex,
                                          RegexOptions{.caseInsensitive = true, .dotMatchesLineSeparators = true}));
    }
    const auto text = selectionOf(static_cast<std::size_t>(state.range(0)));
    int found = 0;
    for (auto _ : state) {
        const RegexInput input(text);
        for (const auto& pattern : patterns) found += pattern.matches(input) ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_FloorOfFivePatternsAnywhere)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Many installed actions on a 1 KB selection: each with a pattern of its own (argument 1), or
// the same fifty patterns repeated, the reference (argument 0). Each pattern is compiled once
// for the process, as long as the pattern table holds them all.
void BM_BarEnablementOfManyPatterns(benchmark::State& state) {
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    const bool distinct = state.range(1) != 0;
    std::vector<ExtensionActionRules> rules;
    for (std::size_t i = 0; i < count; ++i) {
        ActionRequirements requirements;
        requirements.regex = "^word" + std::to_string(distinct ? i : i % 50) + "\\b";
        rules.push_back(ExtensionActionRules{requirements, std::nullopt, std::nullopt});
    }
    Bar bar(rules);
    ActionContext context;
    context.selection.text = selectionOf(1 << 10);
    std::size_t shown = bar.registry.availableActions(context).size();  // compiled once, as in use
    for (auto _ : state) shown += bar.registry.availableActions(context).size();
    benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_BarEnablementOfManyPatterns)->Args({5000, 1})->Args({5000, 0})->Unit(benchmark::kMillisecond);

}  // namespace
