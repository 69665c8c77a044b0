/*
 * Converts nlohmann JSON values to text and back, and takes typed C++ values out of them. Both
 * writers send the library's output through escapeSlashes, and reading goes through parse or
 * parseOrThrow to the strict conversions, which build their errors with typeMismatch. Errors share
 * one domain and differ by code: 1 for text that does not parse, 3 for a wrong type, while 2
 * belongs to the header's `required`. Nothing here keeps state between calls.
 */
#include "Core/System/Json.hpp"

#include <array>
#include <cmath>

namespace core::json {
namespace {

std::string escapeSlashes(std::string text) {
    // In serialised JSON a "/" can only stand inside a string, so every one is escaped. Copied
    // in runs between slashes: a request body of a kilobyte or more is written per AI run.
    auto slash = text.find('/');
    if (slash == std::string::npos) return text;
    std::string out;
    // Each slash adds one byte, so up to eight slashes fit without growing the buffer again.
    out.reserve(text.size() + 8);
    std::size_t from = 0;
    for (; slash != std::string::npos; slash = text.find('/', from)) {
        out.append(text, from, slash - from);
        out += "\\/";
        // Skips the slash just written as two characters. For "a/b" the loop appends "a" and "\/",
        // and the tail append after it adds "b".
        from = slash + 1;
    }
    out.append(text, from, std::string::npos);
    return out;
}

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// 2001-01-01T00:00:00Z in Unix seconds.
constexpr double kReferenceDateUnixSeconds = 978307200.0;

}  // namespace

std::string dump(const Json& value) {
    // The replace handler turns invalid UTF-8 into U+FFFD; the library's default handler would
    // throw instead. An indent of -1 keeps everything on one line.
    return escapeSlashes(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string dumpPretty(const Json& value) {
    // nlohmann::json keeps object members in a std::map, so they come out sorted.
    return escapeSlashes(value.dump(2, ' ', false, Json::error_handler_t::replace));
}

std::optional<Json> parse(std::string_view text) noexcept {
    // The false turns parse exceptions off, so bad text comes back as a discarded value. That
    // matters under noexcept, where an escaping exception would end the process.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

Json parseOrThrow(std::string_view text) {
    auto value = parse(text);
    if (!value) throw Error(kErrorDomain, 1, "The data is not valid JSON.");
    return std::move(*value);
}

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes become one 24-bit number, cut into four 6-bit indexes: "Man" is 0x4D616E,
        // giving 19, 22, 5, 46, or "TWFu". The cast to uint8_t comes first because a signed char
        // above 0x7F would spread its sign over the upper bits.
        const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                       (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const auto rest = bytes.size() - i;
    // One byte left fills two characters, the second with four zero bits at its end: "M" gives
    // "TQ==". With nothing left, neither branch runs.
    if (rest == 1) {
        const auto n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::array<int, 4> v{};
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + std::size_t(k)];
            // "=" counts as padding only in the last two places of the final group. Anywhere else
            // it falls through to base64Value, which answers -1, and the text is refused.
            if (c == '=' && last && k >= 2) {
                v[std::size_t(k)] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            v[std::size_t(k)] = base64Value(c);
            if (v[std::size_t(k)] < 0) return std::nullopt;
        }
        const auto n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) |
                       std::uint32_t(v[3]);
        // Each padding character drops one output byte: "TWE=" has one, so only "M" and "a" are
        // written.
        out += char((n >> 16) & 0xFF);
        if (padding < 2) out += char((n >> 8) & 0xFF);
        if (padding < 1) out += char(n & 0xFF);
    }
    return out;
}

double secondsSinceReferenceDate(TimePoint time) {
    const auto unix = std::chrono::duration<double>(time.time_since_epoch()).count();
    return unix - kReferenceDateUnixSeconds;
}

TimePoint fromSecondsSinceReferenceDate(double seconds) {
    // Second 0 becomes Unix second 978307200. A double of that size moves in steps of a fraction
    // of a microsecond, so finer clock ticks may not survive a round trip.
    const auto unix = std::chrono::duration<double>(seconds + kReferenceDateUnixSeconds);
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(unix));
}

Error typeMismatch(std::string_view what, std::string_view expected) {
    return Error(kErrorDomain, 3,
                 "Expected " + std::string(expected) + " for \"" + std::string(what) + "\" but found another type.");
}

bool asBool(const Json& value, std::string_view what) {
    if (!value.is_boolean()) throw typeMismatch(what, "a Boolean");
    return value.get<bool>();
}

std::int64_t asInt(const Json& value, std::string_view what) {
    if (value.is_number_integer()) {
        // Values above INT64_MAX would turn negative in the signed read below.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
            throw typeMismatch(what, "a 64-bit integer");
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Whole floats pass, so 3.0 gives 3 while 3.5 throws. The upper bound is exclusive because
        // 2^63 is an exact double but one more than the largest int64.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(d);
        }
    }
    throw typeMismatch(what, "an integer");
}

double asDouble(const Json& value, std::string_view what) {
    // Integers are accepted too; those beyond 2^53 may be rounded.
    if (!value.is_number()) throw typeMismatch(what, "a number");
    return value.get<double>();
}

std::string asString(const Json& value, std::string_view what) {
    if (!value.is_string()) throw typeMismatch(what, "a string");
    return value.get<std::string>();
}

std::vector<std::string> asStringArray(const Json& value, std::string_view what) {
    if (!value.is_array()) throw typeMismatch(what, "an array of strings");
    std::vector<std::string> out;
    out.reserve(value.size());
    // One wrong element rejects the whole array, and the error names the array, not the element's
    // position.
    for (const auto& element : value) out.push_back(asString(element, what));
    return out;
}

const Json& asObject(const Json& value, std::string_view what) {
    if (!value.is_object()) throw typeMismatch(what, "an object");
    // Hands back the caller's own object without a copy, so the result must not outlive `value`.
    return value;
}

bool has(const Json& object, std::string_view key) {
    // Because a non-object answers false, `required` reports a missing value for it, not a type
    // mismatch.
    if (!object.is_object()) return false;
    auto it = object.find(std::string(key));
    return it != object.end() && !it->is_null();
}

}  // namespace core::json
