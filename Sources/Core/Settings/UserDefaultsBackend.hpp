/*
 * Adapts a `UserDefaults` object to the `SettingsBackend` interface, so code written against that
 * interface works on the persistent defaults. It holds no values itself, so each read asks the
 * defaults object anew.
 */
#pragma once

#include <memory>

#include "Core/Settings/SettingsBackend.hpp"
#include "Core/System/UserDefaults.hpp"

namespace core {

/// A backend over the user's persistent defaults (UserDefaults locks internally).
class UserDefaultsBackend final : public SettingsBackend {
  public:
    explicit UserDefaultsBackend(std::shared_ptr<UserDefaults> userDefaults);
    UserDefaultsBackend(const UserDefaultsBackend&) = delete;
    UserDefaultsBackend& operator=(const UserDefaultsBackend&) = delete;

    std::optional<PropertyList> object(const std::string& key) const override;
    void set(std::optional<PropertyList> object, const std::string& key) override;
    PropertyList::Dictionary dictionaryRepresentation() const override;
    void readTogether(const std::function<void()>& reads) const override;
    void update(Change change) override;

  private:
    // Shared ownership keeps the defaults object alive at least as long as this backend.
    std::shared_ptr<UserDefaults> userDefaults_;
};

}  // namespace core
