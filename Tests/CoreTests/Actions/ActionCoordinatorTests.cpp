/*
 * Drives ActionCoordinator through a fixture that wires it to a settings store, registry, rule
 * engine, customizations and bindings, with fakes for the extension loader and process runner.
 * Tests register actions, create or load groups and custom actions, then compare the coordinator's
 * own lists with the stored settings and with the row order from actions(). Groups written
 * straight to the store need loadGroupDefs or loadInitialState before the coordinator is asked
 * about them. Extension loading finishes on the main queue, so tests that start a load drain that
 * queue before they check its outcome.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "Core/Actions/ActionCoordinator.hpp"
#include "Core/Actions/CustomGroupAction.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/UUID.hpp"
#include "CoreTests/Actions/CatalogTestSupport.hpp"
#include "Support/FakeProcessRunner.hpp"

using core::ActionGroupDef;
using core::ActionList;
using core::SettingKeys;
using testsupport::aiPreset;
using testsupport::builtinAction;
using testsupport::customAction;
using testsupport::extensionAction;
using testsupport::extensionGroup;
using testsupport::idsOf;
using Ids = std::vector<std::string>;
using Groups = std::vector<ActionGroupDef>;

namespace {

/// Loads a list the test sets, on the main queue, as the real manager does after its read.
class FakeExtensionManager final : public core::ExtensionManaging {
  public:
    // What the next load delivers. A test swaps it between loads to make packages appear or
    // vanish; it is read when the queued task runs, not when loadExtensions is called.
    ActionList packageActions;
    ActionList loaded;
    RegisterHook onRegister;
    UnregisterHook onUnregister;
    std::vector<std::filesystem::path> loadedFolders;

    void setOnRegister(RegisterHook hook) override { onRegister = std::move(hook); }
    void setOnUnregister(UnregisterHook hook) override { onUnregister = std::move(hook); }
    // The folder is recorded at once, but the hooks and the completion wait until the main queue
    // is drained. With pkg.one loaded and packageActions holding pkg.two, the task calls
    // onUnregister for pkg.one, then onRegister with pkg.two, then the completion. The task
    // captures this, so the fake must outlive it.
    void loadExtensions(const std::filesystem::path& folder, std::function<void()> completion) override {
        loadedFolders.push_back(folder);
        core::MainQueue::post([this, completion = std::move(completion)] {
            const auto fresh = idsOf(packageActions);
            for (const auto& old : loaded)
                if (std::find(fresh.begin(), fresh.end(), old->id()) == fresh.end() && onUnregister)
                    onUnregister(old->id());
            // Replaced only after the loop above, which still walks the old list while it calls
            // the hook.
            loaded = packageActions;
            if (onRegister) onRegister(loaded);
            // Runs last, so a test that waits for the completion sees the catalogue with both
            // hooks already applied.
            completion();
        });
    }
};

// Members are built in declaration order and destroyed in reverse. The coordinator is handed the
// objects above it and its lambdas read builtins and uuids, so it has to stay the last member, and
// environment has to stay first because store refers into it.
class ActionCoordinatorTest : public testing::Test {
  protected:
    testsupport::CatalogEnvironment environment;
    core::SettingsStore& store = environment.store;
    core::ActionRegistry registry{store, testsupport::kCustomIcons,
                                  [](const core::Action&) { return false; }};
    core::RuleEngine ruleEngine;
    FakeExtensionManager extensions;
    core::ActionCustomizationManager customizations{store, testsupport::kCustomIcons};
    testsupport::FakeProcessRunner runner;
    std::shared_ptr<const core::CustomActionServices> services =
        std::make_shared<const core::CustomActionServices>(
            core::CustomActionServices{runner, core::SystemPaths::under("/nonexistent/home")});
    core::ActionBindingStore bindings{store};
    // Reaches the coordinator only when it calls the provider lambda. Tests that skip
    // loadInitialState work with just the actions they register themselves.
    ActionList builtins = {builtinAction("builtin.copy"), builtinAction("builtin.search")};
    // Ids handed out front to back, so a test can predict the id of a new group or copy. Once the
    // queue is empty the generator falls back to makeUUID, and tests must then use the returned
    // id.
    std::deque<std::string> uuids;
    core::ActionCoordinator coordinator{registry,
                                        ruleEngine,
                                        extensions,
                                        store,
                                        customizations,
                                        bindings,
                                        services,
                                        [this](core::SettingsStore&, const auto&) { return builtins; },
                                        [this] {
                                            if (uuids.empty()) return core::makeUUID();
                                            // Has to be a copy: a reference to the front element
                                            // would dangle after pop_front.
                                            auto next = uuids.front();
                                            uuids.pop_front();
                                            return next;
                                        }};

    // The order of the list matters: with no stored order, the expectations below find the rows in
    // the order of registration.
    void registerAll(const ActionList& actions) {
        for (const auto& action : actions) coordinator.registerAction(action);
    }

    // Writes past the coordinator, which lets a test store lists that the coordinator's own
    // cleaning would not produce.
    void setStoredGroups(const Groups& groups) {
        store.set(SettingKeys::actionGroups(), core::Data{ActionGroupDef::encode(groups)});
    }

    // An absent value and an unreadable one both come back as an empty list. A test that has to
    // tell them apart must look at the setting itself, as the reset test does.
    Groups storedGroups() const {
        const auto stored = store.get(SettingKeys::actionGroups());
        return ActionGroupDef::decodeOrEmpty(stored ? std::optional<std::string>(stored->bytes)
                                                    : std::nullopt);
    }

    /// Drains the main queue until `done` holds; the rules file is read on a worker thread.
    void drainUntil(const std::function<bool()>& done) {
        // The limit turns a completion that never comes into a failure instead of a hang. When a
        // drain finds nothing to run, yielding gives the worker thread a chance to post its
        // result.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (environment.queue->drain() == 0) std::this_thread::yield();
        }
        // A failed ASSERT leaves only this helper, not the calling test, so the checks after the
        // call still run.
        ASSERT_TRUE(done());
    }

    // Gives nullptr for an unknown id, which is how tests assert that a group was deleted. The
    // pointer leads into the coordinator's list, so look the group up again after a change rather
    // than keep it.
    const ActionGroupDef* group(const std::string& id) const {
        for (const auto& g : coordinator.actionGroupDefs())
            if (g.id == id) return &g;
        return nullptr;
    }
};

}  // namespace

// The publisher reports 2, 3 and 4 rows: the two built-ins first, then one more row at each later
// stage until the group row and the package action are both in. No 0 precedes them, so subscribing
// does not itself report the empty catalogue.
TEST_F(ActionCoordinatorTest, StartUpLoadFillsTheCatalogueInStages) {
    extensions.packageActions = {extensionAction("pkg.one", "pkg")};
    setStoredGroups({{"vgroup.00000001", "Mine", "folder", {"builtin.search"}}});
    std::vector<std::size_t> stages;
    const auto subscription = coordinator.actionsPublisher().subscribe(
        [&](const ActionList& list) { stages.push_back(list.size()); });

    bool done = false;
    coordinator.loadInitialState("/nonexistent/extensions", "/nonexistent/rules.json", {},
                                 [&] { done = true; });
    EXPECT_EQ(idsOf(coordinator.actions()), (Ids{"builtin.copy", "builtin.search"}))
        << "built-ins come at once";
    drainUntil([&] { return done; });

    EXPECT_EQ(extensions.loadedFolders, (std::vector<std::filesystem::path>{"/nonexistent/extensions"}));
    // The group row stands directly before its first member: builtin.search is the second
    // built-in, so vgroup.00000001 slips in between the two.
    EXPECT_EQ(idsOf(coordinator.actions()),
              (Ids{"builtin.copy", "vgroup.00000001", "builtin.search", "pkg.one"}));
    EXPECT_EQ(stages, (std::vector<std::size_t>{2, 3, 4}));
    EXPECT_EQ(coordinator.actionGroupDefs().size(), 1u);

    // Later loads go through the installed hooks.
    extensions.packageActions = {extensionAction("pkg.two", "pkg")};
    bool reloaded = false;
    extensions.loadExtensions("/x", [&] { reloaded = true; });
    drainUntil([&] { return reloaded; });
    // pkg.one left through the unregister hook and pkg.two came through the register hook. The
    // group row keeps its place, as its member was not touched.
    EXPECT_EQ(idsOf(coordinator.actions()),
              (Ids{"builtin.copy", "vgroup.00000001", "builtin.search", "pkg.two"}));
}

// A user group answers with its stored list as it stands, even for the id "gone", which is not
// registered. Other ids answer with the actions whose id continues theirs after a dot: "plain"
// yields "plain.sub" but neither "plainer" nor itself, although "plain" is registered twice.
TEST_F(ActionCoordinatorTest, MemberIdsOfGroupsAndActions) {
    registerAll({extensionGroup("G", "pkg"), extensionAction("G.a", "pkg"), customAction("plain"),
                 customAction("plain.sub"), customAction("plainer"), customAction("plain")});
    setStoredGroups({{"vgroup.1", "Mine", "folder", {"gone", "plainer"}}});
    coordinator.loadGroupDefs();

    struct Case {
        const char* id;
        Ids expected;
    };
    for (const auto& c : {Case{"vgroup.1", {"gone", "plainer"}}, Case{"G", {"G.a"}},
                          Case{"plain", {"plain.sub"}}, Case{"nothing", {}}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(coordinator.memberActionIDs(c.id), c.expected);
    }
}

TEST_F(ActionCoordinatorTest, EligibilityForGrouping) {
    registerAll({customAction("custom"), aiPreset("preset"),
                 std::make_shared<testsupport::CatalogAction>(
                     "customAI", testsupport::chromeFrom(core::ActionChrome::Source::custom(), true)),
                 customAction("builtin.completion"), customAction("vgroup.sneaky"),
                 extensionGroup("G", "grouped"), extensionAction("grouped.other", "grouped"),
                 extensionAction("loose.one", "loose")});
    setStoredGroups({{"vgroup.1", "Mine", "folder", {"custom"}}});
    coordinator.loadGroupDefs();

    struct Case {
        const char* id;
        bool eligible;
    };
    const Case cases[] = {
        {"custom", true},    {"loose.one", true},           {"not.loaded", false},    {"preset", false},
        {"customAI", false}, {"builtin.completion", false}, {"vgroup.sneaky", false}, {"vgroup.1", false},
        {"G", false},        {"grouped.other", false},      {" custom", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(coordinator.isEligibleForGrouping(c.id), c.eligible);
    }
}

TEST_F(ActionCoordinatorTest, CreatingGroups) {
    registerAll({customAction("a"), customAction("b"), customAction("c"), aiPreset("preset")});
    uuids = {"0A1B2C3D-0000-4000-8000-000000000000"};
    // The member list is cleaned on the way in: " a " is trimmed to "a", the second "a" and the
    // empty id drop out, and the AI preset is not eligible, which leaves {a, b}. The blank icon
    // name becomes "folder". The id is "vgroup." plus the first eight hex digits of the UUID in
    // lower case.
    const auto first = coordinator.createGroup("First", "  ", {" a ", "a", "", "b", "preset"});
    ASSERT_EQ(first, "vgroup.0a1b2c3d");
    EXPECT_EQ(*group(*first), (ActionGroupDef{*first, "First", "folder", {"a", "b"}}));
    EXPECT_EQ(storedGroups(), coordinator.actionGroupDefs());
    EXPECT_EQ(idsOf(coordinator.actions()), (Ids{"vgroup.0a1b2c3d", "a", "b", "c", "preset"}));

    // Taking both members empties the first group, which goes.
    const auto second = coordinator.createGroup(" Second ", " star ", {"b", "a"});
    ASSERT_TRUE(second);
    // Members keep the order of the call, here b before a. Creating a group takes them from their
    // former group, whereas updateGroup leaves another group's member where it is.
    EXPECT_EQ(coordinator.actionGroupDefs(), (Groups{{*second, " Second ", " star ", {"b", "a"}}}))
        << "title and icon as passed";

    // Neither id qualifies, yet the group is created. An empty member list is no failure, and a
    // group created empty is not removed the way one is that loses its last member.
    const auto empty = coordinator.createGroup("Empty", "folder", {"preset", "missing"});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(group(*empty)->memberActionIDs.empty());
    EXPECT_EQ(idsOf(coordinator.actions()).back(), *empty) << "an empty group's row comes last";
}

TEST_F(ActionCoordinatorTest, NewIdsAreDrawnAgainWhileInUse) {
    registerAll({customAction("vgroup.aaaaaaaa"), customAction("a")});
    setStoredGroups({{"vgroup.bbbbbbbb", "Taken", "folder", {}}});
    coordinator.loadGroupDefs();
    // The first draw collides with a registered action and the second with a stored group that has
    // no members, so the third is used. Ids of both kinds must be checked, since group rows and
    // actions share one catalogue.
    uuids = {"AAAAAAAA-0000-4000-8000-000000000000", "BBBBBBBB-0000-4000-8000-000000000000",
             "CCCCCCCC-0000-4000-8000-000000000000"};
    EXPECT_EQ(coordinator.createGroup("New", "folder", {"a"}), "vgroup.cccccccc");
    EXPECT_EQ(coordinator.actionGroupDefs().size(), 2u);
}

TEST_F(ActionCoordinatorTest, UpdatingGroups) {
    registerAll(
        {customAction("a"), customAction("b"), customAction("c"), customAction("d"), customAction("x")});
    // Created before G on purpose: x then already has an owner when the update below asks for it.
    const auto other = coordinator.createGroup("Other", "folder", {"x"});
    const auto g = coordinator.createGroup("G", "folder", {"b"});
    ASSERT_TRUE(other && g);
    EXPECT_EQ(idsOf(coordinator.actions()), (Ids{"a", *g, "b", "c", "d", *other, "x"}));

    // " b" is trimmed, x is refused because Other owns it, and the repeated d counts once, so {d,
    // b} remains. The empty icon name falls back to "folder".
    coordinator.updateGroup(*g, "Renamed", "", {"d", " b", "x", "d"});
    EXPECT_EQ(*group(*g), (ActionGroupDef{*g, "Renamed", "folder", {"d", "b"}}))
        << "x stays in its own group";
    EXPECT_EQ(group(*other)->memberActionIDs, (Ids{"x"}));
    // The update also rewrites the stored order so that the members follow their row in list
    // order: d moves from behind c to directly after the group row, and b comes next.
    EXPECT_EQ(store.get(SettingKeys::actionOrder()), (Ids{"a", *g, "d", "b", "c", *other, "x"}));
    EXPECT_EQ(idsOf(coordinator.actions()), (Ids{"a", *g, "d", "b", "c", *other, "x"}));

    coordinator.updateGroup(*g, "Renamed", "folder", {});
    ASSERT_NE(group(*g), nullptr) << "the edited group stays when emptied";
    EXPECT_TRUE(group(*g)->memberActionIDs.empty());

    // An unknown id is ignored. The count stays at two, so updating does not create a group.
    coordinator.updateGroup("vgroup.missing", "T", "folder", {"a"});
    EXPECT_EQ(coordinator.actionGroupDefs().size(), 2u);
}

TEST_F(ActionCoordinatorTest, AddingToAndRemovingFromGroups) {
    registerAll({customAction("a"), customAction("b"), customAction("c"), customAction("lone"),
                 aiPreset("preset"), customAction("builtin.completion")});
    const auto g = *coordinator.createGroup("G", "folder", {"a", "b"});
    const auto single = *coordinator.createGroup("Single", "folder", {"lone"});

    struct Case {
        const char* name;
        std::string actionID;
        // Signed, so that a negative index can be passed; it appends, just as an absent index
        // does.
        std::optional<std::ptrdiff_t> index;
        Ids expected;
    };
    const Case cases[] = {
        {"index 0 puts it first", "c", 0, {"c", "a", "b"}},
        {"an index past the end appends", "c", 9, {"a", "b", "c"}},
        {"a negative index appends", "c", -1, {"a", "b", "c"}},
        {"no index appends", "c", std::nullopt, {"a", "b", "c"}},
        {"the group's own id changes nothing", g, std::nullopt, {"a", "b"}},
        {"an AI action changes nothing", "preset", 0, {"a", "b"}},
        {"the completion entry changes nothing", "builtin.completion", 0, {"a", "b"}},
        {"an action not loaded changes nothing", "ghost", 0, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the members back to {a, b}, so a case does not depend on what the one before it
        // added.
        coordinator.updateGroup(g, "G", "folder", {"a", "b"});
        coordinator.removeFromGroup("c", g);
        coordinator.addToGroup(c.actionID, g, c.index);
        EXPECT_EQ(group(g)->memberActionIDs, c.expected);
    }

    // lone still belongs to Single here, so adding it to g moves it. An action is in one group at
    // a time.
    coordinator.addToGroup("lone", g);
    EXPECT_EQ(group(single), nullptr) << "the group that lost its only member is deleted";

    coordinator.removeFromGroup("not-a-member", g);
    EXPECT_NE(group(g), nullptr);
    // g holds a, b and lone at this point, as the last case added nothing. Removing c therefore
    // has no effect, and lone is the removal that deletes the group.
    for (const auto& member : Ids{"a", "b", "c", "lone"}) coordinator.removeFromGroup(member, g);
    EXPECT_EQ(group(g), nullptr) << "removing the last member deletes the group";
    EXPECT_TRUE(storedGroups().empty());
}

TEST_F(ActionCoordinatorTest, UngroupingReleasesTheMembers) {
    registerAll({customAction("a"), customAction("b"), customAction("c")});
    const auto g = *coordinator.createGroup("G", "folder", {"c"});
    const auto keep = *coordinator.createGroup("Keep", "folder", {});
    const auto orderBefore = store.get(SettingKeys::actionOrder());
    // The rows go from a, b, g, c, keep to a, b, c, keep: only the group row disappears and c
    // stays where it was. The other group survives although it is empty.
    coordinator.ungroup(g);
    EXPECT_EQ(coordinator.actionGroupDefs(), (Groups{{keep, "Keep", "folder", {}}}));
    EXPECT_EQ(idsOf(coordinator.actions()), (Ids{"a", "b", "c", keep}));
    EXPECT_EQ(store.get(SettingKeys::actionOrder()), orderBefore);
}

TEST_F(ActionCoordinatorTest, SavingCleansStoredGroups) {
    // builtin.ai_tools is registered so that its removal from the group cannot be put down to the
    // action not being loaded.
    registerAll({customAction("a"), customAction("b"), customAction("d"), customAction("builtin.ai_tools")});
    setStoredGroups(
        {{"vgroup.1", "One", "folder", {"a", "builtin.completion", "builtin.ai_tools", "vgroup.2", "b"}},
         {"vgroup.2", "Two", "folder", {"vgroup.x", "b", "switched.off"}},
         {"vgroup.3", "Three", "folder", {"d"}}});
    coordinator.loadGroupDefs();

    // The edit concerns vgroup.3 only, but the save cleans the whole list. vgroup.1 loses the two
    // reserved built-in ids, the nested group id and b, which vgroup.2 also holds; vgroup.2 loses
    // vgroup.x; vgroup.3 is left without members and goes.
    coordinator.removeFromGroup("d", "vgroup.3");
    EXPECT_EQ(coordinator.actionGroupDefs(), (Groups{{"vgroup.1", "One", "folder", {"a"}},
                                                     {"vgroup.2", "Two", "folder", {"b", "switched.off"}}}))
        << "an action in two groups stays in the later one; a member not loaded keeps its place";
    EXPECT_EQ(storedGroups(), coordinator.actionGroupDefs());
    // The rules for keeping and for adding differ: switched.off stays a member while it is not
    // loaded, but could not be added in that state.
    EXPECT_FALSE(coordinator.isEligibleForGrouping("switched.off"));
}

TEST_F(ActionCoordinatorTest, MovingRowsKeepsGroupMembersInCatalogueOrder) {
    registerAll({customAction("a"), customAction("b"), customAction("c"), customAction("d")});
    const auto g = *coordinator.createGroup("G", "folder", {"b", "c"});
    const auto h = *coordinator.createGroup("H", "folder", {"d"});
    ASSERT_EQ(idsOf(coordinator.actions()), (Ids{"a", g, "b", "c", h, "d"}));

    int groupWrites = 0;
    const auto subscription =
        store.publisher(SettingKeys::actionGroups()).subscribe([&](const auto&) { ++groupWrites; });
    // Indices count catalogue rows, group rows included, and refer to the list as it is at each
    // call. Moving row 0 to 6 gives g, b, c, h, d, a, so row 2 below is c. Moving that to the
    // front gives g, c, b, h, d, a, so row 4 is d.
    ASSERT_TRUE(coordinator.moveActions({0}, 6));
    EXPECT_EQ(groupWrites, 0) << "no member or group moved";

    ASSERT_TRUE(coordinator.moveActions({2}, 0));  // c before b
    EXPECT_EQ(group(g)->memberActionIDs, (Ids{"c", "b"}));
    EXPECT_EQ(storedGroups(), coordinator.actionGroupDefs());
    // The two swapped members are saved in a single write. Subscribing adds nothing to the count,
    // which was still 0 after the first move.
    EXPECT_EQ(groupWrites, 1);

    ASSERT_TRUE(coordinator.moveActions({4}, 0));  // d, and with it H, first
    EXPECT_EQ(coordinator.actionGroupDefs().front().id, h) << "groups follow their rows";
}

TEST_F(ActionCoordinatorTest, ResetForgetsGroupsOnly) {
    registerAll({customAction("a"), customAction("b")});
    coordinator.createGroup("G", "folder", {"b"});
    store.set(SettingKeys::actionOrder(), Ids{"b", "a"});
    coordinator.reset();
    EXPECT_TRUE(coordinator.actionGroupDefs().empty());
    // The setting itself is gone, not stored as an empty list; storedGroups() could not show the
    // difference.
    EXPECT_FALSE(store.get(SettingKeys::actionGroups()));
    EXPECT_EQ(store.get(SettingKeys::actionOrder()), (Ids{"b", "a"}));
    EXPECT_EQ(idsOf(coordinator.actions()), (Ids{"b", "a"}));
}

TEST_F(ActionCoordinatorTest, AnUndecodableStoredGroupListIsKeptAside) {
    // Regression: an unreadable list read as empty and the next save overwrote it.
    registerAll({customAction("a")});
    // Well-formed JSON in the right document shape, but the group has only an id, so the list
    // cannot be decoded.
    const core::PropertyList damaged(core::Data{R"({"schemaVersion":1,"payload":[{"id":"vgroup.1"}]})"});
    store.setRawObject(damaged, "action.groups");
    coordinator.loadGroupDefs();
    EXPECT_TRUE(coordinator.actionGroupDefs().empty());
    EXPECT_EQ(store.rawObject("action.groups"), damaged) << "loading leaves the stored value";

    // The first save is what copies the unreadable value to the .bak key; loading alone changes
    // nothing. The new list then takes the original key.
    coordinator.createGroup("G", "folder", {"a"});
    EXPECT_EQ(store.rawObject("action.groups.bak"), damaged);
    EXPECT_EQ(storedGroups().size(), 1u);
}

// Custom actions

namespace {

// Builds a text snippet action with fixed content. The icon name "text.quote" matters to the
// duplication test, which expects it again on the copy of an action without an override.
core::CustomAction snippet(const std::shared_ptr<const core::CustomActionServices>& services, std::string id,
                           std::string title = "Snippet") {
    return core::CustomAction(services, std::move(id), std::move(title), "text.quote",
                              core::CustomActionType::textSnippet("{{text}}"));
}

// Counterpart of idsOf for custom actions, which are listed by value and not through pointers.
Ids customIDs(const std::vector<core::CustomAction>& actions) {
    Ids ids;
    for (const auto& action : actions) ids.push_back(action.id());
    return ids;
}

}  // namespace

TEST_F(ActionCoordinatorTest, LoadingStoredCustomActions) {
    // An ordinary action that holds the id custom.b beforehand, so that loading has something to
    // replace.
    registerAll({customAction("custom.b")});
    const auto list = core::json::dump(core::json::Json::array(
        {snippet(services, "custom.a").toJson(), snippet(services, "custom.b").toJson()}));
    struct Case {
        const char* name;
        std::string stored;
        Ids expected;
    };
    const Case cases[] = {
        {"a settings document", R"({"schemaVersion":1,"payload":)" + list + "}", {"custom.a", "custom.b"}},
        {"a bare list", list, {"custom.a", "custom.b"}},
        {"neither", R"({"schemaVersion":1,"payload":[{"id":"custom.a"}]})", {}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.set(SettingKeys::customActions(), core::Data{c.stored});
        coordinator.loadCustomActions();
        EXPECT_EQ(customIDs(coordinator.customActions()), c.expected);
        // Compares the raw text, so neither rewriting a bare list as a document nor clearing an
        // unreadable value would go unnoticed.
        EXPECT_EQ(store.get(SettingKeys::customActions()), core::Data{c.stored}) << "loading writes nothing";
    }
    // custom.b keeps the front row it was first registered in, although custom.a precedes it in
    // the stored list. It is still there after the last two cases, which read an empty list, so
    // such a load does not withdraw it from the registry.
    ASSERT_EQ(registry.actions().front()->id(), "custom.b");
    EXPECT_NE(dynamic_cast<const core::CustomAction*>(registry.actions().front().get()), nullptr)
        << "a custom action replaces the registered action with its id";
}

TEST_F(ActionCoordinatorTest, AnUndecodableStoredCustomActionListIsKeptAside) {
    // Regression: an unreadable list read as empty and the first save replaced it.
    const core::PropertyList damaged(core::Data{R"([{"id":"custom.a","title":"A"}])"});
    store.setRawObject(damaged, "customActions");
    coordinator.loadCustomActions();
    EXPECT_TRUE(coordinator.customActions().empty());

    coordinator.saveCustomAction(snippet(services, "custom.new"));
    EXPECT_EQ(store.rawObject("customActions.bak"), damaged);
    // Reads the store again to show that the new list was written in a readable form after the
    // damaged one was set aside.
    coordinator.loadCustomActions();
    EXPECT_EQ(customIDs(coordinator.customActions()), (Ids{"custom.new"}));
}

TEST_F(ActionCoordinatorTest, SavingCustomActions) {
    registerAll({customAction("other")});
    coordinator.saveCustomAction(snippet(services, "custom.a", "First"));
    coordinator.saveCustomAction(snippet(services, "custom.b"));
    // Saving under a known id replaces the entry in place: custom.a stays ahead of custom.b in the
    // custom list and in the catalogue, and only its title changes.
    coordinator.saveCustomAction(snippet(services, "custom.a", "Renamed"));

    EXPECT_EQ(customIDs(coordinator.customActions()), (Ids{"custom.a", "custom.b"}));
    EXPECT_EQ(coordinator.customActions().front().title(), "Renamed");
    EXPECT_EQ(idsOf(coordinator.actions()), (Ids{"other", "custom.a", "custom.b"}));
    EXPECT_EQ(coordinator.actions()[1]->title(), "Renamed");

    coordinator.loadCustomActions();
    EXPECT_EQ(coordinator.customActions().front().title(), "Renamed") << "the stored list follows";
}

TEST_F(ActionCoordinatorTest, DuplicatingCustomActions) {
    registerAll({customAction("before")});
    coordinator.saveCustomAction(snippet(services, "custom.src", "Source"));
    // Registered after the source so that a copy appended to the end would differ from one placed
    // directly behind its source.
    registerAll({customAction("after")});
    coordinator.saveCustomAction(snippet(services, "custom.plain", "Plain"));
    const auto g = *coordinator.createGroup("G", "folder", {"before", "custom.src", "after"});
    customizations.setOverride("custom.src", std::string("Shown"), std::string("bolt"), std::nullopt);
    // A precondition of the order check below: nothing has written an order so far, createGroup
    // included, so duplicating has to fill it from the catalogue before it can insert the copy.
    ASSERT_TRUE(store.get(SettingKeys::actionOrder()).empty());

    uuids = {"DEADBEEF-0000-4000-8000-000000000000"};
    // The copy takes what the user sees: title "Shown" plus " Copy" and icon "bolt" come from the
    // override and become the copy's own values. It lands directly behind its source in the group
    // and in the order.
    const auto copy = coordinator.duplicateCustomAction("custom.src");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->id(), "custom.deadbeef");
    EXPECT_EQ(copy->title(), "Shown Copy");
    EXPECT_EQ(copy->iconName(), "bolt");
    EXPECT_EQ(copy->type(), coordinator.customActions().front().type());
    EXPECT_FALSE(customizations.override(copy->id())) << "the override is not copied";
    EXPECT_EQ(group(g)->memberActionIDs, (Ids{"before", "custom.src", "custom.deadbeef", "after"}));
    EXPECT_EQ(store.get(SettingKeys::actionOrder()),
              (Ids{g, "before", "custom.src", "custom.deadbeef", "after", "custom.plain"}))
        << "an empty order is filled from the catalogue first";
    EXPECT_EQ(idsOf(coordinator.actions()),
              (Ids{g, "before", "custom.src", "custom.deadbeef", "after", "custom.plain"}));

    // The uuids queue is used up, so the id is random and only its form can be checked: "custom."
    // and eight lower-case hex digits.
    const auto plain = coordinator.duplicateCustomAction("custom.plain");
    ASSERT_TRUE(plain);
    EXPECT_THAT(plain->id(), testing::MatchesRegex("custom\\.[0-9a-f]{8}"));
    EXPECT_EQ(plain->title(), "Plain Copy");
    EXPECT_EQ(plain->iconName(), "text.quote");
    EXPECT_EQ(idsOf(coordinator.actions()).back(), plain->id());

    EXPECT_FALSE(coordinator.duplicateCustomAction("before")) << "only custom actions are copied";
    EXPECT_EQ(coordinator.customActions().size(), 4u);
}

TEST_F(ActionCoordinatorTest, DeletingCustomActions) {
    coordinator.saveCustomAction(snippet(services, "custom.a"));
    coordinator.saveCustomAction(snippet(services, "custom.b"));
    const auto g = *coordinator.createGroup("G", "folder", {"custom.a"});
    // "other" has to survive, which shows that only the deleted id is taken out of the set.
    store.set(SettingKeys::disabledActionIDs(), {"custom.a", "other"});
    // Must be accepted; otherwise the later check that the alias is gone would pass without
    // testing anything.
    ASSERT_TRUE(
        std::holds_alternative<core::AliasSetResult::Accepted>(bindings.setAlias("alpha", "custom.a").value));
    customizations.setOverride("custom.a", std::string("Mine"), std::nullopt, std::nullopt);

    // One call has to clear what is keyed by this id: list entry, row, group membership, disabled
    // flag, alias and override. Left behind, these would apply again to an action saved later
    // under the same id.
    coordinator.deleteCustomAction("custom.a");
    EXPECT_EQ(customIDs(coordinator.customActions()), (Ids{"custom.b"}));
    EXPECT_EQ(idsOf(coordinator.actions()), (Ids{"custom.b"}));
    EXPECT_EQ(group(g), nullptr) << "the group it was the only member of goes";
    EXPECT_TRUE(storedGroups().empty());
    EXPECT_EQ(store.get(SettingKeys::disabledActionIDs()), (std::set<std::string>{"other"}));
    EXPECT_FALSE(bindings.alias("custom.a"));
    EXPECT_FALSE(customizations.override("custom.a"));

    int disabledWrites = 0;
    const auto subscription =
        store.publisher(SettingKeys::disabledActionIDs()).subscribe([&](const auto&) { ++disabledWrites; });
    coordinator.deleteCustomAction("custom.b");
    EXPECT_EQ(disabledWrites, 0) << "an action that was not switched off leaves the setting unwritten";
    EXPECT_TRUE(coordinator.customActions().empty());
}
