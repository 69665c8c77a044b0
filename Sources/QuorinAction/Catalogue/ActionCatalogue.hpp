#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Core/Actions/ActionCoordinator.hpp"
#include "Core/Actions/TopLevelActionResolver.hpp"
#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/Extensions/ProcessRunner.hpp"
#include "Core/Settings/SettingsActionOptionStore.hpp"
#include "Core/System/SystemPaths.hpp"
#include "QuorinAction/Platform/SecretKeychain.hpp"

namespace app {

class SecretOptionStore;
class SecretStore;

/// The action catalogue of the running application: the coordinator over Core's registry, and
/// the one load that fills it at start-up (Core's built-ins, the rules file, the extension
/// packages through the extension manager, then the custom actions and the user's groups).
/// The hotkeys and the settings dump read the catalogue from here.
///
/// Main thread only.
class ActionCatalogue final {
public:
    /// Borrowed collaborators outlive the catalogue.
    struct Collaborators {
        core::SettingsStore& settings;
        core::SystemPaths paths;
        core::ActionRegistry& registry;
        core::RuleEngine& rules;
        core::ExtensionManager& extensions;
        core::ActionCustomizationManager& customizations;
        core::ActionBindingStore& bindings;
        core::ProcessRunner& processRunner;
        /// Where options of type secret are kept; none: such options can be neither read nor
        /// stored (they never fall back to the settings file).
        std::shared_ptr<SecretKeychain> keychain = nullptr;
        /// The running version the extension manager checks packages against.
        std::string appVersion = "0.0.0";
        core::ActionCoordinator::DictionaryLookup dictionaryLookup = {};
        /// None: Core's built-in actions.
        core::ActionCoordinator::BuiltinsFactory makeBuiltins = {};
    };

    explicit ActionCatalogue(Collaborators collaborators);
    ~ActionCatalogue();
    ActionCatalogue(const ActionCatalogue&) = delete;
    ActionCatalogue& operator=(const ActionCatalogue&) = delete;

    /// The process's catalogue over Core's shared objects, the default settings store and the
    /// current user's folders, with no keyring; created on first use unless one was installed.
    static ActionCatalogue& shared();
    /// What `shared()` builds its catalogue over, for an installed one to start from.
    static Collaborators processCollaborators();
    /// Makes `catalogue` the process's one (the tray application installs one with the
    /// session keyring before its start-up task); null drops it. Main thread, before loading.
    static void installShared(std::unique_ptr<ActionCatalogue> catalogue);

    /// Installs the collaborators into Core and starts the load; `completion` runs on the main
    /// thread once the whole catalogue has landed. A second call while or after loading only
    /// waits for that one load.
    void load(std::function<void()> completion = {});
    bool isLoaded() const { return loaded_; }

    /// The ids of the actions that can carry a hotkey, in catalogue order.
    std::vector<std::string> hotkeyActionIDs() const;
    /// The catalogue as it stands now, one switchable row per top-level entry (members of the
    /// user's groups hidden), titled and drawn as the user customised them: the tray menu's
    /// action rows. Empty until the load has landed.
    std::vector<core::TopLevelActionItem> topLevelItems(const std::set<std::string>& disabledActionIDs,
                                                        bool isAIEnabled) const;

    core::ActionCoordinator& coordinator() { return *coordinator_; }
    /// Option values, secrets through the keyring: what extension actions read their options from.
    std::shared_ptr<const core::ActionOptionReading> optionStore() const;
    /// The same store as reader and writer, for the Settings window's option forms.
    SecretOptionStore& options() { return *options_; }
    /// The runner and folders custom actions and package scripts run with.
    const std::shared_ptr<const core::CustomActionServices>& customActionServices() const {
        return customActionServices_;
    }
    core::ActionRegistry& registry() { return c_.registry; }
    /// The catalogue in order, and its changes (what the hotkey manager follows).
    const core::Published<core::ActionList>& actions() const { return coordinator_->actionsPublisher(); }

private:
    Collaborators c_;
    std::shared_ptr<core::SettingsActionOptionStore> plainOptions_;
    std::shared_ptr<SecretStore> secrets_;
    std::shared_ptr<SecretOptionStore> options_;
    std::shared_ptr<const core::CustomActionServices> customActionServices_;
    std::unique_ptr<core::ActionCoordinator> coordinator_;
    std::vector<std::function<void()>> waiting_;
    bool started_ = false;
    bool loaded_ = false;
};

}  // namespace app
