#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Settings/AnySettingKey.hpp"
#include "Core/Settings/SettingValue.hpp"
#include "Core/Settings/SettingsStore.hpp"

namespace core {

/// The envelope {"value": ...} around a setting's JSON form.
namespace envelope {
/// Compact text with "/" as "\/".
std::string encode(const json::Json& value);
/// The "value" member (which may be null) of envelope text; nothing when the text is not
/// UTF-8, not a JSON object or lacks the member.
std::optional<json::Json> decode(std::string_view text);
}  // namespace envelope

/// A setting: the user-defaults name it is stored under, the value a reader gets when nothing
/// usable is stored, and the schema version recorded on every write. The keys the system
/// declares are in SettingKeys.
template <typename T>
struct SettingKey {
    static_assert(SettingValue<T>, "no stored form for this setting value type");

    std::string name;
    T defaultValue;
    std::int64_t schemaVersion = 1;

    SettingKey(std::string keyName, T keyDefault, std::int64_t version = 1)
        : name(std::move(keyName)), defaultValue(std::move(keyDefault)), schemaVersion(version) {}

    /// This key as JSON text: reads give the envelope of `get` (nothing when the value has no
    /// JSON form), writes decode an envelope of this value type strictly and `set` it.
    AnySettingKey erased() const {
        return AnySettingKey{
            name,
            schemaVersion,
            [key = *this](SettingsStore& store) -> std::optional<std::string> {
                auto value = SettingValueTraits<T>::toJson(store.get(key));
                if (!value) return std::nullopt;
                return envelope::encode(*value);
            },
            [key = *this](SettingsStore& store, std::string_view text) {
                const auto value = envelope::decode(text);
                if (!value) return false;
                auto decoded = SettingValueTraits<T>::fromJson(*value);
                if (!decoded) return false;
                store.set(key, *decoded);
                return true;
            },
            [key = *this](SettingsStore& store) { return store.metadata(key); },
        };
    }
};

}  // namespace core
