#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/System/Json.hpp"

namespace core {

/// A byte blob, kept apart from text.
struct Data {
    std::string bytes;

    bool operator==(const Data&) const = default;
};

/// A property-list value: Boolean, 64-bit integer, double, string, data, array or dictionary.
/// The kinds stay distinct (a Boolean is not the integer 1); converting between them is the
/// reader's business.
class PropertyList {
  public:
    using Array = std::vector<PropertyList>;
    using Dictionary = std::map<std::string, PropertyList>;
    using Storage = std::variant<bool, std::int64_t, double, std::string, Data, Array, Dictionary>;

    PropertyList(bool value) : storage_(value) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) PropertyList(I value) : storage_(static_cast<std::int64_t>(value)) {}
    PropertyList(double value) : storage_(value) {}
    PropertyList(std::string value) : storage_(std::move(value)) {}
    PropertyList(const char* value) : storage_(std::string(value)) {}
    PropertyList(Data value) : storage_(std::move(value)) {}
    PropertyList(Array value) : storage_(std::move(value)) {}
    PropertyList(Dictionary value) : storage_(std::move(value)) {}

    const Storage& storage() const { return storage_; }

    /// The value when it is of kind T, else null.
    template <typename T>
    const T* getIf() const {
        return std::get_if<T>(&storage_);
    }
    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(storage_);
    }

    friend bool operator==(const PropertyList&, const PropertyList&) = default;

  private:
    Storage storage_;
};

/// The JSON form used for stored property lists. Booleans, integers, strings, arrays and
/// dictionaries map to their JSON kinds and doubles to JSON numbers with a fraction or exponent
/// ("3.0"), so every kind reads back as itself. Data is {"$data": "<base64>"}; doubles JSON
/// cannot hold are {"$double": "nan" | "inf" | "-inf"}; a dictionary whose one member name is
/// one of these markers (or "$dict") is wrapped as {"$dict": {...}}.
json::Json toJson(const PropertyList& value);
/// How deep arrays and dictionaries may nest in a converted value (the value itself is level 1).
inline constexpr int kMaximumPropertyListDepth = 128;

/// The inverse of `toJson`; nothing for null, a malformed marker, invalid Base64 or nesting
/// deeper than kMaximumPropertyListDepth. Integers beyond the 64-bit range read as doubles.
std::optional<PropertyList> propertyListFromJson(const json::Json& value);

}  // namespace core
