#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "QuorinAction/BuiltinActions/SpellDictionary.hpp"

namespace app {

/// Word completion: when the selection is one word or the beginning of one, up to four words of
/// the user's dictionary that start with it (or, when none does, its spelling guesses). The bar
/// shows them as a strip of choices; performing the action pastes the first.
///
/// The completions of the last few words asked for are kept, so the selection monitor's
/// `prewarm`, off the main thread, leaves them ready for the catalogue's filtering, and a word
/// selected again costs no lookup. Thread-safe.
class CompletionAction final : public core::ConfigurableAction, public core::WordCompletionProviding {
public:
    static constexpr std::size_t maximumCompletions = 4;

    explicit CompletionAction(std::shared_ptr<SpellDictionary> dictionary) : dictionary_(std::move(dictionary)) {}

    std::string id() const override { return "builtin.completion"; }
    std::string title() const override;
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("text.badge.plus"); }
    core::ActionChrome chrome() const override;
    /// One word of 2 to 30 characters with a letter, no address or arithmetic, that has completions.
    bool isEnabled(const core::ActionContext& context) const override;
    /// `paste` of the first completion, else `none`.
    core::ActionResult perform(const core::ActionContext& context) const override;
    /// Zero to four completions of `word`: blank ones, the word itself and case-only repeats left out.
    std::vector<std::string> fetchCompletions(const std::string& word) const override;

    /// Computes the completions of a selection's text ahead, when it could qualify. Blocking:
    /// call it on a worker.
    void prewarm(const std::string& selectionText) const;
    /// Reads the dictionary ahead, so the first word selected does not wait for it. Blocking:
    /// call it on a worker.
    void preload() const;

    /// How many words' completions are kept.
    static constexpr std::size_t keptWords = 8;

    /// Whether a trimmed text has the shape of a word to complete (every test but the last).
    static bool hasWordShape(const std::string& trimmed);

private:
    std::vector<std::string> compute(const std::string& word) const;

    std::shared_ptr<SpellDictionary> dictionary_;
    mutable std::mutex cacheMutex_;  // held while computing, so a second caller waits for the first
    // The most recent first.
    mutable std::deque<std::pair<std::string, std::vector<std::string>>> cache_;
};

}  // namespace app
