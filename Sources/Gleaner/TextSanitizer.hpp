#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gleaner {

/// Whether a text is worth anything, and trimming of what cannot be seen.
class TextSanitizer {
public:
    TextSanitizer() = delete;

    /// Membership of the invisible set: control and format characters (Cc, Cf), white space and
    /// line breaks (Z, U+0009 to U+000D, U+0085), and U+0000, U+00A0, U+200B to U+200F,
    /// U+202A to U+202E, U+2060 and U+FEFF.
    static bool isInvisible(char32_t scalar);

    /// True at the first scalar outside the invisible set; false for nothing or an empty text.
    /// Bytes that are not UTF-8 count as visible.
    static bool isSubstantial(std::optional<std::string_view> text);
    /// A selection's text: substantial, and not only embedded objects (U+FFFC, what a browser's
    /// document answers for a selection inside its content) and invisible characters.
    static bool isSelectionText(std::optional<std::string_view> text);

    /// Invisible scalars trimmed from both ends; nothing when nothing is left.
    static std::optional<std::string> sanitize(std::optional<std::string_view> text);

    /// The trim of `sanitize`, giving "" when nothing is left.
    static std::string trimInvisible(std::string_view text);
};

}  // namespace gleaner
