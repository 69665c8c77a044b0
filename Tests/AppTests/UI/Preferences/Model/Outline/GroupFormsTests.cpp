// The group editor's and the new-group page's state over a recording port: what loads, which
// names disable Save, what each kind of group writes, and the new group's texts and title.
#include <gtest/gtest.h>

#include "AppTests/UI/Preferences/Support/OutlineTestSupport.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/GroupForms.hpp"

namespace groupformstest {

using namespace outlinetest;
using Calls = std::vector<std::string>;

/// An action with a settings icon name.
class IconNamedAction final : public core::ConfigurableAction {
  public:
    IconNamedAction(std::string id, std::string iconName) : id_(std::move(id)), iconName_(std::move(iconName)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return "Package Tools"; }
    // Differs from the preference icon name on purpose. No expected value below contains
    // "shippingbox", so a form that took this icon instead would fail.
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("shippingbox"); }
    core::ActionChrome chrome() const override { return core::ActionChrome({.rowStyle = Chrome::RowStyle::actionGroup}); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::ActionResult{core::result::None{}}; }
    std::string preferenceIconName() const override { return iconName_; }

  private:
    std::string id_, iconName_;
};

// Writes "-" for a missing value, so the recorded calls tell it from an empty string, which leaves
// nothing between the spaces.
std::string joined(const std::optional<std::string>& value) { return value ? *value : "-"; }
std::string joined(const std::vector<std::string>& ids) { return core::text::join(ids, ","); }

// The writing methods only append a line to calls and leave the list, the groups and the overrides
// alone. A form opened after a save therefore still loads what the test set up.
class RecordingEditing final : public app::GroupEditingPort {
  public:
    core::ActionList list;
    std::vector<core::ActionGroupDef> groupDefs;
    std::map<std::string, core::ActionOverride> overrides;
    std::map<std::string, std::vector<std::string>> extensionMembers;
    Calls calls;

    const core::ActionList& actions() const override { return list; }
    const std::vector<core::ActionGroupDef>& groups() const override { return groupDefs; }
    std::vector<std::string> memberActionIDs(const std::string& id) const override {
        const auto found = extensionMembers.find(id);
        return found == extensionMembers.end() ? std::vector<std::string>{} : found->second;
    }
    // The method is itself called override, which is allowed because the word is special only
    // after a declarator. An empty result means that nothing is stored for the id.
    std::optional<core::ActionOverride> override(const std::string& id) const override {
        const auto found = overrides.find(id);
        return found == overrides.end() ? std::nullopt : std::optional(found->second);
    }
    void setOverride(const std::string& id, const std::optional<std::string>& title,
                     const std::optional<std::string>& symbol, const std::optional<std::string>& text) override {
        calls.push_back("override " + id + " " + joined(title) + " " + joined(symbol) + " " + joined(text));
    }
    void updateGroup(const std::string& id, const std::string& title, const std::string& icon,
                     const std::vector<std::string>& members) override {
        calls.push_back("update " + id + " " + title + " " + icon + " [" + joined(members) + "]");
    }
    void setExtensionGroupMemberOrder(const std::string& id, const std::vector<std::string>& members) override {
        calls.push_back("order " + id + " [" + joined(members) + "]");
    }
    void ungroup(const std::string& id) override { calls.push_back("ungroup " + id); }
    std::optional<std::string> createGroup(const std::string& title, const std::string& icon,
                                           const std::vector<std::string>& members) override {
        calls.push_back("create " + title + " " + icon + " [" + joined(members) + "]");
        // The same id for each call, whatever is created.
        return "vgroup.00000001";
    }
    // The prefix here and the "table" symbol below mark values that came through the port, so a
    // test can tell them from the action's own title and icon.
    std::string displayTitle(const core::Action& a) const override { return "Shown " + a.title(); }
    core::ActionIcon tableIcon(const core::Action&) const override { return core::ActionIcon::symbol("table"); }
};

struct GroupFormsTest : ::testing::Test {
    RecordingEditing port;
    // Runs before each test on a fresh port, so tests are free to change these values.
    void SetUp() override {
        port.list = {action("a", "A"), action("b", "B"), action("c", "C"), userGroup("vgroup.1", "Case"),
                     std::make_shared<IconNamedAction>("pkg.tools", "hammer")};
        // The icon is left blank so that loading has to fill in "folder".
        port.groupDefs = {{"vgroup.1", "Case", "", {"a", "b"}}};
        // All three parts are set, so a save that changes one and loses another shows up in the
        // recorded call.
        port.overrides["b"] = {.customTitle = "Bee", .customIconSymbol = "star", .customIconText = "B!"};
        port.extensionMembers["pkg.tools"] = {"pkg.tools.x", "pkg.tools.y"};
    }
};

TEST_F(GroupFormsTest, UserGroupLoadsOnceWithFolderForABlankIconAndEveryMembersIcon) {
    app::GroupEditorForm form(port, "vgroup.1");
    EXPECT_TRUE(form.title.empty()) << "nothing is read before the page is shown";
    form.show();
    EXPECT_TRUE(form.isCustomGroup());
    EXPECT_EQ(form.title, "Case");
    EXPECT_EQ(form.iconName, "folder");
    EXPECT_EQ(form.memberIDs, (std::vector<std::string>{"a", "b"}));
    // Each member has an entry: "a", which has no override, gets an empty string and is not left
    // out.
    EXPECT_EQ(form.memberIconOverrides, (std::map<std::string, std::string>{{"a", ""}, {"b", "star"}}));
    form.title = "Edited";
    form.show();
    EXPECT_EQ(form.title, "Edited") << "a later showing keeps the edits";
    EXPECT_STREQ(form.footnote(), "Drag to reorder. Drag actions onto the group in the Actions list to add more.");
}

TEST_F(GroupFormsTest, ExtensionGroupLoadsTheOverrideOrTheActionsOwnTitleAndIcon) {
    struct Case {
        const char* name;
        std::optional<core::ActionOverride> stored;
        std::string iconName;
        std::string title, icon;
    };
    const Case cases[] = {
        {"no override: the title and the preference icon", std::nullopt, "hammer", "Package Tools", "hammer"},
        {"the override wins", core::ActionOverride{.customTitle = "Mine", .customIconSymbol = "bolt"}, "hammer", "Mine", "bolt"},
        {"no icon anywhere: folder", std::nullopt, "", "Package Tools", "folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last entry of the list is the pkg.tools action. It is replaced, and its override
        // erased, so that no case inherits anything from the one before.
        port.list.back() = std::make_shared<IconNamedAction>("pkg.tools", c.iconName);
        port.overrides.erase("pkg.tools");
        if (c.stored) port.overrides["pkg.tools"] = *c.stored;
        app::GroupEditorForm form(port, "pkg.tools");
        form.show();
        EXPECT_FALSE(form.isCustomGroup());
        EXPECT_EQ(form.title, c.title);
        EXPECT_EQ(form.iconName, c.icon);
        EXPECT_EQ(form.memberIDs, (std::vector<std::string>{"pkg.tools.x", "pkg.tools.y"}));
    }
}

TEST_F(GroupFormsTest, SaveIsDisabledForABlankNameAndForAnExtensionGroupWithoutMembers) {
    app::GroupEditorForm user(port, "vgroup.1");
    app::GroupEditorForm extension(port, "pkg.tools");
    user.show();
    extension.show();
    struct Case {
        const char* title;
        bool disabled;
    };
    // Spaces, tabs and the ideographic space U+3000 do not make a name, but a line feed does, so
    // "\n" leaves Save enabled.
    for (const Case c : {Case{"", true}, Case{"  \t ", true}, Case{"\u3000", true}, Case{"\n", false}, Case{" x ", false}}) {
        SCOPED_TRACE(c.title);
        user.title = c.title;
        EXPECT_EQ(user.saveDisabled(), c.disabled);
    }
    user.title = "Case";
    user.remove("a");
    user.remove("b");
    EXPECT_FALSE(user.saveDisabled()) << "a user group may be saved empty";
    user.save();
    // The icon was blank in the definition. The form turned it into "folder" when it loaded, and
    // that is what gets written.
    EXPECT_EQ(port.calls, (Calls{"update vgroup.1 Case folder []"}));

    // The title is still "Package Tools", so the missing members alone disable Save here.
    extension.memberIDs.clear();
    EXPECT_TRUE(extension.saveDisabled());
}

TEST_F(GroupFormsTest, UserGroupSavesTrimmedNameOrderAndOnlyTheChangedMemberIcons) {
    port.groupDefs[0].memberActionIDs = {"a", "b", "c"};
    port.overrides["c"] = {.customIconSymbol = "moon"};
    app::GroupEditorForm form(port, "vgroup.1");
    form.show();
    form.title = "  Case Tools\t";
    form.iconName = "";
    // Takes the id out and puts it back at the given position: a, b, c becomes c, a, b.
    form.move("c", 0);
    form.setMemberIcon("a", "sun");  // new icon
    form.setMemberIcon("b", "");     // cleared: keeps its title and text
    // "c" keeps "moon": no write
    form.save();
    // The group is written first, then the icons that differ from what was loaded. An override is
    // written as a whole, so clearing the icon of "b" must pass its title "Bee" and text "B!"
    // along or they would be lost. The blank group icon is saved as "folder".
    EXPECT_EQ(port.calls, (Calls{"update vgroup.1 Case Tools folder [c,a,b]", "override a - sun -",
                                 "override b Bee - B!"}));
}

TEST_F(GroupFormsTest, ExtensionGroupSaveAlwaysWritesTitleIconAndOrder) {
    app::GroupEditorForm form(port, "pkg.tools");
    form.show();
    form.move("pkg.tools.y", 0);
    form.save();
    // Title and icon were not edited, yet both are written, so the action's own "Package Tools"
    // and "hammer" go out as an override. The "-" is the icon text, which had no stored value.
    EXPECT_EQ(port.calls, (Calls{"override pkg.tools Package Tools hammer -", "order pkg.tools [pkg.tools.y,pkg.tools.x]"}));
}

TEST_F(GroupFormsTest, CancelWritesNothingAndUngroupDropsPendingEdits) {
    {
        app::GroupEditorForm form(port, "vgroup.1");
        form.show();
        form.remove("a");
        form.title = "Gone";
    }  // Cancel: the page goes without saving
    EXPECT_TRUE(port.calls.empty());
    app::GroupEditorForm again(port, "vgroup.1");
    again.show();
    EXPECT_EQ(again.title, "Case");
    EXPECT_EQ(again.memberIDs.size(), 2u);
    again.title = "Pending";
    // Only the ungrouping is recorded: the pending title is not saved first, since the group it
    // belongs to is going away.
    again.ungroup();
    EXPECT_EQ(port.calls, (Calls{"ungroup vgroup.1"}));
}

TEST_F(GroupFormsTest, MemberRowShowsPendingIconThenOwnIconThenTableIcon) {
    app::GroupEditorForm form(port, "vgroup.1");
    form.show();
    using P = app::GroupEditorForm::MemberPresentation;
    EXPECT_EQ(form.presentation("a"), (P{"Shown A", core::ActionIcon::symbol("table")}));
    EXPECT_EQ(form.presentation("b"), (P{"Shown B", core::ActionIcon::symbol("star")}));
    form.setMemberIcon("b", "");
    // A cleared icon is not the same as one never set. "a" has an empty entry from the start and
    // shows the table icon, while "b" loses its stored star and falls back to its own symbol.
    EXPECT_EQ(form.presentation("b"), (P{"Shown B", core::ActionIcon::symbol("bolt.fill")})) << "the action's own icon";
    // A member without an action still gets a row, with its id as the title and no icon.
    EXPECT_EQ(form.presentation("gone"), (P{"gone", std::nullopt}));
}

TEST_F(GroupFormsTest, NewGroupTextsDefaultTitleAndCreate) {
    EXPECT_EQ(app::NewGroupForm::memberCountText(0), "No actions yet. Drag actions into this group in the Actions list.");
    EXPECT_EQ(app::NewGroupForm::memberCountText(1), "1 action will be grouped.");
    EXPECT_EQ(app::NewGroupForm::memberCountText(5), "5 actions will be grouped.");

    // Only "a" and "c" are actions in the list. The other three ids stay in the form and are
    // passed on when the group is created.
    app::NewGroupForm form(port, {"a", "x", "c", "y", "z"});
    EXPECT_EQ(form.members().size(), 2u) << "ids of no action are not shown";
    EXPECT_EQ(form.memberCountText(), "5 actions will be grouped.") << "but they count";

    port.groupDefs = {{"vgroup.1", "New Group", "", {}}, {"vgroup.2", "New Group 2", "", {}}};
    form.show();
    EXPECT_EQ(form.title, "New Group 3");
    // The first free name is taken, not the highest number plus one. With "New Group" and "New
    // Group 2" in use the result is 3, but with only "New Group 3" in use the plain name is free
    // again.
    port.groupDefs = {{"vgroup.3", "New Group 3", "", {}}};
    EXPECT_EQ(form.defaultTitle(), "New Group");

    form.title = "   ";
    form.iconName = "";
    form.create();
    form.title = " Tools ";
    form.create();
    // The two spaces in each line enclose the empty icon name. No "folder" is filled in here,
    // unlike in the editor's save, while the title " Tools " is trimmed.
    EXPECT_EQ(port.calls, (Calls{"create New Group  [a,x,c,y,z]", "create Tools  [a,x,c,y,z]"}))
        << "a blank title gets the default; the icon and the ids go to Core as they are";
}

}  // namespace groupformstest
