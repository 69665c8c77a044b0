/*
 * Converts property lists to JSON and back so that each kind survives the trip. Writing visits the
 * variant and recurses through arrays and dictionaries; reading switches on the JSON type and
 * recurses with a depth count. Kinds without a JSON equivalent travel as one-member objects under
 * a marker name, which the reader hands to a separate function. The two directions must change
 * together: a new marker needs a writer, a reader branch and an entry in `isMarker`. One
 * unreadable element makes the whole read fail, so callers never get a partial value.
 */
#include "Core/System/PropertyList.hpp"

#include <cmath>
#include <limits>

namespace core {
namespace {

constexpr const char* kDataMarker = "$data";
constexpr const char* kDoubleMarker = "$double";
constexpr const char* kDictionaryMarker = "$dict";

// Declared early because it and `markerFromJson` call each other.
std::optional<PropertyList> fromJson(const json::Json& value, int depth);

bool isMarker(const std::string& name) {
    return name == kDataMarker || name == kDoubleMarker || name == kDictionaryMarker;
}

// Finite values stay JSON floats, which the reader keeps apart from integers, so 3.0 does not come
// back as 3.
json::Json doubleToJson(double value) {
    if (std::isnan(value)) return json::Json{{kDoubleMarker, "nan"}};
    if (std::isinf(value)) return json::Json{{kDoubleMarker, value > 0 ? "inf" : "-inf"}};
    return json::Json(value);
}

// Expects a name that passed `isMarker`. A body of the wrong type fails the read rather than
// falling back to an ordinary dictionary.
std::optional<PropertyList> markerFromJson(const std::string& name, const json::Json& body, int depth) {
    if (name == kDataMarker) {
        if (!body.is_string()) return std::nullopt;
        auto bytes = json::base64Decode(body.get<std::string>());
        if (!bytes) return std::nullopt;
        return PropertyList(Data{std::move(*bytes)});
    }
    if (name == kDoubleMarker) {
        if (!body.is_string()) return std::nullopt;
        const auto text = body.get<std::string>();
        // The spellings are exactly those `doubleToJson` writes; "NaN" or a finite number in text
        // is refused.
        if (text == "nan") return PropertyList(std::numeric_limits<double>::quiet_NaN());
        if (text == "inf") return PropertyList(std::numeric_limits<double>::infinity());
        if (text == "-inf") return PropertyList(-std::numeric_limits<double>::infinity());
        return std::nullopt;
    }
    // Only "$dict" is left here. Its members are read directly, without the marker test on the
    // body itself, so {"$dict": {"$data": "hi"}} gives a dictionary whose "$data" is the string
    // "hi".
    if (!body.is_object()) return std::nullopt;
    PropertyList::Dictionary dictionary;
    for (const auto& [key, member] : body.items()) {
        // The wrapper adds no level of its own: members get the same depth as in an unwrapped
        // dictionary.
        auto value = fromJson(member, depth + 1);
        if (!value) return std::nullopt;
        dictionary.emplace(key, std::move(*value));
    }
    return PropertyList(std::move(dictionary));
}

}  // namespace

json::Json toJson(const PropertyList& value) {
    return std::visit(
        [](const auto& v) -> json::Json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, double>) {
                return doubleToJson(v);
            } else if constexpr (std::is_same_v<V, Data>) {
                return json::Json{{kDataMarker, json::base64Encode(v.bytes)}};
            } else if constexpr (std::is_same_v<V, PropertyList::Array>) {
                // Starts as an explicit array, as the object below does, because an empty one
                // would otherwise remain JSON null, which the reader refuses.
                json::Json array = json::Json::array();
                for (const auto& element : v) array.push_back(toJson(element));
                return array;
            } else if constexpr (std::is_same_v<V, PropertyList::Dictionary>) {
                json::Json object = json::Json::object();
                for (const auto& [key, member] : v) object[key] = toJson(member);
                // Without the wrapper, a user's dictionary {"$data": "hi"} would read back as a
                // blob or fail. With two or more members there is no ambiguity, since the reader
                // looks for markers only in objects of size one.
                if (v.size() == 1 && isMarker(v.begin()->first))
                    return json::Json{{kDictionaryMarker, object}};
                return object;
            } else {
                // Booleans, integers and strings, which JSON holds as they are.
                return json::Json(v);
            }
        },
        value.storage());
}

namespace {

std::optional<PropertyList> fromJson(const json::Json& value, int depth) {
    // The conversion recurses; a file nested deeper than any setting needs must not overflow
    // the stack.
    if (depth > kMaximumPropertyListDepth) return std::nullopt;
    switch (value.type()) {
        case json::Json::value_t::boolean:
            return PropertyList(value.get<bool>());
        case json::Json::value_t::number_integer:
            return PropertyList(value.get<std::int64_t>());
        case json::Json::value_t::number_unsigned: {
            const auto n = value.get<std::uint64_t>();
            // The JSON library stores parsed non-negative integers as unsigned, so an ordinary 5
            // arrives here and becomes a signed integer. 9223372036854775807 still fits; from
            // 9223372036854775808 on the value becomes a double and may lose its low digits.
            if (n <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                return PropertyList(std::int64_t(n));
            return PropertyList(static_cast<double>(n));
        }
        case json::Json::value_t::number_float:
            return PropertyList(value.get<double>());
        case json::Json::value_t::string:
            return PropertyList(value.get<std::string>());
        case json::Json::value_t::array: {
            PropertyList::Array array;
            array.reserve(value.size());
            for (const auto& element : value) {
                auto converted = fromJson(element, depth + 1);
                if (!converted) return std::nullopt;
                array.push_back(std::move(*converted));
            }
            return PropertyList(std::move(array));
        }
        case json::Json::value_t::object: {
            // Must precede the plain dictionary case, which would accept a marker object as
            // ordinary data.
            if (value.size() == 1 && isMarker(value.begin().key())) {
                return markerFromJson(value.begin().key(), value.begin().value(), depth);
            }
            PropertyList::Dictionary dictionary;
            for (const auto& [key, member] : value.items()) {
                auto converted = fromJson(member, depth + 1);
                if (!converted) return std::nullopt;
                dictionary.emplace(key, std::move(*converted));
            }
            return PropertyList(std::move(dictionary));
        }
        // Null lands here, and inside an array or dictionary it fails the whole value.
        default:
            return std::nullopt;
    }
}

}  // namespace

// Counting starts at 1 and leaves count too: a number inside 127 arrays sits at level 128 and
// converts, while one more array around it makes the read fail.
std::optional<PropertyList> propertyListFromJson(const json::Json& value) { return fromJson(value, 1); }

}  // namespace core
