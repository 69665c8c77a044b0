/*
 * Asks for consent before a package is trusted, and carries enabling, disabling and removal
 * through to the extension manager. The switch talks to the trust port, whose Core version adds
 * the extensions folder and translates results into the port's own outcomes and error texts.
 * Enabling runs in a fixed order: texts and digest are taken, the user is asked, the approval
 * callback runs, then trust is requested with that earlier digest. Results arrive in callbacks,
 * which show error notices and post the change that makes listeners reload.
 */
#include "QuorinAction/UI/Preferences/Controllers/Pages/ExtensionPackageSwitch.hpp"

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRootPort.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"

namespace app {

// Walks the catalogue once and picks out the package's actions. Commands titled "Trim" and "Sort"
// give "Its scripts will run with your permissions: Trim, Sort."; with no commands the sentence
// ends after "permissions".
std::pair<std::string, std::string> ExtensionPackageSwitch::confirmationTexts(const std::string& packageID,
                                                                              const core::ActionList& actions) {
    // The id is the fallback name, used when the catalogue holds nothing for the package. A badge
    // label or placeholder title replaces it, and the last match wins.
    std::string name = packageID;
    std::string commands;
    for (const auto& action : actions) {
        const auto chrome = action->chrome();
        if (core::ActionIdentity::extensionPackageID(chrome) != packageID) continue;
        if (const auto* badge = std::get_if<core::ActionChrome::Badge::ExtensionPkg>(&chrome.badge().value))
            name = badge->label;
        // A package that may not run stands in the catalogue as one placeholder named after it.
        if (dynamic_cast<const core::GatedExtensionAction*>(action.get())) {
            // The placeholder is no command, so it gives its title as the name and is kept out of
            // the command list.
            name = action->title();
            continue;
        }
        commands += (commands.empty() ? "" : ", ") + action->title();
    }
    std::string message = "Its scripts will run with your permissions";
    message += commands.empty() ? "." : ": " + commands + ".";
    return {"Enable and trust \u201c" + name + "\u201d?", message};
}

void ExtensionPackageSwitch::enable(const std::string& packageID, std::function<void()> approved) {
    const auto [title, message] = confirmationTexts(packageID, actions_ ? actions_() : core::ActionList{});
    // What the user is shown is what gets trusted: the digest is taken now.
    const auto digest = trust_.digest(packageID);
    router_.confirmDestructive(title, message, "Enable", [this, packageID, digest, approved = std::move(approved)] {
        // An unreadable package is still asked about; the missing digest is reported only once the
        // user has agreed, and nothing is trusted.
        if (!digest) {
            router_.notifyError("Enable Failed", "Velloq could not read the extension\u2019s files.");
            return;
        }
        // Runs after consent but before the trust request has an outcome, so the callback must not
        // assume that the package was enabled.
        if (approved) approved();
        trust_.enable(packageID, *digest, [this](PackageTrustPort::Outcome outcome) {
            if (outcome == PackageTrustPort::Outcome::changedSinceReview) {
                router_.notifyError("Enable Failed", "The extension\u2019s files changed while you were asked. Try again.");
            } else if (outcome == PackageTrustPort::Outcome::unavailable) {
                router_.notifyError("Enable Failed", "Velloq could not read the extension\u2019s files.");
            }
            // Posted for refusals as well as success, so listeners reread the real state in either
            // case.
            hub_.extensionsDidChange.post();
        });
    });
}

void ExtensionPackageSwitch::uninstall(const std::string& packageID) {
    const auto info = InstalledExtensionInfo::info(packageID, actions_ ? actions_() : core::ActionList{});
    // The manager removes by action id; a package without catalogue info falls back to its own id.
    const auto actionID = info ? info->uninstallActionID() : packageID;
    trust_.uninstall(actionID, [this](std::optional<std::string> error) {
        if (error) {
            router_.notifyError("Remove Failed", "Velloq could not remove extension: " + *error);
            // Nothing is posted after a failed removal, unlike a refused enabling.
            return;
        }
        hub_.extensionsDidChange.post();
    });
}

void ExtensionPackageSwitch::disable(const std::string& packageID) {
    trust_.disable(packageID, [this] { hub_.extensionsDidChange.post(); });
}

}  // namespace app

namespace app {

std::optional<std::string> CorePackageTrust::digest(const std::string& packageID) const {
    return core::ExtensionPackageHashResolver::packageHash(packageID, folder_);
}

void CorePackageTrust::enable(const std::string& packageID, const std::string& digest, std::function<void(Outcome)> done) {
    extensions_.enablePackage(packageID, folder_, digest, [done = std::move(done)](core::ExtensionManager::EnableOutcome outcome) {
        // There is no default case, so compilers can warn when Core gains an outcome that is not
        // mapped here. An unmapped one would leave `done` uncalled.
        switch (outcome) {
            case core::ExtensionManager::EnableOutcome::enabled:
                return done(Outcome::enabled);
            case core::ExtensionManager::EnableOutcome::unavailable:
                return done(Outcome::unavailable);
            case core::ExtensionManager::EnableOutcome::changedSinceReview:
                return done(Outcome::changedSinceReview);
        }
    });
}

void CorePackageTrust::disable(const std::string& packageID, std::function<void()> done) {
    extensions_.disablePackage(packageID, folder_, std::move(done));
}

void CorePackageTrust::uninstall(const std::string& actionID, std::function<void(std::optional<std::string>)> done) {
    extensions_.uninstallExtension(actionID, folder_, [done = std::move(done)](std::exception_ptr error) {
        // A null exception pointer means success, which the port expresses as an absent error
        // text.
        if (!error) return done(std::nullopt);
        done(describeError(error));
    });
}

}  // namespace app
