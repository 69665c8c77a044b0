/*
 * Chooses the kit's language by matching the user's preferences against the languages the product
 * has. current() gathers both lists from the environment, ICU and the interface texts, and
 * resolve() decides. Both lists pass through code(), so regional variants such as "pt-BR" and
 * "pt_PT" count as the same language.
 */
#include "QuorinAction/QuorinKit/QuorinLanguage.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>

#include <unicode/locid.h>

#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"

namespace app {

std::string_view toRaw(QuorinLanguage language) {
    switch (language) {
        case QuorinLanguage::pt: return "pt";
        case QuorinLanguage::en: return "en";
        case QuorinLanguage::es: return "es";
    }
    return "en";
}

std::optional<QuorinLanguage> QuorinLanguages::code(std::string_view identifier) {
    const auto lowered = core::text::lowercasedRoot(identifier);
    // Identifiers shorter than two characters are safe here, as substr from 0 clips to the length.
    return core::fromRaw<QuorinLanguage>(std::string_view(lowered).substr(0, 2));
}

QuorinLanguage QuorinLanguages::resolve(const std::vector<std::string>& preferred,
                                        const std::vector<std::string>& available) {
    std::set<QuorinLanguage> eligible;
    for (const auto& identifier : available) {
        if (const auto language = code(identifier)) eligible.insert(*language);
    }
    // When no available identifier is a kit language, all of them become eligible. This also keeps
    // the set non-empty for begin() below.
    if (eligible.empty()) eligible.insert(kAllQuorinLanguages.begin(), kAllQuorinLanguages.end());
    // The user's order decides, not the product's: with "fr", "es-MX" and "pt" preferred and all
    // three kit languages available, "fr" is skipped and es wins.
    for (const auto& identifier : preferred) {
        if (const auto language = code(identifier); language && eligible.contains(*language)) return *language;
    }
    if (eligible.contains(QuorinLanguage::en)) return QuorinLanguage::en;
    // The set sorts by enumerator value, so pt comes before es whatever order they were listed in.
    return *eligible.begin();
}

QuorinLanguage QuorinLanguages::current() {
    std::vector<std::string> preferred;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            // Empty entries are dropped: "pt_BR::en" yields "pt_BR" and "en". Without a colon,
            // substr takes the whole rest.
            if (const auto entry = rest.substr(0, colon); !entry.empty()) preferred.emplace_back(entry);
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    // Added last, so it counts only when no entry of the variable matches.
    preferred.emplace_back(icu::Locale::getDefault().getLanguage());
    std::vector<std::string> available{"en"};
    for (auto& language : core::localization::languages()) available.push_back(std::move(language));
    return resolve(preferred, available);
}

}  // namespace app

namespace core {
template <>
std::optional<app::QuorinLanguage> fromRaw<app::QuorinLanguage>(std::string_view raw) {
    return findRaw(app::kAllQuorinLanguages, raw);
}
}  // namespace core
