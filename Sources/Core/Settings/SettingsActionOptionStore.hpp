#pragma once

#include <string>

#include "Core/Settings/ActionOptionReading.hpp"
#include "Core/Settings/ActionOptionWriting.hpp"
#include "Core/Settings/SettingsStore.hpp"

namespace core {

/// Option values as string settings "action." + action id + ".option." + option id (empty
/// default, schema version 1). Keeps values in the plain settings: never hand it a secret
/// option's value, which the application's keyring-backed writer keeps instead. Holds no
/// state of its own; any thread. The settings store is borrowed and must outlive it.
class SettingsActionOptionStore final : public ActionOptionReading, public ActionOptionWriting {
  public:
    explicit SettingsActionOptionStore(SettingsStore& store) : store_(store) {}

    SettingsStore& store() const { return store_; }

    std::string stringValue(const std::string& actionID, const ExtensionOption& option) const override;
    /// An empty value is stored as such and reads as the default.
    void setStringValue(const std::string& value, const std::string& actionID,
                        const ExtensionOption& option) override;
    /// Stores the empty string; the setting stays in the user defaults.
    void clearValue(const std::string& actionID, const ExtensionOption& option) override;

  private:
    SettingsStore& store_;
};

}  // namespace core
