#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/System/Error.hpp"
#include "Core/System/RawEnum.hpp"

/// The system's JSON conventions: compact output with "/" written "\/", strict Base64, dates as
/// seconds since 2001-01-01 UTC, optional members left out, and strict typed reads (no 1 for
/// true, no number for a string; null counts as absent).
namespace core::json {

using Json = nlohmann::json;

inline constexpr const char* kErrorDomain = "Velloq.JSON";

/// Compact text with every "/" escaped as "\/".
std::string dump(const Json& value);
/// Indented (two spaces), members sorted by name, "/" escaped as "\/".
std::string dumpPretty(const Json& value);

/// Parses text; nothing when it is not one complete JSON value.
std::optional<Json> parse(std::string_view text) noexcept;
/// Parses text; throws core::Error when it is not one complete JSON value.
Json parseOrThrow(std::string_view text);

std::string base64Encode(std::string_view bytes);
/// Strict: padding required, no white space, no other characters; nothing when invalid.
std::optional<std::string> base64Decode(std::string_view text);

using TimePoint = std::chrono::system_clock::time_point;
double secondsSinceReferenceDate(TimePoint time);
TimePoint fromSecondsSinceReferenceDate(double seconds);

/// Strict conversions of one JSON value. Each throws core::Error naming `what` on a mismatch.
bool asBool(const Json& value, std::string_view what = "value");
std::int64_t asInt(const Json& value, std::string_view what = "value");
double asDouble(const Json& value, std::string_view what = "value");
std::string asString(const Json& value, std::string_view what = "value");
std::vector<std::string> asStringArray(const Json& value, std::string_view what = "value");
const Json& asObject(const Json& value, std::string_view what = "value");

template <typename T>
T as(const Json& value, std::string_view what = "value") {
    if constexpr (std::is_same_v<T, bool>) {
        return asBool(value, what);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return asInt(value, what);
    } else if constexpr (std::is_same_v<T, double>) {
        return asDouble(value, what);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return asString(value, what);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        return asStringArray(value, what);
    } else {
        static_assert(sizeof(T) == 0, "no strict JSON conversion for this type");
    }
}

/// Present and not null.
bool has(const Json& object, std::string_view key);

/// A required member: missing, null or mistyped throws core::Error.
template <typename T>
T required(const Json& object, std::string_view key) {
    if (!has(object, key)) throw Error(kErrorDomain, 2, "Missing value for key \"" + std::string(key) + "\".");
    return as<T>(object.at(std::string(key)), key);
}

/// An optional member: missing or null gives nothing; mistyped throws core::Error.
template <typename T>
std::optional<T> optional(const Json& object, std::string_view key) {
    if (!has(object, key)) return std::nullopt;
    return as<T>(object.at(std::string(key)), key);
}

/// An optional member that is ignored (nothing) when missing, null or mistyped.
template <typename T>
std::optional<T> lenient(const Json& object, std::string_view key) {
    try {
        return optional<T>(object, key);
    } catch (const Error&) {
        return std::nullopt;
    }
}

/// Sets `object[key]` only when the value is present.
template <typename T>
void setOptional(Json& object, std::string_view key, const std::optional<T>& value) {
    if (value) object[std::string(key)] = *value;
}

Error typeMismatch(std::string_view what, std::string_view expected);

/// A raw-valued enumeration written as its raw value: a string that is exactly one of the raw
/// values, else core::Error.
template <typename E>
E asRawEnum(const Json& value, std::string_view what) {
    const auto raw = asString(value, what);
    if (auto parsed = fromRaw<E>(raw)) return *parsed;
    throw typeMismatch(what, "one of its raw values");
}

}  // namespace core::json
