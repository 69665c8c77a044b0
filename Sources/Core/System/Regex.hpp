#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct RegexOptions {
    bool caseInsensitive = false;
    bool dotMatchesLineSeparators = false;
    bool multiline = false;
    /// ICU time limit in its steps (about a millisecond each on current hardware).
    int timeLimit = 200;
};

/// A text converted once into the form the engine searches, for texts that many patterns search
/// in turn (a selection tested by every action's pattern). Immutable: copies share the converted
/// text and any thread may search it. Keeps no copy of the text unless it is not valid UTF-8.
class RegexInput {
public:
    explicit RegexInput(std::string_view text);

    bool empty() const;

private:
    friend class Regex;
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

/// An ICU regular expression with the platform's syntax. Every matcher runs under a time limit
/// and a stack limit, so user and extension patterns cannot hang or overflow: a time-out counts
/// as no match and is reported through `Outcome::timedOut` for the caller to log.
class Regex {
public:
    using Options = RegexOptions;

    struct Match {
        std::string matched;  // the whole match
        /// Groups 1...n; a group that did not take part gives "".
        std::vector<std::string> captures;
        /// Byte range of the whole match in the searched text, as given (bytes that are not
        /// UTF-8 count as they stand, though `matched` holds U+FFFD in their place).
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    enum class Outcome { matched, noMatch, timedOut };

    /// Compiles `pattern`; nothing when it is invalid (`error` receives ICU's reason).
    static std::optional<Regex> make(std::string_view pattern, Options options = RegexOptions(), std::string* error = nullptr);
    /// `make` for patterns used again and again (the rules of actions, tested for every
    /// selection): the same pattern with the same options is compiled once and then shared. A
    /// pattern that does not compile is remembered too, with its error.
    static std::optional<Regex> cached(std::string_view pattern, Options options = RegexOptions(),
                                       std::string* error = nullptr);

    const std::string& pattern() const { return pattern_; }

    /// The first match anywhere in `text`.
    std::optional<Match> firstMatch(std::string_view text, Outcome* outcome = nullptr) const;
    std::optional<Match> firstMatch(const RegexInput& input, Outcome* outcome = nullptr) const;
    /// Every non-overlapping match in order; linear in the length of the text beyond the search.
    /// The time limit covers the whole search, all matches together: a long text can run out of
    /// it, and then there are no matches and the outcome says so.
    std::vector<Match> allMatches(std::string_view text, Outcome* outcome = nullptr) const;
    std::vector<Match> allMatches(const RegexInput& input, Outcome* outcome = nullptr) const;
    /// Whether there is a match, without taking its text out.
    bool matches(std::string_view text, Outcome* outcome = nullptr) const;
    bool matches(const RegexInput& input, Outcome* outcome = nullptr) const;
    /// Replaces every match with `replacement` (ICU's "$1" group references).
    std::string replaceAll(std::string_view text, std::string_view replacement, Outcome* outcome = nullptr) const;

private:
    struct Impl;
    Regex(std::string pattern, std::shared_ptr<const Impl> impl, Options options);
    std::string pattern_;
    std::shared_ptr<const Impl> impl_;
    Options options_;
};

}  // namespace core
