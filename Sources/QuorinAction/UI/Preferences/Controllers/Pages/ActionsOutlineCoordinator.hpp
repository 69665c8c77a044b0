#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Actions/ActionGroupDef.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionCommands.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineContextMenu.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineDropPolicy.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineNode.hpp"

namespace app {

/// The catalogue as the Actions page reads and follows it (Core's coordinator, customisations,
/// aliases, custom icons and AI settings in the application; fakes in tests). Main thread.
class ActionsCatalogPort {
  public:
    virtual ~ActionsCatalogPort() = default;
    virtual const core::ActionList& actions() const = 0;
    virtual const std::vector<core::ActionGroupDef>& groups() const = 0;
    virtual const core::ActionCustomizationManager& customizations() const = 0;
    virtual core::ActionBindingStore& bindings() const = 0;
    /// One action per stored AI preset, for a catalogue that holds no preset action.
    virtual core::ActionList presetActions() const = 0;
    virtual bool isEligibleForGrouping(const std::string& actionID) const = 0;
    /// Calls `notice` synchronously on each change notice of the five sources: the catalogue,
    /// the customisations, the custom icons, the aliases and the AI settings.
    virtual std::vector<core::Subscription> observeChanges(std::function<void()> notice) const = 0;
};

/// The Actions page's state that the Settings root owns: the toolbar's search text and the
/// selected rows (the toolbar's "New Group" reads them).
struct ActionsPageState {
    const core::Published<std::string>& query;
    const core::Published<std::set<std::string>>& selectedRowIDs;
    std::function<void(std::set<std::string>)> setSelectedRowIDs;
};

/// The page state kept here, for a page without a root (tests, benchmarks).
struct OwnedActionsPageState {
    core::Published<std::string> query;
    core::Published<std::set<std::string>> selectedRowIDs;
    ActionsPageState state{query, selectedRowIDs, [this](std::set<std::string> ids) { selectedRowIDs.set(std::move(ids)); }};
};

/// The outline as its coordinator drives it.
class OutlineViewPort {
  public:
    virtual ~OutlineViewPort() = default;
    /// Shows a new tree (a model reset); every row collapsed.
    virtual void reload(const OutlineTree& tree) = 0;
    virtual void expand(const std::string& rootID) = 0;
    /// Ids of the selected rows as shown.
    virtual std::set<std::string> selectedRowIDs() const = 0;
    /// Selects exactly the shown rows with these ids.
    virtual void select(const std::set<std::string>& ids) = 0;
};

/// Keeps the outline in line with the catalogue: builds the tree on every change notice
/// (notices of one turn are taken together on a later turn, never inside the notifying call),
/// reloads the view only when a signature changed, re-expands what the user expanded (every
/// group while searching), and keeps the outline's selection and the page's in step. Main
/// thread; the collaborators outlive it.
class ActionsOutlineCoordinator final {
  public:
    struct Collaborators {
        const ActionsCatalogPort& catalog;
        ActionsPageState state;
        /// Runs a task on a later turn of the main loop.
        std::function<void(std::function<void()>)> later;
        /// A double click or Return on a row.
        std::function<void(const OutlineNode&)> onOpenNode = {};
        /// After every sync (the page's placeholder follows the catalogue and the query).
        std::function<void()> didSync = {};
        /// Core's changes of drops and of the menu's group items; none: nothing is dropped.
        CatalogueArranging* arranging = nullptr;
        /// Delete and Duplicate; none: the menu leaves them out.
        ActionCommandsPortPtr commands = nullptr;
        /// Asks before deleting; runs its second argument once the user confirmed.
        std::function<void(const ActionDeletion::Confirmation&, std::function<void()>)> confirmDestructive = {};
        /// "Configure Group…": the group's editor.
        std::function<void(const std::string& groupID)> onEditGroup = {};
        /// "Create Group from Selection…": the new-group page.
        std::function<void()> onCreateGroupFromSelection = {};
    };

    explicit ActionsOutlineCoordinator(Collaborators collaborators);
    ~ActionsOutlineCoordinator();
    ActionsOutlineCoordinator(const ActionsOutlineCoordinator&) = delete;
    ActionsOutlineCoordinator& operator=(const ActionsOutlineCoordinator&) = delete;

    const OutlineTree& rootNodes() const { return rootNodes_; }
    const std::set<std::string>& expandedNodeIDs() const { return expandedNodeIDs_; }

    /// Builds the tree and shows it (once, when the view is made); null detaches.
    void attach(OutlineViewPort* view);
    /// Builds the tree; replaces the root rows and answers true only when it differs.
    bool rebuildTree();
    /// Rebuilds, reloads and re-expands when the tree changed, then selects the page's rows.
    void syncWithParent();

    void didExpand(const std::string& id) { expandedNodeIDs_.insert(id); }
    void didCollapse(const std::string& id) { expandedNodeIDs_.erase(id); }
    /// The user changed the outline's selection.
    void selectionDidChange(const std::set<std::string>& ids);
    void open(const OutlineNode& node) const;

    /// Every row but a package header, none while searching, and none without Core to drop into.
    bool canDrag(const OutlineNode& row) const {
        return c_.arranging && OutlineDropPolicy::canDrag(row, c_.state.query.get());
    }
    /// The drop rules over the rows as shown and the catalogue as it is now.
    OutlineDropPolicy dropPolicy() const;
    /// Whether `dragged` may be dropped at `proposed`, and where it then lands.
    std::optional<DropPlan> validateDrop(const std::vector<std::string>& dragged, OutlineDropTarget proposed) const;
    /// Makes the drop through Core, then rebuilds and shows the tree with the groups it filled
    /// or made expanded; false when it was refused or Core made no group.
    bool acceptDrop(const std::vector<std::string>& dragged, OutlineDropTarget proposed);

    /// The context menu of a clicked row; `commandRows` are the selected rows in row order, or
    /// the clicked row alone.
    std::vector<OutlineMenuItem> contextMenu(const OutlineNode& clicked,
                                             const std::vector<const OutlineNode*>& commandRows) const;
    /// Carries out an item of the menu.
    void perform(const OutlineMenuItem& item);
    /// A deletion or duplication runs.
    bool commandsBusy() const { return queue_.isBusy(); }
    /// Told when a command starts or the last one ends.
    std::function<void()> commandsBusyChanged;

  private:
    /// Everything a build reads. Actions never change once made, so the same actions in the
    /// same order with the same groups, overrides, aliases and query build the same tree.
    struct Inputs {
        std::vector<const core::Action*> actions;
        std::vector<core::ActionGroupDef> groups;
        core::ActionCustomizationManager::Overrides overrides;
        core::StringMap aliases;
        std::string query;
        bool operator==(const Inputs&) const = default;
    };
    Inputs currentInputs() const;
    void scheduleSync();

    Collaborators c_;
    OutlineViewPort* view_ = nullptr;
    OutlineTree rootNodes_;
    std::optional<Inputs> lastInputs_;  // none while the last tree read the AI presets, which it cannot compare
    std::set<std::string> expandedNodeIDs_;
    bool isSyncingSelection_ = false;
    bool syncPending_ = false;
    std::vector<core::Subscription> subscriptions_;
    ActionCommandQueue queue_{[this] {
        if (commandsBusyChanged) commandsBusyChanged();
    }};
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace app
