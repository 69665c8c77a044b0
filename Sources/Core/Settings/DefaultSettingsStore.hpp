#pragma once

#include <memory>
#include <mutex>

#include "Core/Settings/SettingKey.hpp"
#include "Core/Settings/SettingMetadata.hpp"
#include "Core/Settings/SettingsBackend.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"
#include "Core/System/UserDefaults.hpp"

namespace core {

/// The settings store over a backend. Typed reads take no lock and rely on the backend's own
/// safety. Typed writes, metadata and raw access hold one recursive lock; a typed write stores
/// the value, records {version, time} under the key's name in the metadata entry
/// (SettingMetadata::storageKey) and then publishes the key's name, all before the lock is
/// released, so subscribers run on the writing thread and may write again on it.
class DefaultSettingsStore final : public SettingsStore {
  public:
    explicit DefaultSettingsStore(std::shared_ptr<SettingsBackend> backend);
    /// Over the given defaults, through a UserDefaultsBackend.
    explicit DefaultSettingsStore(std::shared_ptr<UserDefaults> userDefaults);
    DefaultSettingsStore(const DefaultSettingsStore&) = delete;
    DefaultSettingsStore& operator=(const DefaultSettingsStore&) = delete;

    /// The process-wide store over UserDefaults::standard(), created on first use.
    static DefaultSettingsStore& shared();

    SettingsBackend& backend() const { return *backend_; }

    void readTogether(const std::function<void()>& reads) const override;
    std::optional<PropertyList> rawObject(const std::string& name) const override;
    void setRawObject(std::optional<PropertyList> object, const std::string& name) override;

  protected:
    std::optional<PropertyList> readObject(const std::string& name) const override;
    void writeObject(const std::string& name, std::int64_t schemaVersion,
                     std::optional<PropertyList> object) override;
    std::optional<SettingMetadata> readMetadata(const std::string& name) const override;
    Subscription subscribeToWrites(std::function<void(const std::string&)> handler) const override;

  private:
    /// A missing or damaged entry reads as empty. Parsed again only when its bytes changed.
    const SettingMetadataMap& loadMetadataLocked() const;

    std::shared_ptr<SettingsBackend> backend_;
    mutable std::recursive_mutex lock_;
    Subject<std::string> subject_;
    // The metadata entry as last read and its parse (under `lock_`): a settings dump reads it
    // once per key, and parsing it each time made the dump quadratic in the number of keys.
    mutable std::optional<Data> metadataBytes_;
    mutable SettingMetadataMap metadata_;
};

}  // namespace core
