// One palette keystroke: ranking the whole catalogue for the typed query, and the palette's
// whole keystroke up to the rows in view laid out, over the same index in the same run.
#include <benchmark/benchmark.h>

#include <cctype>
#include <random>

#include "Core/Actions/ActionSearch.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteListLayout.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteRows.hpp"
#include "QuorinAction/UI/Popup/Model/PopupSearchModel.hpp"

namespace {

// Takes its id, title and chrome from the constructor and leaves the rest constant: it is enabled
// in whatever context it is asked about, and performing it yields no result. The benchmarks
// therefore measure work on text and lists, with no cost from the actions themselves.
class BenchAction final : public core::Action {
  public:
    // An empty title falls back to the id. The fallback reads the member `id_`, because the
    // parameter has already been moved from by then.
    explicit BenchAction(std::string id, std::string title = {}, core::ActionChrome chrome = {})
        : id_(std::move(id)), title_(title.empty() ? id_ : std::move(title)), chrome_(std::move(chrome)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    core::ActionChrome chrome() const override { return chrome_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::None{}; }

  private:
    // Keep `id_` declared before `title_`: members are initialised in declaration order, and the
    // title's fallback copies `id_`.
    std::string id_;
    std::string title_;
    core::ActionChrome chrome_;
};

// Returns a pointer to a static array, so it stays valid after the call and nobody frees it; the
// length (28) comes back through `count`.
const char* const* titleWords(std::size_t& count) {
    static const char* words[] = {"copy",   "paste",  "search", "translate", "summarize", "format", "json",
                                  "upper",  "lower",  "title",  "count",     "words",     "open",   "link",
                                  "notes",  "send",   "mail",   "calendar",  "define",    "explain", "rewrite",
                                  "base64", "encode", "decode", "sort",      "lines",     "reverse", "markdown"};
    count = std::size(words);
    return words;
}

std::vector<core::ActionSearchIndex> makeIndex(std::size_t count) {
    std::size_t wordCount = 0;
    const auto* words = titleWords(wordCount);
    // The fixed seed makes the titles repeat from run to run, so timings compare like with like.
    // Another standard library may map the same random numbers to other words, since it chooses
    // how the distributions work.
    std::mt19937 random(42);
    // Both bounds are inclusive, hence the minus one: 28 words give indexes 0 to 27.
    std::uniform_int_distribution<std::size_t> pick(0, wordCount - 1);
    std::uniform_int_distribution<int> length(2, 4);
    std::vector<core::ActionSearchIndex> index;
    index.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string title;
        // The length is drawn once, in the loop's initialiser, and then counted down.
        for (int w = length(random); w > 0; --w) {
            if (!title.empty()) title += ' ';
            title += words[pick(random)];
        }
        // Safe to index, as at least two words were appended above.
        title[0] = static_cast<char>(std::toupper(title[0]));
        // Ids are spread over 50 packages by remainder: action 120 becomes
        // com.example.pkg20.action120.
        const auto id = "com.example.pkg" + std::to_string(i % 50) + ".action" + std::to_string(i);
        auto keywords = core::ActionSearchKeywords::keywords(id, title);
        std::string joined;
        for (const auto& k : keywords) joined += (joined.empty() ? "" : " ") + k;
        // The number cycles through 0 to 96, so many entries share a value. The last string is
        // empty except at each 400th entry ("a0", "a400" and so on), which makes 13 of 5,000
        // entries and 50 of 20,000. The action's own title is its id here; the generated title
        // goes in the index entry.
        index.emplace_back(id, title, joined, std::make_shared<BenchAction>(id), static_cast<std::int64_t>(i % 97),
                           i % 400 == 0 ? "a" + std::to_string(i) : "");
    }
    return index;
}

// One keystroke's search over `state.range(0)` actions: the goal is the 20,000 figure, and the
// 5,000 one its reference in the same run.
void BM_PaletteKeystroke(benchmark::State& state, const char* query) {
    // Built before the loop, so generating the index is not timed.
    const auto index = makeIndex(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto ranked = core::ActionSearch::search(query, index);
        benchmark::DoNotOptimize(ranked);
    }
}

// Same queries and same generated index as BM_PaletteKeystroke, but calling `rank` instead of
// `search`, so the two can be read side by side.
void BM_PaletteKeystrokeRanks(benchmark::State& state, const char* query) {
    const auto index = makeIndex(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto ranked = core::ActionSearch::rank(query, index);
        benchmark::DoNotOptimize(ranked);
    }
}

// The second size is four times the first, so a cost that grows linearly shows up as about four
// times the time.
BENCHMARK_CAPTURE(BM_PaletteKeystrokeRanks, two_letters, "co")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystrokeRanks, word, "translate")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
// The letters appear in order but with gaps, as in "copy" and "lines", so plain substring matching
// would not find them.
BENCHMARK_CAPTURE(BM_PaletteKeystrokeRanks, fuzzy, "cpy ln")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystroke, two_letters, "co")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystroke, word, "translate")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystroke, fuzzy, "cpy ln")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
// No title word contains a "q", so no generated title can match, even by scattered letters.
BENCHMARK_CAPTURE(BM_PaletteKeystroke, no_match, "zqx")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The palette's catalogue: `count` actions with the titles above, members (by id) of 50 groups.
core::ActionList makeCatalog(std::size_t count) {
    std::size_t wordCount = 0;
    const auto* words = titleWords(wordCount);
    // Same seed and same order of draws as makeIndex, so title number i is the same in both.
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> pick(0, wordCount - 1);
    std::uniform_int_distribution<int> length(2, 4);
    core::ActionList catalog;
    // The groups come first and are extra: a count of 5,000 gives a list of 5,050. Their number
    // must stay equal to the divisor used for the member ids below.
    for (int g = 0; g < 50; ++g) {
        catalog.push_back(std::make_shared<BenchAction>(
            "com.example.pkg" + std::to_string(g), "Group " + std::to_string(g),
            core::ActionChrome({.popupBehavior = core::ActionChrome::PopupBehavior::showSubActions})));
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::string title;
        for (int w = length(random); w > 0; --w) {
            if (!title.empty()) title += ' ';
            title += words[pick(random)];
        }
        title[0] = static_cast<char>(std::toupper(title[0]));
        // The id starts with its group's id, so action 120 falls under com.example.pkg20.
        catalog.push_back(std::make_shared<BenchAction>(
            "com.example.pkg" + std::to_string(i % 50) + ".action" + std::to_string(i), title));
    }
    return catalog;
}

class Presenter final : public core::ActionPresenting {
  public:
    std::string displayTitle(const core::Action& action) const override { return action.title(); }
    core::ActionIcon popupIcon(const core::Action& action) const override { return action.icon(); }
};

/// Text widths without a toolkit: 7 points per byte.
class Measurer final : public app::TextMeasurer {
  public:
    // Counts bytes, not characters, and ignores the font: "copy" is 28 wide, and a two-byte letter
    // such as "ä" counts as 14.
    double width(std::string_view text, const app::TextFont&) const override {
        return 7.0 * static_cast<double>(text.size());
    }
    // The width limit is ignored, so text never wraps and the height is one pixel size.
    core::Size measure(std::string_view text, const app::TextFont& font, std::optional<double>) const override {
        return {width(text, font), font.pixelSize};
    }
};

class NoPrompts final : public app::PalettePromptSource {
  public:
    std::vector<app::PalettePromptRow> rows(const std::string&, bool, bool) const override { return {}; }
    std::string instruction(const std::string& query) const override { return query; }
    std::string secondaryActionTitle(std::optional<bool>) const override { return "Replace"; }
};

/// A palette opened over the prewarmed index of 5,000 actions in 50 groups.
struct PaletteBench {
    // Members are built in this order and destroyed in reverse. The queue is there before the
    // rest, `measure` follows the measurer it is built from, and the model, declared last, goes
    // before the objects handed to it.
    core::ScopedMainQueue queue;
    Presenter presenter;
    Measurer measurer;
    NoPrompts prompts;
    app::PopupModeStore store;
    app::PaletteRowMeasure measure{measurer};
    app::PaletteIndexCache cache;
    std::unique_ptr<app::PopupSearchModel> model;

    explicit PaletteBench(std::size_t count) {
        app::PopupSearchModel::Inputs inputs;
        inputs.catalog = makeCatalog(count);
        // Must come before the next statement, which moves `inputs`, catalogue included, into the
        // model.
        cache.prewarm(inputs.catalog, {}, presenter, {});
        model = std::make_unique<app::PopupSearchModel>(std::move(inputs), presenter, store, prompts, measure,
                                                        app::PopupSearchCallbacks{}, &cache);
    }

    /// What the view does after a keystroke: the list's rows in view with their texts.
    std::size_t layOutRowsInView() const {
        const auto size = model->cardSize();
        // The list gets what the card's height leaves after the query field and the bottom bar.
        const double viewport = size.height - app::PaletteRows::fieldRowHeight - app::PaletteRows::bottomBarHeight;
        std::size_t bytes = 0;
        for (const auto& placed : app::PaletteListLayout::rowsInView(model->rowCount(), size.width, 0, viewport)) {
            const auto row = model->row(placed.index);
            if (row.entry) bytes += row.entry->title.size();
            if (const auto hint = app::PaletteRows::shortcutHint(placed.index)) bytes += hint->size();
        }
        // The sum depends on the titles and hints read, which gives the caller a value to keep so
        // the work is not optimised away.
        return bytes;
    }
};

// The palette's keystroke: new query, ranked results, prompt rows, natural width, rows in view.
// Two queries that rank the same alternate, so every iteration is a real change.
void BM_PaletteKeystrokeLaidOut(benchmark::State& state, const char* query) {
    PaletteBench bench(static_cast<std::size_t>(state.range(0)));
    // For "co" the pair is "co" and "co " with a trailing space.
    const std::string queries[2] = {query, std::string(query) + " "};
    std::size_t turn = 0;
    for (auto _ : state) {
        // Even turns set the plain query and odd turns the spaced one; both this call and the
        // layout below are timed.
        bench.model->setQuery(queries[turn++ % 2]);
        benchmark::DoNotOptimize(bench.layOutRowsInView());
    }
}

// The search alone over the palette's own index, the reference for the one above.
void BM_PaletteSearchAlone(benchmark::State& state, const char* query) {
    PaletteBench bench(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Uses the model's index rather than makeIndex, so the gap to BM_PaletteKeystrokeLaidOut
        // is what the model and the layout add to the search.
        auto ranked = core::ActionSearch::search(query, bench.model->index());
        benchmark::DoNotOptimize(ranked);
    }
}

// Building the unscoped index of the selection's catalogue ahead of the palette.
void BM_PalettePrewarm(benchmark::State& state) {
    core::ScopedMainQueue queue;
    // Made once outside the loop, so only the prewarm call is timed.
    const auto catalog = makeCatalog(static_cast<std::size_t>(state.range(0)));
    Presenter presenter;
    app::PaletteIndexCache cache;
    for (auto _ : state) cache.prewarm(catalog, {}, presenter, {});
}

// Each search is registered next to the laid-out keystroke for the same query, so the two figures
// to compare are listed together.
BENCHMARK_CAPTURE(BM_PaletteSearchAlone, two_letters, "co")->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystrokeLaidOut, two_letters, "co")->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteSearchAlone, word, "translate")->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystrokeLaidOut, word, "translate")->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteSearchAlone, fuzzy, "cpy ln")->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteKeystrokeLaidOut, fuzzy, "cpy ln")->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PalettePrewarm)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
