#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "QuorinAction/BuiltinActions/CompletionDictionary.hpp"
#include "QuorinAction/BuiltinActions/SpellDictionary.hpp"

namespace app {

/// Word completion: when the selection is one word or the beginning of one, up to four words of
/// the user's dictionary that start with it (or, when none does, its spelling guesses). The bar
/// shows them as a strip of choices; performing the action pastes the first.
///
/// The bar never waits long for them: the selection monitor's `prewarm` starts the lookup on a
/// worker as it accepts a selection, and the bar's filtering takes what is ready within the
/// lookup budget, counted from that start. The word list's completions are ready at once once
/// the dictionary has been read; Hunspell's guesses take tens of milliseconds, so a word that
/// needs them, or any word while the dictionary is still being read, gets a bar without the
/// strip. Such a late answer never reaches that bar, but is kept with the completions of the
/// last few words, so selecting the word again shows it at once. Thread-safe.
class CompletionAction final : public core::ConfigurableAction, public core::WordCompletionProviding {
public:
    static constexpr std::size_t maximumCompletions = 4;
    /// How many words' completions are kept.
    static constexpr std::size_t keptWords = 8;

    /// Runs a job on a worker; false when no worker could take it.
    using Background = std::function<bool(std::function<void()>)>;

    struct Options {
        /// Where lookups that no prewarm started, and the reading ahead, run. None: on the
        /// calling thread, waited for.
        Background background;
        /// How long after a lookup started the bar may still wait for it. Hunspell's guesses
        /// take 25 ms on average against a showing of about 0.1 ms of the application's own
        /// work: any wait for them would cost more than the bar.
        std::chrono::microseconds lookupBudget{0};
    };

    explicit CompletionAction(std::shared_ptr<CompletionDictionary> dictionary) : CompletionAction(std::move(dictionary), Options{}) {}
    CompletionAction(std::shared_ptr<CompletionDictionary> dictionary, Options options);

    std::string id() const override { return "builtin.completion"; }
    std::string title() const override;
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("text.badge.plus"); }
    core::ActionChrome chrome() const override;
    /// One word of 2 to 30 characters with a letter, no address or arithmetic, that has completions.
    bool isEnabled(const core::ActionContext& context) const override;
    /// `paste` of the first completion, else `none`; waits for a lookup in progress.
    core::ActionResult perform(const core::ActionContext& context) const override;
    /// Zero to four completions of `word`: blank ones, the word itself and case-only repeats left
    /// out. Within the lookup budget: none when the lookup has not finished by then.
    std::vector<std::string> fetchCompletions(const std::string& word) const override;

    /// Starts looking up the completions of a selection's text on the background worker, when it
    /// could qualify and is not looked up already; without a worker, looks them up now.
    void prewarm(const std::string& selectionText) const;
    /// Reads the dictionary ahead, so the first words selected find it read. Blocking: call it on
    /// a worker.
    void preload() const;
    /// `preload` on the background worker; nothing without one. Words selected meanwhile are
    /// looked up by that same job once it has read the dictionary.
    void readAhead() const;

    /// Whether a trimmed text has the shape of a word to complete (every test but the last).
    static bool hasWordShape(const std::string& trimmed);

private:
    struct Lookup;
    struct Lookups;

    /// Finishes the lookup from the word list when the dictionary has been read and has
    /// candidates; true then.
    bool answerFromWordList(Lookup& lookup, const std::string& word) const;
    /// Answers from the word list, else leaves the lookup to a read-ahead still reading the
    /// dictionary, else hands it to the background worker (or does it here without one).
    void startLookup(const std::shared_ptr<Lookup>& lookup, const std::string& word) const;
    /// The whole lookup on the background worker, or here without one. On the main thread and
    /// without a budget it is handed over once the main loop has finished its current turn (the
    /// showing of the bar, which never waits for it): neither the hand-over nor the worker's
    /// start then comes out of that showing.
    void lookInBackground(const std::shared_ptr<Lookup>& lookup) const;
    /// The lookup's job, run where `background` says (here without one).
    static void runLookup(const Background& background, const std::shared_ptr<Lookups>& lookups,
                          const std::shared_ptr<CompletionDictionary>& dictionary, const std::shared_ptr<Lookup>& lookup);
    /// The lookup of `word` (started when none was), waited for within the budget when
    /// `bounded`, else until it has finished.
    std::shared_ptr<Lookup> awaitLookup(const std::string& word, bool bounded) const;
    /// The completions of `word`, waiting for a lookup in progress within the budget when
    /// `bounded`, else until it has finished.
    std::vector<std::string> completions(const std::string& word, bool bounded) const;

    std::shared_ptr<CompletionDictionary> dictionary_;
    Options options_;
    /// Shared with the lookups on workers, which may finish after the action has gone.
    std::shared_ptr<Lookups> lookups_;
};

}  // namespace app
