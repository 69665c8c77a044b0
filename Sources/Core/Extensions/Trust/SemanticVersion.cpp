/*
 * Parses version text and gives nothing for text it cannot read, which the trust gate counts as
 * compatible. parse strips and cuts the text, then number checks each of the three pieces.
 */
#include "Core/Extensions/Trust/SemanticVersion.hpp"

#include <unicode/uchar.h>

#include <charconv>
#include <string>
#include <vector>

#include "Core/System/Text.hpp"

namespace core {
namespace {

// A piece of ASCII digits in base 10 that fits a signed 64-bit integer.
std::optional<std::int64_t> number(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    for (char c : piece) {
        // parse lets digits of other scripts through, so they are refused here, which drops the
        // whole version instead of shortening it.
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Too large a piece fails with result_out_of_range: 9223372036854775807 still fits, one more
    // does not.
    if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view input) {
    auto trimmed = text::trim(input);
    std::string_view rest = trimmed;
    if (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);

    // Cut before the first scalar that is neither numeric (any script) nor ".".
    std::string kept;
    for (char32_t scalar : text::scalars(rest)) {
        const bool numeric = u_getIntPropertyValue(UChar32(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        // So 2.0.1rc3 stops at r and gives 2.0.1.
        if (!numeric && scalar != U'.') break;
        kept += text::fromScalar(scalar);
    }

    const auto pieces = text::split(kept, '.');
    if (pieces.size() != 3) return std::nullopt;
    const auto major = number(pieces[0]);
    if (!major) return std::nullopt;
    const auto minor = number(pieces[1]);
    if (!minor) return std::nullopt;
    const auto patch = number(pieces[2]);
    if (!patch) return std::nullopt;
    return SemanticVersion{*major, *minor, *patch};
}

}  // namespace core
