// What the four built-in actions add to building the bar for a long selection (their enablement
// searches the first 2,000 characters), measured against one pattern scan of the same text; and
// what a word without completions costs against Hunspell's own spelling test of it. Uses the
// system's US English dictionary (hunspell-en-us).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Actions/ActionVisibility.hpp"
#include "Core/System/Regex.hpp"
#include "QuorinAction/BuiltinActions/CompletionAction.hpp"
#include "QuorinAction/BuiltinActions/OpenURLAction.hpp"
#include "QuorinAction/BuiltinActions/RevealInFinderAction.hpp"
#include "QuorinAction/BuiltinActions/SelectionWordScan.hpp"
#include "QuorinAction/BuiltinActions/TranslateAction.hpp"

namespace {

// Prose of 2,000 characters with a link and a path near its end, the worst place for both.
std::string selection() {
    static const char* const kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                                         "and", "then", "writes", "code", "while", "it", "reads", "räume"};
    std::string text;
    for (std::size_t i = 0; text.size() < 1900; ++i) {
        text += kWords[(i * 7 + i / 3) % std::size(kWords)];
        text += i % 13 == 12 ? ".\n" : " ";
    }
    text += " see https://example.com/docs and /usr/share/doc, done.";
    return text;
}

std::shared_ptr<app::SpellDictionary> dictionary() {
    static const auto shared = std::make_shared<app::SpellDictionary>(
        std::vector<std::filesystem::path>{"/usr/share"}, std::vector<std::string>{"en_US"});
    return shared;
}

void BM_OnePatternScan(benchmark::State& state) {
    const auto text = selection();
    const auto regex = core::Regex::make(R"(\bTODO\b)");
    for (auto _ : state) benchmark::DoNotOptimize(regex->allMatches(text));
}
BENCHMARK(BM_OnePatternScan);

// As the catalogue tests them: each selection is prepared once and every action is tested against
// it, the link and path actions sharing one walk over its words. Prepared outside the timing; two
// selections in turn, so nothing found for the previous one is reused.
void BM_FourBuiltinsIsEnabled(benchmark::State& state) {
    std::vector<core::ActionContext> contexts(2);
    for (auto& context : contexts) {
        context.selection.text = selection();
        core::ActionVisibility::prepare(context);
    }
    const auto words = std::make_shared<app::SelectionWordScan>();
    const std::vector<std::shared_ptr<const core::Action>> actions = {
        std::make_shared<const app::OpenURLAction>(words),
        std::make_shared<const app::RevealInFinderAction>(nullptr, words),
        std::make_shared<const app::TranslateAction>(), std::make_shared<const app::CompletionAction>(dictionary())};
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& context = contexts[i++ % contexts.size()];
        for (const auto& action : actions) benchmark::DoNotOptimize(action->isEnabled(context));
    }
}
BENCHMARK(BM_FourBuiltinsIsEnabled);

void BM_HunspellSpell(benchmark::State& state) {
    auto words = dictionary();
    if (!words->isAvailable()) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(words->spell("recieve"));
}
BENCHMARK(BM_HunspellSpell);

// Misspelt words in turn, more than the action keeps, so its cache never answers. Without a
// worker the action looks them up on the calling thread, waiting for them.
void BM_CompletionMiss(benchmark::State& state) {
    const app::CompletionAction action(dictionary());
    if (!dictionary()->isAvailable()) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    const std::string words[] = {"recieve", "xqzt", "wrod", "becuase", "seperate", "occured", "untill", "thier",
                                 "adress", "wierd"};
    static_assert(std::size(words) > app::CompletionAction::keptWords);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(action.fetchCompletions(words[i++ % std::size(words)]));
}
BENCHMARK(BM_CompletionMiss);

}  // namespace
