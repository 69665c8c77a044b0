#include "QuorinAction/UI/Preferences/Controllers/Pages/ActionsOutlineCoordinator.hpp"

#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineTreeBuilder.hpp"

namespace app {

ActionsOutlineCoordinator::ActionsOutlineCoordinator(Collaborators collaborators) : c_(std::move(collaborators)) {
    subscriptions_ = c_.catalog.observeChanges([this] { scheduleSync(); });
    // Typing searches at once; the toolbar writes one text per keystroke.
    subscriptions_.push_back(c_.state.query.subscribe([this](const std::string&) { syncWithParent(); }));
    subscriptions_.push_back(c_.state.selectedRowIDs.subscribe([this](const std::set<std::string>&) {
        if (!isSyncingSelection_) syncWithParent();
    }));
}

ActionsOutlineCoordinator::~ActionsOutlineCoordinator() = default;

void ActionsOutlineCoordinator::attach(OutlineViewPort* view) {
    view_ = view;
    if (!view_) return;
    rebuildTree();
    view_->reload(rootNodes_);
}

ActionsOutlineCoordinator::Inputs ActionsOutlineCoordinator::currentInputs() const {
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
    if (lastInputs_ && *lastInputs_ == inputs) return false;
    bool readPresets = false;
    const OutlineCatalogue catalogue{
        .actions = c_.catalog.actions(),
        .groups = c_.catalog.groups(),
        .customizations = c_.catalog.customizations(),
        .bindings = c_.catalog.bindings(),
        .presetActions =
            [this, &readPresets] {
                readPresets = true;
                return c_.catalog.presetActions();
            },
    };
    auto tree = buildOutline(catalogue, c_.state.query.get());
    lastInputs_ = readPresets ? std::nullopt : std::optional(std::move(inputs));
    if (OutlineNode::treesEqual(tree, rootNodes_)) return false;
    rootNodes_ = std::move(tree);
    return true;
}

void ActionsOutlineCoordinator::syncWithParent() {
    if (!view_) return;
    if (rebuildTree()) {
        view_->reload(rootNodes_);
        const bool searching = !core::text::isBlank(c_.state.query.get());
        for (const auto& node : rootNodes_) {
            if (searching ? node->isGroup() : expandedNodeIDs_.contains(node->id)) view_->expand(node->id);
        }
    }
    if (c_.didSync) c_.didSync();
    if (isSyncingSelection_) return;
    const auto& wanted = c_.state.selectedRowIDs.get();
    if (view_->selectedRowIDs() != wanted) view_->select(wanted);
}

void ActionsOutlineCoordinator::selectionDidChange(const std::set<std::string>& ids) {
    if (!view_ || isSyncingSelection_) return;
    isSyncingSelection_ = true;
    c_.state.setSelectedRowIDs(ids);
    isSyncingSelection_ = false;
}

void ActionsOutlineCoordinator::open(const OutlineNode& node) const {
    if (c_.onOpenNode) c_.onOpenNode(node);
}

void ActionsOutlineCoordinator::scheduleSync() {
    // The notices come before the change lands: the rebuild waits for a later turn, and the
    // notices of one change (the list, then the groups) make one rebuild.
    if (syncPending_) return;
    syncPending_ = true;
    c_.later([this, alive = std::weak_ptr<char>(alive_)] {
        if (alive.expired()) return;
        syncPending_ = false;
        syncWithParent();
    });
}

}  // namespace app
