/*
 * Implements the settings backend over a dictionary, returning copies so that no caller holds a
 * reference into it after the lock is released.
 */
#include "Core/Settings/InMemorySettingsBackend.hpp"

namespace core {

std::optional<PropertyList> InMemorySettingsBackend::object(const std::string& key) const {
    std::lock_guard guard(lock_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void InMemorySettingsBackend::set(std::optional<PropertyList> object, const std::string& key) {
    std::lock_guard guard(lock_);
    if (object) {
        values_.insert_or_assign(key, std::move(*object));
    } else {
        values_.erase(key);
    }
}

PropertyList::Dictionary InMemorySettingsBackend::dictionaryRepresentation() const {
    std::lock_guard guard(lock_);
    return values_;
}

// The change runs on the live dictionary with the mutex held. That mutex is not recursive, so the
// callback must not call this backend again.
void InMemorySettingsBackend::update(Change change) {
    std::lock_guard guard(lock_);
    change(values_);
}

}  // namespace core
