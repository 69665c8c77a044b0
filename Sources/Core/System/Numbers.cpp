/*
 * Converts doubles and 64-bit integers to text and back on top of `std::to_chars` and
 * `std::from_chars`. The code around those calls handles what they leave out: the ".0" of integral
 * doubles, a leading plus, the "0x" prefix and results out of range. Parsers report failure as an
 * empty optional.
 */
#include "Core/System/Numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "Core/System/Text.hpp"

namespace core::numbers {

std::string formatDouble(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string out(buffer, ptr);
    // "3" becomes "3.0", while "1e+20" already shows by its exponent that it is a double.
    if (out.find_first_of(".en") == std::string::npos) out += ".0";
    return out;
}

std::string formatInt(std::int64_t value) {
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ptr);
}

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // The sign is already consumed, and `from_chars` would accept a further minus, so "--5" would
    // read as 5 without this test.
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
    const auto lower = text::lowercasedRoot(body);
    if (lower == "inf" || lower == "infinity") {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
    auto format = std::chars_format::general;
    // `from_chars` takes hexadecimal digits without their prefix: "0x1p4" is passed on as "1p4"
    // and gives 16. A bare "0x" stays in the general format and fails at the "x".
    if (lower.size() > 2 && lower[0] == '0' && lower[1] == 'x') {
        body.remove_prefix(2);
        format = std::chars_format::hex;
    }
    if (body.empty()) return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value, format);
    // Comes before the range test because an out-of-range number also leaves `ptr` at its end:
    // "1e999x" is refused here instead of reading as infinity.
    if (ptr != body.data() + body.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, as the platform parser does.
        value = (body.find_first_of("eEpP") != std::string_view::npos && body.find("-") != std::string_view::npos)
                    ? 0.0
                    : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc{}) {
        return std::nullopt;
    }
    // Applying the sign last covers range results too: "-1e999" gives negative infinity.
    return negative ? -value : value;
}

std::optional<std::int64_t> parseInt(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // `from_chars` accepts a minus but no plus.
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses leftovers such as the ".5" of "12.5", and also overflow: 9223372036854775808 is one
    // too large and gives nothing.
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace core::numbers
