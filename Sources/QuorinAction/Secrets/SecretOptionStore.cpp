/*
 * Routes each option by its type: secrets go to the secret store under an account built from
 * action and option, the rest to the plain reader and writer. The store reports failure as false,
 * and the writing methods turn that into errors with code 1 for saving and 2 for removing.
 */
#include "QuorinAction/Secrets/SecretOptionStore.hpp"

#include "Core/Settings/ActionOptionKey.hpp"
#include "Core/System/Error.hpp"

namespace app {

namespace {

bool isSecret(const core::ExtensionOption& option) { return option.type == core::ExtensionOptionType::secret; }

std::string account(const std::string& actionID, const core::ExtensionOption& option) {
    return core::ActionOptionKey::keychainAccount(actionID, option.identifier);
}

}  // namespace

std::string SecretOptionStore::stringValue(const std::string& actionID, const core::ExtensionOption& option) const {
    if (!isSecret(option)) return plainReader_.stringValue(actionID, option);
    auto stored = secrets_.get(account(actionID, option));
    // An empty stored text counts as no value, so the default applies to it as well.
    if (stored && !stored->empty()) return std::move(*stored);
    return option.defaultValue.value_or("");
}

void SecretOptionStore::setStringValue(const std::string& value, const std::string& actionID,
                                       const core::ExtensionOption& option) {
    if (!isSecret(option)) return plainWriter_.setStringValue(value, actionID, option);
    // Clearing goes through clearValue, so a failed removal throws code 2 here, not 1.
    if (value.empty()) return clearValue(actionID, option);
    if (!secrets_.set(value, account(actionID, option))) throw core::Error(errorDomain, 1, unavailableMessage);
}

void SecretOptionStore::clearValue(const std::string& actionID, const core::ExtensionOption& option) {
    if (!isSecret(option)) return plainWriter_.clearValue(actionID, option);
    if (!secrets_.remove(account(actionID, option))) {
        throw core::Error(errorDomain, 2, "Secret storage unavailable; value not removed");
    }
}

}  // namespace app
