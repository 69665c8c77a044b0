/*
 * Forwards each backend operation unchanged to one shared `UserDefaults` object, adding no
 * locking, caching or conversion. The pointer is used without a check, so the constructor needs a
 * non-null one.
 */
#include "Core/Settings/UserDefaultsBackend.hpp"

namespace core {

UserDefaultsBackend::UserDefaultsBackend(std::shared_ptr<UserDefaults> userDefaults)
    : userDefaults_(std::move(userDefaults)) {}

std::optional<PropertyList> UserDefaultsBackend::object(const std::string& key) const {
    return userDefaults_->object(key);
}

void UserDefaultsBackend::set(std::optional<PropertyList> object, const std::string& key) {
    // Moved on, to spare a copy of a possibly large property list.
    userDefaults_->set(std::move(object), key);
}

PropertyList::Dictionary UserDefaultsBackend::dictionaryRepresentation() const {
    return userDefaults_->dictionaryRepresentation();
}

void UserDefaultsBackend::readTogether(const std::function<void()>& reads) const {
    userDefaults_->readTogether(reads);
}

void UserDefaultsBackend::update(Change change) { userDefaults_->update(std::move(change)); }

}  // namespace core
