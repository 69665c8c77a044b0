#pragma once

#include <mutex>
#include <string>

#include "QuorinAction/Platform/SecretKeychain.hpp"

typedef struct _SecretService SecretService;

namespace app {

/// Secrets in the user's default keyring over the Secret Service (libsecret: gnome-keyring,
/// KWallet), one item per account with the attributes "service" and "account". It never asks
/// the user to unlock or create a keyring: a locked or missing default keyring, or no Secret
/// Service at all, is a failure the caller reports. Values are never logged. Any thread.
class LoginKeychainSecretStorage final : public SecretKeychain {
  public:
    static constexpr const char* defaultService = "com.marwenhale.quorin.action.extension-secrets";
    static constexpr const char* itemLabel = "Quorin Action: extension secret";

    explicit LoginKeychainSecretStorage(std::string service = defaultService);
    ~LoginKeychainSecretStorage() override;
    LoginKeychainSecretStorage(const LoginKeychainSecretStorage&) = delete;
    LoginKeychainSecretStorage& operator=(const LoginKeychainSecretStorage&) = delete;

    const std::string& service() const { return service_; }

    SecretKeychainRead read(const std::string& account) override;
    bool write(const std::string& value, const std::string& account) override;
    bool remove(const std::string& account) override;

  private:
    /// The connection to the Secret Service, opened on first use and again after the bus went
    /// away; null (with `status` set) when there is none.
    SecretService* connect(int& status);

    std::mutex mutex_;
    std::string service_;
    SecretService* connection_ = nullptr;
};

}  // namespace app
