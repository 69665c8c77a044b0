#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "Core/Settings/SettingMetadata.hpp"
#include "Core/Settings/SettingValue.hpp"
#include "Core/Settings/UndecodableSetting.hpp"
#include "Core/System/PropertyList.hpp"
#include "Core/System/Subject.hpp"

namespace core {

template <typename T>
struct SettingKey;
template <typename T>
class SettingPublisher;

/// The settings interface every storing component takes. Typed reads and writes go through
/// `SettingKey<T>`; the untyped primitives below are what an implementation provides.
/// Implemented by DefaultSettingsStore. Any thread may call any operation.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;

    /// The stored value, or the key's default when nothing convertible is stored (a set of
    /// strings then reads empty and optional data nothing); a stored value of another kind is
    /// warned about once (`UndecodableSettingWarnings`). Never fails.
    template <typename T>
    T get(const SettingKey<T>& key) const {
        const auto object = readObject(key.name);
        auto value = SettingValueTraits<T>::read(object ? &*object : nullptr, key.defaultValue);
        // Only a value equal to the default (or empty) may have come from one that did not decode.
        if (object && (value == key.defaultValue || value == T{}) && !SettingValueTraits<T>::decodes(*object)) {
            undecodable_.warn(key.name, *object, SettingValueTraits<T>::toJson(key.defaultValue));
        }
        return value;
    }

    /// Stores the value (a set as an array, an absent optional removes the key), records the
    /// key's metadata entry and publishes the change.
    template <typename T>
    void set(const SettingKey<T>& key, const std::type_identity_t<T>& value) {
        writeObject(key.name, key.schemaVersion, SettingValueTraits<T>::toObject(value));
    }

    /// Emits the key's current value on every `set` of that key, also when it did not change;
    /// nothing on subscription and nothing for raw writes.
    template <typename T>
    SettingPublisher<T> publisher(const SettingKey<T>& key) const;

    template <typename T>
    std::optional<SettingMetadata> metadata(const SettingKey<T>& key) const {
        return readMetadata(key.name);
    }

    /// Runs `reads`, whose reads of this store on this thread may see it as it was at the first
    /// of them: one view of the stored values for a reader of many (SettingsSnapshotter).
    /// Writes are unaffected. This default simply runs them.
    virtual void readTogether(const std::function<void()>& reads) const { reads(); }

    /// The stored object under a plain name, unconverted.
    virtual std::optional<PropertyList> rawObject(const std::string& name) const = 0;
    /// Stores an object (nothing removes it) under a plain name, without metadata or
    /// publication.
    virtual void setRawObject(std::optional<PropertyList> object, const std::string& name) = 0;

  protected:
    /// The stored object for a typed read.
    virtual std::optional<PropertyList> readObject(const std::string& name) const = 0;
    /// A typed write: store the object (nothing removes the key), record `schemaVersion` and
    /// the time in the metadata entry, then publish `name`.
    virtual void writeObject(const std::string& name, std::int64_t schemaVersion,
                             std::optional<PropertyList> object) = 0;
    virtual std::optional<SettingMetadata> readMetadata(const std::string& name) const = 0;
    /// Calls `handler` with the name of each setting written by `writeObject`, on the writing
    /// thread.
    [[nodiscard]] virtual Subscription subscribeToWrites(
        std::function<void(const std::string&)> handler) const = 0;

    template <typename>
    friend class SettingPublisher;

  private:
    mutable UndecodableSettingWarnings undecodable_;
};

/// The publisher of one key of one store; `subscribe` before the store is destroyed. The
/// handler runs synchronously on the thread that called `set`, while the store's lock is held:
/// it may read and write settings on that thread, and moves user-interface work to the main
/// queue itself.
template <typename T>
class SettingPublisher {
  public:
    using Handler = std::function<void(const T&)>;

    SettingPublisher(const SettingsStore& store, SettingKey<T> key) : store_(&store), key_(std::move(key)) {}

    [[nodiscard]] Subscription subscribe(Handler handler) const {
        return store_->subscribeToWrites(
            [store = store_, key = key_, handler = std::move(handler)](const std::string& name) {
                if (name == key.name) handler(store->get(key));
            });
    }

  private:
    const SettingsStore* store_;
    SettingKey<T> key_;
};

template <typename T>
SettingPublisher<T> SettingsStore::publisher(const SettingKey<T>& key) const {
    return SettingPublisher<T>(*this, key);
}

}  // namespace core
