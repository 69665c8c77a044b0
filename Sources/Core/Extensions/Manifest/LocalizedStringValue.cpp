/*
 * Picks one text out of a map of translations, and merges such maps or converts them to and from
 * JSON. Resolution has ICU split the locale identifier into identifier, language and script, then
 * tries keys from the most to the least specific: language with script, fixed Chinese region keys,
 * the full identifier, the bare language, English, "default", and last the first entry in key
 * order.
 */
#include "Core/Extensions/Manifest/LocalizedStringValue.hpp"

#include <unicode/locid.h>

#include <array>

#include "Core/System/Text.hpp"

namespace core {
namespace {

// What resolution needs of a locale: its identifier, language and script.
struct LocaleParts {
    std::string identifier;
    std::string language;
    std::string script;
};

// Cuts at the first "." or "@" before comparing. An empty identifier counts as neutral too and so
// ends up as English.
bool isPosixNeutral(std::string_view identifier) {
    // "C", "POSIX", "C.UTF-8" and the like: the process runs without a language.
    const auto base = text::lowercasedRoot(identifier.substr(0, identifier.find_first_of(".@")));
    return base.empty() || base == "c" || base == "posix";
}

LocaleParts describeLocale(std::string_view identifier) {
    if (isPosixNeutral(identifier)) return {"en", "en", ""};
    icu::Locale locale = icu::Locale::createCanonical(std::string(identifier).c_str());
    // The text is kept so that an identically spelled key can still match; the empty language
    // makes `resolve` go on with "en".
    if (locale.isBogus()) return {std::string(identifier), "", ""};
    LocaleParts parts{locale.getBaseName(), locale.getLanguage(), locale.getScript()};
    if (parts.script.empty() && !parts.language.empty()) {
        // A locale that names no script gets its language's likely one (zh_TW -> Hant), so that
        // "zh-Hant" keys are found for it.
        UErrorCode status = U_ZERO_ERROR;
        // Works on a copy and takes only the script from it, because likely subtags can add a
        // region as well ("zh" becomes "zh_Hans_CN"). If ICU fails, the script stays empty and
        // `resolve` skips its script step.
        icu::Locale likely(locale);
        likely.addLikelySubtags(status);
        if (U_SUCCESS(status)) parts.script = likely.getScript();
    }
    return parts;
}

std::string normalizedKey(std::string_view key) {
    std::string out = text::lowercasedRoot(key);
    for (char& c : out) {
        if (c == '_') c = '-';
    }
    return out;
}

// The result points into `values` and is valid only while that entry exists.
const std::string* findExact(const LocalizedStringValue::Map& values, std::string_view key) {
    const auto it = values.find(std::string(key));
    return it == values.end() ? nullptr : &it->second;
}

template <std::size_t N>
const std::string* findFirstExact(const LocalizedStringValue::Map& values,
                                  const std::array<std::string_view, N>& keys) {
    for (auto key : keys) {
        if (const auto* found = findExact(values, key)) return found;
    }
    return nullptr;
}

// `wanted` must already be in `normalizedKey` form, since only the map's keys are converted here.
// If "pt-BR" and "pt_BR" are both present, "pt-BR" wins because "-" sorts before "_".
const std::string* findNormalized(const LocalizedStringValue::Map& values, const std::string& wanted) {
    for (const auto& [key, text] : values) {
        if (normalizedKey(key) == wanted) return &text;
    }
    return nullptr;
}

Error notALocalizedValue() {
    return Error(json::kErrorDomain, 4, "Expected String or [String: String] for LocalizedStringValue");
}

}  // namespace

LocalizedStringValue::LocalizedStringValue(std::string text) { values.emplace(kDefaultKey, std::move(text)); }

std::string LocalizedStringValue::resolve(std::string_view localeIdentifier) const {
    if (values.empty()) return {};
    if (values.size() == 1 && values.begin()->first == kDefaultKey) return values.begin()->second;

    const auto locale = describeLocale(localeIdentifier);
    const std::string language = locale.language.empty() ? "en" : locale.language;
    const std::string lowerLanguage = text::lowercasedRoot(language);

    // Script goes before the full identifier: for "zh_TW" a "zh-Hant" key beats a "zh-TW" key.
    if (!locale.script.empty()) {
        if (const auto* found =
                findNormalized(values, lowerLanguage + "-" + text::lowercasedRoot(locale.script))) {
            return *found;
        }
        const auto lowerScript = text::lowercasedRoot(locale.script);
        if (lowerLanguage == "zh" && lowerScript == "hans") {
            if (const auto* found = findFirstExact(
                    values, std::array<std::string_view, 4>{"zh-CN", "zh_CN", "zh-SG", "zh_SG"})) {
                return *found;
            }
        }
        if (lowerLanguage == "zh" && lowerScript == "hant") {
            if (const auto* found = findFirstExact(
                    values, std::array<std::string_view, 4>{"zh-TW", "zh_TW", "zh-HK", "zh_HK"})) {
                return *found;
            }
        }
    }
    // The exact spelling goes first, so that "pt_BR" beats "pt-BR" for the locale pt_BR although
    // it comes later in key order.
    if (const auto* found = findExact(values, locale.identifier)) return *found;
    if (const auto* found = findNormalized(values, normalizedKey(locale.identifier))) return *found;
    // Lets "de_AT" use a "de" key. A "de-DE" key does not match here, and the search goes on to
    // English.
    if (const auto* found = findNormalized(values, lowerLanguage)) return *found;
    if (const auto* found =
            findFirstExact(values, std::array<std::string_view, 4>{"en", "en-US", "en_US", kDefaultKey})) {
        return *found;
    }
    return values.begin()->second;
}

std::string LocalizedStringValue::description() const { return resolve(currentLocaleIdentifier()); }

LocalizedStringValue LocalizedStringValue::merging(const std::optional<Map>& locales) const {
    if (!locales || locales->empty()) return *this;
    Map merged = values;
    // Runs before the overlay, so an "en" in `locales` still replaces the copied text.
    if (const auto it = merged.find(std::string(kDefaultKey)); it != merged.end() && !merged.contains("en")) {
        merged.emplace("en", it->second);
    }
    for (const auto& [key, text] : *locales) merged[key] = text;
    return LocalizedStringValue(std::move(merged));
}

std::optional<LocalizedStringValue> LocalizedStringValue::merge(
    const std::optional<LocalizedStringValue>& base, const std::optional<Map>& locales) {
    if (base) return base->merging(locales);
    if (locales && !locales->empty()) return LocalizedStringValue(*locales);
    return std::nullopt;
}

json::Json LocalizedStringValue::toJson() const {
    // Any other lone key stays an object, as a plain string would lose its language. A lone "en"
    // comes back from `fromJson` under "default", with the same text.
    if (values.size() == 1 && (values.begin()->first == kDefaultKey || values.begin()->first == "en")) {
        return values.begin()->second;
    }
    json::Json object = json::Json::object();
    for (const auto& [key, text] : values) object[key] = text;
    return object;
}

// One member that is not a string rejects the whole object; an empty object gives an empty map.
LocalizedStringValue LocalizedStringValue::fromJson(const json::Json& value) {
    if (value.is_string()) return LocalizedStringValue(value.get<std::string>());
    if (!value.is_object()) throw notALocalizedValue();
    Map map;
    for (const auto& [key, text] : value.items()) {
        if (!text.is_string()) throw notALocalizedValue();
        map.emplace(key, text.get<std::string>());
    }
    return LocalizedStringValue(std::move(map));
}

std::string currentLocaleIdentifier() { return icu::Locale::getDefault().getName(); }

}  // namespace core
