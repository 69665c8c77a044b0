#include "Core/System/Regex.hpp"
#include "Core/System/IcuString.hpp"

#include <unicode/regex.h>

namespace core {

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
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

// UTF-16 offset in `input` to the UTF-8 byte offset of the same position.
std::size_t utf8Offset(const icu::UnicodeString& input, int32_t index) {
    return toUTF8(input.tempSubString(0, index)).size();
}

Regex::Match matchFrom(icu::RegexMatcher& matcher, const icu::UnicodeString& input) {
    UErrorCode status = U_ZERO_ERROR;
    Regex::Match m;
    m.matched = toUTF8(matcher.group(status));
    const auto start = matcher.start(status);
    const auto end = matcher.end(status);
    m.begin = utf8Offset(input, start);
    m.end = m.begin + m.matched.size();
    (void)end;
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

}  // namespace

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
    return Regex(std::string(pattern), std::move(impl), options);
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text, Outcome* outcome) const {
    const auto input = fromUTF8(text);
    auto matcher = makeMatcher(*impl_->pattern, input, options_.timeLimit);
    if (outcome) *outcome = Outcome::noMatch;
    if (!matcher) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(status);
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
        if (outcome) *outcome = Outcome::timedOut;
        return std::nullopt;
    }
    if (U_FAILURE(status) || !found) return std::nullopt;
    if (outcome) *outcome = Outcome::matched;
    return matchFrom(*matcher, input);
}

std::vector<Regex::Match> Regex::allMatches(std::string_view text, Outcome* outcome) const {
    std::vector<Match> out;
    const auto input = fromUTF8(text);
    auto matcher = makeMatcher(*impl_->pattern, input, options_.timeLimit);
    if (outcome) *outcome = Outcome::noMatch;
    if (!matcher) return out;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const bool found = matcher->find(status);
        if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
            if (outcome) *outcome = Outcome::timedOut;
            return {};
        }
        if (U_FAILURE(status) || !found) break;
        out.push_back(matchFrom(*matcher, input));
    }
    if (outcome && !out.empty()) *outcome = Outcome::matched;
    return out;
}

bool Regex::matches(std::string_view text, Outcome* outcome) const { return firstMatch(text, outcome).has_value(); }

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
