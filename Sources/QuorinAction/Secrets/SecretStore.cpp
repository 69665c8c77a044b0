/*
 * Serves secrets from the keyring while draining an older JSON file into it. Each public call
 * takes the lock, lets migrate try the move, and then works on the keyring and on cache_, the
 * parsed content of the file. While the file still has an entry, that entry is the one get
 * returns, so set and remove must also take it out of the file. The private methods expect the
 * lock to be held already, since the mutex is not recursive.
 */
#include "QuorinAction/Secrets/SecretStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "Core/Log.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/Posix.hpp"
#include "Core/System/UUID.hpp"

namespace app {

namespace fs = std::filesystem;
using core::Log;
using core::pub;

namespace {

// Looks at the directory entry itself, so a symbolic link with no target still counts as present;
// a status that cannot be read counts as absent.
bool itemExists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::string systemErrorText(int error) { return std::strerror(error); }

}  // namespace

SecretStore::SecretStore(fs::path legacyFile, std::shared_ptr<SecretKeychain> keychain, std::shared_ptr<core::Clock> clock)
    : fileURL_(std::move(legacyFile)), keychain_(std::move(keychain)), clock_(std::move(clock)) {}

// Parses the file once and then answers from cache_. Failures also leave an empty cache, so a bad
// file is not parsed and logged again on each call. The reference holds only until cache_ is next
// replaced.
const SecretStore::Entries& SecretStore::loadCache() {
    if (cache_) return *cache_;
    if (!itemExists(fileURL_)) return cache_.emplace();
    std::optional<core::json::Json> parsed;
    try {
        const auto text = core::files::readExistingFile(fileURL_);
        if (!text) return cache_.emplace();
        parsed = core::json::parseOrThrow(*text);
    } catch (const std::exception& error) {
        Log::settings().error("Failed to read secrets file at {}: {}", fileURL_, std::string(error.what()));
        setCorruptFileAside();
        return cache_.emplace();
    }
    Entries entries;
    bool valid = parsed->is_object();
    if (valid) {
        for (const auto& [account, value] : parsed->items()) {
            if (!value.is_string()) {
                // One value that is not a string rejects the whole file: {"a":"x","b":1} gives no
                // entries, not just "a".
                valid = false;
                break;
            }
            entries.emplace(account, value.get<std::string>());
        }
    }
    if (!valid) {
        Log::settings().error("Secrets file at {} is not a valid JSON dictionary of strings", fileURL_);
        setCorruptFileAside();
        return cache_.emplace();
    }
    return cache_.emplace(std::move(entries));
}

// Renames the file out of the way with the time in seconds, as in "secrets.json.corrupt.1000". If
// that name is taken, a steady clock count is added, because rename would silently replace the
// earlier backup.
void SecretStore::setCorruptFileAside() {
    const auto seconds = static_cast<long long>(std::time(nullptr));
    std::string backupName = fileURL_.filename().string() + ".corrupt." + std::to_string(seconds);
    if (itemExists(fileURL_.parent_path() / backupName)) {
        const auto uptime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        backupName += "." + std::to_string(uptime);
    }
    const auto backup = fileURL_.parent_path() / backupName;
    if (::rename(fileURL_.c_str(), backup.c_str()) == 0) {
        // The damaged file may still hold secrets: only its owner may read it.
        ::chmod(backup.c_str(), 0600);
        Log::settings().warning("Backed up corrupted secrets file to {} ({})", pub(backupName), backup);
        return;
    }
    // errno is copied at once, since the logging calls that follow may change it.
    const int error = errno;
    Log::settings().error("Failed to rename corrupted secrets file at {} to {}: {}", fileURL_, pub(backupName),
                          systemErrorText(error));
    std::error_code ignored;
    fs::remove(fileURL_, ignored);
}

bool SecretStore::deleteLegacyFile() {
    std::error_code ec;
    fs::remove(fileURL_, ec);
    if (!ec) return true;
    // An error matters only if the file is still there; the caller wants it gone, however that
    // came about.
    if (!itemExists(fileURL_)) return true;
    Log::settings().error("Could not delete secrets.json after moving it to the Keychain: {}", ec.message());
    return false;
}

// Writes a staged file and renames it over the old one, so a reader finds either the complete old
// content or the complete new one. The staged file sits in the same folder because rename does not
// work across file systems.
bool SecretStore::saveLegacyFile(const Entries& entries) {
    const auto folder = fileURL_.parent_path();
    if (!itemExists(folder)) {
        try {
            core::files::createDirectories(folder, 0700);
        } catch (const std::exception& error) {
            Log::settings().error("Failed to create secrets directory {}: {}", folder, std::string(error.what()));
            return false;
        }
    }
    const auto staged = folder / ("." + fileURL_.filename().string() + "." + core::makeUUID() + ".tmp");
    // Run on each failure from here on, so that no partial clear-text copy stays behind; it does
    // no harm when the staged file was never created.
    auto discardStaged = [&] {
        std::error_code ignored;
        fs::remove(staged, ignored);
    };
    std::string data;
    try {
        core::json::Json object = core::json::Json::object();
        for (const auto& [account, value] : entries) object[account] = value;
        data = core::json::dumpPretty(object);
    } catch (const std::exception& error) {
        Log::settings().error("Failed to write secrets to {}: {}", fileURL_, std::string(error.what()));
        discardStaged();
        return false;
    }
    // O_EXCL refuses a name that already exists, links included, and the mode keeps other users
    // out from the moment of creation.
    core::UniqueFd fd(::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) {
        const int error = errno;
        Log::settings().error("Failed to open staged secrets file at {}: {}", staged, systemErrorText(error));
        discardStaged();
        return false;
    }
    ::fchmod(fd.get(), 0600);
    std::size_t written = 0;
    // A write may take only part of the data: of 1000 bytes it may accept 600, and the next round
    // sends the other 400. An interrupted call is repeated.
    while (written < data.size()) {
        const auto n = ::write(fd.get(), data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            Log::settings().error("Failed to write staged secrets data to {}: {}", staged, systemErrorText(error));
            fd.reset();
            discardStaged();
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    ::fsync(fd.get());
    if (::rename(staged.c_str(), fileURL_.c_str()) != 0) {
        const int error = errno;
        Log::settings().error("Failed to atomically install secrets file at {}: {}", fileURL_,
                              systemErrorText(error));
        fd.reset();
        discardStaged();
        return false;
    }
    return true;
}

bool SecretStore::removeFromLegacyFile(const std::string& account) {
    if (!itemExists(fileURL_)) {
        cache_.emplace();
        return true;
    }
    // This is a copy: cache_ changes only after the file has, so a failed save leaves both with
    // the old entry.
    auto rest = loadCache();
    if (!rest.erase(account)) return true;
    // When the last entry goes, so does the file. If it cannot be deleted, an empty object is
    // written over it below, which removes the secret all the same.
    if (rest.empty() && deleteLegacyFile()) {
        cache_.emplace();
        return true;
    }
    if (!saveLegacyFile(rest)) return false;
    cache_ = std::move(rest);
    return true;
}

// Tries to move the whole file into the keyring. With an attempt at second 0, a call at 599
// returns at once and one at 600 tries again; after success migrationDone_ ends the attempts for
// good.
void SecretStore::migrate() {
    if (migrationDone_) return;
    const auto now = clock_->steadyNow();
    if (lastMigrationAttempt_ && now - *lastMigrationAttempt_ < migrationRetryInterval) return;
    lastMigrationAttempt_ = now;
    if (!itemExists(fileURL_)) {
        cache_.emplace();
        migrationDone_ = true;
        return;
    }
    // A copy, because cache_ is emptied below while the count is still needed for the log.
    const Entries entries = loadCache();
    bool allMoved = true;
    for (const auto& [account, value] : entries) {
        // The write is evaluated before it is combined with allMoved, so one failed entry does not
        // keep the others from being tried.
        const bool moved = keychain_->write(value, account) &&
                           keychain_->read(account) == SecretKeychainRead::value(value);
        allMoved = allMoved && moved;
    }
    if (!allMoved) {
        Log::settings().warning("Secrets migration to the Keychain incomplete; keeping secrets.json and retrying later");
        return;
    }
    // The file may already be gone here, when loadCache found it damaged and set it aside.
    if (itemExists(fileURL_) && !deleteLegacyFile()) return;
    cache_.emplace();
    migrationDone_ = true;
    if (!entries.empty()) {
        Log::settings().info("Moved {} extension secret(s) from secrets.json to the Keychain", pub(entries.size()));
    }
}

// Looks in the old file's entries first, then in the keyring. A keyring failure is logged but
// reads as nothing, just like a missing item.
std::optional<std::string> SecretStore::get(const std::string& account) {
    std::lock_guard lock(mutex_);
    migrate();
    const auto& fileEntries = loadCache();
    if (const auto found = fileEntries.find(account); found != fileEntries.end()) return found->second;
    const auto read = keychain_->read(account);
    if (const auto* value = std::get_if<SecretKeychainRead::Value>(&read.result)) return value->text;
    if (const auto* failure = std::get_if<SecretKeychainRead::Failure>(&read.result)) {
        Log::settings().error("Keychain read failed for an extension secret (status {})", pub(failure->status));
    }
    return std::nullopt;
}

bool SecretStore::set(const std::string& value, const std::string& account) {
    std::lock_guard lock(mutex_);
    migrate();
    if (!keychain_->write(value, account)) {
        // No clear-text fallback: the caller tells the user the value was not saved.
        Log::settings().error("Secret storage unavailable; value not saved");
        return false;
    }
    // The old copy goes only after the keyring has the new value; left in place, it would be what
    // get returns. If it cannot be removed, the answer is false although the keyring was written.
    return removeFromLegacyFile(account);
}

bool SecretStore::remove(const std::string& account) {
    std::lock_guard lock(mutex_);
    migrate();
    // Read before the removal so that the value can be put back if the old file cannot be
    // rewritten.
    const auto previous = keychain_->read(account);
    if (!keychain_->remove(account)) {
        Log::settings().error("Keychain delete failed for an extension secret; nothing was removed");
        return false;
    }
    if (removeFromLegacyFile(account)) return true;
    if (const auto* value = std::get_if<SecretKeychainRead::Value>(&previous.result)) {
        keychain_->write(value->text, account);
    }
    Log::settings().error("Could not rewrite secrets.json while deleting an extension secret; nothing was removed");
    return false;
}

}  // namespace app
