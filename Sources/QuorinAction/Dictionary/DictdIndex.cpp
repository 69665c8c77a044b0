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

DictdIndex DictdIndex::parse(std::string text, std::string_view name) {
    DictdIndex index;
    index.text_ = std::move(text);
    index.sortLines(index.text_, name);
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
    // The text is needed only while the lines are sorted.
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    text.resize(readIndexBytes(index.file_.get(), file, 0, text.data(), text.size()));
    index.sortLines(text, name);
    return index;
}

void DictdIndex::sortLines(std::string_view all, std::string_view name) {
    if (all.size() > std::numeric_limits<std::uint32_t>::max()) throw dictdIndexDamaged(name, 1, core::L("the file is too large."));
    // Sorted by key, then by where the line is: a key's first eight bytes, big-endian, decide
    // most comparisons.
    struct SortRow {
        std::uint64_t prefix = 0;
        std::uint32_t keyStart = 0;
        std::uint32_t line = 0;
        std::uint16_t keyLength = 0;
    };
    std::vector<SortRow> rows;
    std::string keys;
    rows.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
    keys.reserve(all.size() / 2);
    const auto keyOf = [&keys](const SortRow& row) { return std::string_view(keys.data() + row.keyStart, row.keyLength); };
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < all.size();) {
        // A large index takes long to read: an exit meanwhile must not wait for the rest.
        if (lineNumber % 4096 == 0) core::Task::checkCancellation();
        const auto newline = all.find('\n', start);
        const auto end = newline == std::string_view::npos ? all.size() : newline;
        const auto line = all.substr(start, end - start);
        ++lineNumber;
        const auto lineStart = start;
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
        if (keys.size() + key.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw dictdIndexDamaged(name, lineNumber, core::L("the file is too large."));
        }
        extent_ = std::max(extent_, *offset + *length);
        rows.push_back({keyPrefix(key), static_cast<std::uint32_t>(keys.size()), static_cast<std::uint32_t>(lineStart),
                        static_cast<std::uint16_t>(key.size())});
        keys += key;
    }
    // The file's own order (dictd's, which skips punctuation) is not the one searched here.
    std::sort(rows.begin(), rows.end(), [&keyOf](const SortRow& a, const SortRow& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (const int order = keyOf(a).compare(keyOf(b)); order != 0) return order < 0;
        return a.line < b.line;
    });
    for (const auto& row : rows) lines_.push_back(row.line);
    lines_.finish();
}

void DictdIndex::LineStarts::push_back(std::uint32_t start) {
    if (size_ % blockSize == 0) {
        blocks_.push_back({start, static_cast<std::uint32_t>(bytes_.size())});
    } else {
        const auto difference = static_cast<std::int64_t>(start) - static_cast<std::int64_t>(last_);
        auto folded = difference < 0 ? (static_cast<std::uint64_t>(-difference) << 1) - 1
                                     : static_cast<std::uint64_t>(difference) << 1;
        while (folded >= 0x80) {
            bytes_.push_back(static_cast<std::uint8_t>(folded | 0x80));
            folded >>= 7;
        }
        bytes_.push_back(static_cast<std::uint8_t>(folded));
    }
    last_ = start;
    ++size_;
}

void DictdIndex::LineStarts::finish() {
    blocks_.shrink_to_fit();
    bytes_.shrink_to_fit();
}

std::uint32_t DictdIndex::LineStarts::operator[](std::size_t at) const {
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
        if (got < step) return text;
        step *= 2;
    }
}

std::vector<DictdIndex::Entry> DictdIndex::find(std::string_view given) const {
    const auto key = foldedKey(given);
    // The first line whose key is not below the word's.
    std::size_t low = 0;
    std::size_t high = lines_.size();
    while (low < high) {
        const auto middle = low + (high - low) / 2;
        if (foldedHeadWord(line(lines_[middle])) < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    std::vector<Entry> exact;
    std::vector<Entry> folded;
    const auto composed = isASCIIWord(given) ? std::string(given) : core::text::nfc(given);
    for (auto at = low; at < lines_.size(); ++at) {
        const auto text = line(lines_[at]);
        const auto fields = splitIndexLine(text);
        if (!fields || foldedKey(fields->word) != key) break;
        const auto offset = decodeDictdNumber(fields->offset);
        const auto length = decodeDictdNumber(fields->length);
        if (!offset || !length) continue;
        const auto written = fields->original.empty() ? fields->word : fields->original;
        const bool same = written == composed || (!isASCIIWord(written) && core::text::canonicallyEqual(written, composed));
        (same ? exact : folded).push_back({*offset, *length});
    }
    return exact.empty() ? folded : exact;
}

}  // namespace app
