#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

/// The fast way through a long text for a pattern that is a plain ASCII word or phrase, maybe
/// with `\b` at either end and `(?#...)` comments: a skipping scan over the UTF-16 text instead of
/// the regex engine trying every position. It only says where the phrase stands; where `\b`
/// decides, the engine confirms each place (its word boundaries skip combining marks). Case-
/// insensitively the scan compares ASCII letters only, so it holds only for texts without a
/// character that folds to ASCII (`foldsToAscii`: ſ, K, ß, ligatures and the like).
class RegexLiteralSearch {
  public:
    /// The search for `pattern`, or nothing when it is more than such a phrase.
    static std::optional<RegexLiteralSearch> of(std::string_view pattern, bool caseInsensitive);

    /// The first position at or after `from` where the phrase stands in `text`; -1 when none.
    int32_t find(const char16_t* text, int32_t length, int32_t from) const;
    /// Whether a place found still needs the engine's word-boundary test.
    bool needsConfirmation() const { return bounded_; }

    /// Whether `unit` is not ASCII but can match ASCII case-insensitively (its case folding has
    /// ASCII in it, or it is in an ASCII character's case closure). Surrogates count when any
    /// supplementary character does.
    static bool foldsToAscii(char16_t unit);
    /// Whether the case folding of `scalar` has ASCII in it (true for ASCII itself): the characters
    /// that can match a pattern's ASCII case-insensitively (ASCII's case closure adds none beyond
    /// them). One character's answer, without the table `foldsToAscii` builds.
    static bool foldingHasAscii(char32_t scalar);

  private:
    RegexLiteralSearch(std::u16string phrase, bool caseInsensitive, bool bounded);
    char16_t key(char16_t unit) const;

    std::u16string phrase_;  // lower case when insensitive
    bool caseInsensitive_;
    bool bounded_;
    std::array<int32_t, 128> skip_{};  // Horspool's shift per ASCII unit at the window's end
};

}  // namespace core
