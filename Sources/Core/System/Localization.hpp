#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace core {

/// The localized text for an English text (the English text is the key and the fallback).
/// The language comes from the ICU default locale ("pt", "es"; anything else is English).
std::string L(std::string_view english);

namespace localization {
/// Adds translations for one language code ("pt", "es"); later entries replace earlier ones.
void addTable(const std::string& language, const std::map<std::string, std::string, std::less<>>& table);
/// The language codes that have a table, in code order.
std::vector<std::string> languages();
}  // namespace localization

}  // namespace core
