#include "Core/Settings/DefaultSettingsStore.hpp"

#include <chrono>

#include "Core/Settings/UserDefaultsBackend.hpp"

namespace core {
namespace {

// A missing or damaged entry reads as empty.
SettingMetadataMap decodeMetadata(const std::optional<Data>& bytes) {
    if (!bytes) return {};
    const auto parsed = json::parse(bytes->bytes);
    if (!parsed) return {};
    try {
        return settingMetadataMapFromJson(*parsed);
    } catch (const Error&) {
        return {};
    }
}

}  // namespace

DefaultSettingsStore::DefaultSettingsStore(std::shared_ptr<SettingsBackend> backend)
    : backend_(std::move(backend)) {}

DefaultSettingsStore::DefaultSettingsStore(std::shared_ptr<UserDefaults> userDefaults)
    : DefaultSettingsStore(std::make_shared<UserDefaultsBackend>(std::move(userDefaults))) {}

DefaultSettingsStore& DefaultSettingsStore::shared() {
    static DefaultSettingsStore store(UserDefaults::standard());
    return store;
}

void DefaultSettingsStore::readTogether(const std::function<void()>& reads) const {
    backend_->readTogether(reads);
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
    // The value and its metadata are one change of the backend: one write of the file, under
    // the lock other processes take too, so neither half can be lost or left alone.
    backend_->update([name, schemaVersion, object = std::move(object),
                      now = std::chrono::system_clock::now()](PropertyList::Dictionary& values) {
        if (object) {
            values.insert_or_assign(name, *object);
        } else {
            values.erase(name);
        }
        std::optional<Data> stored;
        if (auto it = values.find(SettingMetadata::storageKey); it != values.end()) {
            if (const auto* data = it->second.getIf<Data>()) stored = *data;
        }
        auto metadata = decodeMetadata(stored);
        metadata.insert_or_assign(name, SettingMetadata{schemaVersion, now});
        values.insert_or_assign(SettingMetadata::storageKey, PropertyList(Data{json::dump(toJson(metadata))}));
    });
    subject_.send(name);
}

std::optional<SettingMetadata> DefaultSettingsStore::readMetadata(const std::string& name) const {
    std::lock_guard guard(lock_);
    const auto& metadata = loadMetadataLocked();
    auto it = metadata.find(name);
    if (it == metadata.end()) return std::nullopt;
    return it->second;
}

Subscription DefaultSettingsStore::subscribeToWrites(std::function<void(const std::string&)> handler) const {
    return subject_.subscribe(std::move(handler));
}

const SettingMetadataMap& DefaultSettingsStore::loadMetadataLocked() const {
    // The bytes are read each time, so a write here or by another process is never missed;
    // the parse is a function of them alone. Nothing read yet parses as empty.
    auto bytes = backend_->data(SettingMetadata::storageKey);
    if (bytes != metadataBytes_) {
        metadata_ = decodeMetadata(bytes);
        metadataBytes_ = std::move(bytes);
    }
    return metadata_;
}

}  // namespace core
