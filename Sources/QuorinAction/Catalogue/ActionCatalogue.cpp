/*
 * Wires the action system together and loads it once. The constructor builds the option stores,
 * the secret store and the coordinator from one set of collaborators; load then connects the
 * extension manager to them and starts the coordinator, and the queries read the coordinator's
 * actions and groups. A process-wide instance is built on demand unless another has been
 * installed. Loading must start on the main thread, and callers that arrive while it runs wait in
 * a shared queue.
 */
#include "QuorinAction/Catalogue/ActionCatalogue.hpp"

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Shell/CommandLineModes.hpp"
#include "QuorinAction/Secrets/SecretOptionStore.hpp"
#include "QuorinAction/Secrets/SecretStore.hpp"

namespace app {

namespace {

// Without a keyring a secret is neither read nor stored: it must never land in the clear.
class NoKeychain final : public SecretKeychain {
public:
    // Reports a failure rather than an empty value, so a caller can tell a missing keyring from a
    // secret that was never set.
    SecretKeychainRead read(const std::string&) override { return SecretKeychainRead::failure(SecretStatus::notAvailable); }
    bool write(const std::string&, const std::string&) override { return false; }
    bool remove(const std::string&) override { return false; }
};

// Never destroyed: the Core singletons it subscribes to may go first at exit.
std::unique_ptr<ActionCatalogue>& sharedCatalogue() {
    // Only this holder is leaked. The catalogue inside it is still destroyed when another one is
    // assigned.
    static auto* catalogue = new std::unique_ptr<ActionCatalogue>();
    return *catalogue;
}

}  // namespace

ActionCatalogue::Collaborators ActionCatalogue::processCollaborators() {
    // Static, so the runner outlives this call and each call hands out the same one.
    static core::ShellProcessRunner runner;
    return {
        .settings = core::DefaultSettingsStore::shared(),
        .paths = core::SystemPaths::forCurrentUser(),
        .registry = core::ActionRegistry::shared(),
        .rules = core::RuleEngine::shared(),
        .extensions = core::ExtensionManager::shared(),
        .customizations = core::ActionCustomizationManager::shared(),
        .bindings = core::ActionBindingStore::shared(),
        .processRunner = runner,
        .appVersion = CommandLineModes::runningVersion().first,
    };
}

// Later members are built from earlier ones, and C++ initialises them in the order the class
// declares them, so that order must keep c_ first, the two stores before options_, and
// customActionServices_ before coordinator_. The parameter has been moved from after the first
// step, so the rest read c_. A null keychain is replaced by NoKeychain.
ActionCatalogue::ActionCatalogue(Collaborators collaborators)
    : c_(std::move(collaborators)),
      plainOptions_(std::make_shared<core::SettingsActionOptionStore>(c_.settings)),
      secrets_(std::make_shared<SecretStore>(c_.paths.secretsFile,
                                             c_.keychain ? c_.keychain : std::make_shared<NoKeychain>())),
      options_(std::make_shared<SecretOptionStore>(*plainOptions_, *plainOptions_, *secrets_)),
      customActionServices_(std::make_shared<const core::CustomActionServices>(
          core::CustomActionServices{c_.processRunner, c_.paths})),
      coordinator_(std::make_unique<core::ActionCoordinator>(c_.registry, c_.rules, c_.extensions, c_.settings,
                                                             c_.customizations, c_.bindings, customActionServices_,
                                                             c_.makeBuiltins)) {}

ActionCatalogue::~ActionCatalogue() = default;

ActionCatalogue& ActionCatalogue::shared() {
    auto& catalogue = sharedCatalogue();
    if (!catalogue) catalogue = std::make_unique<ActionCatalogue>(processCollaborators());
    return *catalogue;
}

void ActionCatalogue::installShared(std::unique_ptr<ActionCatalogue> catalogue) {
    // Destroys the catalogue held before, so references obtained from shared() end here.
    // Installing null makes the next shared() build the process one.
    sharedCatalogue() = std::move(catalogue);
}

void ActionCatalogue::load(std::function<void()> completion) {
    core::MainQueue::assertMainThread("ActionCatalogue");
    if (loaded_) {
        if (completion) completion();
        return;
    }
    // Queued before started_ is tested, so a call made during loading is answered too: two calls
    // before the end give one load and two completions.
    if (completion) waiting_.push_back(std::move(completion));
    if (started_) return;
    started_ = true;

    auto& extensions = c_.extensions;
    // The manager gets its services, stores and version before the initial load begins, so work
    // done by that load finds them in place.
    extensions.setCustomActionServices(customActionServices_);
    extensions.setOptionWriter(options_);
    extensions.setOptionReader(options_);
    extensions.setSettingsStore(&c_.settings);
    extensions.setAppVersionProvider([version = c_.appVersion] { return version; });
    // The coordinator drops its callbacks once it is gone, and it goes with the catalogue.
    coordinator_->loadInitialState(c_.paths.extensionsDirectory, c_.paths.rulesFile, c_.dictionaryLookup, [this] {
        // Set before the completions run, so one that calls load again is answered at once. The
        // queue is emptied by the exchange first, so the loop walks a list that nothing else can
        // change.
        loaded_ = true;
        for (auto& waiting : std::exchange(waiting_, {})) waiting();
    });
}

std::shared_ptr<const core::ActionOptionReading> ActionCatalogue::optionStore() const { return options_; }

std::vector<std::string> ActionCatalogue::hotkeyActionIDs() const {
    std::vector<std::string> ids;
    for (const auto& action : coordinator_->actions()) {
        // Null entries are skipped, and the ids keep the coordinator's order.
        if (action && core::ActionIdentity::isBindable(*action)) ids.push_back(action->id());
    }
    return ids;
}

std::vector<core::TopLevelActionItem> ActionCatalogue::topLevelItems(const std::set<std::string>& disabledActionIDs,
                                                                     bool isAIEnabled) const {
    // A set, so an action that belongs to several groups is held once.
    std::set<std::string> groupMembers;
    for (const auto& group : coordinator_->actionGroupDefs()) {
        groupMembers.insert(group.memberActionIDs.begin(), group.memberActionIDs.end());
    }
    const auto& customizations = c_.customizations;
    return core::TopLevelActionResolver::resolveTopLevelItems(
        coordinator_->actions(), groupMembers, disabledActionIDs, isAIEnabled, [&customizations](const core::Action& action) {
            // Title and icon come from the customization manager, not directly from the action.
            return core::ActionPresentationModel{customizations.displayTitle(action), customizations.tableIcon(action)};
        });
}

}  // namespace app
