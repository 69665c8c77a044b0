/*
 * Decides whether rows dragged in the outline may land at a proposed place, and turns an accepted
 * drop into catalogue calls that are run later. `plan` is the entry: it sets packages' commands
 * apart, then chooses between a reorder inside a package group, joining a user group, a drop onto
 * one row, and a top-level move. Planning only reads the context, so it can be repeated while the
 * pointer moves; `applyDropPlan` is what changes the catalogue. The calls name actions by id, and
 * a move turns ids into positions only when it runs, because earlier calls may have shifted them.
 */
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineDropPolicy.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"
#include "QuorinAction/UI/Preferences/Model/PreferencesPages.hpp"

namespace app {

namespace {

using Chrome = core::ActionChrome;

template <typename Kind>
const Kind* dropKindOf(const OutlineNode& node) {
    return std::get_if<Kind>(&node.kind);
}

/// The first catalogue position of each id, in one walk that stops once all are found: a drop
/// is checked on every pointer move, and each action's id is a copy.
std::vector<std::optional<std::size_t>> dropCataloguePositions(const core::ActionList& actions,
                                                               const std::vector<std::string>& ids) {
    // Sorted, so that each catalogue id costs a few comparisons and no hashing.
    std::vector<std::pair<std::string_view, std::optional<std::size_t>>> positions;
    // The entries are views into `ids`, so the strings there must stay put until the result is
    // built.
    positions.reserve(ids.size());
    for (const auto& id : ids) positions.emplace_back(id, std::nullopt);
    std::sort(positions.begin(), positions.end());
    // Duplicates must go, or `missing` would count an id twice and never reach zero. No position
    // is filled yet, so equal pairs mean equal ids.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    const auto at = [&positions](std::string_view id) {
        const auto found = std::lower_bound(positions.begin(), positions.end(), id,
                                            [](const auto& entry, std::string_view key) { return entry.first < key; });
        return found != positions.end() && found->first == id ? found : positions.end();
    };
    // For ids b, a, b in a catalogue a, b, c, this starts at 2, the walk ends before c is read,
    // and the result is 1, 0, 1.
    auto missing = positions.size();
    for (std::size_t i = 0; i < actions.size() && missing > 0; ++i) {
        const auto found = at(actions[i]->id());
        // An entry already filled is left alone, so the first position wins and `missing` drops
        // once per id.
        if (found == positions.end() || found->second) continue;
        found->second = i;
        --missing;
    }
    std::vector<std::optional<std::size_t>> result;
    result.reserve(ids.size());
    // Each id was put into `positions` above, so the lookup cannot give the end iterator here.
    for (const auto& id : ids) result.push_back(at(id)->second);
    return result;
}

bool listsID(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Compares addresses, not ids, so `row` must be a node of this very tree; an equal row from a
// rebuilt tree is not found.
bool rowHolds(const OutlineNode& node, const OutlineNode& row) {
    if (&node == &row) return true;
    return std::any_of(node.children.begin(), node.children.end(), [&row](const auto& child) { return rowHolds(*child, row); });
}

}  // namespace

bool OutlineDropPolicy::canDrag(const OutlineNode& row, std::string_view query) {
    return core::text::isBlank(query) && !row.isPackageHeader();
}

std::optional<std::string> OutlineDropPolicy::extensionGroupID(const std::string& subActionID) const {
    return extensionGroupIDs({subActionID}).front();
}

std::vector<std::optional<std::string>> OutlineDropPolicy::extensionGroupIDs(const std::vector<std::string>& ids) const {
    std::unordered_map<std::string_view, std::optional<std::string>> groups;
    // Repeated ids share one entry, which keeps `missing` a count of distinct ids. The keys are
    // views into `ids`.
    for (const auto& id : ids) groups.try_emplace(id);
    auto missing = groups.size();
    // A row's id is its action's, read when the tree was built.
    for (std::size_t r = 0; r < c_.roots.size() && missing > 0; ++r) {
        for (const auto& child : c_.roots[r]->children) {
            const auto* sub = dropKindOf<OutlineNode::ExtensionSubAction>(*child);
            if (!sub || !sub->action) continue;
            const auto found = groups.find(child->id);
            // The first row found for an id decides its group; later rows with the same id change
            // nothing.
            if (found == groups.end() || found->second) continue;
            found->second = sub->parentGroupID;
            --missing;
        }
    }
    std::vector<std::optional<std::string>> result;
    result.reserve(ids.size());
    for (const auto& id : ids) result.push_back(groups.at(id));
    return result;
}

// The pointer leads into the context's group list and holds only while that list is unchanged;
// null means that the id names no user group.
const core::ActionGroupDef* OutlineDropPolicy::userGroup(const std::string& id) const {
    const auto found = std::find_if(c_.groups.begin(), c_.groups.end(), [&id](const auto& g) { return g.id == id; });
    return found == c_.groups.end() ? nullptr : &*found;
}

bool OutlineDropPolicy::couldJoinGroup(const std::string& actionID, const core::ActionGroupDef& group) const {
    return joinsGroup(actionID, group, findAction(c_.actions, actionID).get());
}

bool OutlineDropPolicy::joinsGroup(const std::string& actionID, const core::ActionGroupDef& group,
                                   const core::Action* action) const {
    if (actionID == group.id || userGroup(actionID)) return false;
    if (!c_.isEligibleForGrouping(actionID) || listsID(group.memberActionIDs, actionID)) return false;
    // A null action passes: an id that is not in the catalogue is judged by the tests above alone.
    return !action || action->chrome().popupBehavior() != Chrome::PopupBehavior::showSubActions;
}

std::optional<DropOntoOutcome> OutlineDropPolicy::dropOntoOutcome(const std::string& draggedID,
                                                                  const OutlineNode& target) const {
    if (draggedID == target.id || !c_.isEligibleForGrouping(draggedID)) return std::nullopt;
    if (const auto* standalone = dropKindOf<OutlineNode::StandaloneAction>(target)) {
        const auto targetID = standalone->action->id();
        if (!c_.isEligibleForGrouping(targetID)) return std::nullopt;
        return DropOntoOutcome{DropOntoOutcome::MakeGroup{targetID}};
    }
    if (const auto* member = dropKindOf<OutlineNode::GroupMember>(target)) {
        // Member rows can also sit under a row that is no user group, such as the AI presets; the
        // lookup then gives null and nothing can be joined.
        const auto* group = userGroup(member->parentGroupID);
        if (!group || listsID(group->memberActionIDs, draggedID)) return std::nullopt;
        return DropOntoOutcome{DropOntoOutcome::JoinGroup{group->id, member->action->id()}};
    }
    // No outcome does not yet refuse the drop: `plan` goes on to try a move above the top-level
    // row that holds the target.
    return std::nullopt;
}

std::optional<std::size_t> OutlineDropPolicy::rootPosition(const OutlineNode& row) const {
    for (std::size_t i = 0; i < c_.roots.size(); ++i) {
        if (rowHolds(*c_.roots[i], row)) return i;
    }
    return std::nullopt;
}

std::optional<DropPlan> OutlineDropPolicy::plan(const std::vector<std::string>& dragged, OutlineDropTarget proposed) const {
    // Refusing an empty drag here is what allows `front()` below and `front()`-based choices
    // further down.
    if (!core::text::isBlank(c_.query) || dragged.empty()) return std::nullopt;
    const auto& first = dragged.front();

    // A package's commands are reordered inside their own group and go nowhere else.
    auto commandGroups = extensionGroupIDs(dragged);
    // As a set, it has size 1 exactly when all the dragged commands belong to the same group.
    std::set<std::string> packageGroups;
    std::vector<std::string> others;  // no package's commands, in drag order
    for (std::size_t i = 0; i < dragged.size(); ++i) {
        if (commandGroups[i]) {
            packageGroups.insert(std::move(*commandGroups[i]));
        } else {
            others.push_back(dragged[i]);
        }
    }
    if (others.empty()) {
        if (packageGroups.size() != 1 || !proposed.row || proposed.childIndex < 0) return std::nullopt;
        const auto& groupID = *packageGroups.begin();
        if (!dropKindOf<OutlineNode::ExtensionGroup>(*proposed.row) || proposed.row->id != groupID) return std::nullopt;
        const auto members = c_.memberActionIDs(groupID);
        auto order = reordered(members, first, proposed.childIndex);
        // Both gaps beside the moving command leave the order as it was: in a, b, c, moving b to
        // index 1 or 2 gives a, b, c again, so the drop is refused.
        if (order == members) return std::nullopt;
        return DropPlan{proposed, {dropcall::SetMemberOrder{groupID, std::move(order)}}, {groupID}};
    }

    if (!proposed.row) return planTopLevelMove(others, proposed.childIndex);

    if (const auto* custom = dropKindOf<OutlineNode::CustomGroup>(*proposed.row)) {
        // The row carries the definition it was built with; the current one is looked up by id,
        // and the drop is refused if the group is gone.
        const auto* group = userGroup(custom->group.id);
        if (!group) return std::nullopt;
        DropPlan result{proposed, {}, {group->id}};
        const auto positions = dropCataloguePositions(c_.actions, dragged);
        std::ptrdiff_t k = 0;
        for (std::size_t i = 0; i < dragged.size(); ++i) {
            const auto& id = dragged[i];
            const auto* action = positions[i] ? c_.actions[*positions[i]].get() : nullptr;
            if (!joinsGroup(id, *group, action)) continue;
            std::optional<std::ptrdiff_t> index;
            // `k` counts only the accepted ids, so they land side by side. Dropping x, y, z at
            // index 2 when y is already a member adds x at 2 and z at 3. Onto the row itself (-1)
            // the index stays empty and each is appended.
            if (proposed.childIndex >= 0) index = proposed.childIndex + k;
            result.calls.push_back(dropcall::AddToGroup{id, group->id, index});
            ++k;
        }
        if (result.calls.empty()) return std::nullopt;
        return result;
    }

    // Past this point only drops onto a row are left; a gap between the children of any row but a
    // user group is refused.
    if (proposed.childIndex >= 0) return std::nullopt;
    if (const auto outcome = dropOntoOutcome(first, *proposed.row)) return planOnto(*outcome, first, proposed);
    // Onto a row that takes nothing: just above the top-level row that holds it.
    const auto position = rootPosition(*proposed.row);
    if (!position) return std::nullopt;
    return planTopLevelMove(others, static_cast<int>(*position));
}

std::optional<DropPlan> OutlineDropPolicy::planOnto(const DropOntoOutcome& outcome, const std::string& draggedID,
                                                    OutlineDropTarget target) const {
    if (const auto* join = std::get_if<DropOntoOutcome::JoinGroup>(&outcome.value)) {
        const auto* group = userGroup(join->groupID);
        std::optional<std::ptrdiff_t> index;
        if (group) {
            const auto& members = group->memberActionIDs;
            const auto at = std::find(members.begin(), members.end(), join->afterMemberID);
            // One past the member: in a, b, c a drop onto b gives index 2. The dragged id is not
            // in the list, as `dropOntoOutcome` refuses members, so no shift for its removal is
            // needed. If the member is not found, the index stays empty and the action goes to the
            // end.
            if (at != members.end()) index = (at - members.begin()) + 1;
        }
        return DropPlan{target, {dropcall::AddToGroup{draggedID, join->groupID, index}}, {join->groupID}};
    }
    const auto& make = std::get<DropOntoOutcome::MakeGroup>(outcome.value);
    // The target comes before the dragged action in the new group. The expand list is empty
    // because the id exists only once the group is created; `applyDropPlan` adds it then.
    return DropPlan{target, {dropcall::CreateGroup{newGroupTitle(c_.groups), "folder", {make.targetID, draggedID}}}, {}};
}

std::optional<DropPlan> OutlineDropPolicy::planTopLevelMove(const std::vector<std::string>& moving, int childIndex) const {
    if (childIndex < 0 || moving.empty()) return std::nullopt;
    // The target is rewritten to a gap between top-level rows, even when the drop was proposed
    // onto a row.
    DropPlan result{{nullptr, childIndex}, {}, {}};
    for (const auto& id : moving) {
        const auto group = std::find_if(c_.groups.begin(), c_.groups.end(),
                                        [&id](const auto& g) { return listsID(g.memberActionIDs, id); });
        // Leaving the group comes before the move in the call list, so the move reads its
        // positions from the catalogue as the removals left it.
        if (group != c_.groups.end()) result.calls.push_back(dropcall::RemoveFromGroup{id, group->id});
    }
    // A group carries its members.
    std::vector<std::string> carried;
    std::unordered_set<std::string> seen;
    for (const auto& id : moving) {
        // `seen` keeps its own copy of each id, so a member dragged along with its group is
        // carried once: moving g and a, where g holds a and b, gives g, a, b.
        if (seen.insert(id).second) carried.push_back(id);
        for (auto& member : c_.memberActionIDs(id)) {
            if (seen.insert(member).second) carried.push_back(std::move(member));
        }
    }
    // The row below the drop goes last: what is not in the catalogue is left out.
    std::optional<std::string> before;
    // With four top-level rows, index 4 has no row below it, so `before` stays empty and the move
    // goes to the end.
    const bool aboveRow = static_cast<std::size_t>(childIndex) < c_.roots.size();
    if (aboveRow) carried.push_back(c_.roots[static_cast<std::size_t>(childIndex)]->id);
    const auto positions = dropCataloguePositions(c_.actions, carried);
    // A package header's id names no action: the end.
    if (aboveRow) {
        // The last position belongs to the row below, even if its id is also among the carried
        // ones. It is taken off again so that it is not moved itself.
        if (positions.back()) before = std::move(carried.back());
        carried.pop_back();
    }
    std::vector<std::string> present;
    for (std::size_t i = 0; i < carried.size(); ++i) {
        if (positions[i]) present.push_back(std::move(carried[i]));
    }
    if (!present.empty()) result.calls.push_back(dropcall::MoveActions{std::move(present), std::move(before)});
    if (result.calls.empty()) return std::nullopt;
    return result;
}

// The index refers to the list before removal. In a, b, c, d, moving b to 3 first removes it,
// leaving a, c, d; as b stood before the gap, 3 becomes 2 and the result is a, c, b, d. Moving d
// to 1 needs no such step and gives a, d, b, c. An id not in the list leaves it unchanged, which
// `plan` then refuses.
std::vector<std::string> OutlineDropPolicy::reordered(std::vector<std::string> ids, const std::string& moving,
                                                      int childIndex) {
    const auto found = std::find(ids.begin(), ids.end(), moving);
    if (found == ids.end()) return ids;
    // Taken before the erase, which invalidates `found`.
    const auto position = found - ids.begin();
    ids.erase(found);
    auto index = static_cast<std::ptrdiff_t>(childIndex);
    if (position < index) --index;
    index = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(ids.size()));
    ids.insert(ids.begin() + index, moving);
    return ids;
}

std::string OutlineDropPolicy::uniqueGroupTitle(const std::string& base, const std::function<std::string(int)>& numbered,
                                                const std::vector<std::string>& existing) {
    if (!listsID(existing, base)) return base;
    // Counting starts at 2 because the bare title stands for the first. With "New Group" and "New
    // Group 3" taken, the answer is "New Group 2". The loop ends only if `numbered` gives a
    // different title for each number.
    for (int n = 2;; ++n) {
        auto title = numbered(n);
        if (!listsID(existing, title)) return title;
    }
}

std::string OutlineDropPolicy::newGroupTitle(const std::vector<core::ActionGroupDef>& groups) {
    std::vector<std::string> titles;
    titles.reserve(groups.size());
    for (const auto& group : groups) titles.push_back(group.title);
    // Both forms are localised before the comparison, so they are checked against titles as they
    // are stored.
    return uniqueGroupTitle(core::L("New Group"), [](int n) { return localizedWith("New Group %@", std::to_string(n)); },
                            titles);
}

std::optional<std::vector<std::string>> applyDropPlan(const DropPlan& plan, CatalogueArranging& catalogue) {
    auto expand = plan.expand;
    for (const auto& call : plan.calls) {
        if (const auto* order = std::get_if<dropcall::SetMemberOrder>(&call)) {
            catalogue.setExtensionGroupMemberOrder(order->groupID, order->memberIDs);
        } else if (const auto* add = std::get_if<dropcall::AddToGroup>(&call)) {
            catalogue.addToGroup(add->actionID, add->groupID, add->index);
        } else if (const auto* remove = std::get_if<dropcall::RemoveFromGroup>(&call)) {
            catalogue.removeFromGroup(remove->actionID, remove->groupID);
        } else if (const auto* create = std::get_if<dropcall::CreateGroup>(&call)) {
            const auto id = catalogue.createGroup(create->title, create->iconName, create->memberIDs);
            // Ends the run at once: calls already made stay in effect and later ones are not made.
            // The plans built above hold a group creation only as their sole call.
            if (!id) return std::nullopt;
            expand.push_back(*id);
        } else if (const auto* move = std::get_if<dropcall::MoveActions>(&call)) {
            const auto& actions = catalogue.arrangedActions();
            auto ids = move->actionIDs;
            if (move->beforeID) ids.push_back(*move->beforeID);
            const auto positions = dropCataloguePositions(actions, ids);
            // The set sorts the positions, so the drag order is lost here. With a, b, c, d, e,
            // moving d and b before e gives from 1, 3 and to 4; the destination is counted with
            // the moved actions still in place.
            std::set<std::size_t> from;
            for (std::size_t i = 0; i < move->actionIDs.size(); ++i) {
                if (positions[i]) from.insert(*positions[i]);
            }
            // A `beforeID` that has left the catalogue counts as the end.
            const auto to = move->beforeID ? positions.back().value_or(actions.size()) : actions.size();
            if (!from.empty()) catalogue.moveActions(from, to);
        }
    }
    return expand;
}

}  // namespace app
