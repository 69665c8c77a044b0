#include "Core/System/Regex.hpp"
#include "Core/System/IcuString.hpp"
#include "Core/System/LruCache.hpp"
#include "Core/System/RegexLiteralSearch.hpp"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include <unicode/regex.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace core {

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
    /// For a pattern that is a plain phrase: a scan that finds it without trying every position.
    std::optional<RegexLiteralSearch> phrase;
};

struct RegexInput::Impl {
    icu::UnicodeString converted;
    /// The text as given, kept only when it is not valid UTF-8: otherwise the converted text
    /// gives the byte offsets by itself.
    std::optional<std::string> original;
    /// Whether the text has a character other than ASCII that matches ASCII case-insensitively.
    bool foldsToAscii = false;
};

namespace {

// Deep backtracking stacks are the other way a pattern can take the process down.
constexpr int32_t kStackLimitBytes = 1 << 20;

using icustring::fromUTF8;
using icustring::toUTF8;

std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& input,
                                               int timeLimit) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status) || !matcher) return nullptr;
    matcher->setTimeLimit(timeLimit, status);
    matcher->setStackLimit(kStackLimitBytes, status);
    return matcher;
}

// Maps UTF-16 offsets of a search to byte offsets of the text as given, forward only: the
// offsets of all the matches of one search cost a single pass over the text. It walks the text
// itself when there is one, stepping as the conversion does, so a byte sequence that is not UTF-8
// (one U+FFFD in the search) keeps its own length; without it, valid UTF-8 is re-measured from
// the converted text.
class OffsetCursor {
public:
    OffsetCursor(const icu::UnicodeString& converted, const std::string_view* original)
        : converted_(converted.getBuffer()), convertedLength_(converted.length()) {
        if (original) {
            bytes_ = reinterpret_cast<const uint8_t*>(original->data());
            length_ = static_cast<int32_t>(original->size());
        }
    }

    // The byte offset of the UTF-16 `index`; never less than the index asked before.
    std::size_t byteOffset(int32_t index) {
        if (bytes_) {
            while (units_ < index && byte_ < length_) {
                UChar32 c;
                U8_NEXT(bytes_, byte_, length_, c);
                units_ += c > 0xFFFF ? 2 : 1;
            }
        } else {
            while (units_ < index && units_ < convertedLength_) {
                UChar32 c;
                U16_NEXT(converted_, units_, convertedLength_, c);
                byte_ += U8_LENGTH(c);
            }
        }
        return static_cast<std::size_t>(byte_);
    }

private:
    const char16_t* converted_;
    int32_t convertedLength_;
    const uint8_t* bytes_ = nullptr;
    int32_t length_ = 0;
    int32_t byte_ = 0;
    int32_t units_ = 0;
};

Regex::Match matchFrom(icu::RegexMatcher& matcher, OffsetCursor& offsets) {
    UErrorCode status = U_ZERO_ERROR;
    Regex::Match m;
    m.matched = toUTF8(matcher.group(status));
    m.begin = offsets.byteOffset(matcher.start(status));
    m.end = offsets.byteOffset(matcher.end(status));
    for (int32_t g = 1; g <= matcher.groupCount(); ++g) {
        UErrorCode groupStatus = U_ZERO_ERROR;
        if (matcher.start(g, groupStatus) < 0 || U_FAILURE(groupStatus)) {
            m.captures.emplace_back();
        } else {
            m.captures.push_back(toUTF8(matcher.group(g, groupStatus)));
        }
    }
    return m;
}

// One step of a search: true at a match; false at the end, on a failure or a time-out (then
// `outcome` says so).
bool findNext(icu::RegexMatcher& matcher, Regex::Outcome* outcome) {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher.find(status);
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
        if (outcome) *outcome = Regex::Outcome::timedOut;
        return false;
    }
    return U_SUCCESS(status) && found;
}

// The searches, on the converted text and the text it came from when that is at hand.
std::optional<Regex::Match> first(const icu::RegexPattern& pattern, int timeLimit, const icu::UnicodeString& input,
                                  const std::string_view* text, Regex::Outcome* outcome) {
    if (outcome) *outcome = Regex::Outcome::noMatch;
    auto matcher = makeMatcher(pattern, input, timeLimit);
    if (!matcher || !findNext(*matcher, outcome)) return std::nullopt;
    if (outcome) *outcome = Regex::Outcome::matched;
    OffsetCursor offsets(input, text);
    return matchFrom(*matcher, offsets);
}

std::vector<Regex::Match> all(const icu::RegexPattern& pattern, int timeLimit, const icu::UnicodeString& input,
                              const std::string_view* text, Regex::Outcome* outcome) {
    std::vector<Regex::Match> out;
    if (outcome) *outcome = Regex::Outcome::noMatch;
    auto matcher = makeMatcher(pattern, input, timeLimit);
    if (!matcher) return out;
    OffsetCursor offsets(input, text);
    Regex::Outcome step = Regex::Outcome::noMatch;
    while (findNext(*matcher, &step)) out.push_back(matchFrom(*matcher, offsets));
    if (step == Regex::Outcome::timedOut) {
        if (outcome) *outcome = Regex::Outcome::timedOut;
        return {};
    }
    if (outcome && !out.empty()) *outcome = Regex::Outcome::matched;
    return out;
}

bool any(const icu::RegexPattern& pattern, int timeLimit, const icu::UnicodeString& input,
         Regex::Outcome* outcome) {
    if (outcome) *outcome = Regex::Outcome::noMatch;
    auto matcher = makeMatcher(pattern, input, timeLimit);
    if (!matcher || !findNext(*matcher, outcome)) return false;
    if (outcome) *outcome = Regex::Outcome::matched;
    return true;
}

}  // namespace

namespace {

/// `text` as UTF-16 into `buffer` (room for `text.size()` units), as `u_strFromUTF8WithSub`
/// converts it, U+FFFD in place of what is not UTF-8, `substitutions` counting them. Runs of ASCII
/// are widened here eight bytes at a time; ICU converts the runs between them. An ASCII byte never
/// belongs to a sequence of several bytes, so the pieces convert as the whole text would.
int32_t convertUTF8(std::string_view text, char16_t* buffer, int32_t& substitutions, bool& foldsToAscii,
                    UErrorCode& status) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    int32_t written = 0;
    while (i < size && U_SUCCESS(status)) {
        while (i + 8 <= size) {
            std::uint64_t block = 0;
            std::memcpy(&block, bytes + i, 8);
            if ((block & 0x8080808080808080ULL) != 0) break;
            for (std::size_t k = 0; k < 8; ++k) buffer[written + static_cast<int32_t>(k)] = bytes[i + k];
            written += 8;
            i += 8;
        }
        while (i < size && bytes[i] < 0x80) buffer[written++] = bytes[i++];
        const std::size_t start = i;
        while (i < size && bytes[i] >= 0x80) ++i;
        if (i == start) continue;
        int32_t piece = 0;
        int32_t replaced = 0;
        u_strFromUTF8WithSub(buffer + written, static_cast<int32_t>(i - start), &piece, text.data() + start,
                             static_cast<int32_t>(i - start), 0xFFFD, &replaced, &status);
        for (int32_t k = 0; k < piece && U_SUCCESS(status) && !foldsToAscii; ++k) {
            foldsToAscii = RegexLiteralSearch::foldsToAscii(buffer[written + k]);
        }
        written += piece;
        substitutions += replaced;
    }
    return written;
}

}  // namespace

RegexInput::RegexInput(std::string_view text) {
    auto impl = std::make_shared<Impl>();
    // The conversion of fromUTF8, counting what it had to replace.
    const auto length = static_cast<int32_t>(text.size());
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    if (char16_t* buffer = impl->converted.getBuffer(length + 1)) {
        const int32_t converted = convertUTF8(text, buffer, substitutions, impl->foldsToAscii, status);
        impl->converted.releaseBuffer(U_SUCCESS(status) ? converted : 0);
    } else {
        status = U_MEMORY_ALLOCATION_ERROR;
    }
    if (U_FAILURE(status)) {
        impl->converted = fromUTF8(text);
        substitutions = 1;
        impl->foldsToAscii = true;  // not looked at: counted as having such a character
    }
    if (substitutions > 0) impl->original = std::string(text);
    impl_ = std::move(impl);
}

bool RegexInput::empty() const { return impl_->converted.isEmpty(); }

Regex::Regex(std::string pattern, std::shared_ptr<const Impl> impl, Options options)
    : pattern_(std::move(pattern)), impl_(std::move(impl)), options_(options) {}

std::optional<Regex> Regex::make(std::string_view pattern, Options options, std::string* error) {
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options.multiline) flags |= UREGEX_MULTILINE;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    auto impl = std::make_shared<Impl>();
    impl->pattern.reset(icu::RegexPattern::compile(fromUTF8(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !impl->pattern) {
        if (error) *error = u_errorName(status);
        return std::nullopt;
    }
    impl->phrase = RegexLiteralSearch::of(pattern, options.caseInsensitive);
    return Regex(std::string(pattern), std::move(impl), options);
}

std::optional<Regex> Regex::cached(std::string_view pattern, Options options, std::string* error) {
    // Bounded, the least recently used pattern dropped first: patterns come from users and
    // extensions, and every installed action's pattern is tested for every selection, so the
    // table holds thousands before it has to forget any.
    constexpr std::size_t kCapacity = 8192;
    using Key = std::tuple<std::string, bool, bool, bool, int>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            const auto& [text, insensitive, dotAll, multiline, limit] = key;
            std::size_t hash = std::hash<std::string>{}(text);
            hash ^= (std::size_t(insensitive) | std::size_t(dotAll) << 1 | std::size_t(multiline) << 2) +
                    std::hash<int>{}(limit) * 31;
            return hash;
        }
    };
    struct Compiled {
        std::optional<Regex> regex;
        std::string error;
    };
    static std::mutex lock;
    static LruCache<Key, Compiled, KeyHash> table(kCapacity);

    Key key{std::string(pattern), options.caseInsensitive, options.dotMatchesLineSeparators, options.multiline,
            options.timeLimit};
    std::lock_guard guard(lock);
    Compiled* found = table.find(key);
    if (!found) {
        Compiled compiled;
        compiled.regex = make(pattern, options, &compiled.error);
        found = &table.put(key, std::move(compiled));
    }
    if (error && !found->regex) *error = found->error;
    return found->regex;
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text, Outcome* outcome) const {
    return first(*impl_->pattern, options_.timeLimit, fromUTF8(text), &text, outcome);
}

std::optional<Regex::Match> Regex::firstMatch(const RegexInput& input, Outcome* outcome) const {
    const auto& impl = *input.impl_;
    const std::string_view original = impl.original ? std::string_view(*impl.original) : std::string_view();
    return first(*impl_->pattern, options_.timeLimit, impl.converted, impl.original ? &original : nullptr, outcome);
}

std::vector<Regex::Match> Regex::allMatches(std::string_view text, Outcome* outcome) const {
    return all(*impl_->pattern, options_.timeLimit, fromUTF8(text), &text, outcome);
}

std::vector<Regex::Match> Regex::allMatches(const RegexInput& input, Outcome* outcome) const {
    const auto& impl = *input.impl_;
    const std::string_view original = impl.original ? std::string_view(*impl.original) : std::string_view();
    return all(*impl_->pattern, options_.timeLimit, impl.converted, impl.original ? &original : nullptr, outcome);
}

bool Regex::matches(std::string_view text, Outcome* outcome) const {
    return any(*impl_->pattern, options_.timeLimit, fromUTF8(text), outcome);
}

bool Regex::matches(const RegexInput& input, Outcome* outcome) const {
    const auto& text = *input.impl_;
    const auto& phrase = impl_->phrase;
    if (!phrase || (options_.caseInsensitive && text.foldsToAscii)) {
        return any(*impl_->pattern, options_.timeLimit, text.converted, outcome);
    }
    // Only the places where the phrase stands can start a match; the engine confirms them where
    // word boundaries decide. Past a few refused places (a common word inside longer ones) the
    // engine's own search is the cheaper one.
    constexpr int kMostConfirmations = 64;
    if (outcome) *outcome = Outcome::noMatch;
    const char16_t* units = text.converted.getBuffer();
    const int32_t length = text.converted.length();
    std::unique_ptr<icu::RegexMatcher> matcher;
    int confirmations = 0;
    for (int32_t at = phrase->find(units, length, 0); at >= 0; at = phrase->find(units, length, at + 1)) {
        if (phrase->needsConfirmation()) {
            if (++confirmations > kMostConfirmations) {
                return any(*impl_->pattern, options_.timeLimit, text.converted, outcome);
            }
            if (!matcher) matcher = makeMatcher(*impl_->pattern, text.converted, options_.timeLimit);
            if (!matcher) return false;
            UErrorCode status = U_ZERO_ERROR;
            matcher->region(at, length, status);
            matcher->useTransparentBounds(true);
            matcher->useAnchoringBounds(false);
            const bool here = U_SUCCESS(status) && matcher->lookingAt(status);
            if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
                if (outcome) *outcome = Outcome::timedOut;
                return false;
            }
            if (!here) continue;
        }
        if (outcome) *outcome = Outcome::matched;
        return true;
    }
    return false;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement, Outcome* outcome) const {
    const auto input = fromUTF8(text);
    auto matcher = makeMatcher(*impl_->pattern, input, options_.timeLimit);
    if (outcome) *outcome = Outcome::noMatch;
    if (!matcher) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    auto result = matcher->replaceAll(fromUTF8(replacement), status);
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
        if (outcome) *outcome = Outcome::timedOut;
        return std::string(text);
    }
    if (U_FAILURE(status)) return std::string(text);
    if (outcome) *outcome = Outcome::matched;
    return toUTF8(result);
}

}  // namespace core
