#include "QuorinAction/Dictionary/DictdIndex.hpp"

#include <unicode/unistr.h>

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

DictdIndex DictdIndex::parse(std::string text, std::string_view name) {
    const auto damaged = [&](std::size_t lineNumber, const std::string& reason) {
        return core::Error(ZlibLibrary::errorDomain, 3,
                           core::L("The dictionary index ") + std::string(name) + core::L(" is damaged at line ") +
                               std::to_string(lineNumber) + ": " + reason);
    };
    DictdIndex index;
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw damaged(1, core::L("the file is too large."));
    index.text_ = std::move(text);
    const std::string_view all = index.text_;
    index.rows_.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
    index.keys_.reserve(all.size() / 2);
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
        if (!fields) throw damaged(lineNumber, core::L("it does not have a word, an offset and a length."));
        if (fields->word.empty()) throw damaged(lineNumber, core::L("its word is empty."));
        const auto offset = decodeDictdNumber(fields->offset);
        const auto length = decodeDictdNumber(fields->length);
        if (!offset || !length) throw damaged(lineNumber, core::L("its offset or length is not a dictd number."));
        if (*offset > std::numeric_limits<std::uint64_t>::max() - *length) {
            throw damaged(lineNumber, core::L("its offset or length is not a dictd number."));
        }
        const auto word = fields->original.empty() ? fields->word : fields->original;
        if (isDictdInfoEntry(fields->word)) continue;
        auto key = foldedKey(fields->word);
        if (key.size() > std::numeric_limits<std::uint16_t>::max() || word.size() > std::numeric_limits<std::uint16_t>::max()) {
            throw damaged(lineNumber, core::L("its word is too long."));
        }
        index.extent_ = std::max(index.extent_, *offset + *length);
        Row row;
        row.prefix = keyPrefix(key);
        row.keyStart = static_cast<std::uint32_t>(index.keys_.size());
        row.line = static_cast<std::uint32_t>(lineStart);
        row.wordStart = static_cast<std::uint32_t>(word.data() - all.data());
        row.keyLength = static_cast<std::uint16_t>(key.size());
        row.wordLength = static_cast<std::uint16_t>(word.size());
        index.keys_ += key;
        index.rows_.push_back(row);
    }
    if (index.keys_.size() > std::numeric_limits<std::uint32_t>::max()) throw damaged(lineNumber, core::L("the file is too large."));
    // The file's own order (dictd's, which skips punctuation) is not the one searched here.
    std::sort(index.rows_.begin(), index.rows_.end(), [&index](const Row& a, const Row& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (const int order = index.key(a).compare(index.key(b)); order != 0) return order < 0;
        return a.line < b.line;
    });
    return index;
}

DictdIndex::Entry DictdIndex::entry(const Row& row) const {
    // Checked when the index was read.
    const auto fields = splitIndexLine(std::string_view(text_).substr(row.line, text_.find('\n', row.line) - row.line));
    return {decodeDictdNumber(fields->offset).value_or(0), decodeDictdNumber(fields->length).value_or(0)};
}

std::vector<DictdIndex::Entry> DictdIndex::find(std::string_view given) const {
    const auto key = foldedKey(given);
    const auto prefix = keyPrefix(key);
    const auto compare = [&](const Row& row) {
        if (row.prefix != prefix) return row.prefix < prefix ? -1 : 1;
        return this->key(row).compare(key);
    };
    const auto from = std::partition_point(rows_.begin(), rows_.end(), [&](const Row& row) { return compare(row) < 0; });
    const auto to = std::partition_point(from, rows_.end(), [&](const Row& row) { return compare(row) == 0; });
    std::vector<Entry> exact;
    std::vector<Entry> folded;
    const auto composed = isASCIIWord(given) ? std::string(given) : core::text::nfc(given);
    for (auto it = from; it != to; ++it) {
        const auto written = word(*it);
        const bool same = written == composed || (!isASCIIWord(written) && core::text::canonicallyEqual(written, composed));
        (same ? exact : folded).push_back(entry(*it));
    }
    return exact.empty() ? folded : exact;
}

}  // namespace app
