#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/System/Json.hpp"
#include "Core/System/PropertyList.hpp"

/// The value types a setting may hold and their two forms: the property-list object in the
/// user defaults and the JSON value inside the envelope {"value": ...}.
namespace core {

/// Conversions of stored objects as the user defaults bridge them: a number reads as a
/// Boolean, an integer or a double only when the conversion is exact (0 and 1 are Booleans,
/// 3.0 is the integer 3, 3.5 is no integer, a Boolean is the number 0 or 1); a string never
/// reads as a number or a Boolean; arrays and dictionaries convert when every element does.
namespace bridge {
std::optional<bool> toBool(const PropertyList& object);
std::optional<std::int64_t> toInt64(const PropertyList& object);
std::optional<double> toDouble(const PropertyList& object);
std::optional<std::string> toString(const PropertyList& object);
std::optional<std::vector<std::string>> toStringArray(const PropertyList& object);
std::optional<Data> toData(const PropertyList& object);
}  // namespace bridge

/// Per value type: `read` (the stored object, or null when nothing is stored, with the key's
/// default), `toObject` (nothing removes the key), `toJson` (nothing when JSON cannot hold the
/// value) and `fromJson` (strict: no number for a Boolean, no fraction for an integer, no
/// number for a string; nothing on a mismatch); `decodes` tells whether a stored object reads
/// as a value of the type rather than falling back to the default.
template <typename T>
struct SettingValueTraits;

template <typename T>
concept SettingValue = requires(const T& value, const PropertyList* object, const json::Json& json) {
    { SettingValueTraits<T>::read(object, value) } -> std::same_as<T>;
    { SettingValueTraits<T>::toObject(value) } -> std::same_as<std::optional<PropertyList>>;
    { SettingValueTraits<T>::toJson(value) } -> std::same_as<std::optional<json::Json>>;
    { SettingValueTraits<T>::fromJson(json) } -> std::same_as<std::optional<T>>;
};

#define VELLOQ_SETTING_VALUE_TRAITS(Type)                                       \
    template <>                                                                 \
    struct SettingValueTraits<Type> {                                           \
        static Type read(const PropertyList* object, const Type& defaultValue); \
        static std::optional<PropertyList> toObject(const Type& value);         \
        static std::optional<json::Json> toJson(const Type& value);             \
        static std::optional<Type> fromJson(const json::Json& value);           \
        static bool decodes(const PropertyList& object);                        \
    }

VELLOQ_SETTING_VALUE_TRAITS(bool);
VELLOQ_SETTING_VALUE_TRAITS(std::int64_t);
VELLOQ_SETTING_VALUE_TRAITS(double);
VELLOQ_SETTING_VALUE_TRAITS(std::string);
VELLOQ_SETTING_VALUE_TRAITS(std::vector<std::string>);
/// Stored as an array in iteration order; a missing or mistyped object reads as the empty set,
/// whatever the default.
VELLOQ_SETTING_VALUE_TRAITS(std::set<std::string>);
using StringMap = std::map<std::string, std::string>;
VELLOQ_SETTING_VALUE_TRAITS(StringMap);
using IntegerMap = std::map<std::string, std::int64_t>;
VELLOQ_SETTING_VALUE_TRAITS(IntegerMap);
using StringListMap = std::map<std::string, std::vector<std::string>>;
VELLOQ_SETTING_VALUE_TRAITS(StringListMap);
/// A blob, absent when unset: a missing or mistyped object reads as nothing, and nothing
/// removes the key. JSON form: a Base64 string, or null.
VELLOQ_SETTING_VALUE_TRAITS(std::optional<Data>);

#undef VELLOQ_SETTING_VALUE_TRAITS

}  // namespace core
