#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// Where word completion finds its words: a word list for completions and a spelling checker's
/// guesses. Reading it may take a while; `isLoaded` tells, without waiting, whether it has been
/// read. Thread-safe.
class CompletionDictionary {
public:
    virtual ~CompletionDictionary() = default;

    /// Whether the dictionary has been read (with or without words); never waits.
    virtual bool isLoaded() const = 0;
    /// Whether a dictionary was found and read (finds and reads it on the first call).
    virtual bool isAvailable() = 0;
    /// The words that start with `prefix`, ignoring case, shortest first, then by code point; at
    /// most `limit`. Cheap once read.
    virtual std::vector<std::string> completions(std::string_view prefix, std::size_t limit) = 0;
    /// The spelling checker's suggestions for `word` as a misspelt word, in its order. Slow (tens
    /// of milliseconds).
    virtual std::vector<std::string> guesses(std::string_view word) = 0;
};

}  // namespace app
