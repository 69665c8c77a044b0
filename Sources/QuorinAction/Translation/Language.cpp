/*
 * Splits language identifiers at "-" and "_" to read their code and region, and asks ICU for a
 * language's display name and for the parts of the default locale.
 */
#include "QuorinAction/Translation/Language.hpp"

#include <unicode/locid.h>

#include <vector>

#include "Core/System/Text.hpp"

namespace app {

namespace {

// The result holds at least one part, even for an empty identifier, so languageCode() can call
// front() unchecked. "zh-Hant_TW" gives "zh", "Hant" and "TW"; a trailing or doubled separator
// gives an empty part.
std::vector<std::string> languageParts(const std::string& identifier) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : identifier) {
        if (c == '-' || c == '_') {
            parts.push_back(std::move(part));
            // A moved-from string has an unspecified value, so it is emptied before the next part
            // is collected.
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(std::move(part));
    return parts;
}

}  // namespace

std::optional<std::string> Language::languageCode() const {
    const auto code = languageParts(identifier).front();
    if (code.empty()) return std::nullopt;
    return core::text::lowercasedRoot(code);
}

std::optional<std::string> Language::region() const {
    const auto parts = languageParts(identifier);
    // A region is two letters or three digits; a four-letter part is a script.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // The digit check keeps three-letter parts out: "es-419" yields "419", while "zh-yue" has
        // no region.
        if (parts[i].size() == 2 || (parts[i].size() == 3 && parts[i][0] >= '0' && parts[i][0] <= '9')) {
            return parts[i];
        }
    }
    return std::nullopt;
}

std::string Language::displayName() const {
    const auto code = languageCode();
    if (!code) return identifier;
    icu::UnicodeString name;
    icu::Locale(code->c_str()).getDisplayLanguage(icu::Locale::getDefault(), name);
    std::string text;
    name.toUTF8String(text);
    return text.empty() ? *code : text;
}

Language Language::current() {
    const auto& locale = icu::Locale::getDefault();
    std::string identifier = locale.getLanguage();
    if (const std::string script = locale.getScript(); !script.empty()) identifier += "-" + script;
    if (const std::string region = locale.getCountry(); !region.empty()) identifier += "-" + region;
    return Language{identifier};
}

}  // namespace app
