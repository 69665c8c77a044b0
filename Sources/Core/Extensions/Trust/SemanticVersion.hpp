#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace core {

/// A major.minor.patch version, as a manifest's minimum application version names it.
struct SemanticVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    /// Trimmed; one leading "v" or "V" dropped; cut before the first character that is neither a
    /// number nor "."; then exactly three non-empty pieces of ASCII digits that fit 64 bits.
    /// "1.2.3-beta.1" gives 1.2.3; "1.2", "1.2.3.4", "1..3" and "v 1.2.3" give nothing.
    static std::optional<SemanticVersion> parse(std::string_view text);

    /// By major, then minor, then patch.
    auto operator<=>(const SemanticVersion&) const = default;
};

}  // namespace core
