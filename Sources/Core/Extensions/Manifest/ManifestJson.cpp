/*
 * Reads manifest texts, keywords and identifiers from JSON. Texts are read leniently: an
 * unreadable value counts as absent, so that the next key can supply it. `localizedText` looks for
 * a base text and a translation map independently and joins them with
 * `LocalizedStringValue::merge`; identifiers are read strictly.
 */
#include "Core/Extensions/Manifest/ManifestJson.hpp"

namespace core::manifestjson {
namespace {

// Turning the error into "absent" is what lets `localizedText` move on to its next key. An empty
// object does read, and so ends that search.
std::optional<LocalizedStringValue> readableLocalized(const Json& object, std::string_view key) {
    if (!json::has(object, key)) return std::nullopt;
    try {
        return LocalizedStringValue::fromJson(object.at(std::string(key)));
    } catch (const Error&) {
        return std::nullopt;
    }
}

// One member that is not a string discards the whole map, not just that member.
std::optional<LocalizedStringValue::Map> readableLocaleMap(const Json& object, std::string_view key) {
    if (!json::has(object, key)) return std::nullopt;
    const auto& value = object.at(std::string(key));
    if (!value.is_object()) return std::nullopt;
    LocalizedStringValue::Map map;
    for (const auto& [locale, text] : value.items()) {
        if (!text.is_string()) return std::nullopt;
        map.emplace(locale, text.get<std::string>());
    }
    return map;
}

}  // namespace

Error missingRequiredKey(std::string_view key) {
    return Error(json::kErrorDomain, 2, "Missing required key: " + std::string(key));
}

// The pointer leads into `object`, which must outlive it.
const Json* firstPresent(const Json& object, std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        if (json::has(object, key)) return &object.at(std::string(key));
    }
    return nullptr;
}

std::optional<LocalizedStringValue> localizedText(const Json& object,
                                                  std::initializer_list<std::string_view> textKeys,
                                                  std::initializer_list<std::string_view> localeKeys) {
    std::optional<LocalizedStringValue> base;
    for (auto key : textKeys) {
        if ((base = readableLocalized(object, key))) break;
    }
    std::optional<LocalizedStringValue::Map> locales;
    for (auto key : localeKeys) {
        if ((locales = readableLocaleMap(object, key))) break;
    }
    // Translations alone are enough: without a base text, {"de": "Hallo"} under a locale key still
    // gives a value, so `requiredLocalizedText` does not throw.
    return LocalizedStringValue::merge(base, locales);
}

LocalizedStringValue requiredLocalizedText(const Json& object,
                                           std::initializer_list<std::string_view> textKeys,
                                           std::initializer_list<std::string_view> localeKeys,
                                           std::string_view requiredKey) {
    // A capitalised plain-string fallback ("Name", "Label") is already one of the text keys.
    auto value = localizedText(object, textKeys, localeKeys);
    if (!value) throw missingRequiredKey(requiredKey);
    return std::move(*value);
}

std::string identifierOf(const Json& object) {
    auto identifier = optionalFirst<std::string>(object, {"identifier", "id"});
    return identifier ? std::move(*identifier) : json::required<std::string>(object, "Identifier");
}

std::optional<std::vector<std::string>> keywords(const Json& object) {
    if (!json::has(object, "keywords")) return std::nullopt;
    const auto& value = object.at("keywords");
    if (value.is_array()) {
        std::vector<std::string> list;
        for (const auto& element : value) {
            // A single wrong member makes the keywords absent instead of shortening the list. An
            // empty array gives an empty list, which is not the same as absent.
            if (!element.is_string()) return std::nullopt;
            list.push_back(element.get<std::string>());
        }
        return list;
    }
    if (!value.is_string()) return std::nullopt;
    std::vector<std::string> pieces;
    std::string piece;
    // "a, b,,c" gives "a", "b" and "c". Tabs and line breaks do not separate, and a string of
    // separators alone gives an empty list.
    for (char c : value.get<std::string>()) {
        if (c == ',' || c == ' ') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // Needed after the move, which leaves the string with unspecified content.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

Json textForWriting(const std::optional<LocalizedStringValue>& localized, const std::string& resolved) {
    // The condition counts entries, so a lone translation is written as `resolved`, without its
    // key.
    if (localized && localized->values.size() > 1) return localized->toJson();
    return resolved;
}

}  // namespace core::manifestjson
