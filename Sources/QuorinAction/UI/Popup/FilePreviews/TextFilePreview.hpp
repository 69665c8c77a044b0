#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

/// The start of a text file as the card previews it. Blocking; any thread.
struct TextFilePreview {
    static constexpr std::size_t maxBytes = 100'000;

    std::optional<std::string> text;  // none when it failed
    bool failed = false;              // not a readable regular file, or not UTF-8
    bool truncated = false;           // the file holds more than `maxBytes`

    bool operator==(const TextFilePreview&) const = default;

    /// Reads at most `maxBytes` + 1 bytes of a regular file (a pipe or device is refused rather
    /// than read). A cut file loses a trailing incomplete UTF-8 sequence before decoding, so a
    /// cut inside a character never fails the preview.
    static TextFilePreview read(const std::filesystem::path& file);
    /// The decoding step alone: `bytes` as read, `truncated` when the file went on.
    static TextFilePreview decode(std::string bytes, bool truncated);
    /// `bytes` without an incomplete UTF-8 sequence at its end (a complete or invalid end is
    /// left alone).
    static std::string_view withoutIncompleteTail(std::string_view bytes);
};

}  // namespace app
