/*
 * Supplies the default behaviour of a settings backend on top of its object, set and
 * dictionaryRepresentation primitives.
 */
#include "Core/Settings/SettingsBackend.hpp"

#include "Core/Settings/SettingValue.hpp"

namespace core {

std::optional<std::vector<std::string>> SettingsBackend::stringArray(const std::string& key) const {
    const auto stored = object(key);
    if (!stored) return std::nullopt;
    return bridge::toStringArray(*stored);
}

std::optional<Data> SettingsBackend::data(const std::string& key) const {
    const auto stored = object(key);
    if (!stored) return std::nullopt;
    return bridge::toData(*stored);
}

// Works by comparing a copy taken before the change with the result. Given {a: 1, b: 2} changed to
// {a: 1, c: 3}, it removes b, sets c and leaves a alone, so untouched keys are not rewritten.
void SettingsBackend::update(Change change) {
    const auto before = dictionaryRepresentation();
    auto after = before;
    change(after);
    for (const auto& [key, value] : before) {
        if (!after.contains(key)) set(std::nullopt, key);
    }
    for (const auto& [key, value] : after) {
        auto it = before.find(key);
        if (it == before.end() || !(it->second == value)) set(value, key);
    }
}

std::vector<std::string> SettingsBackend::allKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : dictionaryRepresentation()) keys.push_back(key);
    return keys;
}

}  // namespace core
