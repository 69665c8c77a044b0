#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Core/System/Json.hpp"

namespace core {

/// An author's text: one string (kept under "default") or translations keyed by locale identifier
/// as the author wrote them ("de", "pt_BR", "zh-Hant", any letter case).
struct LocalizedStringValue {
    using Map = std::map<std::string, std::string>;

    static constexpr std::string_view kDefaultKey = "default";

    Map values;  // iterated in key order wherever the first matching entry is taken

    LocalizedStringValue() = default;
    /// The one-entry value under "default".
    LocalizedStringValue(std::string text);  // NOLINT(google-explicit-constructor): a literal is a value
    LocalizedStringValue(const char* text) : LocalizedStringValue(std::string(text)) {}
    /// The map unchanged, also when empty.
    explicit LocalizedStringValue(Map map) : values(std::move(map)) {}

    /// The best text for a locale identifier in ICU or POSIX form ("de_DE", "zh_Hant_TW",
    /// "pt-BR", "C"); "C" and "POSIX" count as English. The empty text only for an empty map.
    std::string resolve(std::string_view localeIdentifier) const;
    /// The text for the current (ICU default) locale.
    std::string description() const;

    /// A new value with `locales` laid over this one; a "default" without "en" is first copied to
    /// "en" so that the base text stays the English one. Unchanged for no or an empty map.
    LocalizedStringValue merging(const std::optional<Map>& locales) const;
    /// `base.merging(locales)`; without a base, the map when it is not empty; otherwise nothing.
    static std::optional<LocalizedStringValue> merge(const std::optional<LocalizedStringValue>& base,
                                                     const std::optional<Map>& locales);

    /// One entry under "default" or "en" as the plain string, anything else as an object.
    json::Json toJson() const;
    /// A string or an object of strings; anything else throws core::Error "Expected String or
    /// [String: String] for LocalizedStringValue".
    static LocalizedStringValue fromJson(const json::Json& value);

    bool operator==(const LocalizedStringValue&) const = default;
};

/// The identifier of the current (ICU default) locale, as `resolve` takes it.
std::string currentLocaleIdentifier();

}  // namespace core
