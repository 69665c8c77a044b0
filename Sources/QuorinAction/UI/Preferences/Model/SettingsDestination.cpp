/*
 * Maps an action to the stack of pages that shows its settings, outermost page first. The tests in
 * path read the action's chrome, source, dynamic type and package id, and return at the first
 * match, so their order is part of the rules. The catalogue is consulted only to find an AI preset
 * or to count a package's commands.
 */
#include "QuorinAction/UI/Preferences/Model/SettingsDestination.hpp"

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Actions/CustomAction.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "Core/Selection/Constants.hpp"

namespace app {

namespace {

using Chrome = core::ActionChrome;

// Packages with these prefixes carry the user's own actions; this test keeps them off the
// extension page in path and lets isCustomAction claim them.
bool isCustomPackage(const std::string& packageID) {
    return packageID.starts_with(core::Constants::customIdentifierPrefix) || packageID.starts_with("custom.");
}

/// A package that is exactly one command: no container (the action that opens the package's
/// sub-actions) and one runnable action beside gate placeholders.
bool isSingleCommandPackage(const std::string& packageID, const core::ActionList& actions) {
    std::size_t commands = 0;
    for (const auto& action : actions) {
        const auto chrome = action->chrome();
        const auto* source = std::get_if<Chrome::Source::ExtensionPkg>(&chrome.source().value);
        if (!source || source->packageID != packageID) continue;
        if (chrome.popupBehavior() == Chrome::PopupBehavior::showSubActions) return false;
        // Placeholders are not counted: one command beside two placeholders gives 1 and qualifies,
        // while placeholders alone give 0 and do not.
        if (!dynamic_cast<const core::GatedExtensionAction*>(action.get())) ++commands;
    }
    return commands == 1;
}

}  // namespace

bool SettingsDestination::isCustomAction(const core::Action& action) {
    const auto chrome = action.chrome();
    // Must come first, since a group row may also have a custom source or package and would be
    // accepted below.
    if (chrome.rowStyle() == Chrome::RowStyle::actionGroup) return false;
    if (std::holds_alternative<Chrome::Source::Custom>(chrome.source().value)) return true;
    if (const auto packageID = core::ActionIdentity::extensionPackageID(action); packageID && isCustomPackage(*packageID))
        return true;
    return dynamic_cast<const core::CustomAction*>(&action) != nullptr;
}

SettingsPath SettingsDestination::path(const core::Action& action, const Catalogue& catalogue) {
    const auto chrome = action.chrome();
    const auto id = action.id();
    const auto& source = chrome.source().value;
    if (chrome.launchesAI()) return {SettingsPage::ai()};
    if (std::holds_alternative<Chrome::Source::AI>(source)) {
        // Calling an empty std::function throws, so an unset lookup is treated like a preset that
        // is gone: the path ends at the AI page.
        const auto preset = catalogue.presetID ? catalogue.presetID(id) : std::nullopt;
        if (preset) return {SettingsPage::ai(), SettingsPage::aiPreset(*preset)};
        return {SettingsPage::ai()};
    }
    // Stands before the custom-package test, so a gated action leads to its package page whatever
    // prefix its package id has.
    if (const auto* gated = dynamic_cast<const core::GatedExtensionAction*>(&action)) {
        return {SettingsPage::extensionPackage(gated->packageID())};
    }
    const auto packageID = core::ActionIdentity::extensionPackageID(action);
    if (packageID && std::holds_alternative<Chrome::Source::ExtensionPkg>(source) && !isCustomPackage(*packageID)) {
        // The container test comes first and spares the walk over the whole catalogue. In both
        // cases the package page alone is enough, with no action page on top.
        if (chrome.popupBehavior() == Chrome::PopupBehavior::showSubActions ||
            isSingleCommandPackage(*packageID, catalogue.actions)) {
            return {SettingsPage::extensionPackage(*packageID)};
        }
        return {SettingsPage::extensionPackage(*packageID), SettingsPage::action(id)};
    }
    // Groups leave here, before the built-in test, so a built-in group opens under the Actions
    // page and not on a page of its own.
    if (chrome.rowStyle() == Chrome::RowStyle::actionGroup) return {SettingsPage::customize(), SettingsPage::action(id)};
    // Also ahead of the built-in test: a core::CustomAction whose source is built-in still goes to
    // Custom Actions.
    if (isCustomAction(action)) return {SettingsPage::customActions(), SettingsPage::action(id)};
    if (std::holds_alternative<Chrome::Source::Builtin>(source)) return {SettingsPage::builtinAction(id)};
    return {SettingsPage::customize(), SettingsPage::action(id)};
}

SettingsPath SettingsDestination::path(const std::string& packageID) {
    return {SettingsPage::extensionPackage(packageID)};
}

}  // namespace app
