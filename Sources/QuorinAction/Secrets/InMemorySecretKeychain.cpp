/*
 * Keeps accounts and values in a map, with switches that imitate an unreachable keyring and
 * damaged reads. Each method takes the one mutex for its whole body, and the getters return
 * copies, so a caller holds nothing that another thread can change.
 */
#include "QuorinAction/Secrets/InMemorySecretKeychain.hpp"

namespace app {

bool InMemorySecretKeychain::isAvailable() const {
    std::lock_guard lock(mutex_);
    return available_;
}

void InMemorySecretKeychain::setAvailable(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

std::set<std::string> InMemorySecretKeychain::corruptReadsFor() const {
    std::lock_guard lock(mutex_);
    return corrupt_;
}

void InMemorySecretKeychain::setCorruptReadsFor(std::set<std::string> accounts) {
    std::lock_guard lock(mutex_);
    corrupt_ = std::move(accounts);
}

std::map<std::string, std::string> InMemorySecretKeychain::snapshot() const {
    std::lock_guard lock(mutex_);
    return items_;
}

SecretKeychainRead InMemorySecretKeychain::read(const std::string& account) {
    std::lock_guard lock(mutex_);
    if (!available_) return SecretKeychainRead::failure(SecretStatus::notAvailable);
    const auto found = items_.find(account);
    if (found == items_.end()) return SecretKeychainRead::notFound();
    // The damage is added to the answer only: a stored "abc" reads as "abc-corrompido" while
    // snapshot still shows "abc", which makes a write-and-compare check fail.
    return SecretKeychainRead::value(corrupt_.contains(account) ? found->second + "-corrompido" : found->second);
}

bool InMemorySecretKeychain::write(const std::string& value, const std::string& account) {
    std::lock_guard lock(mutex_);
    if (!available_) return false;
    items_[account] = value;
    return true;
}

bool InMemorySecretKeychain::remove(const std::string& account) {
    std::lock_guard lock(mutex_);
    if (!available_) return false;
    // Removing an account that is not there also answers true.
    items_.erase(account);
    return true;
}

}  // namespace app
