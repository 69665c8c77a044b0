/*
 * Converts an application rule to and from JSON and answers small questions about it. Both
 * directions take their member names from `toRaw` on the coding keys, so the spelling lives in one
 * place. Reading puts members with unrecognized names into `unknownMembers`, and writing starts
 * from that object, which carries them through a load and save.
 */
#include "Core/Rules/AppRule.hpp"

#include <array>

#include "Core/System/UUID.hpp"

namespace core {

namespace {
// Holds every enumerator of `CodingKeys`. A key left out would not be recognized by `fromRaw`, and
// `appRuleFromJson` would then also store it as an unknown member.
constexpr std::array<AppRule::CodingKeys, 7> kAllCodingKeys = {AppRule::CodingKeys::bundleIdentifiers,
                                                               AppRule::CodingKeys::disabled,
                                                               AppRule::CodingKeys::hotkeyOnly,
                                                               AppRule::CodingKeys::useMenuCopy,
                                                               AppRule::CodingKeys::denyPaste,
                                                               AppRule::CodingKeys::retrievalMode,
                                                               AppRule::CodingKeys::gate};

std::string key(AppRule::CodingKeys k) { return std::string(toRaw(k)); }
}  // namespace

std::string AppRule::id() const {
    // Two calls on the same rule without patterns give different ids, so the result cannot serve
    // as a lasting key.
    if (bundleIdentifiers.empty()) return makeUUID();
    return bundleIdentifiers.front();
}

AppRule AppRule::with(std::vector<std::string> newBundleIdentifiers, std::optional<bool> newDisabled) const {
    // Copying the whole rule first preserves the other settings and `unknownMembers`. Passing no
    // value for `newDisabled` clears the setting rather than keeping the old one.
    AppRule copy = *this;
    copy.bundleIdentifiers = std::move(newBundleIdentifiers);
    copy.disabled = newDisabled;
    return copy;
}

bool AppRule::hasSettingsBesidesDisabled() const {
    // Tests presence, not truth: `hotkeyOnly` set to false counts as a setting. Unknown members do
    // not count.
    return hotkeyOnly.has_value() || useMenuCopy.has_value() || denyPaste.has_value() ||
           retrievalMode.has_value() || gate.has_value();
}

// These strings are the stored format; changing one makes existing rules lose that setting on
// reading, or fail in the case of the required key.
std::string_view toRaw(AppRule::CodingKeys k) {
    switch (k) {
        case AppRule::CodingKeys::bundleIdentifiers:
            return "bundle-identifiers";
        case AppRule::CodingKeys::disabled:
            return "disabled";
        case AppRule::CodingKeys::hotkeyOnly:
            return "hotkey-only";
        case AppRule::CodingKeys::useMenuCopy:
            return "use-menu-copy";
        case AppRule::CodingKeys::denyPaste:
            return "deny-paste";
        case AppRule::CodingKeys::retrievalMode:
            return "retrieval-mode";
        case AppRule::CodingKeys::gate:
            return "gate";
    }
    return "bundle-identifiers";
}

template <>
std::optional<AppRule::CodingKeys> fromRaw<AppRule::CodingKeys>(std::string_view raw) {
    return findRaw(kAllCodingKeys, raw);
}

json::Json toJson(const AppRule& rule) {
    using K = AppRule::CodingKeys;
    // Known fields are written on top of the unknown members, so a field of the rule wins if both
    // carry the same name.
    json::Json object = rule.unknownMembers.is_object() ? rule.unknownMembers : json::Json::object();
    object[key(K::bundleIdentifiers)] = rule.bundleIdentifiers;
    json::setOptional(object, key(K::disabled), rule.disabled);
    json::setOptional(object, key(K::hotkeyOnly), rule.hotkeyOnly);
    json::setOptional(object, key(K::useMenuCopy), rule.useMenuCopy);
    json::setOptional(object, key(K::denyPaste), rule.denyPaste);
    if (rule.retrievalMode) object[key(K::retrievalMode)] = toJson(*rule.retrievalMode);
    if (rule.gate) object[key(K::gate)] = toJson(*rule.gate);
    return object;
}

AppRule appRuleFromJson(const json::Json& value) {
    using K = AppRule::CodingKeys;
    json::asObject(value, "rule");
    AppRule rule;
    rule.bundleIdentifiers = json::required<std::vector<std::string>>(value, key(K::bundleIdentifiers));
    rule.disabled = json::optional<bool>(value, key(K::disabled));
    rule.hotkeyOnly = json::optional<bool>(value, key(K::hotkeyOnly));
    rule.useMenuCopy = json::optional<bool>(value, key(K::useMenuCopy));
    rule.denyPaste = json::optional<bool>(value, key(K::denyPaste));
    // The check comes first because `at` needs the member to exist, and a null member has to count
    // as absent.
    if (json::has(value, key(K::retrievalMode))) {
        rule.retrievalMode = selectionRetrievalModeFromJson(value.at(key(K::retrievalMode)));
    }
    if (json::has(value, key(K::gate))) rule.gate = selectionGatePolicyFromJson(value.at(key(K::gate)));
    for (const auto& [name, member] : value.items()) {
        // Known names are skipped, otherwise they would be stored twice. With no unknown name the
        // object stays null, which `toJson` replaces with an empty object.
        if (!fromRaw<K>(name)) rule.unknownMembers[name] = member;
    }
    return rule;
}

}  // namespace core
