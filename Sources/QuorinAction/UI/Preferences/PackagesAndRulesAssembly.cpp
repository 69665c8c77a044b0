/*
 * Wires the preference pages for custom actions, extensions and rules to the process-wide managers
 * by filling one struct of callbacks. Pages call through that struct, and the callbacks look up
 * the shared catalogue, customization manager or extension manager when they run. Results of
 * installing and enabling come back through a completion callback as an optional message, where an
 * empty optional means success. The running-application source and the own bundle identifier are
 * passed in by the caller and moved into the struct.
 */
#include "QuorinAction/UI/Preferences/PackagesAndRulesAssembly.hpp"

#include <exception>

#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/Catalogue/ActionCatalogue.hpp"

namespace app {

namespace {

// An exception_ptr can't be inspected directly, so it is rethrown and caught by type. The pointer
// must not be null, which the install callback checks before calling. Something thrown that
// doesn't derive from std::exception gets the general message.
std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return core::L("The extension could not be installed.");
    }
}

}  // namespace

std::unique_ptr<PackagesAndRulesServices> makePackagesAndRulesServices(
    const core::SystemPaths& paths, std::string ownBundleIdentifier,
    std::function<std::vector<core::RunningApplication>()> runningApplications) {
    // A copy of the path for the callbacks to capture by value: they can run long after this
    // function returns, when the object behind the paths reference may no longer exist.
    const auto extensions = paths.extensionsDirectory;
    return std::make_unique<PackagesAndRulesServices>(PackagesAndRulesServices{
        .rules = core::RuleEngine::shared(),
        .rulesFile = paths.rulesFile,
        .customActionServices = [] { return ActionCatalogue::shared().customActionServices(); },
        .saveCustomAction = [](const core::CustomAction& action) { ActionCatalogue::shared().coordinator().saveCustomAction(action); },
        .setIconText =
            [](const std::string& actionID, const std::string& text) {
                core::ActionCustomizationManager::shared().setOverride(actionID, std::nullopt, std::nullopt, text);
            },
        // The manager checks what was picked (archive size and entries, a package or a script)
        // and installs it. Core's gate admits a package the user picked here at once (its
        // source is "package"); only one that appears in the folder by itself waits for the
        // switch.
        .installExtension =
            [extensions](const std::filesystem::path& item, PackagesAndRulesServices::Outcome done) {
                // done is moved into the manager's completion callback, so it lives on after this
                // lambda has returned. The resulting action list is ignored; the page learns only
                // of success or an error text.
                core::ExtensionManager::shared().installExtension(
                    item, extensions, std::string("package"),
                    [done = std::move(done)](core::ActionList, std::exception_ptr error) {
                        done(error ? std::optional(messageOf(error)) : std::nullopt);
                    });
            },
        .packageDigest = [extensions](const std::string& packageID) { return core::ExtensionPackageHashResolver::packageHash(packageID, extensions); },
        .enablePackage =
            [extensions](const std::string& packageID, const std::string& digest, PackagesAndRulesServices::Outcome done) {
                // Passes on the digest the page supplies, so that the outcome can tell a package
                // whose files have changed since the review from one that was enabled.
                core::ExtensionManager::shared().enablePackage(
                    packageID, extensions, digest, [done = std::move(done)](core::ExtensionManager::EnableOutcome outcome) {
                        using O = core::ExtensionManager::EnableOutcome;
                        if (outcome == O::enabled) return done(std::nullopt);
                        // Outcomes other than enabled and changedSinceReview share the
                        // unreadable-files message, so a value added to the enum would show that
                        // text too until it gets its own case.
                        done(outcome == O::changedSinceReview
                                 ? core::L("The extension's files changed after you reviewed them. Review it again.")
                                 : core::L("The extension's files could not be read."));
                    });
            },
        .disablePackage =
            [extensions](const std::string& packageID, std::function<void()> done) {
                // Unlike installing and enabling, disabling reports completion without a message,
                // so done goes to the manager unwrapped.
                core::ExtensionManager::shared().disablePackage(packageID, extensions, std::move(done));
            },
        .runningApplications = std::move(runningApplications),
        .ownBundleIdentifier = std::move(ownBundleIdentifier),
        .applicationFolders = std::nullopt,
    });
}

}  // namespace app
