#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "QuorinAction/Platform/SecretKeychain.hpp"

namespace app {

/// A secret backend in process memory, for tests and for callers that must not touch the
/// user's keyring. Any thread.
class InMemorySecretKeychain final : public SecretKeychain {
  public:
    explicit InMemorySecretKeychain(bool isAvailable = true, std::map<std::string, std::string> items = {})
        : items_(std::move(items)), available_(isAvailable) {}

    /// Unavailable: reads fail with `SecretStatus::notAvailable`, writes and removals do nothing
    /// and answer false.
    bool isAvailable() const;
    void setAvailable(bool available);
    /// Accounts whose reads answer something other than what was written.
    std::set<std::string> corruptReadsFor() const;
    void setCorruptReadsFor(std::set<std::string> accounts);
    std::map<std::string, std::string> snapshot() const;

    SecretKeychainRead read(const std::string& account) override;
    bool write(const std::string& value, const std::string& account) override;
    bool remove(const std::string& account) override;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> items_;
    bool available_;
    std::set<std::string> corrupt_;
};

}  // namespace app
