#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/Posix.hpp"

namespace app {

/// The word list of a dictd database (its ".index" file: one line per entry, the head word,
/// the entry's offset and its length in the definitions text, the two numbers in dictd's
/// Base64 digits, tab-separated), checked and sorted by case-folded head word once, so a
/// lookup is a binary search. Only where each line starts is kept (about a byte and a quarter an
/// entry, see `LineStarts`): a lookup reads the few lines it compares from the file again, so
/// the megabytes an index's words and keys would take in memory are not held for the
/// application's life. Immutable once made: safe to share between threads.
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
    /// The same over an index file, which stays open for the lookups. Throws `core::Error`
    /// (domain `ZlibLibrary::errorDomain`) as `parse` does, and when the file cannot be read.
    static DictdIndex read(const std::filesystem::path& file, std::string_view name);

    /// The entries whose head word is `word` as given (canonically composed); when there are
    /// none, those whose head word matches it ignoring case. In the order of the index file.
    /// Throws `core::Error` when the index file cannot be read.
    std::vector<Entry> find(std::string_view word) const;

    /// The end of the furthest entry: the definitions text must be at least this long.
    std::uint64_t extent() const { return extent_; }
    std::size_t size() const { return lines_.size(); }

    /// The key an index is sorted and searched by: the word, canonically composed and
    /// case-folded.
    static std::string foldedKey(std::string_view word);

    /// Where lines start, in the order searched, packed: each is kept as its difference from the
    /// one before (a variable-length number of seven-bit groups, the sign in the lowest bit),
    /// which is a line's length or little more as an index file is nearly in that order already;
    /// every `blockSize`-th in full, with where its block's differences begin, so reading one
    /// decodes at most a block.
    class LineStarts {
    public:
        static constexpr std::size_t blockSize = 32;

        void push_back(std::uint32_t start);
        /// Gives back what growth left over once all are in.
        void finish();
        std::uint32_t operator[](std::size_t at) const;
        std::size_t size() const { return size_; }

    private:
        struct Block {
            std::uint32_t first = 0;
            std::uint32_t differences = 0;  // where the block's differences start in `bytes_`
        };
        std::vector<Block> blocks_;
        std::vector<std::uint8_t> bytes_;
        std::uint32_t last_ = 0;
        std::size_t size_ = 0;
    };

private:
    /// Checks the lines of `all` and keeps where each starts, in the order searched.
    void sortLines(std::string_view all, std::string_view name);
    /// The line that starts at `start` (without its line end); empty past the end of the text.
    std::string line(std::uint32_t start) const;

    std::string text_;    // the whole text, for an index parsed from memory
    core::UniqueFd file_;  // else the file, read again at each lookup
    std::filesystem::path path_;
    LineStarts lines_;  // where each entry's line starts, by folded head word
    std::uint64_t extent_ = 0;
};

}  // namespace app
