#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorinAction/BuiltinActions/CompletionDictionary.hpp"

namespace app {

/// One Hunspell dictionary (a .aff and a .dic file): its word list for completions, Hunspell for
/// guesses. Found and read at first use, never again; without one, it knows no words.
/// Thread-safe: the word list is read-only once read, so completions never wait for a guess in
/// progress; one lock serialises Hunspell's handle, as it needs.
class SpellDictionary final : public CompletionDictionary {
public:
    /// Looks for "<name>.aff" and "<name>.dic" in the "hunspell" folder of each data folder in
    /// turn, for each name in turn.
    SpellDictionary(std::vector<std::filesystem::path> dataFolders, std::vector<std::string> names);
    ~SpellDictionary() override;
    SpellDictionary(const SpellDictionary&) = delete;
    SpellDictionary& operator=(const SpellDictionary&) = delete;

    /// The dictionary of the ICU default locale (language_REGION, then language) in the XDG
    /// data folders ($XDG_DATA_HOME, then $XDG_DATA_DIRS).
    static std::shared_ptr<SpellDictionary> forDefaultLocale();

    bool isLoaded() const override { return read_.load(std::memory_order_acquire); }
    bool isAvailable() override;
    std::vector<std::string> completions(std::string_view prefix, std::size_t limit) override;
    /// Hunspell's suggestions for `word` as a misspelt word, in its order.
    std::vector<std::string> guesses(std::string_view word) override;
    /// Whether Hunspell takes `word` as spelt right.
    bool spell(std::string_view word);

private:
    struct Loaded;
    Loaded* load();

    std::vector<std::filesystem::path> dataFolders_;
    std::vector<std::string> names_;
    std::mutex loadMutex_;  // held while reading
    std::atomic<bool> read_ = false;
    std::unique_ptr<Loaded> loaded_;  // set before `read_`, never changed after
    std::mutex hunspellMutex_;
};

}  // namespace app
