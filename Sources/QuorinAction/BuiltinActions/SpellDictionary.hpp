#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// One Hunspell dictionary (a .aff and a .dic file): its word list for completions, Hunspell for
/// guesses. Found and read at first use, never again; without one, it knows no words.
/// Thread-safe: one lock serialises every use, as Hunspell's handle needs.
class SpellDictionary final {
public:
    /// Looks for "<name>.aff" and "<name>.dic" in the "hunspell" folder of each data folder in
    /// turn, for each name in turn.
    SpellDictionary(std::vector<std::filesystem::path> dataFolders, std::vector<std::string> names);
    ~SpellDictionary();
    SpellDictionary(const SpellDictionary&) = delete;
    SpellDictionary& operator=(const SpellDictionary&) = delete;

    /// The dictionary of the ICU default locale (language_REGION, then language) in the XDG
    /// data folders ($XDG_DATA_HOME, then $XDG_DATA_DIRS).
    static std::shared_ptr<SpellDictionary> forDefaultLocale();

    /// Whether a dictionary was found and read (finds and reads it on the first call).
    bool isAvailable();
    /// The dictionary's words that start with `prefix`, ignoring case, shortest first, then by
    /// code point; at most `limit`.
    std::vector<std::string> completions(std::string_view prefix, std::size_t limit);
    /// Hunspell's suggestions for `word` as a misspelt word, in its order.
    std::vector<std::string> guesses(std::string_view word);
    /// Whether Hunspell takes `word` as spelt right.
    bool spell(std::string_view word);

private:
    struct Loaded;
    Loaded* load();

    std::vector<std::filesystem::path> dataFolders_;
    std::vector<std::string> names_;
    std::mutex mutex_;
    bool tried_ = false;
    std::unique_ptr<Loaded> loaded_;
};

}  // namespace app
