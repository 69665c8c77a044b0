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
/// Base64 digits, tab-separated), checked once and searched by case-folded head word. An index
/// file is nearly in that order already (dictd sorts ignoring punctuation), so little is kept:
/// the lines that keep the order ("in order": each whose key is not below any in-order key
/// before it) are found by a binary search over blocks of the file and a scan of one block; only
/// the few others ("strays") have where they start kept, sorted by key. A lookup reads the lines
/// it compares from the file again, so the megabytes an index's words and keys would take in
/// memory are not held for the application's life. Immutable once made: safe to share between
/// threads.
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
    std::size_t size() const { return size_; }

    /// The key an index is sorted and searched by: the word, canonically composed and
    /// case-folded.
    static std::string foldedKey(std::string_view word);

    /// A sequence of numbers that each differ little from the one before, packed: each is kept as
    /// its difference from the one before (a variable-length number of seven-bit groups, the
    /// sign in the lowest bit); every `blockSize`-th in full, with where its block's differences
    /// begin, so reading one decodes at most a block.
    class PackedNumbers {
    public:
        static constexpr std::size_t blockSize = 32;

        void push_back(std::uint32_t value);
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

    /// How many entries a block of the file holds: a lookup reads one block, or a few when the
    /// word's entries run on.
    static constexpr std::size_t blockEntries = 64;

private:
    struct Match {
        Entry entry;
        bool exact = false;  // written as asked, not only equal ignoring case
    };

    /// Checks the lines of `all` and keeps what a lookup needs.
    void readLines(std::string_view all, std::string_view name);
    /// The bytes of the text from `start` on, at most `length` of them (fewer past its end).
    std::string bytes(std::uint32_t start, std::size_t length) const;
    /// The line that starts at `start` (without its line end); empty past the end of the text.
    std::string line(std::uint32_t start) const;
    /// The in-order lines whose key is `key`, scanning from `block` on, `greatest` the greatest
    /// in-order key before it.
    void findInOrder(const std::string& key, std::string_view composed, std::size_t block, std::string greatest,
                     std::vector<Match>& matches) const;
    /// The strays whose key is `key`, `block` the one the in-order lines are scanned from.
    void findStrays(const std::string& key, std::string_view composed, std::size_t block, std::vector<Match>& matches) const;
    /// The last block whose greatest in-order key before it is below `key` (the first block has
    /// none), and that key.
    std::size_t blockBelow(const std::string& key, std::string& greatest) const;
    std::uint32_t blockEnd(std::size_t block) const;
    /// Where the in-order line with the greatest key before `block` starts (not the first block).
    std::uint32_t greatestBefore(std::size_t block) const;

    std::string text_;    // the whole text, for an index parsed from memory
    core::UniqueFd file_;  // else the file, read again at each lookup
    std::filesystem::path path_;
    std::uint32_t textSize_ = 0;
    // For each block of `blockEntries` entries in file order: where it starts, how far before that
    // the in-order line with the greatest key before it starts, and (when there are strays) how
    // many strays sort below that key.
    PackedNumbers blockStarts_;
    PackedNumbers blockGreatestBack_;
    PackedNumbers blockStraysBelow_;
    PackedNumbers strays_;  // where each stray starts, by folded head word, then by place
    std::size_t size_ = 0;
    std::uint64_t extent_ = 0;
};

}  // namespace app
