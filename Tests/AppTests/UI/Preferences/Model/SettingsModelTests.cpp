// The Settings window's pure rules: pages and their ids, pane restoration, action destinations,
// the navigation stack's diff and the window's geometry.
#include <gtest/gtest.h>

#include <unordered_set>

#include "Core/Actions/CustomAction.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "QuorinAction/UI/Preferences/Model/NavigationPathDiff.hpp"
#include "QuorinAction/UI/Preferences/Model/PreferenceTab.hpp"
#include "QuorinAction/UI/Preferences/Model/QuorinPaneMemory.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsDestination.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPaneRestoration.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsWindowGeometry.hpp"
#include "AppTests/UI/Preferences/PreferencesFakes.hpp"

namespace {

using app::SettingsPage;
using app::SettingsPath;
using Chrome = core::ActionChrome;
using preferencestest::stub;

// The rows must stay in the order in which the cases are declared, because the loop derives the
// expected case number from the row order. A new case needs its row at the matching place and a
// higher final count. Pages named after their payload, such as a package or a preset, have no
// static title.
TEST(SettingsPageTest, EachCaseHasItsIdTitleSymbolAndSidebarPlace) {
    struct Case {
        SettingsPage page;
        std::string id;
        std::optional<std::string> title;
        std::string symbol;
        bool sidebar;
    };
    const Case cases[] = {
        {SettingsPage::general(), "general", "General", "gearshape.fill", true},
        {SettingsPage::appearance(), "appearance", "Customize", "slider.horizontal.3", true},
        {SettingsPage::customize(), "customize", "Actions", "square.stack.3d.up.fill", true},
        {SettingsPage::shortcuts(), "shortcuts", "Shortcuts", "command", true},
        {SettingsPage::appRules(), "appRules", "App Rules", "shield.checkered", true},
        {SettingsPage::about(), "about", "About", "info.circle.fill", true},
        {SettingsPage::ai(), "ai", "AI", "sparkle", true},
        {SettingsPage::extensionPackage("com.x"), "extension:com.x", std::nullopt, "puzzlepiece.extension.fill", true},
        {SettingsPage::builtinAction("builtin.copy"), "builtin:builtin.copy", std::nullopt, "bolt.fill", true},
        {SettingsPage::customActions(), "customActions", "Custom Actions", "plus", true},
        {SettingsPage::action("a"), "action:a", std::nullopt, "slider.horizontal.3", false},
        {SettingsPage::newCustomAction("url"), "newCustomAction:url", "New Custom Action", "plus.circle.fill", false},
        {SettingsPage::newCustomAction(std::nullopt), "newCustomAction:", "New Custom Action", "plus.circle.fill", false},
        {SettingsPage::newGroup({"a", "b"}), "newGroup", "New Group", "folder.fill.badge.plus", false},
        {SettingsPage::iconPicker(3), "iconPicker:3", "Choose Icon", "photo.on.rectangle", false},
        {SettingsPage::iconPicker(-12), "iconPicker:-12", "Choose Icon", "photo.on.rectangle", false},
        {SettingsPage::aiPreset("p"), "aiPreset:p", std::nullopt, "text.bubble.fill", false},
        {SettingsPage::aiNewPreset(), "aiNewPreset", "New AI Action", "text.bubble.fill", false},
        {SettingsPage::addApplication(), "addApplication", "Add Application", "app.badge.checkmark", false},
    };
    // The first row is case 0. The expected number rises by one only when the page's number
    // differs from it, so a second row for the same case passes, while a skipped or misplaced case
    // fails the comparison that follows.
    std::size_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.page.id(), c.id);
        EXPECT_EQ(c.page.staticTitle(), c.title);
        EXPECT_EQ(c.page.systemImage(), c.symbol);
        EXPECT_EQ(c.page.isSidebarPage(), c.sidebar);
        // The declaration order is the discriminator; the two payload variants share a number.
        if (c.page.caseNumber() != number) ++number;
        EXPECT_EQ(c.page.caseNumber(), number);
    }
    // The 19 rows cover 17 cases, numbered 0 to 16, since newCustomAction and iconPicker have two
    // rows each.
    EXPECT_EQ(number, 16u);
    // This list is narrower than the sidebar: shortcuts, ai and customActions are sidebar pages in
    // the table above but are not in it.
    EXPECT_EQ(SettingsPage::systemPages(),
              (SettingsPath{SettingsPage::general(), SettingsPage::appearance(), SettingsPage::customize(),
                            SettingsPage::appRules(), SettingsPage::about()}));
}

// An id is coarser than equality. Code that keys on the id treats two new groups as the same page,
// while code that compares pages does not.
TEST(SettingsPageTest, EqualityAndHashingFollowTheCaseAndTheWholePayload) {
    const std::hash<SettingsPage> hash;
    const auto groupAB = SettingsPage::newGroup({"a", "b"});
    const auto groupBA = SettingsPage::newGroup({"b", "a"});
    EXPECT_EQ(groupAB.id(), groupBA.id());
    EXPECT_NE(groupAB, groupBA) << "the members tell two new groups apart, though not their id";
    EXPECT_EQ(groupAB, SettingsPage::newGroup({"a", "b"}));
    EXPECT_EQ(hash(groupAB), hash(SettingsPage::newGroup({"a", "b"})));
    // An absent type and an empty one are different payloads, so the optional must not be
    // collapsed into an empty string when comparing or hashing.
    EXPECT_NE(SettingsPage::newCustomAction(std::nullopt), SettingsPage::newCustomAction(""));

    // One payload under different cases, and neighbouring payloads, land on different hashes.
    const SettingsPage distinct[] = {
        SettingsPage::builtinAction("x"),    SettingsPage::action("x"),          SettingsPage::aiPreset("x"),
        SettingsPage::extensionPackage("x"), SettingsPage::newCustomAction("x"), SettingsPage::newCustomAction(""),
        SettingsPage::newCustomAction({}),   groupAB,                            groupBA,
        SettingsPage::newGroup({"ab"}),      SettingsPage::newGroup({}),         SettingsPage::iconPicker(0),
        SettingsPage::iconPicker(1),         SettingsPage::general(),            SettingsPage::addApplication(),
    };
    // Raw hash values are collected first, because a set of pages would still hold them all if two
    // hashes collided, equality keeping them apart. The second set then checks hash and equality
    // together.
    std::unordered_set<std::size_t> hashes;
    for (const auto& page : distinct) hashes.insert(hash(page));
    EXPECT_EQ(hashes.size(), std::size(distinct));
    std::unordered_set<SettingsPage> set(std::begin(distinct), std::end(distinct));
    EXPECT_EQ(set.size(), std::size(distinct));
}

TEST(SettingsPageTest, KeywordsOfThePagesTheSidebarSearches) {
    EXPECT_EQ(SettingsPage::general().searchKeywords().size(), 14u);
    EXPECT_EQ(SettingsPage::customize().searchKeywords().front(), "actions");
    EXPECT_EQ(SettingsPage::shortcuts().searchKeywords(),
              (std::vector<std::string>{"hotkey", "keyboard", "alias", "shortcut", "key", "binding"}));
    // The argument says whether an on-device model is available. Passing true puts "apple
    // intelligence" last, and leaving it out gives the same count as false.
    EXPECT_EQ(SettingsPage::ai().searchKeywords(false).size(), 12u);
    EXPECT_EQ(SettingsPage::ai().searchKeywords(true).back(), "apple intelligence");
    EXPECT_EQ(SettingsPage::ai().searchKeywords().size(), 12u) << "no on-device model on this desktop";
    // Pages that the sidebar does not list have no keywords to be found by.
    EXPECT_TRUE(SettingsPage::action("a").searchKeywords().empty());
    EXPECT_TRUE(SettingsPage::addApplication().searchKeywords().empty());
}

TEST(SettingsPageTest, TabsOpenTheirPages) {
    using app::PreferenceTab;
    // Tab names and page names do not line up: the customize tab opens the appearance page, whose
    // title is "Customize", and the actions tab opens the customize page, whose title is
    // "Actions". The shortcuts tab opens the customize page too, not the shortcuts page.
    const std::pair<PreferenceTab, SettingsPage> cases[] = {
        {PreferenceTab::general, SettingsPage::general()},     {PreferenceTab::customize, SettingsPage::appearance()},
        {PreferenceTab::appearance, SettingsPage::appearance()}, {PreferenceTab::actions, SettingsPage::customize()},
        {PreferenceTab::shortcuts, SettingsPage::customize()},  {PreferenceTab::ai, SettingsPage::ai()},
        {PreferenceTab::appRules, SettingsPage::appRules()},    {PreferenceTab::about, SettingsPage::about()},
    };
    for (const auto& [tab, page] : cases) EXPECT_EQ(app::settingsPage(tab), page) << page.id();
}

TEST(PaneRestorationTest, RestoresOnlyRestorablePagesAndRemembersOnlyThose) {
    preferencestest::MemoryStore memory;
    const auto pane = app::SettingsPaneRestoration::appMemory(memory.store);
    EXPECT_EQ(pane.key(), "quorin.settings.lastPane");
    // With an empty store the result is the general page, which is also the fallback for each
    // unusable value below.
    EXPECT_EQ(app::SettingsPaneRestoration::restore(pane), SettingsPage::general()) << "nothing stored";

    // All rows write to the same key, so their order matters. The empty identifier follows
    // "appRules", and getting general there shows that it replaced the stored value. "shortcuts"
    // and the extension id name real sidebar pages, yet neither may be restored.
    const std::pair<std::string, SettingsPage> stored[] = {
        {"shortcuts", SettingsPage::general()},        {"extension:com.x", SettingsPage::general()},
        {"customActions", SettingsPage::customActions()}, {"ai", SettingsPage::ai()},
        {"appRules", SettingsPage::appRules()},         {"", SettingsPage::general()},
    };
    for (const auto& [identifier, page] : stored) {
        SCOPED_TRACE(identifier);
        pane.saveIdentifier(identifier);
        EXPECT_EQ(app::SettingsPaneRestoration::restore(pane), page);
    }
    // The integer is written past the pane's own interface, as a damaged or foreign setting might
    // be; restoring has to cope with a value of the wrong type.
    memory.store.setRawObject(core::PropertyList(std::int64_t{3}), pane.key());
    EXPECT_EQ(app::SettingsPaneRestoration::restore(pane), SettingsPage::general()) << "not a string";

    app::SettingsPaneRestoration::remember(SettingsPage::about(), pane);
    // None of these pages is restorable, so remembering them must leave the stored "about"
    // untouched. Had one been written, the restore below would have returned general.
    for (const auto& ignored : {SettingsPage::action("a"), SettingsPage::shortcuts(), SettingsPage::builtinAction("b")}) {
        app::SettingsPaneRestoration::remember(ignored, pane);
    }
    EXPECT_EQ(app::SettingsPaneRestoration::restore(pane), SettingsPage::about());
    EXPECT_EQ(app::SettingsPaneRestoration::restorablePages().size(), 7u);
    EXPECT_EQ(app::SettingsPaneRestoration::page("ai"), SettingsPage::ai());
    // The lookup returns no value for a page that cannot be restored, and the fallback to general
    // is added by restore.
    EXPECT_EQ(app::SettingsPaneRestoration::page("shortcuts"), std::nullopt);
}

TEST(PaneMemoryTest, NavigationStyleAndEnumerationMemory) {
    using app::QuorinSettingsNavigation;
    using Style = app::QuorinSettingsNavigationStyle;
    // Seven panes is the most that still get toolbar tabs; the eighth switches to the sidebar. A
    // true second argument asks for the sidebar whatever the count, even with a single pane.
    EXPECT_EQ(QuorinSettingsNavigation::recommended(7, false), Style::toolbarTabs);
    EXPECT_EQ(QuorinSettingsNavigation::recommended(8, false), Style::sidebar);
    EXPECT_EQ(QuorinSettingsNavigation::recommended(1, true), Style::sidebar);

    preferencestest::MemoryStore memory;
    const app::QuorinPaneMemory pane(memory.store, "pane", "org.example.suite");
    // The first argument lists the panes that exist now and the second is the default, returned
    // here because nothing has been saved yet.
    EXPECT_EQ(pane.restoreIdentifier({"a", "b"}, "a"), "a");
    pane.saveIdentifier("b");
    EXPECT_EQ(pane.restoreIdentifier({"a", "b"}, "a"), "b");
    // "b" is still stored but no longer in the list, so the default is returned instead of an id
    // that leads nowhere.
    EXPECT_EQ(pane.restoreIdentifier({"a"}, "a"), "a") << "a pane that no longer exists";
    EXPECT_TRUE(memory.store.rawObject("pane")) << "a suite this build cannot open falls back to the one store";
}

// Bundles what the destination rules look up besides the action itself: the catalogue, searched
// for siblings and containers, and the preset lookup.
struct DestinationFixture {
    core::ActionList catalogue;
    std::optional<std::string> preset;
    SettingsPath path(const core::Action& action) const {
        // The lookup ignores the id it is given and answers with the preset field, so a case
        // decides the outcome by setting that field; no value stands for a preset that is gone.
        return app::SettingsDestination::path(action, {catalogue, [this](std::string_view) { return preset; }});
    }
};

TEST(SettingsDestinationTest, TheFirstRuleThatAppliesDecides) {
    const auto package = [](std::string id) { return Chrome::Source::extensionPkg(std::move(id)); };
    // This action stays out of the catalogue, so its own gated type is enough to lead to the
    // package page.
    const auto gated = std::make_shared<core::GatedExtensionAction>(
        "com.gated", "Gated", core::ActionIcon::symbol("x"), Chrome({.source = package("com.gated")}),
        core::ExtensionGateReason{core::ExtensionGateReason::NotEnabled{}});
    DestinationFixture fixture;
    // The cases below pick entries by index, so new ones belong at the end. "pair.two" is never
    // opened itself; it is there to give "pair.one" a sibling, just as "box" gives "box.run" a
    // container.
    fixture.catalogue = {
        stub("solo.run", {.source = package("com.solo")}),
        stub("pair.one", {.source = package("com.pair")}),
        stub("pair.two", {.source = package("com.pair")}),
        stub("box", {.popupBehavior = Chrome::PopupBehavior::showSubActions, .source = package("com.box")}),
        stub("box.run", {.source = package("com.box")}),
        stub("lone.run", {.source = package("com.lone")}),
        std::make_shared<core::GatedExtensionAction>("com.lone", "Lone", core::ActionIcon::symbol("x"),
                                                     Chrome({.source = package("com.lone")}),
                                                     core::ExtensionGateReason{core::ExtensionGateReason::NotEnabled{}}),
    };
    struct Case {
        const char* name;
        core::ActionPtr action;
        std::optional<std::string> preset;
        SettingsPath expected;
    };
    // Each path runs from the sidebar page to the page on top. The order of the rules shows where
    // several fit: the launcher goes to the AI page although a preset is set, a group row goes to
    // customize although its source is custom, and a script package under "com.custom." goes to
    // the custom actions and not to an extension page. A lone command opens its package page
    // alone, while one with a sibling or container gets its own page above it. A badge has no say,
    // only the source.
    const Case cases[] = {
        {"AI launcher", stub("builtin.ai_tools", {.source = Chrome::Source::builtin(), .launchesAI = true}), "p",
         {SettingsPage::ai()}},
        {"AI preset", stub("ai.preset.fix", {.source = Chrome::Source::ai()}), "fix",
         {SettingsPage::ai(), SettingsPage::aiPreset("fix")}},
        {"AI preset that is gone", stub("ai.preset.gone", {.source = Chrome::Source::ai()}), std::nullopt,
         {SettingsPage::ai()}},
        {"gated package", gated, std::nullopt, {SettingsPage::extensionPackage("com.gated")}},
        {"a package's container", fixture.catalogue[3], std::nullopt, {SettingsPage::extensionPackage("com.box")}},
        {"one command, no container", fixture.catalogue[0], std::nullopt, {SettingsPage::extensionPackage("com.solo")}},
        {"a command with a sibling", fixture.catalogue[1], std::nullopt,
         {SettingsPage::extensionPackage("com.pair"), SettingsPage::action("pair.one")}},
        {"a command under a container", fixture.catalogue[4], std::nullopt,
         {SettingsPage::extensionPackage("com.box"), SettingsPage::action("box.run")}},
        {"a script package of the user's", stub("com.custom.tidy.run", {.source = package("com.custom.tidy")}),
         std::nullopt, {SettingsPage::customActions(), SettingsPage::action("com.custom.tidy.run")}},
        {"a group row", stub("vgroup.g", {.rowStyle = Chrome::RowStyle::actionGroup, .source = Chrome::Source::custom()}),
         std::nullopt, {SettingsPage::customize(), SettingsPage::action("vgroup.g")}},
        {"a custom action", stub("c", {.source = Chrome::Source::custom()}), std::nullopt,
         {SettingsPage::customActions(), SettingsPage::action("c")}},
        {"a built-in action", stub("builtin.copy"), std::nullopt, {SettingsPage::builtinAction("builtin.copy")}},
        {"an extension badge on a built-in source",
         stub("b", {.badge = Chrome::Badge::extensionPkg("Pkg"), .source = Chrome::Source::builtin()}), std::nullopt,
         {SettingsPage::builtinAction("b")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The preset is set afresh for each row, since the fixture is shared and would otherwise
        // carry over the previous answer.
        fixture.preset = c.preset;
        EXPECT_EQ(fixture.path(*c.action), c.expected);
    }
    // The gate placeholder does not count as a command of its package.
    EXPECT_EQ(fixture.path(*fixture.catalogue[5]), SettingsPath{SettingsPage::extensionPackage("com.lone")});
    // The overload for a package id needs no catalogue and leads straight to the package page. The
    // explicit std::string selects it.
    EXPECT_EQ(app::SettingsDestination::path(std::string("com.x")), SettingsPath{SettingsPage::extensionPackage("com.x")});
}

TEST(SettingsDestinationTest, CustomActionsAreTheUsersOwnAndNeverGroups) {
    // Never performed here: no services.
    const auto custom = std::make_shared<core::CustomAction>(nullptr, "my.url", "Mine", "link",
                                                             core::CustomActionType::openURL("https://x/{q}"),
                                                             Chrome({.source = Chrome::Source::builtin()}));
    const struct {
        const char* name;
        core::ActionPtr action;
        bool expected;
    } cases[] = {
        {"a Core custom action", custom, true},
        {"custom source", stub("c", {.source = Chrome::Source::custom()}), true},
        {"custom. package", stub("p", {.source = Chrome::Source::extensionPkg("custom.tool")}), true},
        {"com.custom. package", stub("p", {.source = Chrome::Source::extensionPkg("com.custom.tool")}), true},
        {"installed package", stub("p", {.source = Chrome::Source::extensionPkg("com.tool")}), false},
        {"group of custom source",
         stub("g", {.rowStyle = Chrome::RowStyle::actionGroup, .source = Chrome::Source::custom()}), false},
        {"built-in", stub("builtin.copy"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(app::SettingsDestination::isCustomAction(*c.action), c.expected) << c.name;
}

// A held view is identified by a key, which is the page id, with "#1" added when the same id comes
// up a second time in the path. Comparing the held keys with those of the new path tells which
// views to make, keep and drop.
TEST(NavigationPathDiffTest, PagesAreKeptMadeAndDroppedByTheirIds) {
    using Diff = app::NavigationPathDiff;
    const auto action = SettingsPage::action("a");
    struct Case {
        const char* name;
        std::vector<std::string> held;
        SettingsPath path;
        std::vector<std::string> made, kept, dropped;
        std::string top;
    };
    // In the push row "customize" is already held, so only "action:a" is made and becomes the top.
    // In the replace row nothing is shared, so both held views are dropped, listed from the bottom
    // up. As the id of a new group leaves out its members, changing them keeps the view, and a
    // second new group in one path becomes "newGroup#1".
    const Case cases[] = {
        {"first showing", {}, {SettingsPage::general()}, {"general"}, {}, {}, "general"},
        {"push", {"customize"}, {SettingsPage::customize(), action}, {"action:a"}, {"customize"}, {}, "action:a"},
        {"pop", {"customize", "action:a"}, {SettingsPage::customize()}, {}, {"customize"}, {"action:a"}, "customize"},
        {"replace", {"customize", "action:a"}, {SettingsPage::about()}, {"about"}, {}, {"customize", "action:a"}, "about"},
        {"a new group with other members keeps its view",
         {"customize", "newGroup"},
         {SettingsPage::customize(), SettingsPage::newGroup({"z"})},
         {},
         {"customize", "newGroup"},
         {},
         "newGroup"},
        {"a repeated id is a view of its own",
         {"customize", "newGroup"},
         {SettingsPage::customize(), SettingsPage::newGroup({"a"}), SettingsPage::newGroup({"b"})},
         {"newGroup#1"},
         {"customize", "newGroup"},
         {},
         "newGroup#1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto diff = Diff::between(c.held, c.path);
        std::vector<std::string> made;
        // The entries to make carry more than their key, so the keys are gathered first to compare
        // them with the table.
        for (const auto& entry : diff.make) made.push_back(entry.key);
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(diff.keep, c.kept);
        EXPECT_EQ(diff.drop, c.dropped);
        EXPECT_EQ(diff.top, c.top);
        // The full order of the stack must match the keys of the new path, whether a view was kept
        // or has just been made.
        EXPECT_EQ(diff.order, Diff::keys(c.path));
    }
}

TEST(SettingsWindowGeometryTest, ALowWindowGrowsTo640KeepingItsTopAboveTheScreenBottom) {
    using G = app::SettingsWindowGeometry;
    // On a 1000-point-high screen: a window 600 high whose top edge is at y = 900 from the bottom
    // (100 from the top) reaches 640 with its bottom at 260 (740 from the top); when the visible
    // area ends 300 above the bottom (700 from the top), the bottom stays there.
    const core::Rect low{{50, 100}, {860, 600}};
    EXPECT_EQ(G::grownToMinimumShowingHeight(low, core::Rect{{0, 0}, {1600, 1000}}), (core::Rect{{50, 100}, {860, 640}}));
    // Growing in place would put the bottom at 740, past the visible end at 700, so the top moves
    // up to 700 - 640 = 60. Without a known screen, as in the next check, the top stays at 100.
    EXPECT_EQ(G::grownToMinimumShowingHeight(low, core::Rect{{0, 0}, {1600, 700}}), (core::Rect{{50, 60}, {860, 640}}));
    EXPECT_EQ(G::grownToMinimumShowingHeight(low, std::nullopt), (core::Rect{{50, 100}, {860, 640}}));
    const core::Rect tall{{50, 100}, {860, 700}};
    // A window already at least 640 high is returned unchanged, even though its bottom at 800 lies
    // below the visible area; only low windows are grown or moved.
    EXPECT_EQ(G::grownToMinimumShowingHeight(tall, core::Rect{{0, 0}, {1600, 700}}), tall);

    // The margin is half of what the content leaves over, (1000 - 560) / 2 = 220, and stops at 0
    // where a narrower window would make it negative.
    EXPECT_EQ(G::paneMargin(1000, 560), 220);
    EXPECT_EQ(G::paneMargin(500, 560), 0);
    EXPECT_EQ(G::paneMargin(560, 560), 0);
}

}  // namespace
