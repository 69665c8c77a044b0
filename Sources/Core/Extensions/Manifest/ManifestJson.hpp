#pragma once

// Private to the manifest records: the lenient reading rules they share (first present key of a
// chain, texts with translations, keywords, output and result texts) and the written form of texts.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Extensions/Manifest/LocalizedStringValue.hpp"
#include "Core/System/Json.hpp"

namespace core::manifestjson {

using json::Json;

/// A key-not-found decoding error whose description is "Missing required key: " + key.
Error missingRequiredKey(std::string_view key);

/// The first key of the chain that holds a value (null counts as absent); nothing when none does.
const Json* firstPresent(const Json& object, std::initializer_list<std::string_view> keys);

/// The first present key of the chain, read strictly: a mistyped value throws core::Error and the
/// later keys are not tried.
template <typename T>
std::optional<T> optionalFirst(const Json& object, std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        if (json::has(object, key)) return json::as<T>(object.at(std::string(key)), key);
    }
    return std::nullopt;
}

/// A list of records under the first present key of the chain; a value that is not a list, or a
/// member that fails, throws.
template <typename T, typename Decode>
std::optional<std::vector<T>> optionalListFirst(const Json& object,
                                                std::initializer_list<std::string_view> keys, Decode decode) {
    for (auto key : keys) {
        if (!json::has(object, key)) continue;
        const auto& list = object.at(std::string(key));
        if (!list.is_array()) throw json::typeMismatch(key, "an array");
        std::vector<T> out;
        out.reserve(list.size());
        for (const auto& element : list) out.push_back(decode(element));
        return out;
    }
    return std::nullopt;
}

/// A text with translations: the first readable localized value of `textKeys`, laid under the
/// first readable map of strings of `localeKeys`. Unreadable values count as absent.
std::optional<LocalizedStringValue> localizedText(const Json& object,
                                                  std::initializer_list<std::string_view> textKeys,
                                                  std::initializer_list<std::string_view> localeKeys);

/// `localizedText`, or a "Missing required key: " + `requiredKey` error when no value reads.
LocalizedStringValue requiredLocalizedText(const Json& object,
                                           std::initializer_list<std::string_view> textKeys,
                                           std::initializer_list<std::string_view> localeKeys,
                                           std::string_view requiredKey);

/// "identifier", else "id", else the required "Identifier", each read strictly.
std::string identifierOf(const Json& object);

/// "keywords" as a list of strings, else as one string split at every "," and " " with empty pieces
/// dropped; anything else is absent.
std::optional<std::vector<std::string>> keywords(const Json& object);

/// The first of the keys that holds a string, as the case with exactly that raw value (nothing
/// when none has it); a key that does not hold a string passes to the next.
template <typename E>
std::optional<E> rawEnumFirst(const Json& object, std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        if (!json::has(object, key)) continue;
        const auto& value = object.at(std::string(key));
        if (!value.is_string()) continue;
        return fromRaw<E>(value.get<std::string>());
    }
    return std::nullopt;
}

/// The whole value when it has more than one entry, else the plain resolved text.
Json textForWriting(const std::optional<LocalizedStringValue>& localized, const std::string& resolved);

template <typename T>
Json listToJson(const std::vector<T>& list) {
    Json out = Json::array();
    for (const auto& element : list) out.push_back(element.toJson());
    return out;
}

}  // namespace core::manifestjson
