#include "Core/Settings/DefaultSettingsStore.hpp"

#include <chrono>

#include "Core/Settings/UserDefaultsBackend.hpp"

namespace core {

DefaultSettingsStore::DefaultSettingsStore(std::shared_ptr<SettingsBackend> backend)
    : backend_(std::move(backend)) {}

DefaultSettingsStore::DefaultSettingsStore(std::shared_ptr<UserDefaults> userDefaults)
    : DefaultSettingsStore(std::make_shared<UserDefaultsBackend>(std::move(userDefaults))) {}

DefaultSettingsStore& DefaultSettingsStore::shared() {
    static DefaultSettingsStore store(UserDefaults::standard());
    return store;
}

std::optional<PropertyList> DefaultSettingsStore::rawObject(const std::string& name) const {
    std::lock_guard guard(lock_);
    return backend_->object(name);
}

void DefaultSettingsStore::setRawObject(std::optional<PropertyList> object, const std::string& name) {
    std::lock_guard guard(lock_);
    backend_->set(std::move(object), name);
}

std::optional<PropertyList> DefaultSettingsStore::readObject(const std::string& name) const {
    return backend_->object(name);
}

void DefaultSettingsStore::writeObject(const std::string& name, std::int64_t schemaVersion,
                                       std::optional<PropertyList> object) {
    std::lock_guard guard(lock_);
    backend_->set(std::move(object), name);
    auto metadata = loadMetadataLocked();
    metadata.insert_or_assign(name, SettingMetadata{schemaVersion, std::chrono::system_clock::now()});
    saveMetadataLocked(metadata);
    subject_.send(name);
}

std::optional<SettingMetadata> DefaultSettingsStore::readMetadata(const std::string& name) const {
    std::lock_guard guard(lock_);
    const auto metadata = loadMetadataLocked();
    auto it = metadata.find(name);
    if (it == metadata.end()) return std::nullopt;
    return it->second;
}

Subscription DefaultSettingsStore::subscribeToWrites(std::function<void(const std::string&)> handler) const {
    return subject_.subscribe(std::move(handler));
}

SettingMetadataMap DefaultSettingsStore::loadMetadataLocked() const {
    const auto bytes = backend_->data(SettingMetadata::storageKey);
    if (!bytes) return {};
    const auto parsed = json::parse(bytes->bytes);
    if (!parsed) return {};
    try {
        return settingMetadataMapFromJson(*parsed);
    } catch (const Error&) {
        return {};
    }
}

void DefaultSettingsStore::saveMetadataLocked(const SettingMetadataMap& map) {
    backend_->set(PropertyList(Data{json::dump(toJson(map))}), SettingMetadata::storageKey);
}

}  // namespace core
