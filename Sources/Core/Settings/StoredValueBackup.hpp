#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Core/Settings/SettingKey.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/PropertyList.hpp"

namespace core {

/// Keeps a stored value that its reader cannot decode: before a writer replaces it, its raw
/// form is copied under "<name>.bak" and the event is logged, so an unreadable list reads as
/// empty but is never silently wiped. Call right before the write.
struct StoredValueBackup {
    StoredValueBackup() = delete;

    /// Copies the value stored under `name` when it is present and `decodes` rejects it;
    /// answers whether a copy was made.
    static bool keepAsideIfUndecodable(SettingsStore& store, const std::string& name,
                                       const std::function<bool(const PropertyList&)>& decodes);

    /// The same for a typed key whose stored form the key's own reader cannot take (it would
    /// read the default).
    template <typename T>
    static bool keepAsideIfUnreadable(SettingsStore& store, const SettingKey<T>& key) {
        return keepAsideIfUndecodable(store, key.name, [&key](const PropertyList& object) {
            return SettingValueTraits<T>::toObject(SettingValueTraits<T>::read(&object, key.defaultValue)) ==
                   object;
        });
    }

    /// Writes the value after keeping aside what the key's reader could not take.
    template <typename T>
    static void set(SettingsStore& store, const SettingKey<T>& key, const std::type_identity_t<T>& value) {
        keepAsideIfUnreadable(store, key);
        store.set(key, value);
    }

    /// The same for data holding a document that `decodes` reads; empty data holds nothing to
    /// keep.
    static bool keepAsideIfUndecodableData(SettingsStore& store, const std::string& name,
                                           const std::function<bool(std::string_view)>& decodes);

    static std::string backupName(const std::string& name) { return name + ".bak"; }
};

}  // namespace core
