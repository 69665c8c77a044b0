// The outline's drop rules as tables over one small catalogue: what may be dropped where, the
// retargets, Core's calls in order and the groups left expanded; then the calls made.
#include <gtest/gtest.h>

#include "AppTests/UI/Preferences/Support/OutlineTestSupport.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineContextMenu.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineDropPolicy.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineTreeBuilder.hpp"

namespace droptest {

using namespace outlinetest;
using app::DropPlan;
using app::OutlineDropTarget;
using Ids = std::vector<std::string>;
namespace call = app::dropcall;

// Searches depth first, testing a row before its children, so the first match in display order
// wins. The pointer returned is still owned by the tree; nullptr means that neither these rows nor
// their descendants carry the id.
const app::OutlineNode* findRow(const app::OutlineTree& rows, const std::string& id) {
    for (const auto& row : rows) {
        if (row->id == id) return row.get();
        if (const auto* found = findRow(row->children, id)) return found;
    }
    return nullptr;
}

// Holds one catalogue and the outline built from it. Each call to plan() makes a new policy from
// the current fields, so a test may edit the catalogue's groups or the query between two plans.
// The rows are a snapshot, though: they change only when rebuild() runs.
class OutlineDropPolicyTest : public testing::Test {
  protected:
    // Declared first, so it is constructed before the catalogue and the tree and destroyed after
    // them.
    core::ScopedMainQueue mainQueue;
    FakeCatalog catalog;
    app::OutlineTree tree;
    std::string query;

    OutlineDropPolicyTest() {
        // The list is flat: the members of a group follow the group's own entry and nothing here
        // nests them. No entry is called "pkg.two", yet the tests find a row with that id; it is
        // the header the outline builder makes for the package "two". The package "grouped" has an
        // entry of its own, which lets tests tell the two forms apart.
        catalog.list = {
            action("builtin.upper", "Upper Case"),
            action("builtin.lower", "Lower Case"),
            userGroup("vgroup.00000001", "Text"),
            action("m1"),
            action("m2"),
            action("m3"),
            action("builtin.copy", "Copy"),
            userGroup("vgroup.00000002", "Other"),
            action("o1"),
            packageGroup("grouped", "grouped"),
            action("grouped.a", "A", packaged("grouped")),
            action("grouped.b", "B", packaged("grouped")),
            action("grouped.c", "C", packaged("grouped")),
            action("grouped.d", "D", packaged("grouped")),
            action("pkg.two.first", "First", packaged("two")),
            action("pkg.two.second", "Second", packaged("two")),
            action("builtin.last", "Last"),
        };
        // Membership lives here, not in the flat list. The order matters as well: a later test
        // edits the second group through groupDefs[1].
        catalog.groupDefs = {{"vgroup.00000001", "Text", "folder", {"m1", "m2", "m3"}},
                             {"vgroup.00000002", "Other", "folder", {"o1"}}};
        // The commands of "grouped" are listed along with the groups, so none of them may join a
        // user group. The commands of package "two" are left out of this set.
        catalog.ineligible = {"vgroup.00000001", "vgroup.00000002", "grouped", "grouped.a", "grouped.b",
                              "grouped.c", "grouped.d"};
        rebuild();
    }

    // Replaces the tree, so pointers taken earlier from row() must not be used afterwards. The
    // fixture's query is not passed on; it reaches only the policy, so a test can set a search and
    // still find each row in place.
    void rebuild() {
        tree = app::buildOutline({.actions = catalog.list,
                                  .groups = catalog.groupDefs,
                                  .customizations = catalog.customizationManager,
                                  .bindings = catalog.bindingStore},
                                 "");
    }

    // The two callbacks capture the fixture by pointer and look things up when they are called, so
    // the policy must not outlive the test that asked for it.
    app::OutlineDropPolicy policy() const {
        return app::OutlineDropPolicy({
            .roots = tree,
            .actions = catalog.list,
            .groups = catalog.groupDefs,
            .isEligibleForGrouping = [this](const std::string& id) { return catalog.isEligibleForGrouping(id); },
            .memberActionIDs =
                [this](const std::string& id) {
                    for (const auto& g : catalog.groupDefs)
                        if (g.id == id) return g.memberActionIDs;
                    // An id without a group definition is taken as a package, whose commands are
                    // found by prefix. The added dot matters: "grouped" yields grouped.a to
                    // grouped.d in catalogue order, but not the entry "grouped" itself.
                    Ids named;
                    for (const auto& a : catalog.list)
                        if (a->id().starts_with(id + ".")) named.push_back(a->id());
                    return named;
                },
            .query = query,
        });
    }

    // An index of -1 means the row itself. An index of 0 or more, as into() passes, is a gap
    // between the row's children: 0 lies above the first child and 1 between the first and the
    // second. With a null row the same numbers count gaps between top-level rows.
    OutlineDropTarget onto(const std::string& id) const { return {row(id), -1}; }
    OutlineDropTarget into(const std::string& id, int index) const { return {row(id), index}; }
    // The check is not fatal, so an unknown id is reported and nullptr still comes back. Such a
    // target would read as the top level, which is why the id is printed here, where the mistake
    // is made.
    const app::OutlineNode* row(const std::string& id) const {
        const auto* found = findRow(tree, id);
        EXPECT_TRUE(found) << id;
        return found;
    }
    // Looks at top-level rows only; a member's id fails the test and gives -1. Asking the tree for
    // the position keeps the expectations valid when the catalogue gains a row further up.
    int rootIndex(const std::string& id) const {
        for (std::size_t i = 0; i < tree.size(); ++i)
            if (tree[i]->id == id) return static_cast<int>(i);
        ADD_FAILURE() << id;
        return -1;
    }
    // No value means that the drop is refused, which is different from a plan with an empty list
    // of calls.
    std::optional<DropPlan> plan(const Ids& dragged, OutlineDropTarget target) const {
        return policy().plan(dragged, target);
    }
};

TEST_F(OutlineDropPolicyTest, AnActionDroppedOntoAStandaloneActionMakesANewExpandedGroupOfTheTwo) {
    const auto made = plan({"builtin.lower", "builtin.copy"}, onto("builtin.upper"));
    ASSERT_TRUE(made);
    // The extra parentheses around the expected vector are needed: the preprocessor would
    // otherwise split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(made->calls, (std::vector<app::DropCall>{call::CreateGroup{"New Group", "folder", {"builtin.upper", "builtin.lower"}}}))
        << "the target first, then only the first dragged action";

    // Titles are compared with the group definitions, so no rebuild is needed. With "New Group"
    // and "New Group 3" taken, the first free number is 2; once 2 is taken as well, the search
    // passes 3 and stops at 4.
    catalog.groupDefs.push_back({"vgroup.00000003", "New Group", "folder", {}});
    catalog.groupDefs.push_back({"vgroup.00000004", "New Group 3", "folder", {}});
    EXPECT_EQ(std::get<call::CreateGroup>(plan({"builtin.lower"}, onto("builtin.upper"))->calls.at(0)).title, "New Group 2");
    catalog.groupDefs.push_back({"vgroup.00000005", "New Group 2", "folder", {}});
    EXPECT_EQ(std::get<call::CreateGroup>(plan({"builtin.lower"}, onto("builtin.upper"))->calls.at(0)).title, "New Group 4");
}

TEST_F(OutlineDropPolicyTest, ActionsDroppedIntoAUserGroupAppendOrInsertInDragOrder) {
    // Dropping on the group's own row gives no position, so each call leaves the index empty and
    // Core appends. One call is made per action, in drag order.
    const auto appended = plan({"builtin.upper", "m2", "builtin.lower", "builtin.copy"}, onto("vgroup.00000001"));
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->calls, (std::vector<app::DropCall>{call::AddToGroup{"builtin.upper", "vgroup.00000001", {}},
                                                           call::AddToGroup{"builtin.lower", "vgroup.00000001", {}},
                                                           call::AddToGroup{"builtin.copy", "vgroup.00000001", {}}}))
        << "a member already in the group is left out";
    EXPECT_EQ(appended->expand, (Ids{"vgroup.00000001"}));

    // The index rises by one per action. Were all three inserted at 1, each would push the
    // previous one down and the drag order would come out reversed; 1, 2, 3 gives m1, upper,
    // lower, copy, m2, m3.
    const auto inserted = plan({"builtin.upper", "builtin.lower", "builtin.copy"}, into("vgroup.00000001", 1));
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->calls, (std::vector<app::DropCall>{call::AddToGroup{"builtin.upper", "vgroup.00000001", 1},
                                                           call::AddToGroup{"builtin.lower", "vgroup.00000001", 2},
                                                           call::AddToGroup{"builtin.copy", "vgroup.00000001", 3}}));

    // m2 is at position 1, hence index 2. o1 belongs to the other group, but the plan holds no
    // separate removal from it.
    EXPECT_EQ(plan({"o1"}, onto("m2"))->calls, (std::vector<app::DropCall>{call::AddToGroup{"o1", "vgroup.00000001", 2}}))
        << "onto a member: joins right after it";
}

TEST_F(OutlineDropPolicyTest, RefusedDrops) {
    // Each case must give no plan at all. For the two cases that change nothing, grouped.b is at
    // position 1: gap 1 is directly above it and gap 2 directly below it, so both would leave the
    // order as it was.
    const struct {
        const char* what;
        Ids dragged;
        OutlineDropTarget target;
    } cases[] = {
        {"a group onto a group", {"vgroup.00000002"}, onto("vgroup.00000001")},
        {"a group between a group's members", {"vgroup.00000002"}, into("vgroup.00000001", 0)},
        {"a member onto its own group", {"m1"}, onto("vgroup.00000001")},
        {"a member between its group's members", {"m3"}, into("vgroup.00000001", 0)},
        {"a command onto an action", {"grouped.a"}, onto("builtin.upper")},
        {"a command into a user group", {"grouped.a"}, onto("vgroup.00000001")},
        {"a command between top-level rows", {"grouped.a"}, {nullptr, 0}},
        {"a command to a place that changes nothing", {"grouped.b"}, into("grouped", 1)},
        {"the same, just below itself", {"grouped.b"}, into("grouped", 2)},
        {"an action between a package's commands", {"builtin.upper"}, into("grouped", 1)},
        {"onto the outline as a whole", {"builtin.upper"}, {nullptr, -1}},
        {"nothing dragged", {}, {nullptr, 0}},
    };
    for (const auto& c : cases) EXPECT_FALSE(plan(c.dragged, c.target)) << c.what;

    // The spaces around the word do not matter; what is left after trimming makes this a search,
    // and then even drops accepted in other tests are refused.
    query = "  case ";
    EXPECT_FALSE(plan({"builtin.lower"}, onto("builtin.upper"))) << "while searching";
    EXPECT_FALSE(plan({"builtin.lower"}, {nullptr, 0})) << "while searching";
    EXPECT_FALSE(app::OutlineDropPolicy::canDrag(*row("builtin.lower"), query));
    // The query is blank from here on, so the refusal for the header below comes from the kind of
    // row and not from a search.
    query = " \n";
    EXPECT_TRUE(app::OutlineDropPolicy::canDrag(*row("builtin.lower"), query)) << "a blank query is no search";
    EXPECT_FALSE(app::OutlineDropPolicy::canDrag(*row("pkg.two"), query)) << "a header is never dragged";
}

TEST_F(OutlineDropPolicyTest, APackagesCommandsAreReorderedInsideTheirGroupOnly) {
    // The index is a gap counted while the moving row is still in place. Moving grouped.a from 0
    // to gap 2 takes it out first, so the gap becomes 1 and the result is b, a, c, d. Moving up
    // needs no such correction: grouped.c to gap 1 lands at 1. An index past the end, such as 9,
    // means the end.
    const struct {
        std::string moving;
        int index;
        Ids order;
    } cases[] = {
        {"grouped.a", 2, {"grouped.b", "grouped.a", "grouped.c", "grouped.d"}},
        {"grouped.c", 1, {"grouped.a", "grouped.c", "grouped.b", "grouped.d"}},
        {"grouped.d", 0, {"grouped.d", "grouped.a", "grouped.b", "grouped.c"}},
        {"grouped.a", 9, {"grouped.b", "grouped.c", "grouped.d", "grouped.a"}},
    };
    for (const auto& c : cases) {
        // grouped.b is dragged along in each case and is never the first id, so an order in which
        // it had moved too would fail the comparison.
        const auto reordered = plan({c.moving, "grouped.b"}, into("grouped", c.index));
        ASSERT_TRUE(reordered) << c.moving;
        EXPECT_EQ(reordered->calls, (std::vector<app::DropCall>{call::SetMemberOrder{"grouped", c.order}}))
            << c.moving << " to " << c.index << ": only the first dragged command moves";
        EXPECT_EQ(reordered->expand, (Ids{"grouped"}));
    }
}

TEST_F(OutlineDropPolicyTest, DropsOntoRowsThatTakeNothingLandAboveTheirTopLevelRow) {
    // The same gesture made an action from outside join the group. Here both rows are already
    // members of one group, so the drop is retargeted to the gap above that group's top-level row.
    const auto out = plan({"m2"}, onto("m3"));
    ASSERT_TRUE(out) << "a member onto another member of its group leaves the group";
    EXPECT_EQ(out->target, (OutlineDropTarget{nullptr, rootIndex("vgroup.00000001")}));
    // The removal comes before the move, so that m2 is no longer a member when it is placed above
    // the group.
    EXPECT_EQ(out->calls, (std::vector<app::DropCall>{call::RemoveFromGroup{"m2", "vgroup.00000001"},
                                                      call::MoveActions{{"m2"}, "vgroup.00000001"}}));

    // Pairs the row aimed at with the top-level row above which the drop must land. For grouped.c
    // that is its parent, since a user action cannot sit among a package's commands. The last pair
    // drops an action on itself, which must not make a group of one action twice.
    const std::pair<const char*, const char*> aimedAndHolder[] = {
        {"pkg.two", "pkg.two"}, {"grouped", "grouped"}, {"grouped.c", "grouped"}, {"builtin.lower", "builtin.lower"}};
    for (const auto& [aimed, holder] : aimedAndHolder) {
        const auto above = plan({"builtin.lower"}, onto(aimed));
        ASSERT_TRUE(above) << aimed;
        EXPECT_EQ(above->target, (OutlineDropTarget{nullptr, rootIndex(holder)})) << aimed;
    }
}

TEST_F(OutlineDropPolicyTest, TopLevelMovesLeaveGroupsCarryMembersAndEndBelowTheLastRowOrAboveAHeader) {
    // Gap 0 is above builtin.upper, so that id becomes the anchor of the move. The catalogue is
    // flat, so o1 has to be named along with its group or it would be left at the old place.
    const auto carried = plan({"vgroup.00000002"}, {nullptr, 0});
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->calls, (std::vector<app::DropCall>{call::MoveActions{{"vgroup.00000002", "o1"}, "builtin.upper"}}))
        << "a group carries its members";
    // o1 is now dragged in its own right as well as carried by its group. It therefore leaves the
    // group first, and then appears once in the move. "switched.off" has no entry in the catalogue
    // list, so it cannot be moved.
    catalog.groupDefs[1].memberActionIDs = {"switched.off", "o1"};
    EXPECT_EQ(plan({"vgroup.00000002", "o1"}, {nullptr, 0})->calls,
              (std::vector<app::DropCall>{call::RemoveFromGroup{"o1", "vgroup.00000002"},
                                          call::MoveActions{{"vgroup.00000002", "o1"}, "builtin.upper"}}))
        << "each once, and a member that is not loaded stays behind";
    catalog.groupDefs[1].memberActionIDs = {"o1"};

    // The row below this gap is builtin.copy, which is itself being dragged. It still serves as
    // the anchor, because the anchor only marks a place in the list.
    const auto left = plan({"m1", "builtin.copy", "grouped.a"}, {nullptr, rootIndex("builtin.copy")});
    ASSERT_TRUE(left);
    EXPECT_EQ(left->calls, (std::vector<app::DropCall>{call::RemoveFromGroup{"m1", "vgroup.00000001"},
                                                       call::MoveActions{{"m1", "builtin.copy"}, "builtin.copy"}}))
        << "a member leaves its group; a command of a package stays where it is";

    const auto aboveHeader = plan({"builtin.upper"}, {nullptr, rootIndex("pkg.two")});
    ASSERT_TRUE(aboveHeader);
    EXPECT_EQ(aboveHeader->calls, (std::vector<app::DropCall>{call::MoveActions{{"builtin.upper"}, std::nullopt}}))
        << "a header names no action: the end";
    // The gap after the last row has no row below it, so there is no anchor either, and the move
    // goes to the end just as it does above a header.
    EXPECT_EQ(plan({"builtin.upper"}, {nullptr, static_cast<int>(tree.size())})->calls,
              (std::vector<app::DropCall>{call::MoveActions{{"builtin.upper"}, std::nullopt}}));
}

// Checks the two static helpers directly. "a" to gap 3 becomes position 2 once "a" is taken out,
// giving b, c, a, d; "b" at position 1 to gap 2 stays where it is. An id not in the list returns
// the list unchanged.
TEST(OutlineDropArithmeticTest, ReorderingCountsTheMovingRowAndTitlesCountFromTwo) {
    const Ids abcd = {"a", "b", "c", "d"};
    EXPECT_EQ(app::OutlineDropPolicy::reordered(abcd, "a", 3), (Ids{"b", "c", "a", "d"}));
    EXPECT_EQ(app::OutlineDropPolicy::reordered(abcd, "d", 0), (Ids{"d", "a", "b", "c"}));
    EXPECT_EQ(app::OutlineDropPolicy::reordered(abcd, "b", 2), abcd);
    EXPECT_EQ(app::OutlineDropPolicy::reordered(abcd, "x", 0), abcd);
    EXPECT_EQ(app::OutlineDropPolicy::reordered(abcd, "a", -4), abcd);

    // The numbered form is supplied by the caller, and the helper picks the number. The plain
    // title is tried first, so a taken "G 2" alone does not matter; numbering starts at 2 only
    // when "G" itself is taken.
    const auto numbered = [](int n) { return "G " + std::to_string(n); };
    EXPECT_EQ(app::OutlineDropPolicy::uniqueGroupTitle("G", numbered, {}), "G");
    EXPECT_EQ(app::OutlineDropPolicy::uniqueGroupTitle("G", numbered, {"G", "G 2"}), "G 3");
    EXPECT_EQ(app::OutlineDropPolicy::uniqueGroupTitle("G", numbered, {"G 2"}), "G");
    EXPECT_EQ(app::OutlineDropPolicy::uniqueGroupTitle("G", numbered, {"g"}), "G") << "case counts";
}

/// A menu as "Title[detail]" lines; a separator is "-".
Ids menuText(const std::vector<app::OutlineMenuItem>& items) {
    Ids lines;
    for (const auto& item : items) {
        // Recognised by its command, not its title, and written without the other details.
        if (item.command == app::OutlineMenuItem::Command::separator) {
            lines.push_back("-");
            continue;
        }
        // The parts are joined by spaces in a fixed order: title, action ids, submenu titles each
        // marked with ">", shortcut, and "disabled" at the end. An entry can read "Delete
        // grouped.b custom.a disabled".
        std::string line = item.title;
        for (const auto& id : item.actionIDs) line += " " + id;
        for (const auto& entry : item.submenu) line += " >" + entry.title;
        if (!item.shortcut.empty()) line += " (" + item.shortcut + ")";
        if (!item.enabled) line += " disabled";
        lines.push_back(line);
    }
    return lines;
}

TEST_F(OutlineDropPolicyTest, TheContextMenuConcernsTheClickedRowThenDuplicatesAndDeletesTheSelection) {
    // Adds one action that the user made, so that something outside a package can be duplicated
    // and deleted, and makes builtin.copy impossible to group. The rebuild has to come before the
    // first row() call, since it replaces the rows.
    catalog.list.push_back(action("custom.a", "Mine", {.source = Chrome::Source::custom()}));
    catalog.ineligible.insert("builtin.copy");
    rebuild();
    std::set<std::string> selected;
    std::vector<const app::OutlineNode*> rows;
    bool busy = false;
    // Captures by reference, so each call sees the current selection, command rows and busy flag.
    // The selected ids decide whether a group can be made from the selection; the command rows
    // decide what is duplicated or deleted.
    const auto menu = [&](const std::string& id) {
        return menuText(app::outlineContextMenu(*row(id), {.groups = catalog.groupDefs,
                                                           .isEligibleForGrouping = [this](const std::string& a) {
                                                               return catalog.isEligibleForGrouping(a);
                                                           },
                                                           .selectedRowIDs = selected,
                                                           .commandRows = rows,
                                                           .commandsBusy = busy}));
    };

    rows = {row("vgroup.00000001")};
    EXPECT_EQ(menu("vgroup.00000001"), (Ids{"Configure Group…", "-", "Ungroup"})) << "a group is never deleted here";
    rows = {row("builtin.copy")};
    EXPECT_EQ(menu("builtin.copy"), Ids{}) << "a lone built-in that cannot be grouped";
    rows = {row("pkg.two")};
    EXPECT_EQ(menu("pkg.two"), Ids{}) << "a header alone";
    rows = {row("m1")};
    EXPECT_EQ(menu("m1"), (Ids{"Remove from Group"})) << "a built-in member: nothing to duplicate or delete";

    rows = {row("builtin.upper")};
    EXPECT_EQ(menu("builtin.upper"), (Ids{"Add to Group >Text >Other"}));
    // Four rows are selected, but the built-in and the group drop out of Duplicate and Delete. The
    // ids left follow the order of the command rows, grouped.b before custom.a; the sorted set of
    // selected ids would give the reverse.
    selected = {"builtin.upper", "custom.a", "vgroup.00000001", "grouped.b"};
    rows = {row("builtin.upper"), row("vgroup.00000001"), row("grouped.b"), row("custom.a")};
    EXPECT_EQ(menu("builtin.upper"), (Ids{"Add to Group >Text >Other", "Create Group from Selection…", "-",
                                          "Duplicate grouped.b custom.a (Ctrl+D)", "Delete grouped.b custom.a"}));
    // Busy entries stay in the menu and are only disabled. With no row section above them there is
    // no separator either.
    busy = true;
    EXPECT_EQ(menu("grouped.b"), (Ids{"Duplicate grouped.b custom.a (Ctrl+D) disabled", "Delete grouped.b custom.a disabled"}))
        << "while a command runs; a command row has no row section";
    selected = {"custom.a", "builtin.lower"};
    busy = false;
    rows = {row("custom.a")};
    EXPECT_EQ(menu("builtin.upper"), (Ids{"Add to Group >Text >Other", "-", "Duplicate custom.a (Ctrl+D)", "Delete custom.a"}))
        << "grouping the selection only when the clicked row is part of it";
    catalog.groupDefs.clear();
    EXPECT_EQ(menu("custom.a"), (Ids{"Create Group from Selection…", "-", "Duplicate custom.a (Ctrl+D)", "Delete custom.a"}))
        << "no group to add to";
}

/// Core's side of a drop, recording each call; the catalogue shrinks as the test says.
class RecordingArranging final : public app::CatalogueArranging {
  public:
    // Handed out by reference, so a test that assigns a new list changes what the next lookup
    // sees. The recorder's own methods only log and never rearrange it.
    core::ActionList list;
    Ids calls;
    // Returned by each createGroup call; a test clears it to play a Core that made no group.
    std::optional<std::string> createdID = "vgroup.0000000a";
    // Runs inside the removal, after it is logged, so a test can change the list between two calls
    // of one plan.
    std::function<void()> onRemove;

    const core::ActionList& arrangedActions() const override { return list; }
    std::vector<std::string> memberActionIDs(const std::string&) const override { return {}; }
    void setExtensionGroupMemberOrder(const std::string& g, const std::vector<std::string>&) override {
        calls.push_back("order " + g);
    }
    void addToGroup(const std::string& a, const std::string& g, std::optional<std::ptrdiff_t> i) override {
        calls.push_back("add " + a + " " + g + (i ? " " + std::to_string(*i) : ""));
    }
    void removeFromGroup(const std::string& a, const std::string& g) override {
        calls.push_back("remove " + a + " " + g);
        if (onRemove) onRemove();
    }
    std::optional<std::string> createGroup(const std::string& t, const std::string&, const std::vector<std::string>&) override {
        calls.push_back("create " + t);
        return createdID;
    }
    // The positions come in a set, so they are logged in ascending order whatever the order of the
    // dragged ids.
    bool moveActions(const std::set<std::size_t>& from, std::size_t to) override {
        std::string text = "move";
        for (const auto p : from) text += " " + std::to_string(p);
        calls.push_back(text + " to " + std::to_string(to));
        return true;
    }
    void ungroup(const std::string& g) override { calls.push_back("ungroup " + g); }
};

TEST(DropPlanTest, CallsAreMadeInOrderWithPositionsReadWhenTheMoveIsMade) {
    RecordingArranging core;
    core.list = {action("a"), action("g"), action("m"), action("b")};
    // Before the removal m is at position 2, afterwards at 1. The expected "move 1 to 0" can
    // therefore come only from a lookup made after the removal. "gone" is in neither list and is
    // passed over.
    core.onRemove = [&] { core.list = {action("a"), action("m"), action("g"), action("b")}; };
    const DropPlan leaving{{nullptr, 0}, {call::RemoveFromGroup{"m", "g"}, call::MoveActions{{"m", "gone"}, "a"}}, {}};
    // An empty list is success with nothing to expand; a failed drop has no value at all.
    EXPECT_EQ(app::applyDropPlan(leaving, core), Ids{});
    EXPECT_EQ(core.calls, (Ids{"remove m g", "move 1 to 0"})) << "the catalogue as it is after the removal";

    core.calls.clear();
    // The plan cannot name the new group, as its id exists only once Core has made it. It is added
    // after the ids the plan already asked to expand.
    const DropPlan making{{}, {call::CreateGroup{"New Group", "folder", {"a", "b"}}}, {"x"}};
    EXPECT_EQ(app::applyDropPlan(making, core), (Ids{"x", "vgroup.0000000a"})) << "the new group shows expanded";
    core.createdID.reset();
    EXPECT_FALSE(app::applyDropPlan(making, core)) << "Core made no group: the drop failed";

    // The list is still the one the removal left: a, m, g, b. So b is at 3, and the end is 4, the
    // size of the list.
    core.calls.clear();
    EXPECT_EQ(app::applyDropPlan({{}, {call::MoveActions{{"b"}, std::nullopt}}, {}}, core), Ids{});
    EXPECT_EQ(core.calls, (Ids{"move 3 to 4"})) << "no row below: the end";
}

}  // namespace droptest
