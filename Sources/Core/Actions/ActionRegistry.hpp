#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionGroupDef.hpp"
#include "Core/Actions/BarActionList.hpp"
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
    /// Registers each action in turn as `registerAction` does, but sorts and publishes once, so
    /// a start-up with a long list of the user's actions costs one sort rather than one each.
    void registerActions(const ActionList& actions);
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
    /// The same list resolved only as far as it is read; without `pasteTargets` the actions that
    /// need a paste target are left out too. Each action is tested for the context when the list
    /// first reaches it, so a bar that shows one page tests little more than that page.
    std::shared_ptr<BarActionList> barActions(const ActionContext& context, bool pasteTargets = true) const;
    /// The same over a context the caller shares and never changes, so a showing need not copy
    /// its selection into the list.
    std::shared_ptr<BarActionList> barActions(std::shared_ptr<const ActionContext> context,
                                              bool pasteTargets = true) const;
    /// The search palette's candidates: no AI launch, no completions, nothing switched off.
    ActionList searchCatalog(const ActionContext& context) const;
    /// The palette's candidates that show an inline result, in catalogue order; the others are
    /// not tested.
    ActionList paletteInlineActions(const ActionContext& context) const;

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
        bool requiresPasteTarget = false;
        bool isInline = false;
        bool providesCompletions = false;
        ActionChrome::PopupBehavior popupBehavior = ActionChrome::PopupBehavior::perform;
        std::optional<std::string> packageID;
    };
    /// One published catalogue and what the lists read of it; kept alive by the lists made from
    /// it, so a bar resolved later reads the catalogue it was made for.
    struct Catalogue;
    class BarList;
    using ParentMap = std::unordered_map<std::string, std::string>;
    using IndexMap = std::unordered_map<std::string, std::int64_t>;

    ParentMap subActionParents(const IndexMap& explicitIndex) const;
    std::unordered_set<std::string> childIDs() const;
    /// Member id to user group id; the last definition wins.
    std::unordered_map<std::string, std::string> customGroupMembership() const;
    /// The only way a catalogue is published: its rows and group membership first.
    void publish(ActionList catalogue);
    /// The published catalogue with its groups and contextual answers worked out (once per
    /// publication: the classifier decides from the action alone).
    const std::shared_ptr<Catalogue>& structuredCatalogue() const;

    SettingsStore& settingsStore_;
    std::filesystem::path customIconsDirectory_;
    ContextualTest isContextual_;
    Published<ActionList> actions_;
    std::shared_ptr<Catalogue> catalogue_;  // of `actions_`
    ActionList registeredActions_;
    std::vector<ActionGroupDef> groupDefs_;
};

}  // namespace core
