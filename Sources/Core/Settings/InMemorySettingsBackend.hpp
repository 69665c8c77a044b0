#pragma once

#include <mutex>

#include "Core/Settings/SettingsBackend.hpp"

namespace core {

/// A backend that keeps its objects in memory, for previews and throw-away stores. Every
/// operation holds the backend's mutex.
class InMemorySettingsBackend final : public SettingsBackend {
  public:
    InMemorySettingsBackend() = default;
    InMemorySettingsBackend(const InMemorySettingsBackend&) = delete;
    InMemorySettingsBackend& operator=(const InMemorySettingsBackend&) = delete;

    std::optional<PropertyList> object(const std::string& key) const override;
    void set(std::optional<PropertyList> object, const std::string& key) override;
    PropertyList::Dictionary dictionaryRepresentation() const override;
    void update(Change change) override;

  private:
    mutable std::mutex lock_;
    PropertyList::Dictionary values_;
};

}  // namespace core
