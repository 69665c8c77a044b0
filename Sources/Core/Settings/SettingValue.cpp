/*
 * Converts each setting type between its C++ value, its stored property-list object and its JSON
 * form. Stored objects go through the bridge converters, which return nothing on a mismatch; read
 * then turns that into a fallback value, while decodes reports it. JSON input takes the separate
 * strict path, where a mismatch goes back to the caller as nothing. Containers convert as a whole
 * on both paths: one unsuitable element rejects the entire list or map.
 */
#include "Core/Settings/SettingValue.hpp"

#include <cmath>
#include <limits>

namespace core {
namespace bridge {

// Numbers other than 0 and 1 give nothing instead of counting as true, so a stored 2 makes the
// setting fall back to its default. NaN equals neither number and ends the same way.
std::optional<bool> toBool(const PropertyList& object) {
    if (auto b = object.getIf<bool>()) return *b;
    if (auto i = object.getIf<std::int64_t>()) {
        if (*i == 0 || *i == 1) return *i == 1;
        return std::nullopt;
    }
    if (auto d = object.getIf<double>()) {
        if (*d == 0.0 || *d == 1.0) return *d == 1.0;
    }
    return std::nullopt;
}

// A double is accepted only when it is whole and in range: 3.0 gives 3, while 3.5 fails because
// its truncation, 3, differs from it.
std::optional<std::int64_t> toInt64(const PropertyList& object) {
    if (auto i = object.getIf<std::int64_t>()) return *i;
    if (auto b = object.getIf<bool>()) return *b ? 1 : 0;
    if (auto d = object.getIf<double>()) {
        // 2^63 itself is out of range; every double below it that is whole converts exactly.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 &&
            *d < 9223372036854775808.0) {
            // The range test has to precede this cast, because converting an out-of-range double
            // to an integer is undefined behaviour. The lower bound is inclusive since -2^63 is
            // itself a valid 64-bit integer.
            return static_cast<std::int64_t>(*d);
        }
    }
    return std::nullopt;
}

// Integers pass only if they survive a round trip through double. 2^53 does; 2^53 + 1 =
// 9007199254740993 rounds to 9007199254740992, differs from the original and gives nothing.
std::optional<double> toDouble(const PropertyList& object) {
    if (auto d = object.getIf<double>()) return *d;
    if (auto b = object.getIf<bool>()) return *b ? 1.0 : 0.0;
    if (auto i = object.getIf<std::int64_t>()) {
        const auto d = static_cast<double>(*i);
        // The comparison with 2^63 must stay first: the largest 64-bit integer rounds up to
        // exactly 2^63, and casting that back would be undefined behaviour.
        if (d < 9223372036854775808.0 && static_cast<std::int64_t>(d) == *i) return d;
    }
    return std::nullopt;
}

std::optional<std::string> toString(const PropertyList& object) {
    if (auto s = object.getIf<std::string>()) return *s;
    return std::nullopt;
}

// An empty array gives an empty list, which is a value and distinct from the nothing returned for
// an object that is not an array.
std::optional<std::vector<std::string>> toStringArray(const PropertyList& object) {
    const auto* array = object.getIf<PropertyList::Array>();
    if (!array) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(array->size());
    for (const auto& element : *array) {
        const auto* text = element.getIf<std::string>();
        // Skipping the element instead would return a shortened list that looks valid, and the
        // next write would make the loss permanent.
        if (!text) return std::nullopt;
        out.push_back(*text);
    }
    return out;
}

std::optional<Data> toData(const PropertyList& object) {
    if (auto data = object.getIf<Data>()) return *data;
    return std::nullopt;
}

}  // namespace bridge

namespace {

// Applies `convert`, which returns an optional, to each dictionary member and stops at the first
// one that fails, discarding what was built so far. An empty dictionary succeeds with an empty
// map.
template <typename T, typename Convert>
std::optional<std::map<std::string, T>> toMap(const PropertyList& object, Convert convert) {
    const auto* dictionary = object.getIf<PropertyList::Dictionary>();
    if (!dictionary) return std::nullopt;
    std::map<std::string, T> out;
    for (const auto& [key, member] : *dictionary) {
        auto value = convert(member);
        if (!value) return std::nullopt;
        out.emplace(key, std::move(*value));
    }
    return out;
}

// A missing object and one that does not convert both end in the fallback, so the caller cannot
// tell them apart from the result; decodes exists for that question.
template <typename T, typename Convert>
T readOr(const PropertyList* object, const T& fallback, Convert convert) {
    if (!object) return fallback;
    auto value = convert(*object);
    return value ? std::move(*value) : fallback;
}

// Takes a vector or a set. A vector keeps its order and duplicates; a set comes out in ascending
// order, so equal sets always produce equal arrays.
PropertyList stringArrayObject(const auto& strings) {
    PropertyList::Array array;
    array.reserve(strings.size());
    for (const auto& s : strings) array.emplace_back(s);
    return PropertyList(std::move(array));
}

// Starting from an explicit array makes an empty list come out as [] and not as null.
json::Json stringArrayJson(const auto& strings) {
    json::Json array = json::Json::array();
    for (const auto& s : strings) array.push_back(s);
    return array;
}

// Turns the exception by which json::as reports a mismatch into nothing. Only Error is caught;
// other exceptions, such as a failed allocation, pass through to the caller.
template <typename T>
std::optional<T> strict(const json::Json& value) {
    try {
        return json::as<T>(value);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The JSON counterpart of toMap, with strict conversion of the members: for integers, {"a": 1,
// "b": "x"} gives nothing, not a map holding only "a".
template <typename T>
std::optional<std::map<std::string, T>> strictMap(const json::Json& value) {
    if (!value.is_object()) return std::nullopt;
    std::map<std::string, T> out;
    for (const auto& [key, member] : value.items()) {
        auto converted = strict<T>(member);
        if (!converted) return std::nullopt;
        out.emplace(key, std::move(*converted));
    }
    return out;
}

}  // namespace

// Boolean

bool SettingValueTraits<bool>::read(const PropertyList* object, const bool& defaultValue) {
    // More lenient than fromJson below: a stored number 1 reads as true, whereas the JSON number 1
    // is refused.
    return readOr(object, defaultValue, bridge::toBool);
}
std::optional<PropertyList> SettingValueTraits<bool>::toObject(const bool& value) {
    return PropertyList(value);
}
std::optional<json::Json> SettingValueTraits<bool>::toJson(const bool& value) { return json::Json(value); }
std::optional<bool> SettingValueTraits<bool>::fromJson(const json::Json& value) {
    return strict<bool>(value);
}

// Integer

std::int64_t SettingValueTraits<std::int64_t>::read(const PropertyList* object,
                                                    const std::int64_t& defaultValue) {
    return readOr(object, defaultValue, bridge::toInt64);
}
std::optional<PropertyList> SettingValueTraits<std::int64_t>::toObject(const std::int64_t& value) {
    return PropertyList(value);
}
std::optional<json::Json> SettingValueTraits<std::int64_t>::toJson(const std::int64_t& value) {
    return json::Json(value);
}
std::optional<std::int64_t> SettingValueTraits<std::int64_t>::fromJson(const json::Json& value) {
    return strict<std::int64_t>(value);
}

// Double

double SettingValueTraits<double>::read(const PropertyList* object, const double& defaultValue) {
    return readOr(object, defaultValue, bridge::toDouble);
}
std::optional<PropertyList> SettingValueTraits<double>::toObject(const double& value) {
    return PropertyList(value);
}
std::optional<json::Json> SettingValueTraits<double>::toJson(const double& value) {
    // JSON has no notation for NaN or the infinities, so the caller is told that there is no JSON
    // form. toObject has no such limit and passes them on.
    if (!std::isfinite(value)) return std::nullopt;
    // Whole numbers are written without a fraction ("1", not "1.0"), as the platform's encoder
    // writes them; below 2^53 the integer is exact.
    if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
        // 2.0 is written as 2, while 2.5 fails the truncation test and is written as a double
        // below. The magnitude test also keeps this cast in range.
        return json::Json(static_cast<std::int64_t>(value));
    }
    return json::Json(value);
}
std::optional<double> SettingValueTraits<double>::fromJson(const json::Json& value) {
    return strict<double>(value);
}

// String

std::string SettingValueTraits<std::string>::read(const PropertyList* object,
                                                  const std::string& defaultValue) {
    return readOr(object, defaultValue, bridge::toString);
}
std::optional<PropertyList> SettingValueTraits<std::string>::toObject(const std::string& value) {
    return PropertyList(value);
}
std::optional<json::Json> SettingValueTraits<std::string>::toJson(const std::string& value) {
    return json::Json(value);
}
std::optional<std::string> SettingValueTraits<std::string>::fromJson(const json::Json& value) {
    return strict<std::string>(value);
}

// List of strings

std::vector<std::string> SettingValueTraits<std::vector<std::string>>::read(
    const PropertyList* object, const std::vector<std::string>& defaultValue) {
    return readOr(object, defaultValue, bridge::toStringArray);
}
std::optional<PropertyList> SettingValueTraits<std::vector<std::string>>::toObject(
    const std::vector<std::string>& value) {
    return stringArrayObject(value);
}
std::optional<json::Json> SettingValueTraits<std::vector<std::string>>::toJson(
    const std::vector<std::string>& value) {
    return stringArrayJson(value);
}
std::optional<std::vector<std::string>> SettingValueTraits<std::vector<std::string>>::fromJson(
    const json::Json& value) {
    return strict<std::vector<std::string>>(value);
}

// Set of strings

std::set<std::string> SettingValueTraits<std::set<std::string>>::read(const PropertyList* object,
                                                                      const std::set<std::string>&) {
    // readOr does not fit here, as it would return the default for a missing or mistyped object.
    if (!object) return {};
    auto array = bridge::toStringArray(*object);
    if (!array) return {};
    // Building the set sorts the elements and merges duplicates: a stored ["b", "a", "b"] reads as
    // {"a", "b"}.
    return std::set<std::string>(array->begin(), array->end());
}
std::optional<PropertyList> SettingValueTraits<std::set<std::string>>::toObject(
    const std::set<std::string>& value) {
    return stringArrayObject(value);
}
std::optional<json::Json> SettingValueTraits<std::set<std::string>>::toJson(
    const std::set<std::string>& value) {
    return stringArrayJson(value);
}
std::optional<std::set<std::string>> SettingValueTraits<std::set<std::string>>::fromJson(
    const json::Json& value) {
    // Read as a list first, so repeated elements are merged and not treated as a mismatch. An
    // empty JSON array gives an empty set, which differs from the nothing returned on failure.
    auto array = strict<std::vector<std::string>>(value);
    if (!array) return std::nullopt;
    return std::set<std::string>(array->begin(), array->end());
}

// Map of strings

StringMap SettingValueTraits<StringMap>::read(const PropertyList* object, const StringMap& defaultValue) {
    // readOr calls its converter with the object alone, so the lambda supplies the element type
    // and element converter that toMap also needs.
    return readOr(object, defaultValue,
                  [](const PropertyList& o) { return toMap<std::string>(o, bridge::toString); });
}
std::optional<PropertyList> SettingValueTraits<StringMap>::toObject(const StringMap& value) {
    PropertyList::Dictionary dictionary;
    for (const auto& [key, member] : value) dictionary.emplace(key, member);
    return PropertyList(std::move(dictionary));
}
std::optional<json::Json> SettingValueTraits<StringMap>::toJson(const StringMap& value) {
    return json::Json(value);
}
std::optional<StringMap> SettingValueTraits<StringMap>::fromJson(const json::Json& value) {
    return strictMap<std::string>(value);
}

// Map of integers

IntegerMap SettingValueTraits<IntegerMap>::read(const PropertyList* object, const IntegerMap& defaultValue) {
    // The bridging rules apply to each member: {"a": 3.0, "b": true} reads as {"a": 3, "b": 1},
    // but a single 2.5 sends the whole setting to its default.
    return readOr(object, defaultValue,
                  [](const PropertyList& o) { return toMap<std::int64_t>(o, bridge::toInt64); });
}
std::optional<PropertyList> SettingValueTraits<IntegerMap>::toObject(const IntegerMap& value) {
    PropertyList::Dictionary dictionary;
    for (const auto& [key, member] : value) dictionary.emplace(key, member);
    return PropertyList(std::move(dictionary));
}
std::optional<json::Json> SettingValueTraits<IntegerMap>::toJson(const IntegerMap& value) {
    return json::Json(value);
}
std::optional<IntegerMap> SettingValueTraits<IntegerMap>::fromJson(const json::Json& value) {
    return strictMap<std::int64_t>(value);
}

// Map of string lists

StringListMap SettingValueTraits<StringListMap>::read(const PropertyList* object,
                                                      const StringListMap& defaultValue) {
    // Failure travels up both levels: one non-string in one inner list fails that list, then the
    // map, and the default replaces all of it.
    return readOr(object, defaultValue, [](const PropertyList& o) {
        return toMap<std::vector<std::string>>(o, bridge::toStringArray);
    });
}
std::optional<PropertyList> SettingValueTraits<StringListMap>::toObject(const StringListMap& value) {
    PropertyList::Dictionary dictionary;
    for (const auto& [key, member] : value) dictionary.emplace(key, stringArrayObject(member));
    return PropertyList(std::move(dictionary));
}
std::optional<json::Json> SettingValueTraits<StringListMap>::toJson(const StringListMap& value) {
    // As with lists, the explicit object makes an empty map come out as {}.
    json::Json object = json::Json::object();
    for (const auto& [key, member] : value) object[key] = stringArrayJson(member);
    return object;
}
std::optional<StringListMap> SettingValueTraits<StringListMap>::fromJson(const json::Json& value) {
    return strictMap<std::vector<std::string>>(value);
}

// Optional data

std::optional<Data> SettingValueTraits<std::optional<Data>>::read(const PropertyList* object,
                                                                  const std::optional<Data>&) {
    if (!object) return std::nullopt;
    return bridge::toData(*object);
}
std::optional<PropertyList> SettingValueTraits<std::optional<Data>>::toObject(
    const std::optional<Data>& value) {
    if (!value) return std::nullopt;
    // Only an absent value removes the key. A blob of zero bytes is still a value and is stored.
    return PropertyList(*value);
}
std::optional<json::Json> SettingValueTraits<std::optional<Data>>::toJson(const std::optional<Data>& value) {
    // An absent blob has a JSON form, null. Returning nothing here would instead say that JSON
    // cannot hold the value.
    if (!value) return json::Json(nullptr);
    return json::Json(json::base64Encode(value->bytes));
}
std::optional<std::optional<Data>> SettingValueTraits<std::optional<Data>>::fromJson(
    const json::Json& value) {
    // The two optionals mean different things: the outer one is empty on a mismatch, the inner one
    // when the setting is unset. This returns a filled outer optional around an empty inner one;
    // std::nullopt would report null as an error.
    if (value.is_null()) return std::optional<Data>();
    if (!value.is_string()) return std::nullopt;
    auto bytes = json::base64Decode(value.get<std::string>());
    // Text that is not valid Base64 counts as a mismatch, not as an unset value.
    if (!bytes) return std::nullopt;
    return std::optional<Data>(Data{std::move(*bytes)});
}

// Whether a stored object reads as its type

bool SettingValueTraits<bool>::decodes(const PropertyList& object) { return bridge::toBool(object).has_value(); }
// Each decodes must use the same converter as the read of its type. If the two drift apart, a
// value could be reported as readable while read returns the fallback, or the reverse.
bool SettingValueTraits<std::int64_t>::decodes(const PropertyList& object) { return bridge::toInt64(object).has_value(); }
bool SettingValueTraits<double>::decodes(const PropertyList& object) { return bridge::toDouble(object).has_value(); }
bool SettingValueTraits<std::string>::decodes(const PropertyList& object) { return bridge::toString(object).has_value(); }
bool SettingValueTraits<std::vector<std::string>>::decodes(const PropertyList& object) { return bridge::toStringArray(object).has_value(); }
// Tells a stored empty array, which gives true, from a mistyped object, which gives false; read
// returns the empty set for both.
bool SettingValueTraits<std::set<std::string>>::decodes(const PropertyList& object) { return bridge::toStringArray(object).has_value(); }
bool SettingValueTraits<StringMap>::decodes(const PropertyList& object) { return toMap<std::string>(object, bridge::toString).has_value(); }
bool SettingValueTraits<IntegerMap>::decodes(const PropertyList& object) { return toMap<std::int64_t>(object, bridge::toInt64).has_value(); }
bool SettingValueTraits<StringListMap>::decodes(const PropertyList& object) { return toMap<std::vector<std::string>>(object, bridge::toStringArray).has_value(); }
bool SettingValueTraits<std::optional<Data>>::decodes(const PropertyList& object) { return bridge::toData(object).has_value(); }

}  // namespace core
