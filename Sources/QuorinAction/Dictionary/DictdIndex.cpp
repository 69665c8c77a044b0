#include "QuorinAction/Dictionary/DictdIndex.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Dictionary/ZlibLibrary.hpp"

namespace app {

namespace {

constexpr std::string_view kDictdDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDictdDigitValues() {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < kDictdDigits.size(); ++i) {
        values[static_cast<unsigned char>(kDictdDigits[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}
constexpr auto kDictdDigitValues = makeDictdDigitValues();

/// A dictd number: Base64 digits, most significant first. Nothing when it is empty, holds
/// another character or does not fit 64 bits.
std::optional<std::uint64_t> decodeDictdNumber(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = kDictdDigitValues[static_cast<unsigned char>(c)];
        if (digit < 0 || value > (std::numeric_limits<std::uint64_t>::max() >> 6)) return std::nullopt;
        value = (value << 6) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

bool isASCIIWord(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::uint64_t keyPrefix(std::string_view key) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return prefix;
}

struct IndexFields {
    std::string_view word;
    std::string_view offset;
    std::string_view length;
    std::string_view original;  // dictfmt's fourth field: the head word before it was normalised
};

/// The line's tab-separated fields; nothing without at least three.
std::optional<IndexFields> splitIndexLine(std::string_view line) {
    std::array<std::string_view, 4> parts;
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < parts.size()) {
        const auto tab = line.find('\t', start);
        parts[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (count < 3) return std::nullopt;
    return IndexFields{parts[0], parts[1], parts[2], count == 4 ? parts[3] : std::string_view()};
}

bool isDictdInfoEntry(std::string_view word) {
    return word.starts_with("00-database-") || word.starts_with("00database");
}

}  // namespace

std::string DictdIndex::foldedKey(std::string_view word) {
    if (isASCIIWord(word)) {
        std::string key(word);
        for (auto& c : key) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return key;
    }
    const auto composed = core::text::nfc(word);
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(composed.data(), static_cast<int32_t>(composed.size())));
    std::string key;
    text.foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(key);
    return key;
}

namespace {

core::Error dictdIndexDamaged(std::string_view name, std::size_t lineNumber, const std::string& reason) {
    return core::Error(ZlibLibrary::errorDomain, 3,
                       core::L("The dictionary index ") + std::string(name) + core::L(" is damaged at line ") +
                           std::to_string(lineNumber) + ": " + reason);
}

/// Reads from `fd` at `offset` until `buffer` is full or the file ends; the bytes read.
std::size_t readIndexBytes(int fd, const std::filesystem::path& path, std::uint64_t offset, char* buffer,
                           std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const auto got = ::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw core::posixError(ZlibLibrary::errorDomain, "Reading " + path.string(), errno);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

/// The head word of an index line, folded; empty for a line that is not one (the file changed
/// since it was read).
std::string foldedHeadWord(std::string_view line) {
    const auto fields = splitIndexLine(line);
    return fields ? DictdIndex::foldedKey(fields->word) : std::string();
}

}  // namespace

namespace {

/// The entry a line names; nothing when its numbers are not dictd's (the file changed since it
/// was read).
std::optional<DictdIndex::Entry> dictdEntryOf(const IndexFields& fields) {
    const auto offset = decodeDictdNumber(fields.offset);
    const auto length = decodeDictdNumber(fields.length);
    if (!offset || !length) return std::nullopt;
    return DictdIndex::Entry{*offset, *length};
}

/// Whether the line's head word is `composed` as written, not only when case is ignored.
bool dictdWrittenAs(const IndexFields& fields, std::string_view composed) {
    const auto written = fields.original.empty() ? fields.word : fields.original;
    return written == composed || (!isASCIIWord(written) && core::text::canonicallyEqual(written, composed));
}

}  // namespace

DictdIndex DictdIndex::parse(std::string text, std::string_view name) {
    DictdIndex index;
    index.text_ = std::move(text);
    index.readLines(index.text_, name);
    return index;
}

DictdIndex DictdIndex::read(const std::filesystem::path& file, std::string_view name) {
    DictdIndex index;
    index.path_ = file;
    index.file_.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!index.file_) {
        if (errno == ENOENT) {
            throw core::Error(ZlibLibrary::errorDomain, 1,
                              core::L("The dictionary index ") + file.string() + core::L(" does not exist."));
        }
        throw core::posixError(ZlibLibrary::errorDomain, "Opening " + file.string(), errno);
    }
    struct stat status {};
    if (::fstat(index.file_.get(), &status) != 0) {
        throw core::posixError(ZlibLibrary::errorDomain, "Reading " + file.string(), errno);
    }
    if (static_cast<std::uint64_t>(status.st_size) > std::numeric_limits<std::uint32_t>::max()) {
        throw dictdIndexDamaged(name, 1, core::L("the file is too large."));
    }
    // The text is needed only while the lines are read.
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    text.resize(readIndexBytes(index.file_.get(), file, 0, text.data(), text.size()));
    index.readLines(text, name);
    return index;
}

void DictdIndex::readLines(std::string_view all, std::string_view name) {
    if (all.size() > std::numeric_limits<std::uint32_t>::max()) throw dictdIndexDamaged(name, 1, core::L("the file is too large."));
    textSize_ = static_cast<std::uint32_t>(all.size());
    // Strays are sorted by key, then by where the line is: a key's first eight bytes,
    // big-endian, decide most comparisons.
    struct StrayRow {
        std::uint64_t prefix = 0;
        std::uint32_t keyStart = 0;
        std::uint32_t line = 0;
        std::uint16_t keyLength = 0;
    };
    std::vector<StrayRow> strays;
    std::string strayKeys;
    const auto strayKey = [&strayKeys](const StrayRow& row) { return std::string_view(strayKeys.data() + row.keyStart, row.keyLength); };
    // The greatest in-order key before each block, to count the strays below it.
    std::string greatestKeys;
    std::vector<std::uint32_t> greatestKeyEnds;
    std::string greatest;
    std::uint32_t greatestLine = 0;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < all.size();) {
        // A large index takes long to read: an exit meanwhile must not wait for the rest.
        if (lineNumber % 4096 == 0) core::Task::checkCancellation();
        const auto newline = all.find('\n', start);
        const auto end = newline == std::string_view::npos ? all.size() : newline;
        const auto line = all.substr(start, end - start);
        ++lineNumber;
        const auto lineStart = static_cast<std::uint32_t>(start);
        start = end + 1;
        if (line.empty()) continue;
        const auto fields = splitIndexLine(line);
        if (!fields) throw dictdIndexDamaged(name, lineNumber, core::L("it does not have a word, an offset and a length."));
        if (fields->word.empty()) throw dictdIndexDamaged(name, lineNumber, core::L("its word is empty."));
        const auto offset = decodeDictdNumber(fields->offset);
        const auto length = decodeDictdNumber(fields->length);
        if (!offset || !length || *offset > std::numeric_limits<std::uint64_t>::max() - *length) {
            throw dictdIndexDamaged(name, lineNumber, core::L("its offset or length is not a dictd number."));
        }
        const auto word = fields->original.empty() ? fields->word : fields->original;
        if (isDictdInfoEntry(fields->word)) continue;
        auto key = foldedKey(fields->word);
        if (key.size() > std::numeric_limits<std::uint16_t>::max() || word.size() > std::numeric_limits<std::uint16_t>::max()) {
            throw dictdIndexDamaged(name, lineNumber, core::L("its word is too long."));
        }
        extent_ = std::max(extent_, *offset + *length);
        if (size_ % blockEntries == 0) {
            blockStarts_.push_back(lineStart);
            // Mostly the line just before: a distance of a line's length.
            blockGreatestBack_.push_back(lineStart - greatestLine);
            greatestKeys += greatest;
            greatestKeyEnds.push_back(static_cast<std::uint32_t>(greatestKeys.size()));
        }
        // The rule a lookup's scan of a block follows again: a line is in order unless its key
        // is below the greatest in-order key before it.
        if (size_++ == 0 || key >= greatest) {
            greatestLine = lineStart;
            greatest = std::move(key);
            continue;
        }
        if (strayKeys.size() + key.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw dictdIndexDamaged(name, lineNumber, core::L("the file is too large."));
        }
        strays.push_back({keyPrefix(key), static_cast<std::uint32_t>(strayKeys.size()), lineStart,
                          static_cast<std::uint16_t>(key.size())});
        strayKeys += key;
    }
    std::sort(strays.begin(), strays.end(), [&strayKey](const StrayRow& a, const StrayRow& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (const int order = strayKey(a).compare(strayKey(b)); order != 0) return order < 0;
        return a.line < b.line;
    });
    for (const auto& row : strays) strays_.push_back(row.line);
    std::size_t below = 0;
    for (std::size_t block = 0; !strays.empty() && block < greatestKeyEnds.size(); ++block) {
        if (block > 0) {
            const auto from = greatestKeyEnds[block - 1];
            const std::string_view key(greatestKeys.data() + from, greatestKeyEnds[block] - from);
            // The keys before blocks only grow, so each count carries on from the last.
            while (below < strays.size() && strayKey(strays[below]) < key) ++below;
        }
        blockStraysBelow_.push_back(static_cast<std::uint32_t>(below));
    }
    blockStarts_.finish();
    blockGreatestBack_.finish();
    blockStraysBelow_.finish();
    strays_.finish();
}

void DictdIndex::PackedNumbers::push_back(std::uint32_t value) {
    if (size_ % blockSize == 0) {
        blocks_.push_back({value, static_cast<std::uint32_t>(bytes_.size())});
    } else {
        const auto difference = static_cast<std::int64_t>(value) - static_cast<std::int64_t>(last_);
        auto folded = difference < 0 ? (static_cast<std::uint64_t>(-difference) << 1) - 1
                                     : static_cast<std::uint64_t>(difference) << 1;
        while (folded >= 0x80) {
            bytes_.push_back(static_cast<std::uint8_t>(folded | 0x80));
            folded >>= 7;
        }
        bytes_.push_back(static_cast<std::uint8_t>(folded));
    }
    last_ = value;
    ++size_;
}

void DictdIndex::PackedNumbers::finish() {
    blocks_.shrink_to_fit();
    bytes_.shrink_to_fit();
}

std::uint32_t DictdIndex::PackedNumbers::operator[](std::size_t at) const {
    const auto& block = blocks_[at / blockSize];
    auto value = static_cast<std::int64_t>(block.first);
    auto read = bytes_.begin() + block.differences;
    for (std::size_t step = at % blockSize; step > 0; --step) {
        std::uint64_t folded = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = *read++;
            folded |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) break;
        }
        value += (folded & 1) ? -static_cast<std::int64_t>((folded + 1) >> 1) : static_cast<std::int64_t>(folded >> 1);
    }
    return static_cast<std::uint32_t>(value);
}

std::string DictdIndex::bytes(std::uint32_t start, std::size_t length) const {
    if (!file_) {
        if (start >= text_.size()) return {};
        return text_.substr(start, length);
    }
    std::string text(length, '\0');
    text.resize(readIndexBytes(file_.get(), path_, start, text.data(), length));
    return text;
}

std::string DictdIndex::line(std::uint32_t start) const {
    if (!file_) {
        if (start >= text_.size()) return {};
        const auto end = text_.find('\n', start);
        return text_.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    // Most lines are a word and two short numbers.
    std::string text;
    std::size_t step = 128;
    for (;;) {
        const auto had = text.size();
        text.resize(had + step);
        const auto got = readIndexBytes(file_.get(), path_, start + had, text.data() + had, step);
        text.resize(had + got);
        if (const auto end = text.find('\n', had); end != std::string::npos) {
            text.resize(end);
            return text;
        }
        // A line the file now ends in the middle of is none.
        if (got < step) return start + text.size() >= textSize_ ? text : std::string();
        step *= 2;
    }
}

std::uint32_t DictdIndex::blockEnd(std::size_t block) const {
    return block + 1 < blockStarts_.size() ? blockStarts_[block + 1] : textSize_;
}

std::uint32_t DictdIndex::greatestBefore(std::size_t block) const {
    return blockStarts_[block] - blockGreatestBack_[block];
}

std::size_t DictdIndex::blockBelow(const std::string& key, std::string& greatest) const {
    std::size_t low = 0;
    std::size_t high = blockStarts_.size() - 1;
    while (low < high) {
        const auto middle = low + (high - low + 1) / 2;
        auto before = foldedHeadWord(line(greatestBefore(middle)));
        if (before < key) {
            low = middle;
            greatest = std::move(before);
        } else {
            high = middle - 1;
        }
    }
    return low;
}

void DictdIndex::findInOrder(const std::string& key, std::string_view composed, std::size_t first, std::string greatest,
                             std::vector<Match>& matches) const {
    bool anyBefore = first > 0;
    for (auto block = first; block < blockStarts_.size(); ++block) {
        // Past the first block the greatest key so far is the word's own: a block with no
        // in-order line (the line with the greatest key before the next is the same) is skipped
        // unread, the first with one either carries on the word's lines or ends them.
        if (block > first && block + 1 < blockStarts_.size() && greatestBefore(block + 1) == greatestBefore(block)) continue;
        const auto start = blockStarts_[block];
        const auto end = std::max(blockEnd(block), start);
        const auto text = bytes(start, end - start);
        const bool cut = text.size() < end - start;  // the file is shorter than it was
        for (std::size_t from = 0; from < text.size();) {
            const auto newline = text.find('\n', from);
            if (newline == std::string::npos && cut) return;  // not a whole line
            const auto to = newline == std::string::npos ? text.size() : newline;
            const auto fields = splitIndexLine(std::string_view(text).substr(from, to - from));
            from = to + 1;
            if (!fields || fields->word.empty() || isDictdInfoEntry(fields->word)) continue;
            auto lineKey = foldedKey(fields->word);
            if (anyBefore && lineKey < greatest) continue;  // a stray: found with the others
            anyBefore = true;
            if (const int order = lineKey.compare(key); order > 0) {
                return;
            } else if (order == 0) {
                if (const auto entry = dictdEntryOf(*fields)) matches.push_back({*entry, dictdWrittenAs(*fields, composed)});
            }
            greatest = std::move(lineKey);
        }
        if (cut) return;
    }
}

void DictdIndex::findStrays(const std::string& key, std::string_view composed, std::size_t block,
                            std::vector<Match>& matches) const {
    // The strays before the block's count sort below the greatest key before it, so below the
    // word's; those from the next block's on sort at or above the word's.
    if (strays_.size() == 0) return;
    auto low = static_cast<std::size_t>(blockStraysBelow_[block]);
    auto high = std::max<std::size_t>(low, block + 1 < blockStraysBelow_.size() ? blockStraysBelow_[block + 1] : strays_.size());
    while (low < high) {
        const auto middle = low + (high - low) / 2;
        if (foldedHeadWord(line(strays_[middle])) < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    for (auto at = low; at < strays_.size(); ++at) {
        const auto text = line(strays_[at]);
        const auto fields = splitIndexLine(text);
        if (!fields || foldedKey(fields->word) != key) break;
        if (const auto entry = dictdEntryOf(*fields)) matches.push_back({*entry, dictdWrittenAs(*fields, composed)});
    }
}

std::vector<DictdIndex::Entry> DictdIndex::find(std::string_view given) const {
    if (blockStarts_.size() == 0) return {};
    const auto key = foldedKey(given);
    const auto composed = isASCIIWord(given) ? std::string(given) : core::text::nfc(given);
    std::string greatest;
    const auto block = blockBelow(key, greatest);
    std::vector<Match> matches;
    findInOrder(key, composed, block, std::move(greatest), matches);
    // A stray follows an in-order line with a greater key, so all the in-order lines of its
    // own key: the strays' matches come after, in the file's order as well.
    findStrays(key, composed, block, matches);
    const bool anyExact = std::any_of(matches.begin(), matches.end(), [](const Match& match) { return match.exact; });
    std::vector<Entry> entries;
    for (const auto& match : matches) {
        if (match.exact == anyExact) entries.push_back(match.entry);
    }
    return entries;
}

}  // namespace app
