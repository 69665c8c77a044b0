#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionGroupDef.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"

namespace core {

/// The one store of every action the system knows and the only place that orders them. It
/// publishes the catalogue: the registered actions in the user's order, each user group as a
/// group row followed by its members. Every change of the registered actions, the group
/// definitions or a stored order ends in one sort and one publication.
///
/// Main thread only; subscribers are called on it, during the publication.
class ActionRegistry final {
  public:
    /// Whether an action leads the bar when contextual actions are on. Decided from the action
    /// alone: it is asked once per action of a published catalogue and its answer kept.
    using ContextualTest = std::function<bool(const Action&)>;
    using Predicate = std::function<bool(const Action&)>;

    /// Empty; nothing is read or sorted. Group rows resolve image icons in
    /// `customIconsDirectory`.
    ActionRegistry(SettingsStore& settingsStore, std::filesystem::path customIconsDirectory,
                   ContextualTest isContextual);
    ActionRegistry(const ActionRegistry&) = delete;
    ActionRegistry& operator=(const ActionRegistry&) = delete;

    /// The process's registry over the shared settings store and the current user's folders,
    /// created on first use.
    static ActionRegistry& shared();

    /// The published catalogue, group rows included.
    const ActionList& actions() const { return actions_.get(); }
    /// Delivers each newly published catalogue.
    const Published<ActionList>& actionsPublisher() const { return actions_; }
    std::unordered_set<std::string> registeredActionIDs() const;
    SettingsStore& settingsStore() const { return settingsStore_; }

    /// Replaces the first registered action with the same id in place, else appends; sorts.
    void registerAction(ActionPtr action);
    /// Appends each action whose id is neither registered nor repeated earlier in the list;
    /// sorts. The stored order is not pruned.
    void registerBuiltIns(const ActionList& actions);
    /// Removes every registered action with the id; sorts, then prunes the stored order.
    void unregister(const std::string& actionID);
    /// Removes every registered action that matches and appends the new ones unchecked; sorts,
    /// then prunes the stored order.
    void replaceRegisteredActions(const Predicate& matching, const ActionList& replacements);
    void setGroupDefs(std::vector<ActionGroupDef> groups);
    /// Publishes an empty catalogue and forgets every action and group; settings stay.
    void reset();

    /// Moves catalogue rows as a list view reports a drag (`from`: row positions; `to`: the
    /// destination, 0 to the row count), stores the new order and sorts. Answers false and
    /// changes nothing when a position is not a row or the destination lies beyond the end.
    bool moveActions(const std::set<std::size_t>& from, std::size_t to);
    /// Stores the member order of one extension group, then sorts.
    void setExtensionGroupMemberOrder(const std::string& groupID, const std::vector<std::string>& memberIDs);
    /// Drops ids that name no registered action or group from the stored order; writes only
    /// when something was dropped; publishes nothing.
    void pruneActionOrder();
    /// Recomputes and publishes the catalogue.
    void sortActions();

    /// The popup bar's actions for the context: AI presets, gated packages, actions switched
    /// off and members of hidden groups left out; contextual actions first when they are on.
    ActionList availableActions(const ActionContext& context) const;
    /// The search palette's candidates: no AI launch, no completions, nothing switched off.
    ActionList searchCatalog(const ActionContext& context) const;

  private:
    /// What the list queries read of one catalogue row that does not depend on the selection,
    /// read once when the catalogue is published (actions do not change once built), so a
    /// showing tests each row's enablement and settings only.
    struct CatalogueRow {
        std::string id;
        bool excludedFromBar = false;      // an AI preset or a gated package's action
        bool excludedFromPalette = false;  // launches AI, provides completions, or gated
        bool isGroup = false;
        bool requiresLiveSelection = false;
        std::optional<std::string> packageID;
        /// The contextual test's answer, asked the first time a bar needs it.
        mutable std::optional<bool> contextual;
    };

    using ParentMap = std::unordered_map<std::string, std::string>;
    using IndexMap = std::unordered_map<std::string, std::int64_t>;

    ParentMap subActionParents(const IndexMap& explicitIndex) const;
    std::unordered_set<std::string> childIDs() const;
    /// Member id to user group id; the last definition wins.
    std::unordered_map<std::string, std::string> customGroupMembership() const;
    /// The only way a catalogue is published: its rows and group membership first.
    void publish(ActionList catalogue);
    bool isContextualRow(const CatalogueRow& row, const Action& action) const;

    SettingsStore& settingsStore_;
    std::filesystem::path customIconsDirectory_;
    ContextualTest isContextual_;
    Published<ActionList> actions_;
    std::vector<CatalogueRow> rows_;  // one per row of `actions_`, in its order
    std::unordered_map<std::string, std::string> memberToGroup_;  // of the published catalogue
    ActionList registeredActions_;
    std::vector<ActionGroupDef> groupDefs_;
};

}  // namespace core
