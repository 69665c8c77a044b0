#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Editor/ManifestSaver.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/ActionEditorState.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/AutosaveScheduler.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionCommands.hpp"

namespace app {

class SettingsRouter;

/// The stores the action editor reads and writes (Core's in the application, a recording fake
/// in tests). Main thread.
class ActionEditorStores {
public:
    virtual ~ActionEditorStores() = default;
    /// The catalogue as it is now.
    virtual core::ActionList actions() const = 0;
    virtual std::optional<core::ActionOverride> override(const std::string& actionID) const = 0;
    virtual void setOverride(const std::string& actionID, const std::optional<std::string>& title,
                             const std::optional<std::string>& symbol, const std::optional<std::string>& text) = 0;
    virtual void setDeliveryPreference(std::optional<core::ResultDeliveryPreference> preference,
                                       const std::string& actionID) = 0;
    virtual void resetOverride(const std::string& actionID) = 0;
    virtual core::ActionIcon popupIcon(const core::Action& action) const = 0;
    virtual std::optional<std::string> alias(const std::string& actionID) const = 0;
    virtual core::AliasSetResult setAlias(const std::optional<std::string>& alias, const std::string& actionID) = 0;
    virtual void saveCustomAction(const core::CustomAction& action) = 0;
    virtual std::optional<core::LocatedManifest> locateManifest(const core::Action& action) const = 0;
};

/// The stores over the catalogue's services.
std::shared_ptr<ActionEditorStores> makeCoreActionEditorStores(std::shared_ptr<const CatalogueServices> catalogue);

/// The action editor page's state and what it does: loads the action when the page appears,
/// saves every edit (picks and switches at once, typing after a pause, everything pending when
/// the page goes away), and runs reset, delete, uninstall and duplicate. Main thread; acts on
/// page commands only while its page is the router's current page.
class ActionEditorController final {
public:
    struct Collaborators {
        std::shared_ptr<ActionEditorStores> stores;
        SettingsRouter& router;
        ActionCommandsPortPtr commands;
        std::shared_ptr<ManifestSaver> manifests;
        std::shared_ptr<core::Clock> clock;
        /// Runs a task after the current call chain returns.
        std::function<void(std::function<void()>)> later;
        std::filesystem::path customIconsDirectory;
    };

    ActionEditorController(core::ActionPtr action, Collaborators collaborators);
    ~ActionEditorController();
    ActionEditorController(const ActionEditorController&) = delete;
    ActionEditorController& operator=(const ActionEditorController&) = delete;

    /// Tells the view to show the state again (after loading, a reset, an error).
    const core::Subject<std::monostate>& changed() const { return changed_; }
    const core::Action& action() const { return *action_; }
    const ActionEditorState& state() const { return state_; }
    bool isLoaded() const { return loaded_; }
    bool isDeleting() const { return deleting_; }
    bool isDuplicating() const { return duplicating_; }
    /// Why the last manifest save failed; kept until the page goes.
    const std::optional<std::string>& saveError() const { return saveError_; }
    bool isSavePending() const { return autosave_.isPending(); }

    // Derived values of the page.
    bool isCurrent() const;
    bool isBuiltin() const;
    bool isCustomAction() const;
    bool isBindable() const;
    bool canProduceTextOutput() const;
    std::optional<std::string> extensionPackageID() const;
    std::optional<core::ConfigurationRequest> configurationRequest() const;
    std::optional<std::string> bannerText() const;
    /// The header's title: the typed title trimmed, else the action's.
    std::string headerTitle() const;
    std::optional<std::string> manifestVersion() const;
    std::optional<std::string> manifestAuthor() const;
    core::ActionIcon previewIcon() const;
    std::string uninstallTitle() const;

    // Lifecycle.
    void appear();
    /// Saves what is pending and forgets the action's configuration request.
    void disappear();
    /// Runs the pending save now (the window closing, the application quitting).
    void flush();

    // Edits: typing waits for a pause, the rest saves at once.
    void setTitle(std::string title);
    void setAlias(std::string alias);
    void setLogicText(EditKind kind, std::string text);
    void setIconSymbol(std::string symbol);
    void setDisplayMode(int mode);
    void setDelivery(std::string delivery);
    void setEditKind(EditKind kind);
    void setReplaceSelection(bool on);
    void setJavaScriptAsync(bool on);

    /// The one save: alias, appearance, delivery, then the custom action or the manifest.
    void autoSave();

    // Commands.
    void resetAppearance();
    /// Asks "Delete?" for a custom action; nothing for other actions.
    void confirmDelete();
    void deleteAction();
    /// Asks "Uninstall <name>?" for a package action.
    void confirmUninstall();
    void uninstallPackage(const std::string& packageID);
    void duplicate();
    void handlePageCommand(const std::string& command);

private:
    void typed();
    void picked();
    void saveAlias();
    void saveManifest();
    bool stillInCatalogue() const;
    void notify() { changed_.send({}); }

    core::ActionPtr action_;
    Collaborators c_;
    ActionEditorState state_;
    /// The manifest as last written (or loaded), what the next save compares with.
    std::optional<core::ExtensionMetadata> baseline_;
    bool loaded_ = false;
    bool deleting_ = false;
    bool duplicating_ = false;
    bool appeared_ = false;
    std::optional<std::string> saveError_;
    AutosaveScheduler autosave_;
    core::Subject<std::monostate> changed_;
    core::Subscription commands_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace app
