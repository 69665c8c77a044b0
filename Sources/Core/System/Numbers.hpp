#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Numbers in text, independent of the process locale (a decimal comma never changes a format).
namespace core::numbers {

/// Shortest text that reads back as the same double; integral values keep ".0" ("3.0"),
/// as the platform's description of a double does; "inf", "-inf", "nan".
std::string formatDouble(double value);
std::string formatInt(std::int64_t value);

/// Parses a whole text as a double like the platform's Double(String): optional sign, decimal
/// or hexadecimal digits with an optional exponent, "inf"/"infinity"/"nan"; no white space.
std::optional<double> parseDouble(std::string_view text);
/// Parses a whole text as a signed 64-bit integer (optional sign, decimal digits only).
std::optional<std::int64_t> parseInt(std::string_view text);

}  // namespace core::numbers
