#pragma once

#include <string>

#include "Core/Settings/ActionOptionReading.hpp"
#include "Core/Settings/ActionOptionWriting.hpp"
#include "QuorinAction/Secrets/SecretStore.hpp"

namespace app {

/// The option reader and writer the application installs into Core: options of type secret
/// live in the secret store under their per-action option key, never in the settings file;
/// every other option goes to the plain store. Both collaborators are borrowed and must
/// outlive it. Any thread.
class SecretOptionStore final : public core::ActionOptionReading, public core::ActionOptionWriting {
  public:
    /// The description of the error `setStringValue` throws when the keyring cannot store a
    /// secret.
    static constexpr const char* unavailableMessage = "Secret storage unavailable; value not saved";
    static constexpr const char* errorDomain = "Velloq.SecretStore";

    SecretOptionStore(core::ActionOptionReading& plainReader, core::ActionOptionWriting& plainWriter,
                      SecretStore& secrets)
        : plainReader_(plainReader), plainWriter_(plainWriter), secrets_(secrets) {}

    /// A secret that is missing, empty or unreadable reads as the option's default.
    std::string stringValue(const std::string& actionID, const core::ExtensionOption& option) const override;
    /// An empty secret removes the stored one. Throws core::Error (`unavailableMessage`) when a
    /// secret could not be stored, and core::Error when one could not be removed.
    void setStringValue(const std::string& value, const std::string& actionID,
                        const core::ExtensionOption& option) override;
    void clearValue(const std::string& actionID, const core::ExtensionOption& option) override;

  private:
    core::ActionOptionReading& plainReader_;
    core::ActionOptionWriting& plainWriter_;
    SecretStore& secrets_;
};

}  // namespace app
