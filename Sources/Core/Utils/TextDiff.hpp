#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core {

/// One run of a text diff.
struct TextDiffSegment {
    /// `remove` is text of the old version that the edited one lacks.
    enum class Kind { equal, insert, remove };

    Kind kind = Kind::equal;
    std::string text;

    bool operator==(const TextDiffSegment&) const = default;
};

/// Word-level diff of an old and an edited text, refined to characters where the two are close.
/// Lengths count characters (grapheme clusters); canonically equivalent texts compare equal.
/// Bounded in input size and edit distance: beyond either the change becomes one replacement.
/// Pure; callable on any thread.
namespace TextDiff {

inline constexpr std::size_t maxComparableLength = 2500;
inline constexpr std::size_t maxEditDistance = 300;

/// No empty segment, no two neighbours of one kind; equal and removed texts in order give the
/// old text, equal and inserted ones the edited text.
std::vector<TextDiffSegment> segments(std::string_view oldText, std::string_view newText);

/// Whether both texts, trimmed, are non-empty, different, at most `maxComparableLength`
/// characters, share something and change something, and the shared part is at least
/// `minSimilarity` of all characters.
bool isMeaningfulEdit(std::string_view oldText, std::string_view newText, double minSimilarity);

/// Characters of equal segments over all characters; 1 when there are none.
double equalRatio(const std::vector<TextDiffSegment>& segments);

/// Runs of word characters, runs of white space (line breaks included), and every other
/// character alone; the tokens joined give the text back.
std::vector<std::string> tokenize(std::string_view text);

}  // namespace TextDiff
}  // namespace core
