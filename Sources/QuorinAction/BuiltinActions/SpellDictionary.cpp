#include "QuorinAction/BuiltinActions/SpellDictionary.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Posix.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/BuiltinActions/HunspellLibrary.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

/// A word of the list while it is read: where its text lies in the bytes read, followed by its
/// lower-cased form (the order of the list) only when that differs, as it does for few words.
struct SpellWord {
    std::uint32_t start = 0;
    std::uint16_t textLength = 0;
    std::uint16_t foldedLength = 0;  // 0: the same as the text
};

/// The words of a dictionary for completions, once read: one block of bytes holding them in
/// the order of their lower-cased forms, each form written as how many bytes it shares with the
/// one before (a byte) and the rest, then how the word itself is written: "\n" when it is its
/// form, "\x01" when only its first letter is a capital (ASCII), else "\t", the word and
/// "\n". Every 64th word shares nothing and its place is kept, so a lookup reads one block. A
/// word costs the few bytes that differ from the word before, rather than two strings and their
/// allocations each.
class SpellWordList {
public:
    /// False when the word is too long, or the list too large, to be kept.
    bool add(std::string_view text, std::string_view folded) {
        const auto limit = std::numeric_limits<std::uint16_t>::max();
        if (text.empty() || folded.empty() || text.size() > limit || folded.size() > limit ||
            reading_.size() + text.size() + folded.size() > std::numeric_limits<std::uint32_t>::max() / 4) {
            return false;
        }
        // None can come from a line of a .dic file (its word ends at a tab; the others are
        // control characters), but each would end the word early in the list.
        if (text.find_first_of(kEnds) != std::string_view::npos || folded.find_first_of(kEnds) != std::string_view::npos) {
            return false;
        }
        SpellWord word;
        word.start = static_cast<std::uint32_t>(reading_.size());
        word.textLength = static_cast<std::uint16_t>(text.size());
        reading_ += text;
        if (folded != text) {
            word.foldedLength = static_cast<std::uint16_t>(folded.size());
            reading_ += folded;
        }
        read_.push_back(word);
        return true;
    }

    /// Sorts the words read by lower-cased form into the list; what reading them took goes.
    void finish() {
        const auto textOf = [this](const SpellWord& word) { return std::string_view(reading_).substr(word.start, word.textLength); };
        const auto foldedOf = [&](const SpellWord& word) {
            return word.foldedLength == 0 ? textOf(word)
                                          : std::string_view(reading_).substr(word.start + word.textLength, word.foldedLength);
        };
        std::ranges::sort(read_, {}, foldedOf);
        std::string bytes;
        bytes.reserve(reading_.size() / 2);
        std::string_view previous;
        for (std::size_t i = 0; i < read_.size(); ++i) {
            const auto folded = foldedOf(read_[i]);
            const auto text = textOf(read_[i]);
            std::size_t shared = 0;
            if (i % blockSize == 0) {
                blocks_.push_back(static_cast<std::uint32_t>(bytes.size()));
            } else {
                const auto most = std::min({folded.size(), previous.size(), std::size_t{255}});
                while (shared < most && folded[shared] == previous[shared]) ++shared;
            }
            bytes += static_cast<char>(shared);
            bytes += folded.substr(shared);
            if (text == folded) {
                bytes += kSame;
            } else if (isCapitalised(text, folded)) {
                bytes += kCapitalised;
            } else {
                (bytes += kWritten) += text;
                bytes += kSame;
            }
            previous = folded;
        }
        size_ = read_.size();
        bytes.shrink_to_fit();
        bytes_ = std::move(bytes);
        blocks_.shrink_to_fit();
        std::string().swap(reading_);
        std::vector<SpellWord>().swap(read_);
    }

    bool empty() const { return size_ == 0 && read_.empty(); }
    std::size_t size() const { return size_; }

    /// Hands `visit` each word (its lower-cased form and the word) in order from the first whose
    /// form is not below `folded`, while it answers true.
    template <typename Visit>
    void visitFrom(std::string_view folded, Visit visit) const {
        // The first block whose first word is not below it: the word is in the block before,
        // or is that block's first. A block's first word shares nothing: its form lies as it is.
        const auto block = std::ranges::partition_point(blocks_, [&](std::uint32_t start) {
            const auto begin = static_cast<std::size_t>(start) + 1;
            return std::string_view(bytes_).substr(begin, endOf(begin) - begin) < folded;
        });
        Word word;
        for (std::size_t at = block == blocks_.begin() ? 0 : *(block - 1); at < bytes_.size();) {
            at = read(at, word);
            if (word.folded < folded) continue;
            if (!visit(std::string_view(word.folded), word.text)) return;
        }
    }

private:
    static constexpr std::size_t blockSize = 64;
    static constexpr char kSame = '\n';
    static constexpr char kCapitalised = '\x01';
    static constexpr char kWritten = '\t';
    static constexpr std::string_view kEnds{"\n\x01\t", 3};

    struct Word {
        std::string folded;  // the one before on the way in: what the next shares
        std::string capitalised;
        std::string_view text;  // into `folded`, `capitalised` or the list's bytes
    };

    static bool isCapitalised(std::string_view text, std::string_view folded) {
        return folded[0] >= 'a' && folded[0] <= 'z' && text.size() == folded.size() &&
               text[0] == folded[0] - 'a' + 'A' && text.substr(1) == folded.substr(1);
    }

    /// Where the mark that ends the form starting at `at` lies; every form ends with one. A
    /// plain loop: `find_first_of` looks each byte up in the set of marks.
    std::size_t endOf(std::size_t at) const {
        const char* bytes = bytes_.data();
        while (bytes[at] != kSame && bytes[at] != kCapitalised && bytes[at] != kWritten) ++at;
        return at;
    }

    /// Reads the word at `at` over the one before it in `word`; where the next one starts.
    std::size_t read(std::size_t at, Word& word) const {
        const auto shared = static_cast<unsigned char>(bytes_[at++]);
        const auto end = endOf(at);
        word.folded.resize(std::min<std::size_t>(shared, word.folded.size()));
        word.folded.append(bytes_, at, end - at);
        at = end + 1;
        if (bytes_[end] == kSame) {
            word.text = word.folded;
        } else if (bytes_[end] == kCapitalised) {
            word.capitalised = word.folded;
            word.capitalised[0] = static_cast<char>(word.capitalised[0] - 'a' + 'A');
            word.text = word.capitalised;
        } else {
            const auto textEnd = bytes_.find(kSame, at);
            word.text = std::string_view(bytes_).substr(at, textEnd - at);
            at = textEnd + 1;
        }
        return at;
    }

    std::string reading_;  // while reading: the words' bytes
    std::vector<SpellWord> read_;
    std::string bytes_;
    std::vector<std::uint32_t> blocks_;  // where every blockSize-th word starts
    std::size_t size_ = 0;
};

/// What the word list needs of a .aff file: its encoding ("SET"; Hunspell's default is
/// ISO 8859-1), how flags are written ("FLAG") and the flags of words that are never offered
/// alone (forbidden, only with an affix, only inside compounds).
struct AffixFacts {
    std::string encoding = "ISO8859-1";
    std::string flagType;  // "", "long", "num" or "UTF-8"
    std::vector<std::string> hiddenFlags;
};

AffixFacts readAffixFacts(const fs::path& aff) {
    AffixFacts facts;
    std::ifstream in(aff, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        std::ranges::replace(line, '\t', ' ');
        const auto fields = core::text::split(line, ' ');
        if (fields.size() < 2) continue;
        const auto value = core::text::trim(fields[1]);
        if (fields[0] == "SET") facts.encoding = value;
        if (fields[0] == "FLAG") facts.flagType = value;
        if (fields[0] == "FORBIDDENWORD" || fields[0] == "NEEDAFFIX" || fields[0] == "ONLYINCOMPOUND") {
            facts.hiddenFlags.push_back(value);
        }
    }
    return facts;
}

/// The flags of a .dic entry's flag field, as written in the .aff's flag type.
std::vector<std::string> flagsOf(std::string_view field, const std::string& flagType) {
    std::vector<std::string> flags;
    if (flagType == "num") {
        for (const auto& flag : core::text::split(field, ',')) flags.push_back(core::text::trim(flag));
    } else if (flagType == "long") {
        for (std::size_t i = 0; i + 1 < field.size(); i += 2) flags.emplace_back(field.substr(i, 2));
    } else if (flagType == "UTF-8") {
        for (const auto scalar : core::text::scalars(field)) flags.push_back(core::text::fromScalar(scalar));
    } else {
        for (const char c : field) flags.emplace_back(1, c);
    }
    return flags;
}

bool isUTF8Name(std::string_view encoding) {
    return core::text::equalsIgnoringCase(encoding, "UTF-8") || core::text::equalsIgnoringCase(encoding, "UTF8");
}

/// ICU's name for a Hunspell encoding name (it matches names ignoring case and punctuation).
std::string icuEncoding(std::string encoding) {
    if (core::text::lowercasedRoot(encoding).starts_with("microsoft-")) encoding.erase(0, 10);
    return encoding;
}

/// The word of one .dic line, up to an unescaped "/" or the morphological fields, and the
/// flag field after the "/".
std::pair<std::string, std::string> entryOfLine(std::string_view line) {
    std::string word;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '/') {
            word += '/';
            ++i;
            continue;
        }
        if (c == '/' || c == '\t') break;
        // Fields such as " po:noun" follow a space; a space inside a word is kept.
        if (c == ' ' && i + 3 < line.size() && std::isalpha(static_cast<unsigned char>(line[i + 1])) &&
            std::isalpha(static_cast<unsigned char>(line[i + 2])) && line[i + 3] == ':') {
            break;
        }
        word += c;
    }
    std::string flags;
    if (i < line.size() && line[i] == '/') {
        const auto rest = line.substr(i + 1);
        flags = std::string(rest.substr(0, rest.find_first_of(" \t")));
    }
    return {core::text::trim(word), std::move(flags)};
}

std::vector<std::string> localeNames() {
    const auto& locale = icu::Locale::getDefault();
    std::vector<std::string> names;
    const std::string language = locale.getLanguage();
    const std::string region = locale.getCountry();
    if (!language.empty() && !region.empty()) names.push_back(language + "_" + region);
    if (!language.empty()) names.push_back(language);
    return names;
}

std::vector<fs::path> xdgDataFolders() {
    std::vector<fs::path> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome) {
        folders.emplace_back(dataHome);
    } else if (home && *home) {
        folders.push_back(fs::path(home) / ".local/share");
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    for (const auto& dir : core::text::split(dirs && *dirs ? dirs : "/usr/local/share:/usr/share", ':')) {
        if (!dir.empty()) folders.emplace_back(dir);
    }
    return folders;
}

}  // namespace

struct SpellDictionary::Loaded {
    SpellWordList words;  // sorted by lower-cased form
    std::string encoding;     // the .dic's, as ICU names it; empty for UTF-8
    fs::path aff;
    fs::path dic;
    Hunhandle* hunspell = nullptr;  // made at the first guess, under the dictionary's Hunspell lock
    bool triedHunspell = false;

    ~Loaded() {
        if (hunspell) HunspellLibrary::shared().Hunspell_destroy(hunspell);
    }

    std::optional<std::string> toUTF8(std::string_view bytes) const {
        if (encoding.empty()) {
            if (!core::text::isValidUTF8(bytes)) return std::nullopt;
            return std::string(bytes);
        }
        const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), encoding.c_str());
        if (text.isBogus()) return std::nullopt;
        std::string out;
        text.toUTF8String(out);
        return out;
    }

    /// The word in the dictionary's encoding; none when it cannot be written in it.
    std::optional<std::string> fromUTF8(std::string_view word) const {
        if (encoding.empty()) return std::string(word);
        const auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
        // Characters outside the encoding would come out as substitution bytes: refuse them.
        const auto length = text.extract(0, text.length(), nullptr, 0, encoding.c_str());
        std::string out(static_cast<std::size_t>(length), '\0');
        text.extract(0, text.length(), out.data(), static_cast<uint32_t>(out.size()), encoding.c_str());
        const auto back = toUTF8(out);
        if (!back || *back != word) return std::nullopt;
        return out;
    }

    Hunhandle* handle() {
        if (!triedHunspell) {
            triedHunspell = true;
            try {
                hunspell = HunspellLibrary::shared().Hunspell_create(aff.c_str(), dic.c_str());
            } catch (const core::Error& error) {
                core::Log::coordinator().error("{}", core::pub(error.description()));
            }
        }
        return hunspell;
    }
};

SpellDictionary::SpellDictionary(std::vector<fs::path> dataFolders, std::vector<std::string> names)
    : dataFolders_(std::move(dataFolders)), names_(std::move(names)) {}

SpellDictionary::~SpellDictionary() = default;

std::shared_ptr<SpellDictionary> SpellDictionary::forDefaultLocale() {
    return std::make_shared<SpellDictionary>(xdgDataFolders(), localeNames());
}

SpellDictionary::Loaded* SpellDictionary::load() {
    if (read_.load(std::memory_order_acquire)) return loaded_.get();
    std::lock_guard lock(loadMutex_);
    if (read_.load(std::memory_order_relaxed)) return loaded_.get();
    // Whatever happens below, the dictionary counts as read: a missing one is not looked for again.
    struct MarkRead {
        std::atomic<bool>& read;
        ~MarkRead() { read.store(true, std::memory_order_release); }
    } markRead{read_};
    for (const auto& name : names_) {
        for (const auto& folder : dataFolders_) {
            const auto aff = folder / "hunspell" / (name + ".aff");
            const auto dic = folder / "hunspell" / (name + ".dic");
            std::error_code error;
            if (!fs::is_regular_file(aff, error) || !fs::is_regular_file(dic, error)) continue;
            auto loaded = std::make_unique<Loaded>();
            loaded->aff = aff;
            loaded->dic = dic;
            const auto facts = readAffixFacts(aff);
            if (!isUTF8Name(facts.encoding)) loaded->encoding = icuEncoding(facts.encoding);
            std::ifstream in(dic, std::ios::binary);
            std::string line;
            std::getline(in, line);  // the approximate word count
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty() || line.front() == '\t' || line.front() == '#') continue;
                const auto [text, flagField] = entryOfLine(line);
                if (!facts.hiddenFlags.empty() && !flagField.empty()) {
                    const auto flagText = loaded->toUTF8(flagField);
                    const auto flags = flagsOf(flagText.value_or(flagField), facts.flagType);
                    const bool hidden = std::ranges::any_of(facts.hiddenFlags, [&](const std::string& flag) {
                        return std::ranges::find(flags, flag) != flags.end();
                    });
                    if (hidden) continue;  // never a word of its own
                }
                auto word = loaded->toUTF8(text);
                if (!word || word->empty()) continue;
                loaded->words.add(*word, core::text::lowercased(*word));
            }
            if (loaded->words.empty()) {
                core::Log::coordinator().notice("Dictionary {} has no words that could be read", core::pub(dic.string()));
                continue;
            }
            loaded->words.finish();
            // Reading the file line by line left freed blocks behind.
            core::returnFreedHeapMemory();
            core::Log::coordinator().info("Word completion reads {} ({} words)", core::pub(dic.string()),
                                          core::pub(loaded->words.size()));
            loaded_ = std::move(loaded);
            return loaded_.get();
        }
    }
    core::Log::coordinator().notice("No spelling dictionary for this language: no word completions");
    return nullptr;
}

bool SpellDictionary::isAvailable() { return load() != nullptr; }

std::vector<std::string> SpellDictionary::completions(std::string_view prefix, std::size_t limit) {
    const auto* loaded = load();
    if (!loaded || prefix.empty() || limit == 0) return {};
    const auto folded = core::text::lowercased(prefix);
    const auto& list = loaded->words;
    // Shortest first, in code points (UTF-8 lead bytes count them); then UTF-8 byte order,
    // which is code point order. A short prefix starts thousands of words: only the best
    // `limit` so far are copied out of the list, kept as a heap whose top is the worst of them.
    struct Candidate {
        std::size_t length;
        std::string word;
    };
    const auto before = [](std::size_t lengthA, std::string_view a, std::size_t lengthB, std::string_view b) {
        return lengthA != lengthB ? lengthA < lengthB : a < b;
    };
    const auto heapOrder = [&before](const Candidate& a, const Candidate& b) {
        return before(a.length, a.word, b.length, b.word);
    };
    std::vector<Candidate> best;
    best.reserve(std::min<std::size_t>(limit, 64));
    list.visitFrom(folded, [&](std::string_view form, std::string_view word) {
        if (!form.starts_with(folded)) return false;
        const auto length = static_cast<std::size_t>(
            std::ranges::count_if(word, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        if (best.size() < limit) {
            best.push_back({length, std::string(word)});
            std::ranges::push_heap(best, heapOrder);
        } else if (before(length, word, best.front().length, best.front().word)) {
            std::ranges::pop_heap(best, heapOrder);
            best.back().length = length;
            best.back().word.assign(word);
            std::ranges::push_heap(best, heapOrder);
        }
        return true;
    });
    std::ranges::sort_heap(best, heapOrder);
    std::vector<std::string> out;
    out.reserve(best.size());
    for (auto& candidate : best) out.push_back(std::move(candidate.word));
    return out;
}

std::vector<std::string> SpellDictionary::guesses(std::string_view word) {
    auto* loaded = load();
    if (!loaded) return {};
    std::lock_guard lock(hunspellMutex_);
    auto* handle = loaded->handle();
    const auto encoded = loaded->fromUTF8(word);
    if (!handle || !encoded) return {};
    const auto& library = HunspellLibrary::shared();
    char** list = nullptr;
    const int count = library.Hunspell_suggest(handle, &list, encoded->c_str());
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        if (auto guess = loaded->toUTF8(list[i])) out.push_back(std::move(*guess));
    }
    if (list) library.Hunspell_free_list(handle, &list, count);
    return out;
}

bool SpellDictionary::spell(std::string_view word) {
    auto* loaded = load();
    if (!loaded) return false;
    std::lock_guard lock(hunspellMutex_);
    auto* handle = loaded->handle();
    const auto encoded = loaded->fromUTF8(word);
    if (!handle || !encoded) return false;
    return HunspellLibrary::shared().Hunspell_spell(handle, encoded->c_str()) != 0;
}

}  // namespace app
