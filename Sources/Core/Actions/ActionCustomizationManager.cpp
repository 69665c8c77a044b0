/*
 * Keeps the user's per-action changes of title, icon and delivery preference in one map keyed by
 * action id, and works out from it what the popup and the table show. Construction loads the map
 * from the settings. Each edit works on a copy, publishes it as the new map and then saves it, so
 * memory changes before storage does. The display queries look up the action's entry first and
 * fall back to what the action itself reports.
 */
#include "Core/Actions/ActionCustomizationManager.hpp"

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/Settings/StoredValueBackup.hpp"
#include "Core/Settings/SettingsDocument.hpp"
#include "Core/System/SystemPaths.hpp"
#include "Core/System/Text.hpp"

namespace core {

namespace {

using Overrides = ActionCustomizationManager::Overrides;

// Tests presence, not content: a field holding "" still counts as set here. The setters avoid that
// case by trimming through trimmedOrNothing first.
bool isEmpty(const ActionOverride& entry) {
    return !entry.customTitle && !entry.customIconSymbol && !entry.customIconText && !entry.deliveryPreference;
}

std::optional<std::string> trimmedOrNothing(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    auto trimmed = text::trim(*value);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Guards the display queries against "", which fromJson does not filter out. The pointer leads
// into the given optional, so it must not outlive it.
const std::string* nonEmpty(const std::optional<std::string>& value) {
    return value && !value->empty() ? &*value : nullptr;
}

json::Json encodeOverrides(const Overrides& overrides) {
    json::Json object = json::Json::object();
    for (const auto& [id, entry] : overrides) object[id] = entry.toJson();
    return object;
}

Overrides decodeOverrides(const json::Json& value) {
    json::asObject(value, "customizations");
    Overrides overrides;
    for (const auto& [id, entry] : value.items()) overrides.emplace(id, ActionOverride::fromJson(entry));
    return overrides;
}

}  // namespace

json::Json ActionOverride::toJson() const {
    json::Json object = json::Json::object();
    json::setOptional(object, "customTitle", customTitle);
    json::setOptional(object, "customIconSymbol", customIconSymbol);
    json::setOptional(object, "customIconText", customIconText);
    if (deliveryPreference) object["deliveryPreference"] = std::string(toRaw(*deliveryPreference));
    return object;
}

// The keys must stay the same as in toJson, or values already stored are no longer found.
ActionOverride ActionOverride::fromJson(const json::Json& object) {
    json::asObject(object, "override");
    ActionOverride entry;
    entry.customTitle = json::optional<std::string>(object, "customTitle");
    entry.customIconSymbol = json::optional<std::string>(object, "customIconSymbol");
    entry.customIconText = json::optional<std::string>(object, "customIconText");
    if (json::has(object, "deliveryPreference")) {
        entry.deliveryPreference =
            json::asRawEnum<ResultDeliveryPreference>(object.at("deliveryPreference"), "deliveryPreference");
    }
    return entry;
}

ActionCustomizationManager::ActionCustomizationManager(SettingsStore& settingsStore,
                                                       std::filesystem::path customIconsDirectory)
    : settingsStore_(settingsStore), customIconsDirectory_(std::move(customIconsDirectory)) {
    loadOverrides();
}

ActionCustomizationManager& ActionCustomizationManager::shared() {
    static ActionCustomizationManager instance(DefaultSettingsStore::shared(),
                                               SystemPaths::forCurrentUser().customIconsDirectory);
    return instance;
}

// A missing or undecodable setting yields an empty map, which is published all the same. The
// stored bytes are not touched here.
void ActionCustomizationManager::loadOverrides() {
    Overrides loaded;
    if (const auto data = settingsStore_.get(SettingKeys::actionCustomizations())) {
        if (auto document = SettingsDocument<Overrides>::decode(data->bytes, decodeOverrides)) {
            loaded = std::move(document->payload);
        }
    }
    publish(std::move(loaded));
}

// Encodes first, so that a failure returns before anything in the store has been touched.
void ActionCustomizationManager::save() {
    std::string encoded;
    try {
        encoded = SettingsDocument<Overrides>{1, overrides_.get()}.encoded(encodeOverrides);
    } catch (const std::exception&) {
        return;  // the setting keeps its last good value; the map in memory stays as changed
    }
    // Must come before the set below, which overwrites the old bytes. The check uses the same
    // decoder as loadOverrides, so what counts as undecodable is exactly what loading would have
    // dropped.
    StoredValueBackup::keepAsideIfUndecodableData(settingsStore_, SettingKeys::actionCustomizations().name,
                                                  [](std::string_view bytes) {
                                                      return SettingsDocument<Overrides>::decode(bytes, decodeOverrides)
                                                          .has_value();
                                                  });
    settingsStore_.set(SettingKeys::actionCustomizations(), Data{std::move(encoded)});
}

// The common end of both setters. An entry with no field set is erased rather than kept: clearing
// the delivery preference of an action that had nothing else removes its id from the map.
void ActionCustomizationManager::store(const std::string& actionID, const ActionOverride& entry) {
    auto map = overrides_.get();
    if (isEmpty(entry)) {
        map.erase(actionID);
    } else {
        map[actionID] = entry;
    }
    publish(std::move(map));
    save();
}

// Returns a copy, so callers can change it or keep it while the map is replaced.
std::optional<ActionOverride> ActionCustomizationManager::override(const std::string& actionID) const {
    const auto& map = overrides_.get();
    const auto found = map.find(actionID);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

// Replaces title, symbol and text together, so an absent or blank argument clears that field; only
// the delivery preference is carried over. With title " Go " and the others absent, the entry
// keeps "Go" and loses any earlier icon.
void ActionCustomizationManager::setOverride(const std::string& actionID, const std::optional<std::string>& title,
                                             const std::optional<std::string>& symbol,
                                             const std::optional<std::string>& text) {
    ActionOverride entry;
    if (const auto existing = override(actionID)) entry.deliveryPreference = existing->deliveryPreference;
    entry.customTitle = trimmedOrNothing(title);
    entry.customIconSymbol = trimmedOrNothing(symbol);
    entry.customIconText = trimmedOrNothing(text);
    store(actionID, entry);
}

void ActionCustomizationManager::setDeliveryPreference(std::optional<ResultDeliveryPreference> preference,
                                                       const std::string& actionID) {
    auto entry = override(actionID).value_or(ActionOverride{});
    entry.deliveryPreference = preference;
    store(actionID, entry);
}

// Drops the whole entry, delivery preference included, unlike setOverride with three absent
// values.
void ActionCustomizationManager::resetOverride(const std::string& actionID) {
    auto map = overrides_.get();
    map.erase(actionID);
    publish(std::move(map));
    save();
}

// Stores an empty map instead of removing the setting, then reads it back; the version therefore
// rises twice.
void ActionCustomizationManager::reset() {
    publish({});
    save();
    loadOverrides();
}

std::string ActionCustomizationManager::displayTitle(const Action& action) const {
    if (const auto entry = override(action.id())) {
        if (const auto* title = nonEmpty(entry->customTitle)) return *title;
    }
    return action.title();
}

// Custom text wins over a custom symbol when both are set.
ActionIcon ActionCustomizationManager::popupIcon(const Action& action) const {
    if (const auto entry = override(action.id())) {
        if (const auto* text = nonEmpty(entry->customIconText)) return ActionIcon::text(*text);
        if (const auto* symbol = nonEmpty(entry->customIconSymbol)) {
            return ActionIcon::resolve(*symbol, customIconsDirectory_);
        }
    }
    return action.icon();
}

// Ignores custom icon text: an action with only the text "AB" set shows it in the popup but keeps
// its usual icon here. A custom symbol is checked first, so it also beats the AI sparkle.
ActionIcon ActionCustomizationManager::tableIcon(const Action& action) const {
    if (const auto entry = override(action.id())) {
        if (const auto* symbol = nonEmpty(entry->customIconSymbol)) {
            return ActionIcon::resolve(*symbol, customIconsDirectory_);
        }
    }
    if (std::holds_alternative<ActionChrome::Source::AI>(action.chrome().source().value)) {
        return ActionIcon::symbol("sparkle");
    }
    const auto own = action.icon();
    if (const auto* configurable = dynamic_cast<const ConfigurableAction*>(&action)) {
        const bool isSymbol = std::holds_alternative<ActionIcon::Symbol>(own.value);
        // Text icons give way to the preference icon only for built-ins; other configurable
        // actions keep their own text.
        const bool isBuiltinText = std::holds_alternative<ActionIcon::Text>(own.value) && ActionIdentity::isBuiltin(action);
        if (isSymbol || isBuiltinText) return ActionIcon::symbol(configurable->preferenceIconName());
    }
    return own;
}

ActionPresentationModel ActionCustomizationManager::presented(const Action& action,
                                                               ActionPresentationSurface surface) const {
    return {displayTitle(action), surface == ActionPresentationSurface::table ? tableIcon(action) : popupIcon(action)};
}

// Every change of the map goes through here. The version is raised first, so whoever reacts to the
// new map already sees the new number.
void ActionCustomizationManager::publish(Overrides overrides) {
    ++version_;
    overrides_.set(std::move(overrides));
}

}  // namespace core
