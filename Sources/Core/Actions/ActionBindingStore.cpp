/*
 * Keeps the alias map in memory and in the settings together. An alias is normalised before it is
 * checked, compared or stored, so lookups can use plain equality. Changes all pass through one
 * private write, which saves the map and then publishes it.
 */
#include "Core/Actions/ActionBindingStore.hpp"

#include <unicode/uchar.h>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Text.hpp"

namespace core {

namespace {

bool isAliasScalar(char32_t scalar) {
    // The hyphen is punctuation in Unicode, outside the three category masks below, so it is
    // admitted separately.
    if (scalar == U'-') return true;
    const auto category = U_GET_GC_MASK(static_cast<UChar32>(scalar));
    return (category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace

ActionBindingStore::ActionBindingStore(SettingsStore& settingsStore)
    : settingsStore_(settingsStore), aliases_(settingsStore.get(SettingKeys::actionAliases())) {}

ActionBindingStore& ActionBindingStore::shared() {
    static ActionBindingStore instance(DefaultSettingsStore::shared());
    return instance;
}

std::string ActionBindingStore::normalize(std::string_view alias) { return text::lowercasedRoot(text::trim(alias)); }

bool ActionBindingStore::isValid(std::string_view alias) {
    if (alias.empty()) return false;
    for (const char32_t scalar : text::scalars(alias)) {
        if (!isAliasScalar(scalar)) return false;
    }
    return true;
}

std::optional<std::string> ActionBindingStore::alias(const std::string& actionID) const {
    const auto& map = aliases_.get();
    const auto found = map.find(actionID);
    if (found == map.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

std::optional<std::string> ActionBindingStore::actionID(std::string_view alias) const {
    const auto query = normalize(alias);
    if (query.empty()) return std::nullopt;
    // The map is keyed by action id, so finding an alias means a scan; " Mail " is looked up as
    // "mail".
    for (const auto& [id, stored] : aliases_.get()) {
        if (stored == query) return id;
    }
    return std::nullopt;
}

AliasSetResult ActionBindingStore::setAlias(const std::optional<std::string>& alias, const std::string& actionID) {
    const auto normalized = normalize(alias.value_or(""));
    if (normalized.empty()) {
        // Clearing an alias that does not exist writes nothing and so emits nothing.
        if (aliases_.get().contains(actionID)) {
            auto map = aliases_.get();
            map.erase(actionID);
            write(std::move(map));
        }
        return AliasSetResult::cleared();
    }
    if (!isValid(normalized)) return AliasSetResult::invalid();
    for (const auto& [id, stored] : aliases_.get()) {
        // The action's own entry is skipped, so setting the same alias again is accepted, not
        // reported as a collision.
        if (stored == normalized && id != actionID) return AliasSetResult::collision(id);
    }
    auto map = aliases_.get();
    map[actionID] = normalized;
    write(std::move(map));
    return AliasSetResult::accepted();
}

void ActionBindingStore::reset() { write({}); }

void ActionBindingStore::write(StringMap map) {
    // The settings take the map first, because the next line moves it away.
    settingsStore_.set(SettingKeys::actionAliases(), map);
    aliases_.set(std::move(map));
}

}  // namespace core
