/*
 * Copies a stored value to its backup name when the caller's test rejects it. The raw access it
 * uses leaves metadata and observers untouched, and the original stays for the caller to replace.
 */
#include "Core/Settings/StoredValueBackup.hpp"

#include "Core/Log.hpp"

namespace core {

bool StoredValueBackup::keepAsideIfUndecodable(SettingsStore& store, const std::string& name,
                                               const std::function<bool(const PropertyList&)>& decodes) {
    auto object = store.rawObject(name);
    if (!object || decodes(*object)) return false;
    const auto backup = backupName(name);
    // The backup name is fixed, so a later rejected value takes the place of an earlier copy.
    store.setRawObject(std::move(object), backup);
    Log::settings().warning("Kept a copy of the undecodable setting {} as {}", pub(name), pub(backup));
    return true;
}

bool StoredValueBackup::keepAsideIfUndecodableData(SettingsStore& store, const std::string& name,
                                                   const std::function<bool(std::string_view)>& decodes) {
    return keepAsideIfUndecodable(store, name, [&decodes](const PropertyList& object) {
        const auto* data = object.getIf<Data>();
        return data && (data->bytes.empty() || decodes(data->bytes));
    });
}

}  // namespace core
