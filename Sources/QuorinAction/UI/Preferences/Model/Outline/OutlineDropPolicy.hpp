#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionGroupDef.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineNode.hpp"

namespace app {

/// The private drag type of the outline's rows: one record holding every dragged id, in row
/// order, as a JSON array of strings.
inline constexpr std::string_view kActionDragType = "com.velloq.action-id";

/// Where a drop lands: onto a row (child index -1), between the children of a row (0 and
/// above), or between the top-level rows (no row).
struct OutlineDropTarget {
    const OutlineNode* row = nullptr;
    int childIndex = -1;
    bool operator==(const OutlineDropTarget&) const = default;
};

/// What dropping one action onto a row does.
struct DropOntoOutcome {
    /// A new user group of the target action and the dragged one.
    struct MakeGroup {
        std::string targetID;
        bool operator==(const MakeGroup&) const = default;
    };
    /// The dragged action joins the group right after the member.
    struct JoinGroup {
        std::string groupID;
        std::string afterMemberID;
        bool operator==(const JoinGroup&) const = default;
    };
    std::variant<MakeGroup, JoinGroup> value;
    bool operator==(const DropOntoOutcome&) const = default;
};

/// The calls of a drop into Core's coordinator, in the order they are made.
namespace dropcall {
struct SetMemberOrder {
    std::string groupID;
    std::vector<std::string> memberIDs;
    bool operator==(const SetMemberOrder&) const = default;
};
struct AddToGroup {
    std::string actionID;
    std::string groupID;
    std::optional<std::ptrdiff_t> index;  // none: at the end
    bool operator==(const AddToGroup&) const = default;
};
struct RemoveFromGroup {
    std::string actionID;
    std::string groupID;
    bool operator==(const RemoveFromGroup&) const = default;
};
/// The created group's id is expanded.
struct CreateGroup {
    std::string title;
    std::string iconName;
    std::vector<std::string> memberIDs;
    bool operator==(const CreateGroup&) const = default;
};
/// Moves the actions (in their catalogue order) before the action `beforeID`, or to the end.
/// The positions are read when the call is made, after the calls before it.
struct MoveActions {
    std::vector<std::string> actionIDs;
    std::optional<std::string> beforeID;
    bool operator==(const MoveActions&) const = default;
};
}  // namespace dropcall
using DropCall = std::variant<dropcall::SetMemberOrder, dropcall::AddToGroup, dropcall::RemoveFromGroup,
                              dropcall::CreateGroup, dropcall::MoveActions>;

/// A drop that may happen: where it lands after any retarget, Core's calls, and the groups that
/// show expanded afterwards.
struct DropPlan {
    OutlineDropTarget target;
    std::vector<DropCall> calls;
    std::vector<std::string> expand;
    bool operator==(const DropPlan&) const = default;
};

/// What the drop rules read: the outline's rows as shown and Core's catalogue as it is now.
struct OutlineDropContext {
    const OutlineTree& roots;
    const core::ActionList& actions;
    const std::vector<core::ActionGroupDef>& groups;
    std::function<bool(const std::string&)> isEligibleForGrouping;
    std::function<std::vector<std::string>(const std::string&)> memberActionIDs;
    std::string_view query;
};

/// The outline's drag and drop rules. One function answers both whether a drop may happen and
/// what it does, so the two never disagree: a drop that would change nothing is refused.
class OutlineDropPolicy final {
  public:
    explicit OutlineDropPolicy(OutlineDropContext context) : c_(std::move(context)) {}

    /// Every row but a package header, and none while searching.
    static bool canDrag(const OutlineNode& row, std::string_view query);

    /// The package group that shows the action as one of its commands (children of top-level
    /// rows only).
    std::optional<std::string> extensionGroupID(const std::string& subActionID) const;
    /// The same for each id, in one walk over the tree.
    std::vector<std::optional<std::string>> extensionGroupIDs(const std::vector<std::string>& ids) const;
    /// Not the group itself, no group, eligible, not yet a member, and no action that opens
    /// its own sub-actions.
    bool couldJoinGroup(const std::string& actionID, const core::ActionGroupDef& group) const;
    std::optional<DropOntoOutcome> dropOntoOutcome(const std::string& draggedID, const OutlineNode& target) const;
    /// The drop of `dragged` (in drag order) at `proposed`; none when it is refused.
    std::optional<DropPlan> plan(const std::vector<std::string>& dragged, OutlineDropTarget proposed) const;

    /// The list with `moving` moved to `childIndex`, which counts the moving id itself.
    static std::vector<std::string> reordered(std::vector<std::string> ids, const std::string& moving, int childIndex);
    /// `base` unless taken, else the first of numbered(2), numbered(3), ... not taken.
    static std::string uniqueGroupTitle(const std::string& base, const std::function<std::string(int)>& numbered,
                                        const std::vector<std::string>& existing);
    /// "New Group", "New Group 2", ...: the first title no user group has.
    static std::string newGroupTitle(const std::vector<core::ActionGroupDef>& groups);

  private:
    const core::ActionGroupDef* userGroup(const std::string& id) const;
    /// `couldJoinGroup` with the catalogue's action already found (none when it is not there).
    bool joinsGroup(const std::string& actionID, const core::ActionGroupDef& group, const core::Action* action) const;
    std::optional<DropPlan> planOnto(const DropOntoOutcome& outcome, const std::string& draggedID,
                                     OutlineDropTarget target) const;
    /// `moving` holds no package's commands.
    std::optional<DropPlan> planTopLevelMove(const std::vector<std::string>& moving, int childIndex) const;
    /// The top-level row that holds `row` (itself when it is one).
    std::optional<std::size_t> rootPosition(const OutlineNode& row) const;

    OutlineDropContext c_;
};

/// Core's catalogue changes that arranging the outline makes (`CoreActionsCatalog` in the
/// application). Main thread.
class CatalogueArranging {
  public:
    virtual ~CatalogueArranging() = default;
    virtual const core::ActionList& arrangedActions() const = 0;
    virtual std::vector<std::string> memberActionIDs(const std::string& groupID) const = 0;
    virtual void setExtensionGroupMemberOrder(const std::string& groupID, const std::vector<std::string>& memberIDs) = 0;
    virtual void addToGroup(const std::string& actionID, const std::string& groupID,
                            std::optional<std::ptrdiff_t> index) = 0;
    virtual void removeFromGroup(const std::string& actionID, const std::string& groupID) = 0;
    virtual std::optional<std::string> createGroup(const std::string& title, const std::string& iconName,
                                                   const std::vector<std::string>& memberIDs) = 0;
    virtual bool moveActions(const std::set<std::size_t>& from, std::size_t to) = 0;
    virtual void ungroup(const std::string& groupID) = 0;
};

/// Makes the plan's calls in order and answers the groups to expand (a created group's id
/// included); none when Core made no group.
std::optional<std::vector<std::string>> applyDropPlan(const DropPlan& plan, CatalogueArranging& catalogue);

}  // namespace app
