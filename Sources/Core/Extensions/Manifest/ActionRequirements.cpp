/*
 * Converts an action's requirements to and from JSON, with the key spellings kept in one enum.
 * Reading takes the camel-case key first and falls back to a dashed one where such a spelling
 * exists, then fills gaps with defaults. Writing uses the camel-case keys alone, so a dashed
 * manifest that is read and written again comes out in the primary spelling.
 */
#include "Core/Extensions/Manifest/ActionRequirements.hpp"

namespace core {

namespace {

using Key = ActionRequirements::CodingKeys;

// The text lookup for keys searches this list, so a new key has to be added here as well as to the
// enum and `toRaw`.
constexpr std::array<Key, 11> kAllKeys = {
    Key::regex,           Key::regexNegated,        Key::regexNegatedDash,  Key::apps,
    Key::appsMode,        Key::appsModeDash,        Key::requiresSelection, Key::requiresSelectionDash,
    Key::requiredOptions, Key::requiredOptionsDash, Key::expression,
};

// The primary key when it holds a value, else the legacy key; null counts as absent.
template <typename T>
std::optional<T> primaryOrLegacy(const json::Json& object, Key primary, Key legacy) {
    // Presence decides before the value is decoded: with "regexNegated": false and
    // "regex-negated": true the result is false, because the legacy key is never looked at.
    if (json::has(object, toRaw(primary))) return json::optional<T>(object, toRaw(primary));
    return json::optional<T>(object, toRaw(legacy));
}

ActionRequirements::AppsMode appsModeFromJson(const json::Json& value, std::string_view key) {
    const auto raw = json::asString(value, key);
    auto mode = fromRaw<ActionRequirements::AppsMode>(raw);
    if (!mode) throw Error(json::kErrorDomain, 4, "Unknown apps mode \"" + raw + "\".");
    return *mode;
}

}  // namespace

std::string_view toRaw(ActionRequirements::AppsMode mode) {
    switch (mode) {
        case ActionRequirements::AppsMode::allow:
            return "allow";
        case ActionRequirements::AppsMode::deny:
            return "deny";
    }
    // Reached only by a value outside the enumerators; it gives the function a result on each
    // path.
    return "allow";
}

template <>
std::optional<ActionRequirements::AppsMode> fromRaw<ActionRequirements::AppsMode>(std::string_view raw) {
    return findRaw(kAllAppsModes, raw);
}

std::string_view toRaw(ActionRequirements::CodingKeys key) {
    switch (key) {
        case Key::regex:
            return "regex";
        case Key::regexNegated:
            return "regexNegated";
        case Key::regexNegatedDash:
            return "regex-negated";
        case Key::apps:
            return "apps";
        case Key::appsMode:
            return "appsMode";
        case Key::appsModeDash:
            return "apps-mode";
        case Key::requiresSelection:
            return "requiresSelection";
        case Key::requiresSelectionDash:
            return "requires-selection";
        case Key::requiredOptions:
            return "requiredOptions";
        case Key::requiredOptionsDash:
            return "required-options";
        case Key::expression:
            return "expression";
    }
    return "regex";
}

template <>
std::optional<ActionRequirements::CodingKeys> fromRaw<ActionRequirements::CodingKeys>(std::string_view raw) {
    return findRaw(kAllKeys, raw);
}

json::Json toJson(const ActionRequirements& requirements) {
    json::Json object = json::Json::object();
    // `toRaw` returns a view, while the object is indexed with an owned string.
    const auto key = [](Key k) { return std::string(toRaw(k)); };
    json::setOptional(object, key(Key::regex), requirements.regex);
    object[key(Key::regexNegated)] = requirements.regexNegated;
    json::setOptional(object, key(Key::apps), requirements.apps);
    object[key(Key::appsMode)] = std::string(toRaw(requirements.appsMode));
    object[key(Key::requiresSelection)] = requirements.requiresSelection;
    json::setOptional(object, key(Key::requiredOptions), requirements.requiredOptions);
    json::setOptional(object, key(Key::expression), requirements.expression);
    return object;
}

ActionRequirements actionRequirementsFromJson(const json::Json& value) {
    json::asObject(value, "requirements");
    ActionRequirements requirements;
    requirements.regex = json::optional<std::string>(value, toRaw(Key::regex));
    requirements.regexNegated =
        primaryOrLegacy<bool>(value, Key::regexNegated, Key::regexNegatedDash).value_or(false);
    requirements.apps = json::optional<std::vector<std::string>>(value, toRaw(Key::apps));
    // Apps mode is not read through `primaryOrLegacy` because its text has to pass
    // `appsModeFromJson`, which rejects unknown modes. With neither key present the member keeps
    // its default, `allow`.
    if (json::has(value, toRaw(Key::appsMode))) {
        requirements.appsMode =
            appsModeFromJson(value.at(std::string(toRaw(Key::appsMode))), toRaw(Key::appsMode));
    } else if (json::has(value, toRaw(Key::appsModeDash))) {
        requirements.appsMode =
            appsModeFromJson(value.at(std::string(toRaw(Key::appsModeDash))), toRaw(Key::appsModeDash));
    }
    // The fallbacks here and for `regexNegated` repeat the member defaults of the struct, so an
    // empty object reads as a default-constructed value. Change both places together.
    requirements.requiresSelection =
        primaryOrLegacy<bool>(value, Key::requiresSelection, Key::requiresSelectionDash).value_or(true);
    // No fallback value: an absent list stays distinct from an empty one.
    requirements.requiredOptions =
        primaryOrLegacy<std::vector<std::string>>(value, Key::requiredOptions, Key::requiredOptionsDash);
    requirements.expression = json::optional<std::string>(value, toRaw(Key::expression));
    return requirements;
}

}  // namespace core
