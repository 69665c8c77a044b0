/*
 * Checks how the action registry builds its ordered catalogue and derives the bar and palette
 * lists from it. Actions and group definitions go in, stored settings decide the order and what is
 * switched off, and the resulting ids are compared. Tests that move, remove or reorder actions
 * also read the settings store, because the registry writes the new order back there. Counters on
 * publications, writes and enablement questions check that work isn't repeated. The contextual
 * test is evaluated when the catalogue is published, so a test that changes its answers has to
 * call `sortActions` before reading a list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Core/Actions/ActionRegistry.hpp"
#include "Core/Actions/CustomGroupAction.hpp"
#include "Core/Actions/PasteRequiringAction.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "CoreTests/Actions/CatalogTestSupport.hpp"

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

namespace {

// The order of the members matters: `registry` uses `store`, which refers into `environment`, and
// its callback reads `contextualIDs`. Declared last, it is built after them and destroyed before
// them. The callback looks at the set when it is called, so tests may change the set later.
class ActionRegistryTest : public testing::Test {
  protected:
    testsupport::CatalogEnvironment environment;
    core::SettingsStore& store = environment.store;
    std::set<std::string> contextualIDs;
    core::ActionRegistry registry{store, testsupport::kCustomIcons, [this](const core::Action& action) {
                                      return contextualIDs.contains(action.id());
                                  }};

    // Registers one at a time, so n actions cause n publications, unlike `registerActions`, which
    // publishes once for its whole list.
    void registerAll(const ActionList& actions) {
        for (const auto& action : actions) registry.registerAction(action);
    }
};

}  // namespace

TEST_F(ActionRegistryTest, CatalogueOrder) {
    struct Case {
        const char* name;
        std::function<void(core::ActionRegistry&)> fill;
        Ids order;
        core::StringListMap memberOrder;
        std::vector<ActionGroupDef> groups;
        Ids expected;
    };
    // Rows give the stored order, the stored member order and the user groups, then the expected
    // ids. In the last row no group has a registered member, so both group rows go to the end in
    // definition order, and the unknown id "gone" doesn't appear.
    const Case cases[] = {
        {"no stored order: built-ins first, then the rest, each in registration order",
         [](auto& r) {
             // "k" is registered before the built-ins, yet "c" and "p" come first in the result.
             r.registerAction(customAction("k"));
             r.registerBuiltIns({builtinAction("c"), builtinAction("p")});
             r.registerAction(aiPreset("a"));
             r.registerAction(extensionAction("x.one", "x"));
         },
         {},
         {},
         {},
         {"c", "p", "k", "a", "x.one"}},
        {"worked example",
         [](auto& r) {
             // The stored order puts K and P first. The rest follow with built-ins ahead: C, then
             // G with its members, then A. The user group holds C, so its row goes right before C.
             // Within G the stored member order names only G.b, so G.a comes after it.
             r.registerBuiltIns({builtinAction("C"), builtinAction("P")});
             r.registerAction(extensionGroup("G", "pkg"));
             r.registerAction(extensionAction("G.a", "pkg"));
             r.registerAction(extensionAction("G.b", "pkg"));
             r.registerAction(customAction("K"));
             r.registerAction(aiPreset("A"));
         },
         {"K", "P"},
         {{"G", {"G.b"}}},
         {{"vgroup.u", "U", "folder", {"C"}}},
         {"K", "P", "vgroup.u", "C", "G", "G.b", "G.a", "A"}},
        {"a repeated id in the stored order counts at its first place",
         [](auto& r) {
             // With "b", "a", "b" stored, counting the last place of "b" would give "a", "b"
             // instead.
             r.registerBuiltIns({builtinAction("a"), builtinAction("b")});
         },
         {"b", "a", "b"},
         {},
         {},
         {"b", "a"}},
        {"an extension group keeps its members behind it even when one is placed explicitly",
         [](auto& r) {
             // "G.x" is stored ahead of "first" but still goes behind G. There the member order
             // decides: "G.y" is listed, so it precedes the unlisted "G.x".
             r.registerAction(customAction("first"));
             r.registerAction(extensionGroup("G", "pkg"));
             r.registerAction(extensionAction("G.x", "pkg"));
             r.registerAction(extensionAction("G.y", "pkg"));
         },
         {"G.x", "first", "G"},
         {{"G", {"G.y"}}},
         {},
         {"first", "G", "G.y", "G.x"}},
        {"a sub-action of another provider placed explicitly keeps its own place",
         [](auto& r) {
             // Unlike an extension group, this provider doesn't pull back a sub-action that has a
             // stored place: "m" stays in front. "n" has no stored place, so it follows "list".
             r.registerAction(
                 std::make_shared<testsupport::ListProvider>("list", std::set<std::string>{"m", "n"}));
             r.registerAction(customAction("m"));
             r.registerAction(customAction("n"));
             r.registerAction(customAction("o"));
         },
         {"m", "o", "list"},
         {},
         {},
         {"m", "o", "list", "n"}},
        {"a group row takes its first member's place; all members follow it",
         [](auto& r) {
             // The group is defined as "h", "c", but "c" comes first in the catalogue, so the row
             // lands there. The members follow in catalogue order, "c" then "h", which moves "h"
             // up from the end.
             for (const auto* id : {"a", "b", "c", "d", "e", "f", "g", "h"})
                 r.registerAction(customAction(id));
         },
         {},
         {},
         {{"vgroup.g", "G", "folder", {"h", "c"}}},
         {"a", "b", "vgroup.g", "c", "h", "d", "e", "f", "g"}},
        {"a group none of whose members is registered comes last, alone",
         [](auto& r) { r.registerAction(customAction("a")); },
         {},
         {},
         {{"vgroup.e", "E", "folder", {"gone"}}, {"vgroup.n", "N", "folder", {}}},
         {"a", "vgroup.e", "vgroup.n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A reset leaves the stored settings alone, so each case writes both orders, even when
        // they are empty. They are stored before the actions exist: registering must not prune the
        // order, or "K" would lose its place before it is registered.
        registry.reset();
        store.set(SettingKeys::actionOrder(), c.order);
        store.set(SettingKeys::extensionGroupMemberOrder(), c.memberOrder);
        c.fill(registry);
        registry.setGroupDefs(c.groups);
        EXPECT_EQ(idsOf(registry.actions()), c.expected);
    }
}

TEST_F(ActionRegistryTest, GroupRowsCarryTheirDefinition) {
    registerAll({customAction("a"), customAction("b")});
    registry.setGroupDefs({{"vgroup.1", "Mine", "folder", {"b", "a"}}});
    const auto* row = dynamic_cast<const core::CustomGroupAction*>(registry.actions().front().get());
    // Stops the test here on a failed cast, since the lines below dereference the pointer.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title(), "Mine");
    // The row keeps the members in the order of the definition, while `subActions` returns them in
    // the order of the catalogue it is given.
    EXPECT_EQ(row->memberActionIDs(), (Ids{"b", "a"}));
    EXPECT_EQ(idsOf(row->subActions(registry.actions())), (Ids{"a", "b"}));
}

TEST_F(ActionRegistryTest, RegistrationReplacesInPlaceAndPublishesOncePerChange) {
    int publications = 0;
    const auto subscription =
        registry.actionsPublisher().subscribe([&](const ActionList&) { ++publications; });

    registerAll({customAction("a"), customAction("b")});
    // Two registrations give exactly two publications, so subscribing doesn't itself deliver the
    // current list.
    EXPECT_EQ(publications, 2);

    const auto replacement = customAction("a");
    registry.registerAction(replacement);
    EXPECT_EQ(idsOf(registry.actions()), (Ids{"a", "b"}));
    // Compares pointers, which shows that the new object took over the old one's place rather than
    // just an equal id.
    EXPECT_EQ(registry.actions().front(), replacement);

    const auto original = registry.actions().back();
    // "b" is already there as a custom action, so it keeps its object and its place. The repeated
    // "z" adds one action, at the front with the built-ins. The whole call publishes once: 2 for
    // the registrations, 1 for the replacement and 1 here make 4.
    registry.registerBuiltIns({builtinAction("b"), builtinAction("z"), builtinAction("z")});
    EXPECT_EQ(idsOf(registry.actions()), (Ids{"z", "a", "b"}));
    EXPECT_EQ(registry.actions().back(), original) << "a registered id is left untouched";
    EXPECT_EQ(publications, 4);

    // A list registers as its actions would one by one, published once.
    const auto listed = customAction("a");
    const auto later = customAction("c");
    // "a" is replaced in place at index 1, and the second "c" wins over the first.
    registry.registerActions({customAction("c"), listed, later});
    EXPECT_EQ(idsOf(registry.actions()), (Ids{"z", "a", "b", "c"}));
    EXPECT_EQ(registry.actions()[1], listed);
    EXPECT_EQ(registry.actions().back(), later) << "the last of a repeated id stands";
    EXPECT_EQ(publications, 5);

    registry.reset();
    EXPECT_TRUE(registry.actions().empty());
    EXPECT_EQ(publications, 6);
}

TEST_F(ActionRegistryTest, MovingRowsStoresTheNewOrder) {
    registerAll({customAction("r0"), customAction("r1"), customAction("r2"), customAction("r3"),
                 customAction("r4"), customAction("r5")});
    // The destination counts positions in the list before the move. Rows 1 and 3 are taken out and
    // put in front of the row that was at 5, so r1 and r3 land together between r4 and r5.
    EXPECT_TRUE(registry.moveActions({1, 3}, 5));
    EXPECT_EQ(idsOf(registry.actions()), (Ids{"r0", "r2", "r4", "r1", "r3", "r5"}));
    EXPECT_EQ(store.get(SettingKeys::actionOrder()), (Ids{"r0", "r2", "r4", "r1", "r3", "r5"}));

    struct Bad {
        const char* name;
        std::set<std::size_t> from;
        std::size_t to;
    };
    // With six rows, sources run from 0 to 5 and destinations from 0 to 6, where 6 means after the
    // last row. A refused move must leave the stored order as it was.
    for (const auto& bad : {Bad{"row beyond the end", {6}, 0}, Bad{"destination beyond the end", {0}, 7},
                            Bad{"no rows", {}, 0}}) {
        SCOPED_TRACE(bad.name);
        EXPECT_FALSE(registry.moveActions(bad.from, bad.to));
        EXPECT_EQ(store.get(SettingKeys::actionOrder()), (Ids{"r0", "r2", "r4", "r1", "r3", "r5"}));
    }
}

TEST_F(ActionRegistryTest, StoredOrderLeavesOutPresetsGroupRowsAndSubActions) {
    registerAll({customAction("a"), extensionGroup("G", "pkg"), extensionAction("G.x", "pkg"), aiPreset("ai"),
                 customAction("m")});
    registry.setGroupDefs({{"vgroup.1", "Mine", "folder", {"m"}}});
    ASSERT_EQ(idsOf(registry.actions()), (Ids{"a", "G", "G.x", "ai", "vgroup.1", "m"}));

    // Moving "a" to the end gives G, G.x, ai, vgroup.1, m, a. Storing drops the sub-action, the
    // preset and the group row, leaving G, m, a. When the catalogue is rebuilt from that, "ai" has
    // no stored place and falls behind "a", while the group row returns in front of "m".
    ASSERT_TRUE(registry.moveActions({0}, 6));
    EXPECT_EQ(store.get(SettingKeys::actionOrder()), (Ids{"G", "m", "a"}));
    EXPECT_EQ(idsOf(registry.actions()), (Ids{"G", "G.x", "vgroup.1", "m", "a", "ai"}));
}

TEST_F(ActionRegistryTest, PruningDropsUnknownIdsAndWritesOnlyOnChange) {
    int writes = 0;
    const auto subscription =
        store.publisher(SettingKeys::actionOrder()).subscribe([&](const Ids&) { ++writes; });
    registerAll({customAction("a"), customAction("b")});
    registry.setGroupDefs({{"vgroup.1", "Mine", "folder", {}}});
    store.set(SettingKeys::actionOrder(), Ids{"b", "vgroup.1", "a", "b"});
    // Discards the write made by the line above, so that the count covers pruning alone.
    writes = 0;

    // All ids here are known, the group's included. The repeated "b" is no reason to write either,
    // as pruning removes unknown ids and not duplicates.
    registry.pruneActionOrder();
    EXPECT_EQ(writes, 0);

    // Removing an action prunes the stored order by itself, in a single write.
    registry.unregister("a");
    EXPECT_EQ(store.get(SettingKeys::actionOrder()), (Ids{"b", "vgroup.1", "b"}));
    EXPECT_EQ(writes, 1);

    // Both entries for "b" go, and the new "c" isn't added to the stored order. In the catalogue
    // "c" still precedes the group row, because a group with no registered members comes last.
    registry.replaceRegisteredActions([](const core::Action& action) { return action.id() == "b"; },
                                      {customAction("c")});
    EXPECT_EQ(store.get(SettingKeys::actionOrder()), (Ids{"vgroup.1"}));
    EXPECT_EQ(idsOf(registry.actions()), (Ids{"c", "vgroup.1"}));

    registry.reset();
    EXPECT_EQ(store.get(SettingKeys::actionOrder()), (Ids{"vgroup.1"})) << "a reset leaves the stored order";
}

TEST_F(ActionRegistryTest, ExtensionGroupMemberOrderIsStoredAndApplied) {
    registerAll({extensionGroup("G", "pkg"), extensionAction("G.a", "pkg"), extensionAction("G.b", "pkg")});
    // One call both stores the order and rebuilds the catalogue, so no `sortActions` is needed
    // before reading it.
    registry.setExtensionGroupMemberOrder("G", {"G.b", "G.a"});
    EXPECT_EQ(idsOf(registry.actions()), (Ids{"G", "G.b", "G.a"}));
    EXPECT_EQ(store.get(SettingKeys::extensionGroupMemberOrder()),
              (core::StringListMap{{"G", {"G.b", "G.a"}}}));
}

TEST_F(ActionRegistryTest, AnUnreadableStoredOrderIsKeptAsideBeforeItIsReplaced) {
    // A stored order of the wrong kind reads as empty; the next write must not wipe it.
    const core::PropertyList damaged(
        core::PropertyList::Array{core::PropertyList("a"), core::PropertyList(7)});
    // The 7 makes the whole list unreadable as strings; the valid "a" beside it isn't salvaged.
    store.setRawObject(damaged, "action.order");
    registerAll({customAction("a"), customAction("b")});
    EXPECT_EQ(idsOf(registry.actions()), (Ids{"a", "b"}));
    // Reading the damaged value makes no copy. The copy is made by the first write that would
    // replace it.
    EXPECT_FALSE(store.rawObject("action.order.bak"));

    ASSERT_TRUE(registry.moveActions({1}, 0));
    EXPECT_EQ(store.rawObject("action.order.bak"), damaged);
    EXPECT_EQ(store.get(SettingKeys::actionOrder()), (Ids{"b", "a"}));

    // Had this second write also made a copy, the backup would now hold "b", "a" and the damaged
    // value would be lost.
    ASSERT_TRUE(registry.moveActions({1}, 0));
    EXPECT_EQ(store.rawObject("action.order.bak"), damaged) << "a readable order is not copied";
}

// The bar and palette lists.

namespace {

core::ActionContext selection(std::string text, bool fromClipboard = false) {
    core::ActionContext context;
    context.selection.text = std::move(text);
    context.selection.isClipboardFallback = fromClipboard;
    return context;
}

std::shared_ptr<testsupport::CatalogAction> liveOnly(std::string id) {
    return std::make_shared<testsupport::CatalogAction>(
        std::move(id),
        core::ActionChrome({.source = core::ActionChrome::Source::custom(), .requiresLiveSelection = true}));
}

std::shared_ptr<testsupport::CatalogAction> completion(std::string id) {
    return std::make_shared<testsupport::CatalogAction>(
        std::move(id),
        core::ActionChrome({.popupBehavior = core::ActionChrome::PopupBehavior::provideCompletions,
                            .source = core::ActionChrome::Source::custom()}));
}

// The package appears in the badge alone while the source is custom, so a switched-off package has
// to be matched by badge as well as by source.
std::shared_ptr<testsupport::CatalogAction> badgedBy(std::string id, std::string package) {
    return std::make_shared<testsupport::CatalogAction>(
        std::move(id),
        core::ActionChrome({.badge = core::ActionChrome::Badge::extensionPkg(std::move(package)),
                            .source = core::ActionChrome::Source::custom()}));
}

}  // namespace

TEST_F(ActionRegistryTest, BarAndPaletteLists) {
    const auto live = liveOnly("live");
    // The mix covers the reasons for leaving an action out. "preset", "off" and "gated" are
    // expected in neither list, and "customAI" and "words" in the bar alone. "Gx" shares G's
    // package and first letter but isn't one of its members, so it must stay when G is hidden.
    registerAll({customAction("plain"), live, aiPreset("preset"),
                 std::make_shared<testsupport::CatalogAction>(
                     "customAI", testsupport::chromeFrom(core::ActionChrome::Source::custom(), true)),
                 completion("words"), extensionAction("p.one", "p"), badgedBy("badged", "p"),
                 customAction("off", false),
                 std::make_shared<core::GatedExtensionAction>(
                     "gated", "Gated", core::ActionIcon::symbol("lock"),
                     testsupport::chromeFrom(core::ActionChrome::Source::extensionPkg("gpkg")),
                     core::ExtensionGateReason{{core::ExtensionGateReason::Revoked{}}}),
                 extensionGroup("G", "q"), extensionAction("G.one", "q"), extensionAction("Gx", "q"),
                 customAction("m1"), customAction("m2")});
    registry.setGroupDefs({{"vgroup.u", "U", "folder", {"m1", "m2"}}});

    struct Case {
        const char* name;
        std::function<void()> settings;
        core::ActionContext context;
        Ids bar;
        Ids palette;
    };
    const Ids everythingOnBar = {"plain", "live",  "customAI", "words",    "p.one", "badged",
                                 "G",     "G.one", "Gx",       "vgroup.u", "m1",    "m2"};
    const Ids everythingInPalette = {"plain", "live", "p.one",    "badged", "G",
                                     "G.one", "Gx",   "vgroup.u", "m1",     "m2"};
    // Switching a group off and a group not being enabled differ. Switched off, it takes its
    // members out of both lists. With a blank selection the group rows leave both lists, but the
    // members leave just the bar, so "G.one", "m1" and "m2" remain in the palette. Contextual
    // actions move to the front of the bar and leave the palette order alone.
    const Case cases[] = {
        {"nothing switched off", [] {}, selection("text"), everythingOnBar, everythingInPalette},
        {"clipboard fallback drops live-selection actions",
         [] {},
         selection("text", true),
         {"plain", "customAI", "words", "p.one", "badged", "G", "G.one", "Gx", "vgroup.u", "m1", "m2"},
         {"plain", "p.one", "badged", "G", "G.one", "Gx", "vgroup.u", "m1", "m2"}},
        {"a switched-off package drops its source and badge actions",
         [this] { store.set(SettingKeys::disabledPackages(), {"p"}); },
         selection("text"),
         {"plain", "live", "customAI", "words", "G", "G.one", "Gx", "vgroup.u", "m1", "m2"},
         {"plain", "live", "G", "G.one", "Gx", "vgroup.u", "m1", "m2"}},
        {"an extension group switched off by id hides its sub-actions",
         [this] { store.set(SettingKeys::disabledActionIDs(), {"G"}); },
         selection("text"),
         {"plain", "live", "customAI", "words", "p.one", "badged", "Gx", "vgroup.u", "m1", "m2"},
         {"plain", "live", "p.one", "badged", "Gx", "vgroup.u", "m1", "m2"}},
        {"a user group switched off hides its members",
         [this] { store.set(SettingKeys::disabledActionIDs(), {"vgroup.u"}); },
         selection("text"),
         {"plain", "live", "customAI", "words", "p.one", "badged", "G", "G.one", "Gx"},
         {"plain", "live", "p.one", "badged", "G", "G.one", "Gx"}},
        {"a blank selection disables groups: their members leave the bar only",
         [] {},
         selection("  \n"),
         {"plain", "live", "customAI", "words", "p.one", "badged", "Gx"},
         {"plain", "live", "p.one", "badged", "G.one", "Gx", "m1", "m2"}},
        {"contextual actions lead the bar",
         [this] {
             contextualIDs = {"m2", "badged"};
         },
         selection("text"),
         {"badged", "m2", "plain", "live", "customAI", "words", "p.one", "G", "G.one", "Gx", "vgroup.u",
          "m1"},
         everythingInPalette},
        {"an action whose contextual treatment is off keeps its place",
         [this] {
             contextualIDs = {"m2", "badged"};
             // With its contextual treatment off, "m2" returns to its place behind "m1", and
             // "badged" leads alone.
             store.set(SettingKeys::disabledContextualActionIDs(), {"m2"});
         },
         selection("text"),
         {"badged", "plain", "live", "customAI", "words", "p.one", "G", "G.one", "Gx", "vgroup.u", "m1",
          "m2"},
         everythingInPalette},
        {"contextual actions switched off: catalogue order",
         [this] {
             contextualIDs = {"m2", "badged"};
             store.set(SettingKeys::contextualActionsEnabled(), false);
         },
         selection("text"), everythingOnBar, everythingInPalette},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        contextualIDs.clear();
        // Removes the stored values rather than writing defaults, so a setting left by one case
        // can't affect the next.
        for (const auto& key : {"disabledPackages", "disabledActionIDs", "disabledContextualActionIDs",
                                "contextualActionsEnabled"})
            store.setRawObject(std::nullopt, key);
        c.settings();
        registry.sortActions();  // the contextual test is asked once per published catalogue
        // Cleared after the re-sort, so the count below covers the two list calls alone.
        live->enablementQuestions = 0;
        EXPECT_EQ(idsOf(registry.availableActions(c.context)), c.bar);
        EXPECT_EQ(idsOf(registry.searchCatalog(c.context)), c.palette);
        if (c.context.selection.isClipboardFallback) {
            // On a clipboard fallback the action is ruled out by its chrome, before its own
            // enablement test is run.
            EXPECT_EQ(live->enablementQuestions, 0);
        }
    }
}

TEST_F(ActionRegistryTest, AnExtensionGroupNotEnabledHidesItsMembersFromTheBarOnly) {
    // The rule needs the selected text to be exactly "never", so the selection "text" leaves the
    // group not enabled, though nobody switched it off. "G.one" then goes from the bar but stays
    // in the palette. "G.two" is missing from both, as it is itself not enabled.
    const auto group = std::make_shared<core::GroupAction>(
        "G", "Group", core::ActionIcon::symbol("folder"),
        core::ActionChrome({.popupBehavior = core::ActionChrome::PopupBehavior::showSubActions,
                            .source = core::ActionChrome::Source::extensionPkg("q")}),
        core::ExtensionActionRules{.legacyRegex = "^never$"});
    registerAll({group, extensionAction("G.one", "q"), extensionAction("G.two", "q", false)});
    EXPECT_TRUE(registry.availableActions(selection("text")).empty());
    EXPECT_EQ(idsOf(registry.searchCatalog(selection("text"))), (Ids{"G.one"}));
}

namespace {

// Differs from a plain catalogue action by its second base class, which lets the test tell paste
// targets apart when the list is built without them.
class PasteTarget final : public testsupport::CatalogAction, public core::PasteRequiringAction {
  public:
    explicit PasteTarget(std::string id)
        : CatalogAction(std::move(id), testsupport::chromeFrom(core::ActionChrome::Source::custom())) {}
};

class Completer final : public testsupport::CatalogAction, public core::WordCompletionProviding {
  public:
    explicit Completer(std::string id)
        : CatalogAction(std::move(id),
                        core::ActionChrome({.popupBehavior = core::ActionChrome::PopupBehavior::provideCompletions,
                                            .source = core::ActionChrome::Source::custom()})) {}
    // Empty, because the test asks which action provides completions and not what they are.
    std::vector<std::string> fetchCompletions(const std::string&) const override { return {}; }
};

std::shared_ptr<testsupport::CatalogAction> inlineResult(std::string id) {
    return std::make_shared<testsupport::CatalogAction>(
        std::move(id), core::ActionChrome({.source = core::ActionChrome::Source::custom(), .isInlineResult = true}));
}

}  // namespace

TEST_F(ActionRegistryTest, TheBarListTestsOnlyWhatItReadsAndAgreesWithTheWholeList) {
    // Keeps the concrete type, so the test can read the enablement counter of single rows later.
    std::vector<std::shared_ptr<testsupport::CatalogAction>> plain;
    for (int i = 0; i < 20; ++i) {
        plain.push_back(customAction("a" + std::to_string(i)));
        registry.registerAction(plain.back());
    }
    const auto paste = std::make_shared<PasteTarget>("paste");
    registerAll({extensionGroup("G", "q"), extensionAction("G.one", "q"), extensionAction("G.two", "q", false),
                 std::make_shared<Completer>("words"), inlineResult("sum"), paste, customAction("late")});
    contextualIDs = {"late", "sum"};
    // The set changed after the actions were registered, so the catalogue must be published again
    // for "late" and "sum" to count as contextual.
    registry.sortActions();
    const auto context = selection("text");

    // The list resolves rows as they are read. Positions 0 and 1 are "sum" and "late", in
    // catalogue order, followed by "a0" and "a1". Reading position 3 thus needs "a1" tested, but
    // not "a2".
    const auto list = registry.barActions(context);
    ASSERT_TRUE(list->at(3));
    EXPECT_EQ(list->leadingCount(), 2u) << "the contextual actions lead, all of them resolved";
    EXPECT_EQ(idsOf({*list->at(0), *list->at(1), *list->at(3)}), (Ids{"sum", "late", "a1"}));
    EXPECT_EQ(plain[1]->enablementQuestions, 1);
    EXPECT_EQ(plain[2]->enablementQuestions, 0) << "nothing past the positions read is tested";

    const auto whole = idsOf(registry.availableActions(context));
    EXPECT_EQ(idsOf(list->all()), whole);
    // One question comes from `availableActions` and one from `list->all()`.
    EXPECT_EQ(plain[19]->enablementQuestions, 2) << "each list tests an action once";
    // Gives the position in the full bar list. An id that isn't there gives `whole.size()`, which
    // is past the end.
    const auto at = [&](const std::string& id) {
        return static_cast<std::size_t>(std::find(whole.begin(), whole.end(), id) - whole.begin());
    };
    EXPECT_TRUE(list->hasListedMember(at("G")));
    EXPECT_TRUE(list->isListedMember(at("G.one")));
    EXPECT_FALSE(list->isListedMember(at("a0")));
    EXPECT_FALSE(list->hasListedMember(at("a0")));
    // What a click does, as read when the catalogue was published: the action's own answer.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(list->popupBehavior(i), list->all()[i]->chrome().popupBehavior()) << whole[i];
    }
    EXPECT_EQ(list->popupBehavior(at("words")), core::ActionChrome::PopupBehavior::provideCompletions);
    EXPECT_EQ(list->firstCompletionProvider()->id(), "words");
    EXPECT_EQ(idsOf(list->inlineActions()), (Ids{"sum"}));
    EXPECT_NE(std::find(whole.begin(), whole.end(), "paste"), whole.end());
    const auto fresh = registry.barActions(context);
    EXPECT_TRUE(fresh->inlineActionsBefore(0).empty());
    EXPECT_EQ(idsOf(fresh->inlineActionsBefore(1)), (Ids{"sum"}));
    // The two questions come from the earlier lists. The fresh list has added none, as looking
    // before position 1 stops at "sum".
    EXPECT_EQ(plain[0]->enablementQuestions, 2) << "the leading position needs no other row";
    // A limit beyond the end is accepted and covers the whole list.
    EXPECT_EQ(idsOf(fresh->inlineActionsBefore(whole.size() + 5)), (Ids{"sum"}));

    const auto noPaste = registry.barActions(context, false);
    auto withoutPaste = whole;
    std::erase(withoutPaste, "paste");
    EXPECT_EQ(idsOf(noPaste->all()), withoutPaste) << "without paste targets, only those leave";
    // The list is one row shorter without "paste", so the last position of the full list is now
    // past its end and gives nothing.
    EXPECT_FALSE(noPaste->at(whole.size() - 1));
    EXPECT_EQ(idsOf(registry.paletteInlineActions(context)), (Ids{"sum"}));

    // Read when a list is built, so a new list sees the change without another `sortActions`.
    store.set(SettingKeys::disabledActionIDs(), {"G"});
    const auto hidden = registry.barActions(context);
    const auto ids = idsOf(hidden->all());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "G.one"), ids.end()) << "a group switched off hides its members";
    EXPECT_EQ(idsOf(hidden->all()), idsOf(registry.availableActions(context)));
}
