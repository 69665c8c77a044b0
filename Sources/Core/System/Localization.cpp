/*
 * Keeps one process-wide set of translations, by language and then English text, behind a single
 * mutex. addTable merges into it and L reads it afresh on each call, so later additions show at
 * the next lookup.
 */
#include "Core/System/Localization.hpp"

#include <mutex>

#include <unicode/locid.h>

namespace core {
namespace {

struct Tables {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, std::string, std::less<>>> byLanguage;
};

Tables& tables() {
    // Built on first use, so tables can be added even during static initialisation.
    static Tables t;
    return t;
}

}  // namespace

std::string L(std::string_view english) {
    const std::string language = icu::Locale::getDefault().getLanguage();
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    if (auto lang = t.byLanguage.find(language); lang != t.byLanguage.end()) {
        // Returns a copy, because addTable may replace the entry once the lock is released.
        if (auto it = lang->second.find(english); it != lang->second.end()) return it->second;
    }
    return std::string(english);
}

namespace localization {
void addTable(const std::string& language, const std::map<std::string, std::string, std::less<>>& table) {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    for (const auto& [key, value] : table) t.byLanguage[language][key] = value;
}

std::vector<std::string> languages() {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    std::vector<std::string> codes;
    for (const auto& [language, table] : t.byLanguage) codes.push_back(language);
    return codes;
}
}  // namespace localization

}  // namespace core
