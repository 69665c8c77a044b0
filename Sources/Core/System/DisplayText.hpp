#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Text from outside (an extension's manifest or script headers) made fit to show beside the
/// system's own: in a button, a tooltip, a palette row, a menu, a toast.
namespace core::displaytext {

/// The most characters (grapheme clusters) shown of one title; the rest becomes "…".
inline constexpr std::size_t maxShownCharacters = 100;

/// `text` as it may be shown:
/// - invalid UTF-8 replaced by U+FFFD;
/// - line breaks, tabs and other white-space controls become one space, and the ends trimmed;
/// - every other control character (C0, DEL, C1) and every explicit direction mark, embedding,
///   override and isolate removed, so the text cannot reorder what stands beside it;
/// - text holding right-to-left letters wrapped in a first-strong isolate (U+2068 … U+2069), so
///   its direction stays inside it;
/// - more than `maxCharacters` grapheme clusters cut to `maxCharacters - 1` and "…", never
///   inside a cluster (combining marks and emoji sequences stay whole).
std::string shown(std::string_view text, std::size_t maxCharacters = maxShownCharacters);

}  // namespace core::displaytext
