#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Text helpers over ICU. Texts are UTF-8; a "character" is a grapheme cluster; white space is
/// Unicode White_Space (which includes the line separators).
namespace core::text {

bool isValidUTF8(std::string_view text);
/// Invalid sequences become U+FFFD.
std::string decodeUTF8Lossy(std::string_view bytes);

std::u16string toUTF16(std::string_view text);
std::string toUTF8(std::u16string_view text);
std::size_t utf16Length(std::string_view text);

bool isWhitespace(char32_t scalar);
/// Trims Unicode white space and line breaks from both ends.
std::string trim(std::string_view text);
/// `trim` without a copy: the part of `text` between the white space of both ends.
std::string_view trimmedView(std::string_view text);
/// Empty or white space only.
bool isBlank(std::string_view text);

std::vector<char32_t> scalars(std::string_view text);
std::string fromScalars(const std::vector<char32_t>& scalars);
std::string fromScalar(char32_t scalar);

std::size_t graphemeCount(std::string_view text);
std::vector<std::string> graphemes(std::string_view text);

/// Canonical composition (NFC).
std::string nfc(std::string_view text);
/// Canonically equivalent texts compare equal.
bool canonicallyEqual(std::string_view a, std::string_view b);

/// Locale-independent case mapping (ICU root), for identifiers.
std::string lowercasedRoot(std::string_view text);
std::string uppercasedRoot(std::string_view text);
/// Case-insensitive comparison of identifiers (root case folding).
bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// Case mapping in the current (ICU default) locale.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
/// Each word's first letter upper-case, the rest lower-case, in the current locale.
std::string capitalized(std::string_view text);

/// Words by the current locale's word boundaries (letters and numbers only, no punctuation).
std::vector<std::string> words(std::string_view text);

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
std::vector<std::string> split(std::string_view text, char separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

/// The indices of `names` in the order people expect a list sorted: case-insensitive, accents
/// kept apart, by the current locale (English for a process without a language), equal names in
/// their given order; with `numeric`, digits compare as numbers.
std::vector<std::size_t> localizedOrder(const std::vector<std::string>& names, bool numeric);

}  // namespace core::text
