#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// The word list of a dictd database (its ".index" file: one line per entry, the head word,
/// the entry's offset and its length in the definitions text, the two numbers in dictd's
/// Base64 digits, tab-separated), read once and kept sorted by case-folded head word, so a
/// lookup is a binary search. Immutable once made: safe to share between threads.
class DictdIndex final {
public:
    struct Entry {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;

        bool operator==(const Entry&) const = default;
    };

    /// Reads the index's text; dictd's own entries ("00-database-...") are left out. Throws
    /// `core::Error` (domain `ZlibLibrary::errorDomain`) naming `name` and the first damaged
    /// line: a line without its three fields, an empty head word, a number with a digit outside
    /// dictd's Base64 or too large.
    static DictdIndex parse(std::string text, std::string_view name);

    /// The entries whose head word is `word` as given (canonically composed); when there are
    /// none, those whose head word matches it ignoring case. In the order of the index file.
    std::vector<Entry> find(std::string_view word) const;

    /// The end of the furthest entry: the definitions text must be at least this long.
    std::uint64_t extent() const { return extent_; }
    std::size_t size() const { return rows_.size(); }

    /// The key an index is sorted and searched by: the word, canonically composed and
    /// case-folded.
    static std::string foldedKey(std::string_view word);

private:
    struct Row {
        std::uint64_t prefix = 0;  // the key's first eight bytes, big-endian: most comparisons end here
        std::uint32_t keyStart = 0;
        std::uint32_t line = 0;       // where its line starts in the text
        std::uint32_t wordStart = 0;  // the head word as written: the first field, or the fourth when there is one
        std::uint16_t keyLength = 0;
        std::uint16_t wordLength = 0;
    };

    std::string_view key(const Row& row) const { return {keys_.data() + row.keyStart, row.keyLength}; }
    std::string_view word(const Row& row) const { return {text_.data() + row.wordStart, row.wordLength}; }
    Entry entry(const Row& row) const;

    std::string text_;
    std::string keys_;
    std::vector<Row> rows_;
    std::uint64_t extent_ = 0;
};

}  // namespace app
