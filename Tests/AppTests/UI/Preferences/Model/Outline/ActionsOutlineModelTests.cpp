// The Actions page's decisions without a display: the tree in bar order, the search, the
// signatures that spare a reload, the enablement rules, the group candidates, the alias field,
// the contextual list's height, and the coordinator that keeps the outline in step.
#include <gtest/gtest.h>

#include "AppTests/UI/Preferences/Support/OutlineTestSupport.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/ExtensionPackageSwitch.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionsPageRules.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineTreeBuilder.hpp"

namespace {

using namespace outlinetest;
using app::OutlineNode;
using app::OutlineTree;
using Ids = std::vector<std::string>;

// Each test fills the catalogue's list, group definitions and presets, then calls build. Nothing
// is cached between builds, so a test can change one thing and build again to see its effect
// alone.
class OutlineModelTest : public testing::Test {
  protected:
    // Declared before the catalogue, so it is constructed first and destroyed last. Keep this
    // order, so that the queue is there for as long as the catalogue lives.
    core::ScopedMainQueue mainQueue;
    FakeCatalog catalog;

    OutlineTree build(const std::string& query = "") {
        // presetActions is a callback, not a list: presets assigned to the fixture late in a test
        // are still found, because they are read when the builder asks for them.
        return app::buildOutline({.actions = catalog.list,
                                  .groups = catalog.groupDefs,
                                  .customizations = catalog.customizationManager,
                                  .bindings = catalog.bindingStore,
                                  .presetActions = [this] { return catalog.presets; }},
                                 query);
    }

    /// The ids of the root rows with their children: "group[a,b]".
    std::vector<std::string> shape(const OutlineTree& tree) {
        // Only two levels are written, so a grandchild would not show here. A group row without
        // children reads like a plain row, because the brackets are added only when there is a
        // child.
        std::vector<std::string> result;
        for (const auto& node : tree) {
            std::string text = node->id;
            if (!node->children.empty()) {
                text += '[';
                for (std::size_t i = 0; i < node->children.size(); ++i)
                    text += (i > 0 ? "," : "") + node->children[i]->id;
                text += ']';
            }
            result.push_back(text);
        }
        return result;
    }
};

TEST_F(OutlineModelTest, TheTreeFollowsTheBarOrderWithGroupsPackagesAndAIToolsInTheirPlaces) {
    // The order of this list is the bar order. The group's two members, the grouped package's
    // commands and the AI presets are spread around it on purpose, some before and some after the
    // row that should hold them.
    catalog.list = {
        action("builtin.copy", "Copy"),
        userGroup("vgroup.00000001", "Text"),
        action("builtin.upper", "Upper Case"),
        action("builtin.lower", "Lower Case"),
        action("pkg.two.first", "First", packaged("two", "Two Tools")),
        packageGroup("grouped", "grouped"),
        action("grouped.a", "Grouped A", packaged("grouped")),
        action("pkg.two.second", "Second", packaged("two", "Two Tools")),
        action("pkg.one.only", "Only", packaged("one")),
        aiPreset("summarize", "Summarize"),
        aiTools(),
        aiPreset("translate", "Translate"),
        action("pkg.grouped.loose", "Loose", packaged("grouped")),
    };
    // The definition names lower before upper, against the catalogue's order, and ends with an id
    // that no action has. The group row must keep the definition's order and drop "gone".
    catalog.groupDefs = {{"vgroup.00000001", "Text", "folder", {"builtin.lower", "builtin.upper", "gone"}}};
    const auto tree = build();
    // Traced: the pkg.two header comes once, before pkg.two.first, although the grouped row stands
    // between the package's two commands. The loose command belongs to the package "grouped" but
    // its id lacks the "grouped." prefix, and it gets no row. The preset listed before AI Tools
    // still lands under it.
    EXPECT_EQ(shape(tree), (Ids{"builtin.copy", "vgroup.00000001[builtin.lower,builtin.upper]", "pkg.two",
                                "pkg.two.first", "grouped[grouped.a]", "pkg.two.second", "pkg.one.only",
                                "builtin.aiTools[ai.preset.summarize,ai.preset.translate]"}))
        << "members and presets never at the root; one header before a two-action package; none for one action; "
           "a package with its own group shows only through it";
    // Index 2 is the pkg.two row in the shape above. std::get throws when the row is of another
    // kind, so a wrong kind fails the test here too.
    const auto& header = std::get<OutlineNode::PackageHeader>(tree[2]->kind);
    EXPECT_EQ(header.title, "Two Tools");
    EXPECT_FALSE(header.gatedReason);
    // The two kinds of child row differ: a preset under AI Tools is a group member, while a
    // command under its package's group is an extension sub-action.
    EXPECT_TRUE(std::holds_alternative<OutlineNode::GroupMember>(tree[7]->children[0]->kind));
    EXPECT_TRUE(std::holds_alternative<OutlineNode::ExtensionSubAction>(tree[4]->children[0]->kind));

    // Sub-actions named after a group action outside any package show under it alone.
    catalog.list = {packageGroup("builtin.transform", "x"), action("builtin.transform.upper", "UPPERCASE")};
    // This replaces the packaged group just placed at index 0 before anything is built. The new
    // chrome names no package, so the nesting can come only from the id: "builtin.transform.upper"
    // begins with "builtin.transform" and a dot.
    catalog.list[0] = action("builtin.transform", "Transform Case", {.rowStyle = Chrome::RowStyle::actionGroup,
                                                                     .popupBehavior = Chrome::PopupBehavior::showSubActions});
    catalog.groupDefs.clear();
    EXPECT_EQ(shape(build()), (Ids{"builtin.transform[builtin.transform.upper]"}));

    // A header before a package's first action that is not a member; a group without its action, none.
    catalog.list = {action("p.a", "A", packaged("p")), action("p.b", "B", packaged("p")), action("p.c", "C", packaged("p"))};
    // The group has a definition but no action in the list, so it gets no row, and its member p.a
    // leaves the root all the same. The header therefore stands before p.b, the first command
    // still shown.
    catalog.groupDefs = {{"vgroup.00000002", "Lost", "folder", {"p.a"}}};
    EXPECT_EQ(shape(build()), (Ids{"pkg.p", "p.b", "p.c"}));

    // Without a preset action in the catalogue, AI Tools lists the stored presets.
    catalog.list = {aiTools()};
    catalog.groupDefs.clear();
    // The list now holds AI Tools alone, with no preset beside it, which is what makes the builder
    // turn to the callback.
    catalog.presets = {aiPreset("fix", "Fix Grammar")};
    EXPECT_EQ(shape(build()), (Ids{"builtin.aiTools[ai.preset.fix]"}));
    catalog.list.clear();
    EXPECT_TRUE(build().empty());
}

// Each query is matched without regard to case or surrounding blanks: "TOOLS" finds "Case Tools"
// and " upper " finds "Upper Case".
TEST_F(OutlineModelTest, SearchKeepsWhatMatchesAndAGroupWhoseTitleMatchesKeepsAllItsMembers) {
    catalog.list = {
        userGroup("vgroup.00000001", "Case Tools"),
        action("builtin.upper", "Upper Case"),
        action("builtin.title", "Title", {}, {"capitalize"}),
        action("builtin.search", "Search"),
        packageGroup("ext", "ext"),
        action("ext.one", "Translate", packaged("ext")),
        action("ext.two", "Spell", packaged("ext")),
        action("p.a", "Alpha", packaged("p")),
        action("p.b", "Beta", packaged("p")),
    };
    catalog.groupDefs = {{"vgroup.00000001", "Case Tools", "folder", {"builtin.upper", "builtin.title"}}};
    // The alias lives in the binding store, not in the action, so it must be stored before the
    // cases run. None of the titles or keywords written above contains a "g", so the alias case
    // can be met only through this entry. The ids that do contain one, such as vgroup.00000001,
    // stay out of its result, which shows that ids are not searched.
    ASSERT_TRUE(std::holds_alternative<core::AliasSetResult::Accepted>(catalog.bindingStore.setAlias("g", "builtin.search").value));
    struct Case {
        const char* name;
        std::string query;
        Ids expected;
    };
    const Case cases[] = {
        {"blank is no search", " \n ", {"vgroup.00000001[builtin.upper,builtin.title]", "builtin.search", "ext[ext.one,ext.two]", "pkg.p", "p.a", "p.b"}},
        {"group title keeps all members", "TOOLS", {"vgroup.00000001[builtin.upper,builtin.title]"}},
        {"a member keeps only itself", " upper ", {"vgroup.00000001[builtin.upper]"}},
        {"a keyword", "capital", {"vgroup.00000001[builtin.title]"}},
        {"an alias", "g", {"builtin.search"}},
        {"one command keeps its group", "spell", {"ext[ext.two]"}},
        {"the package group's title keeps all commands", "ext", {"ext[ext.one,ext.two]"}},
        {"a header shows for any matching action of its package", "beta", {"pkg.p", "p.b"}},
        {"nothing", "zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(build(c.query)), c.expected);
        // The tree and the empty-list placeholder are worked out by separate calls from the same
        // catalogue. This keeps them in step: for every query here, hasNoMatches is true exactly
        // when the expected tree has no rows.
        EXPECT_EQ(app::CustomizePage::hasNoMatches(c.query, catalog.list, catalog.groupDefs, catalog.customizationManager,
                                                   catalog.bindingStore),
                  c.expected.empty());
    }
    // A group's title alone is a match for the placeholder too, even with no member.
    catalog.groupDefs.push_back({"vgroup.00000003", "Empty Shelf", "folder", {}});
    // This group has a definition but neither members nor an action in the list. Its title is
    // enough for hasNoMatches to answer false.
    EXPECT_FALSE(app::CustomizePage::hasNoMatches("shelf", catalog.list, catalog.groupDefs, catalog.customizationManager,
                                                  catalog.bindingStore));
    // An empty catalogue with a real query also counts as having no matches.
    EXPECT_TRUE(app::CustomizePage::hasNoMatches("x", {}, {}, catalog.customizationManager, catalog.bindingStore));
}

TEST_F(OutlineModelTest, SignaturesChangeWithWhatTheRowsShowAndNeverWithTheEnabledState) {
    const core::ExtensionOption option{.identifier = "lang", .label = "Language", .defaultValue = "en"};
    catalog.list = {userGroup("vgroup.00000001", "Text"), action("builtin.upper", "Upper Case"),
                    packageGroup("ext", "ext"), action("ext.one", "One", packaged("ext"), {}, {option})};
    catalog.groupDefs = {{"vgroup.00000001", "Text", "folder", {"builtin.upper"}}};
    // Every later build is compared with this one tree. Each change must therefore be undone
    // before the next is tried, or an inequality could come from the earlier change and prove
    // nothing about the new one.
    const auto before = build();
    EXPECT_TRUE(OutlineNode::treesEqual(before, build())) << "the same catalogue";
    // The disabled ids go straight into the settings store. Rows that differ only in being on or
    // off compare as equal, so flipping a switch does not force the outline to reload.
    catalog.memory.store.set(core::SettingKeys::disabledActionIDs(), std::set<std::string>{"builtin.upper"});
    EXPECT_TRUE(OutlineNode::treesEqual(before, build())) << "switching off is no change";

    catalog.customizationManager.setOverride("builtin.upper", "UPPER", std::nullopt, std::nullopt);
    EXPECT_FALSE(OutlineNode::treesEqual(before, build())) << "a rename";
    catalog.customizationManager.resetOverride("builtin.upper");
    // An assertion rather than an expectation: if the reset left any trace of the rename, the
    // checks that follow would be meaningless.
    ASSERT_TRUE(OutlineNode::treesEqual(before, build()));
    catalog.groupDefs[0].iconName = "star";
    EXPECT_FALSE(OutlineNode::treesEqual(before, build())) << "a group's symbol";
    catalog.groupDefs[0].iconName = "folder";
    // A copy, so that the identifier and the label stay as they were and only the default differs,
    // "de" against "en".
    auto changed = option;
    changed.defaultValue = "de";
    catalog.list[3] = action("ext.one", "One", packaged("ext"), {}, {changed});
    EXPECT_FALSE(OutlineNode::treesEqual(before, build())) << "an option's default";
}

TEST_F(OutlineModelTest, EachKindOfActionKeepsItsEnabledStateWhereItLives) {
    FakeSet disabledActions, disabledPackages;
    FakePackages packages;
    app::AIServiceManager ai(catalog.memory.store);
    const app::ActionEnablement::Services services{ai, packages};
    // All bindings made here read and write the same two sets, so every step starts from what the
    // steps before it left behind. Ids in these sets are the ones switched off: get is true when
    // the id is absent.
    const auto bind = [&](const core::ActionPtr& a) {
        return app::ActionEnablement::binding(a, disabledActions.binding(), disabledPackages.binding(), services);
    };

    // A plain action: only the disabled action ids.
    auto plain = bind(action("builtin.upper"));
    EXPECT_TRUE(plain.get());
    plain.set(false);
    EXPECT_EQ(disabledActions.ids, (std::set<std::string>{"builtin.upper"}));
    EXPECT_FALSE(plain.get());
    plain.set(true);
    EXPECT_TRUE(disabledActions.ids.empty());
    // The write count is checked, not only the contents: a plain action must not touch the package
    // set at all.
    EXPECT_EQ(disabledPackages.writes, 0);

    // An extension command: off is the command alone; on with its package off enables the package.
    auto command = bind(action("p.cmd", "Cmd", packaged("p")));
    // The set changes after the binding was made, and get still sees it: a binding reads the
    // current state on each call and keeps no copy.
    disabledPackages.ids = {"p"};
    EXPECT_FALSE(command.get()) << "its package is off";
    disabledActions.ids = {"p.cmd"};
    // Runs while the package is being enabled. By then both the command's id and the package's id
    // must have left their sets, so that whatever reacts to the enabling finds the command on.
    packages.onEnabled = [&] {
        EXPECT_TRUE(disabledActions.ids.empty() && disabledPackages.ids.empty()) << "both removed before enabling";
    };
    command.set(true);
    // The question comes first and the enabling only after approval. Switching on one command thus
    // turns on its whole package, which is why the user is asked.
    EXPECT_EQ(packages.calls, (Ids{"confirm p", "enable p"}));
    EXPECT_TRUE(command.get());
    command.set(false);
    EXPECT_EQ(disabledActions.ids, (std::set<std::string>{"p.cmd"}));
    EXPECT_TRUE(disabledPackages.ids.empty()) << "the package stays on";
    // Only the command's own id is in the way this time, so it is removed without a question and
    // the two calls recorded earlier remain the only ones.
    command.set(true);
    EXPECT_EQ(packages.calls.size(), 2u) << "a package that is on needs no enabling";
    // The hook expects the set of disabled actions to be empty. That no longer holds when the
    // package is enabled near the end, with a preset's id still in the set, so the hook is removed
    // here.
    packages.onEnabled = nullptr;

    // A gated package's placeholder reads off, does nothing when switched off, and asks first.
    auto placeholder = bind(gated("g", {core::ExtensionGateReason::NotEnabled{}}));
    EXPECT_FALSE(placeholder.get());
    const int writes = disabledActions.writes + disabledPackages.writes;
    placeholder.set(false);
    EXPECT_EQ(disabledActions.writes + disabledPackages.writes, writes);
    // With approval refused, the call list ends at the question: the package id stays in its set
    // and no enabling follows. The missing lock reason below means that the switch stays usable
    // and the user may try again.
    packages.approve = false;
    disabledPackages.ids = {"g"};
    placeholder.set(true);
    EXPECT_EQ(packages.calls.back(), "confirm g");
    EXPECT_EQ(disabledPackages.ids, (std::set<std::string>{"g"})) << "refused: nothing written";
    EXPECT_FALSE(placeholder.lockReason);
    EXPECT_TRUE(bind(gated("n", {core::ExtensionGateReason::NeedsNewerApp{"9.0"}})).lockReason)
        << "a package that needs a newer application cannot be switched";

    // AI presets ignore the disabled set; AI Tools is the AI master switch.
    disabledActions.ids = {"ai.preset.proofread"};
    auto preset = bind(aiPreset("proofread", "Proofread"));
    ASSERT_TRUE(ai.presetForActionID("ai.preset.proofread"));
    EXPECT_TRUE(preset.get());
    preset.set(false);
    EXPECT_FALSE(ai.presetForActionID("ai.preset.proofread")->isEnabled);
    // A preset that the manager does not know reads off.
    EXPECT_FALSE(bind(aiPreset("gone", "Gone")).get());
    auto master = bind(action("builtin.aiTools", "AI", {.source = Chrome::Source::ai(), .launchesAI = true}));
    EXPECT_TRUE(master.get());
    master.set(false);
    EXPECT_FALSE(ai.isAIEnabled());
    // The set is just as it was before the preset and the master switch were turned off, so both
    // wrote to the AI service manager and not here.
    EXPECT_EQ(disabledActions.ids, (std::set<std::string>{"ai.preset.proofread"}));

    // The package switch: off revokes at once, on asks first; a gated package reads off.
    packages.approve = true;
    disabledPackages.ids.clear();
    // Same port and set as for a command, but addressed by package id. No question precedes
    // "disable p", and the id joins the set in the same call.
    auto package = app::ActionEnablement::packageBinding("p", std::nullopt, disabledPackages.binding(), services);
    package.set(false);
    EXPECT_EQ(packages.calls.back(), "disable p");
    EXPECT_EQ(disabledPackages.ids, (std::set<std::string>{"p"}));
    package.set(true);
    EXPECT_EQ(packages.calls.back(), "enable p");
    EXPECT_TRUE(disabledPackages.ids.empty());
    // The set is empty at this point, so it alone would say on. The gate reason takes precedence
    // over it.
    EXPECT_FALSE(app::ActionEnablement::packageBinding("p", core::ExtensionGateReason{core::ExtensionGateReason::Revoked{}},
                                                       disabledPackages.binding(), services)
                     .get());
}

TEST_F(OutlineModelTest, EnablingAPackageNamesItsCommandsTrustsWhatWasShownAndAnnouncesOnce) {
    class Trust final : public app::PackageTrustPort {
      public:
        std::vector<std::string> calls;
        Outcome outcome = Outcome::enabled;
        // Always the same digest, so the "d1" in the recorded call shows that the value obtained
        // from the port is handed back to it when trust is given.
        std::optional<std::string> digest(const std::string&) const override { return "d1"; }
        // The port answers through the callback before returning. That is why the test can check
        // calls, notices and the announcement directly after confirming, without draining a queue.
        void enable(const std::string& id, const std::string& digest, std::function<void(Outcome)> done) override {
            calls.push_back("enable " + id + " " + digest);
            done(outcome);
        }
        void disable(const std::string& id, std::function<void()> done) override {
            calls.push_back("disable " + id);
            done();
        }
        void uninstall(const std::string& actionID, std::function<void(std::optional<std::string>)> done) override {
            calls.push_back("uninstall " + actionID);
            // Removal always fails here, so that the failure notice can be checked.
            done(std::string("No such extension"));
        }
    } trust;
    app::SettingsRouter router;
    app::NotificationHub hub;
    int announced = 0;
    const auto observed = hub.extensionsDidChange.observe([&](const auto&) { ++announced; });
    catalog.list = {action("p.a", "Alpha", packaged("p", "Pack")), action("p.b", "Beta", packaged("p", "Pack"))};
    app::ExtensionPackageSwitch packages(router, hub, trust, [this] { return catalog.list; });

    bool approved = false;
    // Asking changes nothing by itself: enable only puts up a notice, and the callback waits for
    // the answer. The title takes the package's name, and the message lists the titles of its
    // commands.
    packages.enable("p", [&] { approved = true; });
    ASSERT_TRUE(router.notice().get());
    EXPECT_EQ(router.notice().get()->title, "Enable and trust \u201cPack\u201d?");
    EXPECT_NE(router.notice().get()->message.find("Alpha, Beta"), std::string::npos);
    EXPECT_FALSE(approved);
    router.dismissNotice();
    EXPECT_TRUE(trust.calls.empty()) << "dismissed: nothing trusted";

    // The dismissed request is gone for good, so the package has to be requested again. Confirming
    // then runs the callback, trusts the package once and announces once.
    packages.enable("p", [&] { approved = true; });
    router.confirmNotice();
    EXPECT_TRUE(approved);
    EXPECT_EQ(trust.calls, (Ids{"enable p d1"}));
    EXPECT_EQ(announced, 1);

    // Confirming closes one notice but leads to another: when the port reports that the package
    // has changed, the user sees a failure instead of a silent return.
    trust.outcome = app::PackageTrustPort::Outcome::changedSinceReview;
    packages.enable("p", [] {});
    router.confirmNotice();
    ASSERT_TRUE(router.notice().get());
    EXPECT_EQ(router.notice().get()->title, "Enable Failed");

    // The caller names a package while the port wants an action id, so the switch looks up the
    // first command of that package in the catalogue, here p.a.
    packages.uninstall("p");
    EXPECT_EQ(trust.calls.back(), "uninstall p.a") << "the package's first command";
    ASSERT_TRUE(router.notice().get());
    EXPECT_EQ(router.notice().get()->title, "Remove Failed");
    EXPECT_EQ(router.notice().get()->message, "Velloq could not remove extension: No such extension");
}

TEST_F(OutlineModelTest, GroupCandidatesAliasDraftsAndTheContextualListHeight) {
    catalog.list = {action("eligible.b"), action("member"), action("eligible.a"), action("nogroup")};
    catalog.groupDefs = {{"vgroup.00000001", "G", "folder", {"member"}}};
    const auto eligible = [](const std::string& id) { return id != "nogroup"; };
    // The selection names eligible.a before eligible.b, the catalogue the other way round, and the
    // catalogue wins. "pkg.p" is a header and no action, "member" already sits in a group, and
    // "nogroup" is turned down by the predicate.
    EXPECT_EQ(app::CustomizePage::groupCandidates({"pkg.p", "member", "eligible.a", "nogroup", "eligible.b"}, catalog.list,
                                                  catalog.groupDefs, eligible),
              (Ids{"eligible.b", "eligible.a"}))
        << "catalogue order; headers, members and ineligible rows drop out";
    EXPECT_TRUE(app::CustomizePage::groupCandidates({}, catalog.list, catalog.groupDefs, eligible).empty());

    app::AliasDraft other(catalog.bindingStore, "other");
    // An edit is stored at once, with no separate save. The result is empty when the text was
    // accepted and a message when it was refused.
    ASSERT_EQ(other.edit("taken"), std::nullopt);
    app::AliasDraft draft(catalog.bindingStore, "mail.action");
    EXPECT_EQ(draft.text(), "");
    // What is stored is trimmed and in lower case, "mail", while the field keeps " Mail ", so the
    // text does not change under the user's cursor.
    EXPECT_EQ(draft.edit(" Mail "), std::nullopt);
    EXPECT_EQ(draft.text(), " Mail ") << "the field keeps what was typed";
    EXPECT_EQ(catalog.bindingStore.alias("mail.action"), "mail");
    EXPECT_EQ(draft.edit("two words"), std::string(app::AliasDraft::invalidMessage));
    EXPECT_EQ(draft.edit("taken"), std::string(app::AliasDraft::collisionMessage));
    EXPECT_EQ(catalog.bindingStore.alias("mail.action"), "mail") << "a refused text keeps the old alias";
    EXPECT_EQ(draft.edit("caf\u00e9"), std::nullopt) << "accented letters are letters";
    // Clearing the field is a valid edit that removes the alias, not a refused one.
    EXPECT_EQ(draft.edit(""), std::nullopt);
    EXPECT_EQ(catalog.bindingStore.alias("mail.action"), std::nullopt);
    EXPECT_EQ(app::AliasDraft(catalog.bindingStore, "other").text(), "taken") << "a new field shows the stored alias";

    // Each row takes 32, with room for at least one row and never more than 240. So 0 gives 32, 7
    // gives 7 x 32 = 224, and 8 would give 256 but is held at 240.
    for (const auto& [count, height] : std::vector<std::pair<std::size_t, double>>{{0, 32}, {1, 32}, {3, 96}, {7, 224}, {8, 240}, {20, 240}})
        EXPECT_EQ(app::ContextualActionsList::listHeight(count), height) << count;
    Ids contextual;
    for (const auto& a : app::ContextualActionsList::eligible({action("builtin.calculate"), action("builtin.copy"), action("builtin.define")}))
        contextual.push_back(a->id());
    EXPECT_EQ(contextual, (Ids{"builtin.calculate", "builtin.define"}));
    // The set holds the ids that are switched off, so switching on removes "a" and switching off
    // adds it. Other ids are carried over untouched, even when they match nothing.
    EXPECT_EQ(app::ContextualActionsList::switched({"stale", "a"}, "a", true), (std::set<std::string>{"stale"}));
    EXPECT_EQ(app::ContextualActionsList::switched({"stale"}, "a", false), (std::set<std::string>{"a", "stale"}));
}

/// The outline as the coordinator sees it, recording what it was asked.
class FakeOutline final : public app::OutlineViewPort {
  public:
    int reloads = 0;
    OutlineTree shown;
    std::vector<std::string> expanded;
    std::set<std::string> selection;
    void reload(const OutlineTree& tree) override {
        ++reloads;
        shown = tree;
        // A reload forgets what was expanded. After one, this list therefore holds only what the
        // coordinator has asked for again.
        expanded.clear();
    }
    void expand(const std::string& id) override { expanded.push_back(id); }
    std::set<std::string> selectedRowIDs() const override { return selection; }
    // Stores the ids and does not call the coordinator back, so a selection set from the state
    // ends here.
    void select(const std::set<std::string>& ids) override { selection = ids; }
};

TEST_F(OutlineModelTest, TheCoordinatorRebuildsOnceALaterTurnReloadsOnlyRealChangesAndKeepsExpansion) {
    catalog.list = {userGroup("vgroup.00000001", "Text"), action("builtin.upper", "Upper Case"), action("builtin.copy", "Copy"),
                    userGroup("vgroup.00000002", "More"), action("builtin.lower", "Lower")};
    catalog.groupDefs = {{"vgroup.00000001", "Text", "folder", {"builtin.upper"}},
                         {"vgroup.00000002", "More", "folder", {"builtin.lower"}}};
    app::OwnedActionsPageState state;
    std::vector<std::string> opened;
    app::ActionsOutlineCoordinator coordinator({.catalog = catalog,
                                                .state = state.state,
                                                .later = [](std::function<void()> task) { core::MainQueue::post(std::move(task)); },
                                                .onOpenNode = [&](const OutlineNode& node) { opened.push_back(node.id); }});
    FakeOutline view;
    // Attaching fills the view at once, without waiting for the queue.
    coordinator.attach(&view);
    ASSERT_EQ(view.reloads, 1);
    // Tells the coordinator what the user opened. It has to remember this itself, since each
    // reload clears the view's expansion.
    coordinator.didExpand("vgroup.00000001");

    // Notices come before the change: nothing happens inside them; two notices, one rebuild.
    catalog.change([&] { catalog.customizationManager.setOverride("builtin.copy", "Copy Text", std::nullopt, std::nullopt); });
    catalog.change([] {});
    EXPECT_EQ(view.reloads, 1);
    mainQueue.drain();
    EXPECT_EQ(view.reloads, 2) << "one reload for the rename";
    EXPECT_EQ(view.expanded, (Ids{"vgroup.00000001"})) << "what the user expanded stays expanded";

    // The rebuild does run on the drain, but the new tree compares equal to the shown one, so the
    // view keeps its rows and its expansion.
    catalog.change([&] { catalog.memory.store.set(core::SettingKeys::disabledActionIDs(), std::set<std::string>{"builtin.copy"}); });
    mainQueue.drain();
    EXPECT_EQ(view.reloads, 2) << "a switch is no reload";

    state.query.set("  ");
    EXPECT_EQ(view.reloads, 2) << "a blank search is no search";
    // A query takes effect at once, with no drain. "er" is found in "Upper Case" and in "Lower",
    // so each group stays for its one member. The second group is expanded although the user never
    // opened it, and clearing the query goes back to the user's own expansion.
    state.query.set("er");
    EXPECT_EQ(view.expanded, (Ids{"vgroup.00000001", "vgroup.00000002"})) << "searching expands every group";
    state.query.set("");
    EXPECT_EQ(view.expanded, (Ids{"vgroup.00000001"}));

    // Selection both ways, without echo.
    coordinator.selectionDidChange({"builtin.copy", "vgroup.00000002"});
    EXPECT_EQ(state.selectedRowIDs.get(), (std::set<std::string>{"builtin.copy", "vgroup.00000002"}));
    state.selectedRowIDs.set({"vgroup.00000001"});
    EXPECT_EQ(view.selection, (std::set<std::string>{"vgroup.00000001"}));

    // The query has been cleared, so the first root row is again the first group.
    coordinator.open(*view.shown[0]);
    EXPECT_EQ(opened, (Ids{"vgroup.00000001"}));
    const int reloads = view.reloads;
    // The rename that follows is a real change and would reload an attached view, so the unchanged
    // count shows the detaching at work. The view is also declared after the coordinator and
    // destroyed before it, so it should not stay attached to the end.
    coordinator.attach(nullptr);
    catalog.change([&] { catalog.customizationManager.setOverride("builtin.copy", "Again", std::nullopt, std::nullopt); });
    mainQueue.drain();
    EXPECT_EQ(view.reloads, reloads) << "a detached outline is left alone";
}

}  // namespace
