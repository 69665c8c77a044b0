#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Actions/ActionGroupDef.hpp"
#include "Core/Actions/ActionRegistry.hpp"
#include "Core/Actions/Builtin/DefineAction.hpp"
#include "Core/Actions/CustomAction.hpp"
#include "Core/Extensions/ExtensionManaging.hpp"
#include "Core/Rules/RuleEngine.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"
#include "Core/System/UUID.hpp"

namespace core {

/// The hub of the action catalogue and the application's only way to the registry: it fills
/// the registry at start-up, mirrors its published catalogue, keeps the user's groups and
/// custom actions consistent with it and answers the bar's and the palette's questions.
///
/// Main thread only: every operation, every publication and every completion.
class ActionCoordinator final {
  public:
    /// Looks a word up in the system dictionary; callable from any thread.
    using DictionaryLookup = DefineAction::Lookup;
    /// Makes Core's built-in actions; when none is given, BuiltinRegistry's over the custom
    /// actions' folders.
    using BuiltinsFactory = std::function<ActionList(SettingsStore&, const DictionaryLookup&)>;
    /// A new random UUID text (its first 8 characters make new ids).
    using UUIDSource = std::function<std::string()>;

    /// Stores the collaborators (borrowed; they outlive the coordinator) and starts mirroring
    /// the registry's catalogue; loads nothing.
    ActionCoordinator(ActionRegistry& registry, RuleEngine& ruleEngine, ExtensionManaging& extensionManager,
                      SettingsStore& settingsStore, ActionCustomizationManager& customizations,
                      ActionBindingStore& bindings,
                      std::shared_ptr<const CustomActionServices> customActionServices,
                      BuiltinsFactory makeBuiltins = {}, UUIDSource uuidSource = core::makeUUID);
    ~ActionCoordinator();
    ActionCoordinator(const ActionCoordinator&) = delete;
    ActionCoordinator& operator=(const ActionCoordinator&) = delete;

    // State

    /// The catalogue, as the registry last published it.
    const ActionList& actions() const { return actions_.get(); }
    const Published<ActionList>& actionsPublisher() const { return actions_; }
    const std::vector<ActionGroupDef>& actionGroupDefs() const { return actionGroupDefs_.get(); }
    const Published<std::vector<ActionGroupDef>>& actionGroupDefsPublisher() const {
        return actionGroupDefs_;
    }
    /// The user's custom actions in stored order.
    const std::vector<CustomAction>& customActions() const { return customActions_; }
    /// Told before any published list changes.
    const Subject<std::monostate>& willChange() const { return willChange_; }

    // Loading

    /// The start-up load: installs the extension hooks, registers the built-ins, then loads the
    /// rules file, then the extension packages, then the custom actions and the groups, and
    /// calls `completion`. Observers see each stage as it lands. Moves to the main thread
    /// first; never fails (the rules and packages report their own failures).
    void loadInitialState(const std::filesystem::path& extensionsDirectory,
                          const std::filesystem::path& rulesURL, DictionaryLookup dictionaryLookup,
                          std::function<void()> completion = {});
    /// Reads the stored custom actions (an unreadable list reads as none and stays stored
    /// until the next save keeps a copy of it) and registers each in order.
    void loadCustomActions();
    /// Reads the groups; an unreadable stored list reads as no groups and stays stored until
    /// the next save keeps a copy of it.
    void loadGroupDefs();
    /// Forgets every user group and removes the stored groups; the rest stays.
    void reset();

    // Queries

    /// The popup bar's actions for the context, as the registry orders and filters them.
    ActionList resolveActions(const ActionContext& context) const {
        return registry_.availableActions(context);
    }
    /// The same list resolved only as far as the bar reads it (see ActionRegistry::barActions).
    std::shared_ptr<BarActionList> barActions(const ActionContext& context, bool pasteTargets = true) const {
        return registry_.barActions(context, pasteTargets);
    }
    std::shared_ptr<BarActionList> barActions(std::shared_ptr<const ActionContext> context,
                                              bool pasteTargets = true) const {
        return registry_.barActions(std::move(context), pasteTargets);
    }
    /// The search palette's candidates for the context.
    ActionList searchCatalog(const ActionContext& context) const { return registry_.searchCatalog(context); }
    /// The palette's candidates that show an inline result.
    ActionList paletteInlineActions(const ActionContext& context) const {
        return registry_.paletteInlineActions(context);
    }
    /// A user group's stored members; else the sub-actions of the action with that id; else
    /// the ids named after it (the id and a point).
    std::vector<std::string> memberActionIDs(const std::string& groupID) const;

    // Catalogue changes

    void registerAction(ActionPtr action);
    void unregister(const std::string& actionID);
    /// Swaps every registered action that matches for the new ones, then re-syncs the groups.
    void replaceActions(const ActionRegistry::Predicate& matching, const ActionList& replacements);
    /// Moves catalogue rows (see ActionRegistry::moveActions), then re-syncs the groups.
    bool moveActions(const std::set<std::size_t>& from, std::size_t to);
    void setExtensionGroupMemberOrder(const std::string& groupID, const std::vector<std::string>& memberIDs);

    // Groups

    /// Loaded, not a group, no AI or completions, and not of a package with its own group.
    bool isEligibleForGrouping(const std::string& actionID) const;
    /// Creates a group of the eligible ids (taking them from other groups) and answers its id.
    std::optional<std::string> createGroup(const std::string& title, const std::string& iconName,
                                           const std::vector<std::string>& memberActionIDs);
    /// Replaces title, icon and members; never takes members from other groups.
    void updateGroup(std::string groupID, const std::string& title, const std::string& iconName,
                     const std::vector<std::string>& memberActionIDs);
    /// Moves one action into the group, at `index` when it is within the members, else last.
    void addToGroup(const std::string& actionID, std::string groupID,
                    std::optional<std::ptrdiff_t> index = std::nullopt);
    /// A group emptied this way is deleted.
    void removeFromGroup(const std::string& actionID, std::string groupID);
    void ungroup(std::string groupID);

    // Custom actions

    /// Replaces the custom action with the same id in place, else appends it; stores the list
    /// and registers the action.
    void saveCustomAction(const CustomAction& action);
    /// Removes the custom action and what hangs on it: its group membership (a group it
    /// leaves empty goes), its switched-off mark, its alias and its override.
    void deleteCustomAction(const std::string& actionID);
    /// A copy under a new id, titled "<shown title> Copy", placed right behind the original in
    /// the catalogue and in its group; nothing when no custom action has the id.
    std::optional<CustomAction> duplicateCustomAction(const std::string& actionID);
    /// Puts `newID` right behind `originalID` in the stored order (at the end when the
    /// original is not there), starting from the catalogue when nothing is stored.
    void insertActionOrderAfter(const std::string& newID, const std::string& originalID);

  private:
    using Groups = std::vector<ActionGroupDef>;

    bool isEligible(const std::string& actionID, const std::string& groupID,
                    const std::set<std::string>& existing, const Groups& groups) const;
    std::set<std::string> nonEmptyGroupIDs() const;
    std::unordered_set<std::string> extensionGroupPackageIDs() const;
    /// Cleans each group in turn (each sees the earlier ones cleaned), drops the groups of
    /// `pruningEmptiedFrom` left empty, then publishes, stores and applies the list.
    void saveAndApplyGroupDefs(Groups groups, const std::set<std::string>& pruningEmptiedFrom);
    void saveGroupDefs(const Groups& groups);
    void syncGroupMemberOrder();
    /// Makes the list current and stores it; a list that cannot be encoded is not stored.
    void persistCustomActions(std::vector<CustomAction> actions);
    void syncCatalogOrder(const std::string& groupID, const std::vector<std::string>& memberIDs);
    /// Takes the registry's catalogue unless the mirror already holds it.
    void mirrorRegistry();
    void setGroups(Groups groups);
    /// prefix + 8 lower-case hexadecimal digits, drawn again while the id is in use.
    std::string makeUniqueID(std::string_view prefix) const;

    ActionRegistry& registry_;
    RuleEngine& ruleEngine_;
    ExtensionManaging& extensionManager_;
    SettingsStore& settingsStore_;
    ActionCustomizationManager& customizations_;
    ActionBindingStore& bindings_;
    std::shared_ptr<const CustomActionServices> customActionServices_;
    BuiltinsFactory makeBuiltins_;
    UUIDSource makeUUID_;
    Subject<std::monostate> willChange_;
    Published<ActionList> actions_;
    Published<Groups> actionGroupDefs_;
    std::vector<CustomAction> customActions_;
    Subscription registrySubscription_;
    // Lets loading steps and extension hooks that outlive the coordinator find that out.
    std::shared_ptr<char> alive_;
};

}  // namespace core
