#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Core/System/Clock.hpp"
#include "QuorinAction/Platform/SecretKeychain.hpp"

namespace app {

/// Keeps the values of extension options of type secret in the user's keyring, one item per
/// account, and moves the values older versions kept in a plain JSON file ("secrets.json")
/// into it: each entry is written, read back and compared, and the file is deleted once every
/// entry moved. The file is never written with a new value: when the keyring cannot store one,
/// `set` fails. Any thread; every operation holds one lock from start to end.
class SecretStore {
  public:

    /// A failed migration is tried again at the earliest this long after the attempt.
    static constexpr std::chrono::seconds migrationRetryInterval{600};

    SecretStore(std::filesystem::path legacyFile, std::shared_ptr<SecretKeychain> keychain,
                std::shared_ptr<core::Clock> clock = core::Clock::system());

    /// The stored value; nothing when none is stored or the keyring cannot be read. A value
    /// still waiting in the old file wins over the keyring.
    std::optional<std::string> get(const std::string& account);
    /// Whether the keyring now holds the value and no older file copy shadows it.
    bool set(const std::string& value, const std::string& account);
    /// Whether the account is gone from the keyring and from the old file.
    bool remove(const std::string& account);

  private:
    using Entries = std::map<std::string, std::string>;

    const Entries& loadCache();
    void setCorruptFileAside();
    bool deleteLegacyFile();
    bool saveLegacyFile(const Entries& entries);
    bool removeFromLegacyFile(const std::string& account);
    void migrate();

    std::mutex mutex_;
    std::filesystem::path fileURL_;
    std::shared_ptr<SecretKeychain> keychain_;
    std::shared_ptr<core::Clock> clock_;
    std::optional<Entries> cache_;
    bool migrationDone_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastMigrationAttempt_;
};

}  // namespace app
