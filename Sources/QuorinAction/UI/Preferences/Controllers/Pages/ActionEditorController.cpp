/*
 * Turns edits of one action into writes to the stores and the extension's manifest. appear fills
 * state_, the setters change it and wake autosave_, and autoSave writes alias, appearance and
 * delivery before the custom action or the manifest. loaded_ and deleting_ gate this path: nothing
 * is saved before loading has settled or once a deletion has begun. baseline_ carries the last
 * manifest from one save to the next. Callbacks that may run after the page is gone hold a weak
 * pointer to alive_ and test it before touching a member.
 */
#include "QuorinAction/UI/Preferences/Controllers/Pages/ActionEditorController.hpp"

#include <algorithm>
#include <exception>

#include "Core/Actions/ActionCoordinator.hpp"
#include "Core/Actions/ActionIdentity.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/ActionAppearance.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/ActionEditorSaving.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsDestination.hpp"

namespace app {

namespace {

// Forwards to the catalogue's services and keeps no data of its own. The coordinator is asked for
// on each call, since it can be absent.
class CoreActionEditorStores final : public ActionEditorStores {
public:
    explicit CoreActionEditorStores(std::shared_ptr<const CatalogueServices> catalogue) : c_(std::move(catalogue)) {}

    core::ActionList actions() const override {
        // Either the function or its result may be null. The empty list then makes
        // stillInCatalogue answer false, so autoSave writes nothing.
        const auto* coordinator = c_->coordinator ? c_->coordinator() : nullptr;
        return coordinator ? coordinator->actions() : core::ActionList{};
    }
    std::optional<core::ActionOverride> override(const std::string& actionID) const override {
        return c_->customizations.override(actionID);
    }
    void setOverride(const std::string& actionID, const std::optional<std::string>& title,
                     const std::optional<std::string>& symbol, const std::optional<std::string>& text) override {
        c_->customizations.setOverride(actionID, title, symbol, text);
    }
    void setDeliveryPreference(std::optional<core::ResultDeliveryPreference> preference,
                               const std::string& actionID) override {
        c_->customizations.setDeliveryPreference(preference, actionID);
    }
    void resetOverride(const std::string& actionID) override { c_->customizations.resetOverride(actionID); }
    core::ActionIcon popupIcon(const core::Action& action) const override { return c_->customizations.popupIcon(action); }
    std::optional<std::string> alias(const std::string& actionID) const override { return c_->bindings.alias(actionID); }
    core::AliasSetResult setAlias(const std::optional<std::string>& alias, const std::string& actionID) override {
        return c_->bindings.setAlias(alias, actionID);
    }
    void saveCustomAction(const core::CustomAction& action) override {
        if (auto* coordinator = c_->coordinator ? c_->coordinator() : nullptr) coordinator->saveCustomAction(action);
    }
    std::optional<core::LocatedManifest> locateManifest(const core::Action& action) const override {
        return core::ExtensionManifestStore::locateManifest(action, c_->extensionsDirectory);
    }

private:
    std::shared_ptr<const CatalogueServices> c_;
};

// Gives null when no action has the id; callers test for that.
core::ActionPtr editorFind(const core::ActionList& actions, const std::string& id) {
    const auto it = std::find_if(actions.begin(), actions.end(), [&](const auto& action) { return action->id() == id; });
    return it == actions.end() ? nullptr : *it;
}

// Rethrowing is how the message inside an exception_ptr is reached. The pointer must not be null,
// which the caller checks first.
std::string editorDescribe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return core::L("Unknown error");
    }
}

}  // namespace

std::shared_ptr<ActionEditorStores> makeCoreActionEditorStores(std::shared_ptr<const CatalogueServices> catalogue) {
    return std::make_shared<CoreActionEditorStores>(std::move(catalogue));
}

ActionEditorController::ActionEditorController(core::ActionPtr action, Collaborators collaborators)
    : action_(std::move(action)), c_(std::move(collaborators)), autosave_(c_.clock, [this] { autoSave(); }) {
    // Gives the delivery choice a value before appear runs, which later replaces the whole state_.
    // It reads c_ because the collaborators parameter has already been moved from.
    state_.deliveryPrefString = ActionEditorLoading::deliveryPrefString(*action_, c_.stores->override(action_->id()));
    commands_ = c_.router.pageCommands().subscribe([this](const std::string& command) { handlePageCommand(command); });
}

// A controller destroyed while its page still shows gets its last save here. After an ordinary
// disappear the flag is false and nothing runs twice.
ActionEditorController::~ActionEditorController() {
    if (appeared_) disappear();
}

// An action can be shown on a built-in page, an action page or the page of its package, and each
// counts. An action from package "p" is therefore also current while the router shows the package
// page of "p".
bool ActionEditorController::isCurrent() const {
    const auto& page = c_.router.currentPage();
    const auto id = action_->id();
    if (page == SettingsPage::builtinAction(id) || page == SettingsPage::action(id)) return true;
    const auto packageID = extensionPackageID();
    return packageID && page == SettingsPage::extensionPackage(*packageID);
}

bool ActionEditorController::isBuiltin() const { return ActionEditorLoading::isBuiltin(*action_); }
bool ActionEditorController::isCustomAction() const { return SettingsDestination::isCustomAction(*action_); }
bool ActionEditorController::isBindable() const { return core::ActionIdentity::isBindable(*action_); }
bool ActionEditorController::canProduceTextOutput() const { return ActionEditorLoading::canProduceTextOutput(*action_); }

std::optional<std::string> ActionEditorController::extensionPackageID() const {
    return core::ActionIdentity::extensionPackageID(*action_);
}

std::optional<core::ConfigurationRequest> ActionEditorController::configurationRequest() const {
    return c_.router.configurationRequest(action_->id());
}

std::optional<std::string> ActionEditorController::bannerText() const {
    return ActionEditorLoading::configurationBannerText(configurationRequest());
}

std::string ActionEditorController::headerTitle() const {
    auto title = core::text::trim(state_.customTitle);
    return title.empty() ? action_->title() : title;
}

// Empty both when there is no manifest and when the manifest names no version.
std::optional<std::string> ActionEditorController::manifestVersion() const {
    return state_.manifestState ? state_.manifestState->manifest.version : std::nullopt;
}

std::optional<std::string> ActionEditorController::manifestAuthor() const {
    return state_.manifestState ? state_.manifestState->manifest.author : std::nullopt;
}

core::ActionIcon ActionEditorController::previewIcon() const {
    return ActionAppearance::resolvedPreviewIcon(state_.displayMode, state_.customTitle, action_->title(), state_.iconSymbol,
                                                 state_.initialIconSymbol, state_.baseIconState,
                                                 ActionEditorLoading::iconModeFallbackSymbol(*action_),
                                                 c_.customIconsDirectory);
}

std::string ActionEditorController::uninstallTitle() const {
    return localizedWith("Uninstall %@?", state_.customTitle.empty() ? action_->title() : state_.customTitle);
}

void ActionEditorController::appear() {
    appeared_ = true;
    const auto id = action_->id();
    const auto located = c_.stores->locateManifest(*action_);
    state_ = ActionEditorLoading::load(action_, {.override = c_.stores->override(id),
                                                 .alias = c_.stores->alias(id),
                                                 .popupIcon = c_.stores->popupIcon(*action_),
                                                 .located = located,
                                                 .actions = c_.stores->actions(),
                                                 .customIconsDirectory = c_.customIconsDirectory});
    // The first save compares with the manifest as loaded, so only the user's edits count as
    // changes.
    if (state_.manifestState) baseline_ = state_.manifestState->manifest;
    notify();
    // Loaded on a later turn, so the controls showing the loaded values start no save.
    c_.later([this, alive = std::weak_ptr<char>(alive_)] {
        // The page may be gone or the action deleted before this turn comes. alive is tested first
        // because deleting_ is a member, and setting loaded_ after a deletion would open the way
        // for saves again.
        if (alive.expired() || deleting_) return;
        loaded_ = true;
    });
}

void ActionEditorController::disappear() {
    if (!appeared_) return;
    appeared_ = false;
    // Leaving before the later turn has set loaded_ saves nothing, as the user has edited nothing
    // that counts yet. Otherwise the scheduled save is cancelled and run directly, so it does not
    // come a second time after the page has gone.
    if (loaded_ && !deleting_) {
        autosave_.cancel();
        autoSave();
    }
    c_.router.clearConfigurationRequest(action_->id());
}

void ActionEditorController::flush() { autosave_.flush(); }

// Gate for text edits: changes that arrive while the page is still loading, or after a deletion
// began, reach state_ but schedule no save.
void ActionEditorController::typed() {
    if (loaded_ && !deleting_) autosave_.typed();
}

void ActionEditorController::picked() {
    if (loaded_ && !deleting_) autosave_.changed();
}

void ActionEditorController::setTitle(std::string title) {
    // A control that reports back the value it was just given must not start a save. The other
    // setters compare first for the same reason.
    if (state_.customTitle == title) return;
    state_.customTitle = std::move(title);
    typed();
}

void ActionEditorController::setAlias(std::string alias) {
    if (state_.aliasText == alias) return;
    state_.aliasText = std::move(alias);
    typed();
}

// Each kind keeps its text in a field of its own, and setEditKind changes only the kind. A script
// typed as shellScript is thus still there after switching to javaScript and back.
void ActionEditorController::setLogicText(EditKind kind, std::string text) {
    auto* field = &state_.customURLTemplate;
    switch (kind) {
    case EditKind::openURL: field = &state_.customURLTemplate; break;
    case EditKind::textSnippet: field = &state_.customSnippetTemplate; break;
    case EditKind::shellScript: field = &state_.customShellScript; break;
    case EditKind::javaScript: field = &state_.customJavaScript; break;
    }
    if (*field == text) return;
    *field = std::move(text);
    typed();
}

void ActionEditorController::setIconSymbol(std::string symbol) {
    if (state_.iconSymbol == symbol) return;
    state_.iconSymbol = std::move(symbol);
    picked();
}

void ActionEditorController::setDisplayMode(int mode) {
    if (state_.displayMode == mode) return;
    state_.displayMode = mode;
    picked();
}

void ActionEditorController::setDelivery(std::string delivery) {
    if (state_.deliveryPrefString == delivery) return;
    state_.deliveryPrefString = std::move(delivery);
    picked();
}

void ActionEditorController::setEditKind(EditKind kind) {
    if (state_.editKind == kind) return;
    state_.editKind = kind;
    picked();
}

void ActionEditorController::setReplaceSelection(bool on) {
    if (state_.replaceSelection == on) return;
    state_.replaceSelection = on;
    picked();
}

void ActionEditorController::setJavaScriptAsync(bool on) {
    if (state_.customJSIsAsync == on) return;
    state_.customJSIsAsync = on;
    picked();
}

// Asks the catalogue anew, because action_ keeps the action alive here even after it has been
// removed there.
bool ActionEditorController::stillInCatalogue() const {
    return editorFind(c_.stores->actions(), action_->id()) != nullptr;
}

void ActionEditorController::saveAlias() {
    if (!isBindable()) return;
    const auto error = ActionEditorSaving::aliasError(c_.stores->setAlias(state_.aliasText, action_->id()));
    // The view is told only when the error appears, changes or goes away, so repeated saves with
    // the same result do not refresh the page while the user types.
    if (error != state_.aliasError) {
        state_.aliasError = error;
        notify();
    }
}

void ActionEditorController::autoSave() {
    // A missing manifest stops the whole save, alias and appearance included.
    if (!loaded_ || deleting_ || state_.manifestMissing) return;
    // A deleted or uninstalled action is not written back.
    if (!stillInCatalogue()) return;
    const auto id = action_->id();
    saveAlias();
    const auto write = ActionEditorSaving::appearance(state_, *action_);
    c_.stores->setOverride(id, write.title, write.symbol, write.text);
    c_.stores->setDeliveryPreference(write.delivery, id);
    if (const auto custom = ActionEditorLoading::customAction(action_)) {
        const auto rebuilt = ActionEditorSaving::rebuiltCustomAction(state_, *custom);
        // Compared with the catalogue's copy, not with action_, which is still the action the page
        // opened with. Say the title went from "A" to "B", was saved, and is now "A" again: the
        // rebuilt action equals action_ but differs from the stored "B", so it has to be written.
        // An equal copy is not saved again.
        const auto stored = ActionEditorLoading::customAction(editorFind(c_.stores->actions(), id));
        if (!stored || !(*stored == rebuilt)) c_.stores->saveCustomAction(rebuilt);
        return;
    }
    // A built-in action has neither a custom definition nor a manifest to rewrite; its override
    // and delivery preference are all there is to store.
    if (isBuiltin()) return;
    saveManifest();
}

void ActionEditorController::saveManifest() {
    // Alias, override and delivery were already stored by autoSave at this point; only the part
    // that belongs in a manifest is refused.
    if (!state_.manifestState) {
        saveError_ = core::L("This action is backed by a standalone script file with no editable manifest, so changes "
                             "cannot be saved here.");
        return notify();
    }
    // The rewrite starts from a copy whose manifest is the last one written, while state_ keeps
    // the one loaded. Without this, a second save would be measured against the text from before
    // the first.
    auto compared = state_;
    if (baseline_) compared.manifestState->manifest = *baseline_;
    const auto manifest = ActionEditorSaving::rewrittenManifest(compared, action_->id());
    // No rewritten manifest means there is nothing to write, and baseline_ stays as it is.
    if (!manifest || !c_.manifests) return;
    // baseline_ moves ahead before the write has finished, so a save made meanwhile compares with
    // the newest text. A failure takes it back only if no later save has moved it: with M0 loaded
    // and M1 and M2 sent, a failure of M1 finds M2 in baseline_ and leaves it there.
    const auto previous = baseline_;
    baseline_ = *manifest;
    c_.manifests->save(*manifest, state_.manifestState->manifestURL,
                       [this, alive = std::weak_ptr<char>(alive_), previous, written = *manifest](
                           const std::optional<std::string>& error) {
                           // Success needs no work, as baseline_ already holds the written
                           // manifest.
                           if (!error || alive.expired()) return;
                           // The file still holds the text before: the next save writes again.
                           if (baseline_ == written) baseline_ = previous;
                           saveError_ = localizedWith("Failed to save the action manifest: %@", *error);
                           notify();
                       });
}

// Writes straight to the stores instead of waiting for autosave_. The override goes first, then
// state_ is refilled from the action itself so that the view and the later writes both use the
// defaults.
void ActionEditorController::resetAppearance() {
    const auto id = action_->id();
    c_.stores->resetOverride(id);
    state_.initialStoredSymbol = std::nullopt;
    state_.deliveryPrefString = ActionEditorLoading::defaultDeliveryPrefString(*action_);
    const auto icon = action_->icon();
    ActionEditorLoading::seedBaseline(state_, icon, c_.customIconsDirectory);
    // An action whose own icon is text comes back in mode 1, any other in mode 0.
    state_.displayMode = std::holds_alternative<core::ActionIcon::Text>(icon.value) ? 1 : 0;
    state_.customTitle = action_->title();
    state_.aliasText.clear();
    (void)c_.stores->setAlias(std::string(), id);
    state_.aliasError = std::nullopt;
    notify();
    // Removing the override does not touch a custom action or a manifest, which hold values of
    // their own, so the reset state is written there too.
    if (const auto custom = ActionEditorLoading::customAction(action_)) {
        c_.stores->saveCustomAction(ActionEditorSaving::rebuiltCustomAction(state_, *custom));
    } else if (!isBuiltin()) {
        saveManifest();
    }
}

void ActionEditorController::confirmDelete() {
    if (!isCustomAction()) return;
    c_.router.confirmDestructive(core::L("Delete?"), "", core::L("Delete"),
                                 [this, alive = std::weak_ptr<char>(alive_)] {
                                     // The question can be answered after the page has gone; then
                                     // nothing is deleted.
                                     if (!alive.expired()) deleteAction();
                                 });
}

void ActionEditorController::deleteAction() {
    // Both flags are set and the timer cancelled before the removal, since leaving the page calls
    // disappear, whose last save would otherwise write to an action being deleted. pop comes last,
    // so no member is used after the page has been left.
    deleting_ = true;
    loaded_ = false;
    autosave_.cancel();
    if (c_.commands) ActionDeletion::remove(c_.commands, action_->id());
    c_.router.clearConfigurationRequest(action_->id());
    c_.router.pop();
}

void ActionEditorController::confirmUninstall() {
    const auto packageID = extensionPackageID();
    if (!packageID) return;
    // The package id is copied into the callback, so the answer applies to the package named in
    // the question.
    c_.router.confirmDestructive(uninstallTitle(), core::L("This will remove the extension and all of its commands from Velloq."),
                                 core::L("Uninstall"), [this, alive = std::weak_ptr<char>(alive_), id = *packageID] {
                                     if (!alive.expired()) uninstallPackage(id);
                                 });
}

void ActionEditorController::uninstallPackage(const std::string& packageID) {
    if (!c_.commands) return;
    const auto info = InstalledExtensionInfo::info(packageID, c_.stores->actions());
    // Uninstalling goes through one of the package's actions when the catalogue still describes
    // the package, and through the package id otherwise.
    const auto through = info ? info->uninstallActionID() : packageID;
    // The callback works on these locals because it can run after the controller is destroyed.
    // commands is shared and stays alive with it; the router is only referenced and must outlive
    // the request.
    auto commands = c_.commands;
    auto& router = c_.router;
    commands->uninstallExtension(through, [commands, &router, alive = std::weak_ptr<char>(alive_)](std::exception_ptr error) {
        // On failure the page stays open and the extensions are not announced as changed. The user
        // hears of it even if the page has closed meanwhile.
        if (error) return commands->notifyError(core::L("Uninstall Failed"), editorDescribe(error));
        commands->extensionsDidChange();
        // Only the page that asked leaves; a page already gone leaves nothing.
        if (!alive.expired()) router.pop();
    });
}

void ActionEditorController::duplicate() {
    if (!c_.commands) return;
    // Set and announced before the request, so the view can show it as running even if the answer
    // comes at once.
    duplicating_ = true;
    notify();
    auto commands = c_.commands;
    auto& router = c_.router;
    ActionDuplicator::duplicate(commands, action_->id(),
                                [this, commands, &router, alive = std::weak_ptr<char>(alive_)](std::optional<std::string> copy) {
                                    if (copy) {
                                        // The copy is looked up through commands, not the
                                        // controller's stores, and shown before alive is tested,
                                        // so it opens even when this page has already gone.
                                        // Without an id, or with one the list lacks, no page
                                        // opens.
                                        if (const auto action = editorFind(commands->actions(), *copy))
                                            router.show(router.destination(*action), true);
                                    }
                                    if (alive.expired()) return;
                                    // Reached with or without a copy, so a failed duplication also
                                    // ends the busy state.
                                    duplicating_ = false;
                                    notify();
                                });
}

void ActionEditorController::handlePageCommand(const std::string& command) {
    // The subscription lasts beyond the time the page is in front, so commands meant for another
    // page arrive here too and are dropped. Unknown commands fall through without effect, and a
    // delete command still has to pass the confirmation.
    if (!isCurrent()) return;
    if (command == "action.duplicate") return duplicate();
    if (command == "action.delete") return confirmDelete();
}

}  // namespace app
