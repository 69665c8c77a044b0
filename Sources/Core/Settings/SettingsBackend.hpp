#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/PropertyList.hpp"

namespace core {

/// A key-value storage of property-list objects under which the settings store keeps its
/// values. Implementations are safe for concurrent use from any thread.
class SettingsBackend {
  public:
    virtual ~SettingsBackend() = default;

    virtual std::optional<PropertyList> object(const std::string& key) const = 0;
    /// The stored object when it is an array of strings, else nothing.
    virtual std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    /// The stored object when it is a blob, else nothing.
    virtual std::optional<Data> data(const std::string& key) const;
    /// Stores the object; nothing removes the key.
    virtual void set(std::optional<PropertyList> object, const std::string& key) = 0;
    virtual void removeObject(const std::string& key) { set(std::nullopt, key); }
    /// Every key present, in no particular order.
    virtual std::vector<std::string> allKeys() const;
    virtual PropertyList::Dictionary dictionaryRepresentation() const = 0;
    /// Runs `reads`, whose reads on this thread may see the storage as it was at the first of
    /// them (UserDefaults::readTogether). This default simply runs them.
    virtual void readTogether(const std::function<void()>& reads) const { reads(); }

    using Change = std::function<void(PropertyList::Dictionary&)>;
    /// Applies `change` to the stored objects as one step, so that writers of several keys
    /// (a value and its metadata) never lose or half-apply each other's work. This default
    /// reads everything and writes back what changed, with no atomicity; backends override it.
    /// `change` may be called again later (see UserDefaults::update), so it owns what it uses.
    virtual void update(Change change);
};

}  // namespace core
