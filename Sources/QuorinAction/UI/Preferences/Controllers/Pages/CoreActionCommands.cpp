/*
 * Carries out the outline's delete, duplicate and group commands by passing each to the Core
 * object, settings store, router or notification hub responsible for it. The coordinator is looked
 * up on every call; while there is none, reads give empty results and changes to the catalogue do
 * nothing. Overrides, hotkeys, extensions and messages do not depend on it and work regardless.
 */
#include "QuorinAction/UI/Preferences/Controllers/Pages/CoreActionCommands.hpp"

#include "QuorinAction/Hotkeys/GlobalShortcuts.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"

namespace app {

namespace {
// The getters below return references, so the empty results need objects that outlive the call.
const core::ActionList noCommandActions;
const std::vector<core::ActionGroupDef> noCommandGroups;
}  // namespace

// Null without a catalogue; ActionsOutlineCoordinator, given a null port, leaves Delete and
// Duplicate out of its menu. Otherwise the lookup functions and the directory are copied, while
// the managers, router and hub are held by reference.
ActionCommandsPortPtr CoreActionCommands::make(const PreferencesServices& services, SettingsRouter& router) {
    const auto& catalogue = services.catalogue;
    if (!catalogue) return nullptr;
    return std::make_shared<CoreActionCommands>(Sources{
        .coordinator = catalogue->coordinator,
        .customizations = catalogue->customizations,
        .extensions = catalogue->extensions,
        .extensionsDirectory = catalogue->extensionsDirectory,
        .settings = services.settings,
        .router = router,
        .hub = services.hub,
        .hotkeys = services.hotkeys,
    });
}

const core::ActionList& CoreActionCommands::actions() const {
    const auto* c = coordinator();
    return c ? c->actions() : noCommandActions;
}

const std::vector<core::ActionGroupDef>& CoreActionCommands::groups() const {
    const auto* c = coordinator();
    return c ? c->actionGroupDefs() : noCommandGroups;
}

void CoreActionCommands::ungroup(const std::string& groupID) {
    if (auto* c = coordinator()) c->ungroup(groupID);
}

void CoreActionCommands::deleteCustomAction(const std::string& actionID) {
    if (auto* c = coordinator()) c->deleteCustomAction(actionID);
}

std::optional<std::string> CoreActionCommands::duplicateCustomAction(const std::string& actionID) {
    auto* c = coordinator();
    const auto copy = c ? c->duplicateCustomAction(actionID) : std::nullopt;
    // Only the copy's id is passed on. None means either that there is no coordinator or that it
    // made no copy.
    return copy ? std::optional(copy->id()) : std::nullopt;
}

void CoreActionCommands::insertActionOrderAfter(const std::string& newID, const std::string& originalID) {
    if (auto* c = coordinator()) c->insertActionOrderAfter(newID, originalID);
}

void CoreActionCommands::addToGroup(const std::string& actionID, const std::string& groupID,
                                    std::optional<std::ptrdiff_t> index) {
    if (auto* c = coordinator()) c->addToGroup(actionID, groupID, index);
}

void CoreActionCommands::resetOverride(const std::string& actionID) { s_.customizations.resetOverride(actionID); }

void CoreActionCommands::resetHotkey(const std::string& name) {
    // Through the shortcuts first, so a grab held for the name is released.
    if (auto* hotkeys = s_.hotkeys ? s_.hotkeys() : nullptr) hotkeys->setShortcut(name, std::nullopt);
    // Runs even when no shortcuts object exists, so the stored hotkey is reset in both cases.
    s_.settings.setRawObject(std::nullopt, AppSettingKeys::hotkeyStorageName(name));
}

void CoreActionCommands::clearConfigurationRequest(const std::string& actionID) {
    s_.router.clearConfigurationRequest(actionID);
}

// The completion is handed on and never called here. Announcing the change is a separate step,
// extensionsDidChange, which this method does not take.
void CoreActionCommands::uninstallExtension(const std::string& actionID, UninstallCompletion completion) {
    s_.extensions.uninstallExtension(actionID, s_.extensionsDirectory, std::move(completion));
}

void CoreActionCommands::duplicateExtension(const std::string& actionID, DuplicateCompletion completion) {
    s_.extensions.duplicateExtension(actionID, s_.extensionsDirectory, std::move(completion));
}

void CoreActionCommands::extensionsDidChange() { s_.hub.extensionsDidChange.post(); }

void CoreActionCommands::notifyError(const std::string& title, const std::string& message) {
    s_.router.notifyError(title, message);
}

}  // namespace app
