#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Settings/SettingMetadata.hpp"

namespace core {

class SettingsStore;

/// A setting handled as JSON text whatever its value type: the envelope {"value": ...}, written
/// compact with "/" as "\/". Built by `SettingKey<T>::erased()` or `stringOrBoolKey`. The
/// functions capture only the key's name, default and value type, and may be called from any
/// thread; locking is the store's. Never throws.
struct AnySettingKey {
    using ReadJSON = std::function<std::optional<std::string>(SettingsStore&)>;
    using WriteJSON = std::function<bool(SettingsStore&, std::string_view)>;
    using ReadMetadata = std::function<std::optional<SettingMetadata>(SettingsStore&)>;

    std::string name;
    std::int64_t schemaVersion = 1;
    /// The value as envelope text; nothing when the value has no JSON form.
    ReadJSON readJSONBody;
    /// Stores the value decoded from envelope text; false, storing nothing, when the text is
    /// not UTF-8, not JSON, lacks "value" or holds a value of another type.
    WriteJSON writeJSONBody;
    ReadMetadata readMetadataBody;

    std::optional<std::string> readJSON(SettingsStore& store) const { return readJSONBody(store); }
    bool writeJSON(std::string_view text, SettingsStore& store) const { return writeJSONBody(store, text); }
    std::optional<SettingMetadata> readMetadata(SettingsStore& store) const {
        return readMetadataBody(store);
    }

    /// A setting that is no typed key and holds a string, a Boolean or nothing (the
    /// application's stored hotkeys). Works on the untyped object under the name: reads
    /// {"value":null} when nothing is stored, a Boolean for an object that converts to one, a
    /// string for a string, and nothing for any other object; writes a string, a Boolean or
    /// (for null) removes the object, without metadata or publication. Schema version 1, no
    /// metadata.
    static AnySettingKey stringOrBoolKey(std::string name);
};

}  // namespace core
