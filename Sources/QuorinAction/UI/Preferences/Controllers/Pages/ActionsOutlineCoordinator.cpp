/*
 * Keeps the Actions outline in step with the catalogue, the search text and the page's selection,
 * and turns drops and menu choices into changes to the catalogue. Catalogue notices reach
 * syncWithParent through scheduleSync on a later turn, while query and selection changes call it
 * directly. There rebuildTree decides whether the rows differ, and only then is the view reloaded
 * and expanded again. isSyncingSelection_ keeps a selection made in the outline from being written
 * back to it. Nothing is shown until attach has supplied a view.
 */
#include "QuorinAction/UI/Preferences/Controllers/Pages/ActionsOutlineCoordinator.hpp"

#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineTreeBuilder.hpp"

namespace app {

ActionsOutlineCoordinator::ActionsOutlineCoordinator(Collaborators collaborators) : c_(std::move(collaborators)) {
    // This assigns the whole list, so the page's own subscriptions have to be appended after it.
    subscriptions_ = c_.catalog.observeChanges([this] { scheduleSync(); });
    // Typing searches at once; the toolbar writes one text per keystroke.
    subscriptions_.push_back(c_.state.query.subscribe([this](const std::string&) { syncWithParent(); }));
    subscriptions_.push_back(c_.state.selectedRowIDs.subscribe([this](const std::set<std::string>&) {
        // False only while selectionDidChange is writing the page's value; the outline already
        // shows that selection, so no sync is needed.
        if (!isSyncingSelection_) syncWithParent();
    }));
}

ActionsOutlineCoordinator::~ActionsOutlineCoordinator() = default;

void ActionsOutlineCoordinator::attach(OutlineViewPort* view) {
    view_ = view;
    if (!view_) return;
    // The answer is ignored on purpose: a newly attached view has no rows yet and needs the reload
    // even when the tree is the same as before.
    rebuildTree();
    view_->reload(rootNodes_);
}

ActionsOutlineCoordinator::Inputs ActionsOutlineCoordinator::currentInputs() const {
    // Groups, overrides, aliases and query are copied, so a later call can compare them with what
    // the last build saw. Actions are kept as plain pointers and compared by address and order,
    // not by content.
    Inputs inputs{.actions = {},
                  .groups = c_.catalog.groups(),
                  .overrides = c_.catalog.customizations().overrides().get(),
                  .aliases = c_.catalog.bindings().aliases().get(),
                  .query = c_.state.query.get()};
    const auto& actions = c_.catalog.actions();
    inputs.actions.reserve(actions.size());
    for (const auto& action : actions) inputs.actions.push_back(action.get());
    return inputs;
}

bool ActionsOutlineCoordinator::rebuildTree() {
    auto inputs = currentInputs();
    // The cheap check: equal inputs skip the build altogether. With lastInputs_ empty, as on the
    // first call, the build always runs.
    if (lastInputs_ && *lastInputs_ == inputs) return false;
    bool readPresets = false;
    const OutlineCatalogue catalogue{
        .actions = c_.catalog.actions(),
        .groups = c_.catalog.groups(),
        .customizations = c_.catalog.customizations(),
        .bindings = c_.catalog.bindings(),
        .presetActions =
            [this, &readPresets] {
                // Set only if the builder really asks for the presets, which decides below whether
                // this build may be remembered.
                readPresets = true;
                return c_.catalog.presetActions();
            },
    };
    auto tree = buildOutline(catalogue, c_.state.query.get());
    // The presets are not part of Inputs. Remembering a build that read them would make the next
    // call stop at the first check and miss a changed preset, so none is stored and the next call
    // builds again.
    lastInputs_ = readPresets ? std::nullopt : std::optional(std::move(inputs));
    // Different inputs can still give the same rows. Keeping the old tree then spares the view a
    // reset that would collapse it, and the inputs just stored let the next unchanged call stop
    // earlier.
    if (OutlineNode::treesEqual(tree, rootNodes_)) return false;
    rootNodes_ = std::move(tree);
    return true;
}

// The order matters: reload collapses every row, so expansion follows it, and the selection comes
// last, once the rows it names are in the view.
void ActionsOutlineCoordinator::syncWithParent() {
    if (!view_) return;
    if (rebuildTree()) {
        view_->reload(rootNodes_);
        const bool searching = !core::text::isBlank(c_.state.query.get());
        for (const auto& node : rootNodes_) {
            // Only root rows are considered. A query of two spaces counts as blank, so the
            // remembered ids are expanded; with "mail" every root group is opened, whatever the
            // user had collapsed.
            if (searching ? node->isGroup() : expandedNodeIDs_.contains(node->id)) view_->expand(node->id);
        }
    }
    if (c_.didSync) c_.didSync();
    if (isSyncingSelection_) return;
    const auto& wanted = c_.state.selectedRowIDs.get();
    // Compared first, so a matching selection is left alone. If the page wants {a, b} while the
    // search hides b, the view can report at most {a}, so select runs on each such sync.
    if (view_->selectedRowIDs() != wanted) view_->select(wanted);
}

// The flag is raised around the write because the page's selection may notify its subscribers
// before the setter returns. It holds back the constructor's subscription and turns away a nested
// call to this method.
void ActionsOutlineCoordinator::selectionDidChange(const std::set<std::string>& ids) {
    if (!view_ || isSyncingSelection_) return;
    isSyncingSelection_ = true;
    c_.state.setSelectedRowIDs(ids);
    isSyncingSelection_ = false;
}

void ActionsOutlineCoordinator::open(const OutlineNode& node) const {
    if (c_.onOpenNode) c_.onOpenNode(node);
}

// Made afresh for each question, so the rules see the current rows, groups and query. Without an
// arranging port every group appears to have no members.
OutlineDropPolicy ActionsOutlineCoordinator::dropPolicy() const {
    const auto& catalog = c_.catalog;
    return OutlineDropPolicy({
        .roots = rootNodes_,
        .actions = catalog.actions(),
        .groups = catalog.groups(),
        .isEligibleForGrouping = [&catalog](const std::string& id) { return catalog.isEligibleForGrouping(id); },
        .memberActionIDs =
            [arranging = c_.arranging](const std::string& id) {
                return arranging ? arranging->memberActionIDs(id) : std::vector<std::string>{};
            },
        .query = c_.state.query.get(),
    });
}

std::optional<DropPlan> ActionsOutlineCoordinator::validateDrop(const std::vector<std::string>& dragged,
                                                                OutlineDropTarget proposed) const {
    // acceptDrop relies on this check: a plan exists only when c_.arranging is set, which is why
    // it dereferences the pointer without testing it again.
    if (!c_.arranging) return std::nullopt;
    return dropPolicy().plan(dragged, proposed);
}

bool ActionsOutlineCoordinator::acceptDrop(const std::vector<std::string>& dragged, OutlineDropTarget proposed) {
    // Planned again at the moment of the drop, since the catalogue may have changed after the last
    // validation.
    const auto plan = validateDrop(dragged, proposed);
    if (!plan) return false;
    const auto expand = applyDropPlan(*plan, *c_.arranging);
    if (!expand) return false;
    // Recorded before the sync below, whose expansion loop reads these ids after the reload.
    expandedNodeIDs_.insert(expand->begin(), expand->end());
    // Core has changed already: the tree follows at once, not on the notices' later turn.
    syncWithParent();
    return true;
}

std::vector<OutlineMenuItem> ActionsOutlineCoordinator::contextMenu(const OutlineNode& clicked,
                                                                    const std::vector<const OutlineNode*>& commandRows) const {
    const auto& catalog = c_.catalog;
    auto items = outlineContextMenu(clicked, {
                                                 .groups = catalog.groups(),
                                                 .isEligibleForGrouping =
                                                     [&catalog](const std::string& id) {
                                                         return catalog.isEligibleForGrouping(id);
                                                     },
                                                 .selectedRowIDs = c_.state.selectedRowIDs.get(),
                                                 .commandRows = commandRows,
                                                 .commandsBusy = commandsBusy(),
                                             });
    // What cannot be carried out here is not offered.
    using Command = OutlineMenuItem::Command;
    // Items go when the collaborator that would carry them out is absent. This can leave a
    // separator at an end: without commands, a list of configureGroup, separator, remove shrinks
    // to configureGroup, separator, and the trimming below leaves configureGroup alone.
    std::erase_if(items, [this](const OutlineMenuItem& item) {
        switch (item.command) {
            case Command::ungroup:
            case Command::addToGroup:
            case Command::removeFromGroup: return !c_.arranging;
            case Command::duplicate:
            case Command::remove: return !c_.commands;
            case Command::configureGroup: return !c_.onEditGroup;
            case Command::createGroupFromSelection: return !c_.onCreateGroupFromSelection;
            case Command::separator: return false;
        }
        return false;
    });
    while (!items.empty() && items.front().command == Command::separator) items.erase(items.begin());
    while (!items.empty() && items.back().command == Command::separator) items.pop_back();
    return items;
}

// Cases that break have changed the groups during the call and go on to the sync at the end. Cases
// that return either did nothing, handed over to a page callback, or queued work whose result
// arrives later.
void ActionsOutlineCoordinator::perform(const OutlineMenuItem& item) {
    using Command = OutlineMenuItem::Command;
    switch (item.command) {
        case Command::separator: return;
        case Command::configureGroup:
            if (c_.onEditGroup) c_.onEditGroup(item.groupID);
            return;
        case Command::createGroupFromSelection:
            if (c_.onCreateGroupFromSelection) c_.onCreateGroupFromSelection();
            return;
        case Command::ungroup:
            if (!c_.arranging) return;
            c_.arranging->ungroup(item.groupID);
            break;
        case Command::addToGroup:
            if (!c_.arranging || item.actionID.empty()) return;
            c_.arranging->addToGroup(item.actionID, item.groupID, std::nullopt);
            // Remembered before the closing sync, so the group that received the action is shown
            // open.
            expandedNodeIDs_.insert(item.groupID);
            break;
        case Command::removeFromGroup:
            if (!c_.arranging) return;
            c_.arranging->removeFromGroup(item.actionID, item.groupID);
            break;
        case Command::duplicate: {
            if (!c_.commands || item.actionIDs.empty()) return;
            // The outline follows the copies through Core's notices.
            queue_.enqueueEach(item.actionIDs, [commands = c_.commands](const std::string& id, std::function<void()> finished) {
                // The outcome is not looked at: finished is called for either result, so the queue
                // learns that this id is done. The lambda holds its own share of the commands port
                // for as long as the work is queued.
                ActionDuplicator::duplicate(commands, id, [finished = std::move(finished)](auto) { finished(); });
            });
            return;
        }
        case Command::remove: {
            // Without a way to ask the user, nothing is deleted.
            if (!c_.commands || item.actionIDs.empty() || !c_.confirmDestructive) return;
            const auto confirmation = ActionDeletion::confirmation(item.actionIDs, c_.catalog.actions());
            // The answer may come after this coordinator or the menu item is gone. The ids are
            // therefore copied, and the weak token is tested before queue_ is touched.
            c_.confirmDestructive(confirmation, [this, alive = std::weak_ptr<char>(alive_), ids = item.actionIDs] {
                if (alive.expired()) return;
                queue_.enqueueEach(ids, [commands = c_.commands](const std::string& id, std::function<void()> finished) {
                    ActionDeletion::remove(commands, id, std::move(finished));
                });
            });
            return;
        }
    }
    syncWithParent();
}

void ActionsOutlineCoordinator::scheduleSync() {
    // The notices come before the change lands: the rebuild waits for a later turn, and the
    // notices of one change (the list, then the groups) make one rebuild.
    if (syncPending_) return;
    syncPending_ = true;
    c_.later([this, alive = std::weak_ptr<char>(alive_)] {
        if (alive.expired()) return;
        // Cleared before the sync, so a notice raised during it schedules another turn instead of
        // being swallowed.
        syncPending_ = false;
        syncWithParent();
    });
}

}  // namespace app
