// The Settings root without widgets: the tabs, the top bar's menus, the sidebar's rows and
// search, page switches and menus, and the root controller over a fake of the application.
#include <gtest/gtest.h>

#include "AppTests/UI/Preferences/PreferencesRootFakes.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRoot.hpp"
#include "QuorinAction/UI/Preferences/Model/PreferenceTab.hpp"
#include "QuorinAction/UI/Preferences/Model/PreferencesPages.hpp"
#include "QuorinAction/UI/Preferences/Model/ReadmeOpening.hpp"

#include <filesystem>
#include <fstream>

namespace {

using app::PreferenceTab;
using app::PreferencesPages;
using app::PreferencesToolbarAction;
using app::SettingsPage;
using app::SettingsPath;
using app::SettingsSidebarRow;
using app::SettingsToolbarAccessories;
using Role = app::SettingsToolbarMenuItem::Role;
using preferencestest::builtin;
using preferencestest::command;

std::vector<std::string> ids(const std::vector<app::SettingsToolbarMenuItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item.id);
    return result;
}

std::vector<std::string> titles(const std::vector<SettingsSidebarRow>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row.title);
    return result;
}

// The default page and the icon are placeholders. The search tests look at titles and keywords, so
// rows may share one page; the order test passes real pages, because the page decides the rank.
SettingsSidebarRow row(std::string title, std::vector<std::string> keywords = {},
                       SettingsPage page = SettingsPage::builtinAction("x")) {
    return {std::move(page), std::move(title), std::move(keywords), SettingsSidebarRow::Bare{core::ActionIcon::symbol("x")}};
}

TEST(PreferenceTabTest, RawValuesPagesAndWindowTitles) {
    const struct {
        PreferenceTab tab;
        const char* raw;
        SettingsPage page;
        const char* windowTitle;
    } cases[] = {
        {PreferenceTab::general, "General", SettingsPage::general(), "General"},
        {PreferenceTab::customize, "Customize", SettingsPage::appearance(), "Customize"},
        {PreferenceTab::appearance, "Appearance", SettingsPage::appearance(), "Customize"},
        {PreferenceTab::actions, "Actions", SettingsPage::customize(), "Actions"},
        {PreferenceTab::shortcuts, "Shortcuts", SettingsPage::customize(), "Actions"},
        {PreferenceTab::ai, "AI", SettingsPage::ai(), "AI"},
        {PreferenceTab::appRules, "App Rules", SettingsPage::appRules(), "App Rules"},
        {PreferenceTab::about, "About", SettingsPage::about(), "About"},
    };
    // Two pairs of tabs lead to one page each: customize and appearance open the appearance page,
    // actions and shortcuts the one called customize. A tab's name is therefore no guide to its
    // page, and a page cannot be turned back into a single tab. The raw value, in contrast, goes
    // both ways.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(app::rawValue(c.tab), c.raw);
        EXPECT_EQ(app::preferenceTab(c.raw), c.tab);
        EXPECT_EQ(app::settingsPage(c.tab), c.page);
        EXPECT_EQ(app::windowTitle(c.tab), c.windowTitle);
    }
    // The lookup is exact: general in lower case is not General, and an empty value gives no tab
    // rather than a default one.
    EXPECT_FALSE(app::preferenceTab("general"));
    EXPECT_FALSE(app::preferenceTab(""));
}

TEST(PreferencesToolbarTest, MenuBuildersAndTheAddControl) {
    using Ext = SettingsToolbarAccessories::ExtensionMenuContext;
    using Act = SettingsToolbarAccessories::ActionMenuContext;
    // The first flag adds the readme entry and the second the folder entry. The separator exists
    // to set uninstalling apart from them, so it is left out when uninstalling stands alone.
    EXPECT_EQ(ids(SettingsToolbarAccessories::extensionMenuItems(Ext{false, false})),
              std::vector<std::string>{"extension.uninstall"});
    EXPECT_EQ(ids(SettingsToolbarAccessories::extensionMenuItems(Ext{true, true})),
              (std::vector<std::string>{"extension.readme", "extension.finder", "extension.separator", "extension.uninstall"}));
    EXPECT_EQ(ids(SettingsToolbarAccessories::extensionMenuItems(Ext{false, true})),
              (std::vector<std::string>{"extension.finder", "extension.separator", "extension.uninstall"}));
    const auto all = SettingsToolbarAccessories::actionMenuItems(Act{true, true, true});
    EXPECT_EQ(ids(all), (std::vector<std::string>{"action.duplicate", "action.separator", "action.delete",
                                                  "action.uninstall.separator", "extension.uninstall"}));
    // A separator is an ordinary item with an empty title and symbol. It still counts as enabled,
    // so code that looks for disabled entries does not pick it up.
    EXPECT_EQ(all[1].title, "");
    EXPECT_EQ(all[1].symbol, "");
    EXPECT_TRUE(all[1].isEnabled);
    EXPECT_EQ(all[2].role, Role::destructive);
    EXPECT_EQ(all[4].title, "Uninstall Extension\u2026");
    // The separator before uninstalling depends on there being entries above it, as in the
    // extension menu.
    EXPECT_EQ(ids(SettingsToolbarAccessories::actionMenuItems(Act{false, false, true})),
              std::vector<std::string>{"extension.uninstall"});
    // With no flag set there is no item at all, not a lone separator, so an empty list can stand
    // for no menu.
    EXPECT_TRUE(SettingsToolbarAccessories::actionMenuItems(Act{}).empty());

    const auto customize = app::PreferencesPlusMenu::items(SettingsPage::customize());
    ASSERT_EQ(customize.size(), 3u);
    EXPECT_EQ(customize[0].title, "New Group");
    EXPECT_FALSE(customize[0].startsGroup);
    // The flag sits on the item that opens a new group, so a line goes between New Group and the
    // two entries after it.
    EXPECT_TRUE(customize[1].startsGroup);
    EXPECT_FALSE(customize[2].startsGroup);
    EXPECT_EQ(customize[2].action, PreferencesToolbarAction{PreferencesToolbarAction::InstallExtensionFile{}});
    EXPECT_EQ(app::PreferencesPlusMenu::items(SettingsPage::appRules()).at(0).title, "Add Application");
    EXPECT_EQ(app::PreferencesPlusMenu::items(SettingsPage::ai()).at(0).title, "New AI Action");
    // On these pages the list is empty, which tells the bar that there is nothing to add.
    for (const auto& page : {SettingsPage::general(), SettingsPage::action("a"), SettingsPage::shortcuts(),
                             SettingsPage::extensionPackage("p"), SettingsPage::addApplication()}) {
        EXPECT_TRUE(app::PreferencesPlusMenu::items(page).empty()) << page.id();
    }
    // Two actions of the same kind are equal only if what they carry is equal too. Comparing the
    // kind alone would make switching on and switching off look like one action.
    EXPECT_NE((PreferencesToolbarAction{PreferencesToolbarAction::SetPageToggle{true}}),
              (PreferencesToolbarAction{PreferencesToolbarAction::SetPageToggle{false}}));
    EXPECT_NE((PreferencesToolbarAction{PreferencesToolbarAction::PageMenuItem{"a"}}),
              (PreferencesToolbarAction{PreferencesToolbarAction::PageMenuItem{"b"}}));
}

TEST(SettingsSidebarSearchTest, WordsMatchesAndFilter) {
    // Words are lower-cased and split at runs of white space, line breaks included. A repeated
    // word is kept, which does no harm, as matching merely checks it twice.
    EXPECT_EQ(SettingsSidebarRow::words("  Foo\tBAR\n foo "), (std::vector<std::string>{"foo", "bar", "foo"}));
    EXPECT_TRUE(SettingsSidebarRow::words(" \t ").empty());
    // Each word of the query has to occur somewhere in the title or a keyword, as a part and not
    // necessarily at the start. For tra ate both parts lie inside translate; for trans deepl one
    // comes from the title and one from a keyword; trans french fails on its second word. A blank
    // query has no words to fail, so it matches.
    const auto translate = row("Translate", {"language", "deepl"});
    const struct {
        const char* query;
        bool matches;
    } cases[] = {
        {"", true},          {" \t", true},        {"TRANS", true},       {"tra ate", true},
        {"trans deepl", true}, {"trans french", false}, {"xyz", false},
    };
    for (const auto& c : cases) EXPECT_EQ(translate.matches(c.query), c.matches) << c.query;
    // Composed and decomposed forms find each other; an unaccented letter does not find the accent.
    const auto cafe = row("Caf\u00e9");
    // The row holds one code point for the accented letter, the query an e followed by a combining
    // accent. They match only if both sides are brought to one form before comparing. The accent
    // itself is not removed, so plain cafe finds nothing.
    EXPECT_TRUE(cafe.matches("cafe\u0301"));
    EXPECT_FALSE(cafe.matches("cafe"));

    const std::vector<SettingsSidebarRow> rows = {row("General"), row("Translate", {"language"}), row("About")};
    EXPECT_EQ(titles(app::SettingsSidebarFilter::filter(rows, "   ")), titles(rows));
    // Translate is found through its keyword language, though lang is nowhere in its title.
    EXPECT_EQ(titles(app::SettingsSidebarFilter::filter(rows, "lang")), std::vector<std::string>{"Translate"});
    EXPECT_TRUE(app::SettingsSidebarFilter::filter(rows, "nothing").empty());
}

TEST(SettingsSidebarOrderTest, RanksNumbersStableOrderAndSplit) {
    // The two titles differ in case alone and so compare as equal. The keywords mark which row is
    // which once they are sorted.
    auto first = row("Same", {"first"}, SettingsPage::builtinAction("s1"));
    auto second = row("same", {"second"}, SettingsPage::builtinAction("s2"));
    const std::vector<SettingsSidebarRow> rows = {
        row("Zip", {}, SettingsPage::extensionPackage("zip")),
        row("Tool 10", {}, SettingsPage::builtinAction("t10")),
        row("Custom Actions", {}, SettingsPage::customActions()),
        first,
        row("Tool 2", {}, SettingsPage::builtinAction("t2")),
        row("AI", {}, SettingsPage::ai()),
        row("apple", {}, SettingsPage::extensionPackage("apple")),
        second,
    };
    // Rank comes first: AI, the built-in actions, Custom Actions, then the installed packages.
    // Titles decide within a rank, ignoring case, so apple precedes Zip even though a capital Z
    // has the smaller code. Digits are compared as numbers, which puts Tool 2 before Tool 10;
    // character by character the 1 of 10 would win.
    const auto sorted = app::SettingsSidebarOrder::sorted(rows);
    EXPECT_EQ(titles(sorted), (std::vector<std::string>{"AI", "Same", "same", "Tool 2", "Tool 10", "Custom Actions",
                                                        "apple", "Zip"}));
    EXPECT_EQ(sorted[1].keywords, std::vector<std::string>{"first"}) << "equal titles keep their order";
    // The split cuts the sorted list before the packages, 6 rows and 2 here. It is given rows
    // already in rank order, with the packages together at the end.
    const auto [actions, installed] = app::SettingsSidebarOrder::split(sorted);
    EXPECT_EQ(actions.size(), 6u);
    EXPECT_EQ(titles(installed), (std::vector<std::string>{"apple", "Zip"}));
}

TEST(PreferencesPagesTest, SidebarRowsFromTheCatalogue) {
    app::PreferencesCatalogue catalogue;
    core::ActionChrome::Fields group;
    group.rowStyle = core::ActionChrome::RowStyle::actionGroup;
    core::ActionChrome::Fields ai;
    ai.launchesAI = true;
    // The seven actions end up as fewer rows. A group and an action that launches AI get none of
    // their own, the two commands of pkg.two share one, and the action from com.custom.mine is
    // gathered under Custom Actions.
    catalogue.actions = {
        builtin("builtin.copy", "Copy", {"clipboard"}),
        std::make_shared<preferencestest::NamedAction>("builtin.group", "Group", core::ActionIcon::symbol("x"), group),
        std::make_shared<preferencestest::NamedAction>("builtin.ai_tools", "AI Tools", core::ActionIcon::symbol("x"), ai),
        command("pkg.two", "pkg.two.a", "Alpha", false, core::ActionIcon::text("AB")),
        command("pkg.two", "pkg.two.b", "Beta"),
        command("pkg.long", "pkg.long.a", "Long", false, core::ActionIcon::text("ABCD")),
        command("com.custom.mine", "com.custom.mine.x", "Mine"),
    };
    // With AI off its row is still listed, just marked as disabled, so the user can reach the page
    // to turn it on again.
    catalogue.aiEnabled = false;
    app::EnablementSets sets;
    sets.disabledActionIDs = {"builtin.copy", "pkg.two.a", "pkg.two.b"};
    const auto rows = PreferencesPages::secondGroupRows(catalogue, sets);
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"AI", "Copy", "Custom Actions", "Alpha", "Long"}));
    EXPECT_TRUE(rows[0].isDisabled) << "AI off";
    EXPECT_TRUE(rows[1].isDisabled);
    // An action's id is appended to its own keywords, so typing the id into the search finds the
    // row as well.
    EXPECT_EQ(rows[1].keywords, (std::vector<std::string>{"clipboard", "builtin.copy"}));
    EXPECT_EQ(rows[2].keywords.back(), "Mine") << "custom actions are found by their titles";
    EXPECT_FALSE(rows[2].isDisabled);
    EXPECT_TRUE(rows[3].isDisabled) << "every command of the package is off";
    // A package row carries the titles of its commands and then the package id. The row itself is
    // named after the first command, so without these Beta could not be found.
    EXPECT_EQ(rows[3].keywords, (std::vector<std::string>{"Alpha", "Beta", "pkg.two"}));
    EXPECT_EQ(std::get<SettingsSidebarRow::Bare>(rows[3].tile).icon, core::ActionIcon::text("AB"));
    // The two-letter text icon of Alpha is kept for the tile, while the four-letter one of Long
    // gives way to a general symbol. The length at which this changes is not pinned down here.
    EXPECT_EQ(std::get<SettingsSidebarRow::Bare>(rows[4].tile).icon, core::ActionIcon::symbol("puzzlepiece.extension"));
    EXPECT_FALSE(rows[4].isDisabled);
    // One command switched back on is enough for the package to count as enabled, although
    // pkg.two.a is still in the set.
    sets.disabledActionIDs.erase("pkg.two.b");
    EXPECT_FALSE(PreferencesPages::secondGroupRows(catalogue, sets)[3].isDisabled);

    EXPECT_EQ(titles(PreferencesPages::systemRows()),
              (std::vector<std::string>{"General", "Customize", "Actions", "App Rules", "About"}));
    // A package is titled by its first command. When the page's subject is no longer in the
    // catalogue, a package falls back to its id, and an action or preset to a general title, so
    // the bar is not left blank.
    EXPECT_EQ(PreferencesPages::title(SettingsPage::extensionPackage("pkg.two"), catalogue), "Alpha");
    EXPECT_EQ(PreferencesPages::title(SettingsPage::extensionPackage("gone"), catalogue), "gone");
    EXPECT_EQ(PreferencesPages::title(SettingsPage::builtinAction("gone"), catalogue), "Configure Action");
    EXPECT_EQ(PreferencesPages::title(SettingsPage::aiPreset("gone"), catalogue), "Edit AI Action");
    EXPECT_EQ(PreferencesPages::title(SettingsPage::builtinAction("builtin.copy"), catalogue), "Copy");
}

TEST(PreferencesPagesTest, SwitchesAndMenusOfPages) {
    const core::ActionList actions = {
        command("pkg.two", "pkg.two.a", "Two A"),
        command("pkg.two", "pkg.two.b", "Two B"),
        command("pkg.one", "pkg.one.a", "One"),
        std::make_shared<core::GatedExtensionAction>("pkg.gated", "Gated", core::ActionIcon::symbol("x"),
                                                     core::ActionChrome({.source = core::ActionChrome::Source::extensionPkg("pkg.gated")}),
                                                     core::ExtensionGateReason{core::ExtensionGateReason::NotEnabled{}}),
        builtin("builtin.copy", "Copy"),
    };
    app::EnablementSets sets;
    // The package has two commands, so the switch for the whole of it belongs in the bar. Its
    // label uses the package's display name, which is the title of the first command.
    const auto two = PreferencesPages::pageToggle(SettingsPage::extensionPackage("pkg.two"), actions, sets);
    ASSERT_TRUE(two);
    EXPECT_TRUE(two->isOn);
    EXPECT_EQ(two->label, "Enable Two A");
    // The package set alone turns the switch off; neither command is listed as disabled.
    sets.disabledPackages.insert("pkg.two");
    EXPECT_FALSE(PreferencesPages::pageToggle(SettingsPage::extensionPackage("pkg.two"), actions, sets)->isOn);
    EXPECT_FALSE(PreferencesPages::pageToggle(SettingsPage::extensionPackage("pkg.one"), actions, sets))
        << "one command: its editor carries the switch";
    // A gated package has a single entry too, yet it gets a switch, unlike pkg.one. It has no
    // command whose editor could carry one, and the gate makes it read as off even with empty
    // sets.
    const auto gated = PreferencesPages::pageToggle(SettingsPage::extensionPackage("pkg.gated"), actions, {});
    ASSERT_TRUE(gated);
    EXPECT_FALSE(gated->isOn);
    for (const auto& page : {SettingsPage::ai(), SettingsPage::builtinAction("builtin.copy"), SettingsPage::general(),
                             SettingsPage::extensionPackage("gone")}) {
        EXPECT_FALSE(PreferencesPages::pageToggle(page, actions, {})) << page.id();
    }

    // Without loaded details neither the readme nor the folder is known, so uninstalling is all
    // the menu can offer.
    const auto package = SettingsPage::extensionPackage("pkg.two");
    EXPECT_EQ(ids(PreferencesPages::pageMenuItems(package, actions, std::nullopt)),
              std::vector<std::string>{"extension.uninstall"});
    // Details carry the id of their package, and it is compared with the page. Otherwise an answer
    // for the page just left could put the wrong readme and folder into this menu.
    app::ExtensionPackageDetails other{"pkg.one", std::nullopt, "/x", "/x/README.md"};
    EXPECT_EQ(ids(PreferencesPages::pageMenuItems(package, actions, other)), std::vector<std::string>{"extension.uninstall"})
        << "another package's details count as none";
    app::ExtensionPackageDetails own{"pkg.two", std::nullopt, "/x", "/x/README.md"};
    // Readme, folder, separator and uninstall make four.
    EXPECT_EQ(PreferencesPages::pageMenuItems(package, actions, own).size(), 4u);
    // A package that has no action in the list gets no menu, whatever details are passed along.
    EXPECT_TRUE(PreferencesPages::pageMenuItems(SettingsPage::extensionPackage("gone"), actions, own).empty());
    EXPECT_TRUE(PreferencesPages::pageMenuItems(SettingsPage::builtinAction("builtin.copy"), actions, std::nullopt).empty())
        << "a built-in action is neither duplicable, deletable nor from a package";
    EXPECT_EQ(ids(PreferencesPages::pageMenuItems(SettingsPage::action("pkg.two.a"), actions, std::nullopt)).back(),
              "extension.uninstall");
    // The page of a single command leads back to its package, so uninstalling from there removes
    // the whole package.
    EXPECT_EQ(PreferencesPages::uninstallPackageID(SettingsPage::action("pkg.two.a"), actions), "pkg.two");
}

TEST(InstalledExtensionInfoTest, ContainersGatesAndCustomPackages) {
    // The container is the command whose id equals the package id. It stands between the two
    // others on purpose: being found must not depend on coming first.
    const core::ActionList actions = {
        command("pkg.group", "pkg.group.a", "A"), command("pkg.group", "pkg.group", "Group", true),
        command("pkg.group", "pkg.group.b", "B"), command("custom.mine", "custom.mine.x", "Mine"),
        std::make_shared<core::GatedExtensionAction>("pkg.gated", "Gated", core::ActionIcon::symbol("x"),
                                                     core::ActionChrome({.source = core::ActionChrome::Source::extensionPkg("pkg.gated")}),
                                                     core::ExtensionGateReason{core::ExtensionGateReason::NotEnabled{}}),
    };
    const auto group = app::InstalledExtensionInfo::info("pkg.group", actions);
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->isGroup());
    EXPECT_EQ(group->name, "Group");
    // The container gives the package its name and is not counted among its commands, which leaves
    // A and B.
    EXPECT_EQ(group->commands.size(), 2u);
    // Uninstalling goes through one action that stands for the package. With a container it is the
    // container, and for a gated package, which has no commands, it is the gated action itself.
    EXPECT_EQ(group->uninstallActionID(), "pkg.group");
    const auto gated = app::InstalledExtensionInfo::info("pkg.gated", actions);
    ASSERT_TRUE(gated);
    EXPECT_TRUE(gated->commands.empty());
    EXPECT_TRUE(gated->gatedReason);
    EXPECT_EQ(gated->uninstallActionID(), "pkg.gated");
    const auto all = app::InstalledExtensionInfo::all(actions);
    ASSERT_EQ(all.size(), 2u) << "the user's own package is left out";
    // Gated is last in the action list and first here, ahead of Group, so the result does not
    // follow the order of the actions.
    EXPECT_EQ(all[0].name, "Gated");
    // Leaving out the user's own package is a rule of the full list; asked for by id, it is still
    // found.
    EXPECT_TRUE(app::InstalledExtensionInfo::info("custom.mine", actions));
}

TEST(ReadmeOpeningTest, OnlyPlainDocumentsInsideThePackage) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Removing the folder first clears what an aborted run with the same id may have left.
    const auto root = fs::temp_directory_path() / ("velloq-readme-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "pkg");
    // Each stream is a temporary, so the file is flushed and closed at the end of its statement,
    // before anything looks at it.
    std::ofstream(root / "pkg/README.md") << "# Hi";
    std::ofstream(root / "outside.md") << "# Out";
    std::ofstream(root / "pkg/run.sh") << "#!/bin/sh";
    // The add option keeps the permissions the file already has; without it the call would replace
    // them and leave the owner unable to read the file.
    fs::permissions(root / "pkg/run.sh", fs::perms::owner_exec, fs::perm_options::add);
    // By its path the link lies inside the package, but its target does not. The check must
    // therefore follow the link before comparing folders.
    fs::create_symlink(root / "outside.md", root / "pkg/LINK.md");
    const auto pkg = root / "pkg";
    EXPECT_TRUE(app::isViewableReadme(pkg / "README.md", pkg, "text/markdown"));
    // The same file is refused once the type differs, so a name ending in .md is not enough. The
    // type is passed in by the caller, which spares the test a real type database.
    EXPECT_FALSE(app::isViewableReadme(pkg / "README.md", pkg, "application/x-desktop"));
    EXPECT_FALSE(app::isViewableReadme(pkg / "LINK.md", pkg, "text/markdown")) << "a link out of the package";
    EXPECT_FALSE(app::isViewableReadme(pkg / "run.sh", pkg, "text/plain")) << "executable";
    EXPECT_FALSE(app::isViewableReadme(pkg / "missing.md", pkg, "text/markdown"));
    // A failed EXPECT does not end the test, so this cleanup is reached even when a check above
    // fails.
    fs::remove_all(root);
}

// The root works on the fixture's store, hub, router, toolbar and port, and the tests look at
// those same objects for its effects. Each test holds the root in a local variable, so it is
// destroyed before the members it was given.
class PreferencesRootTest : public testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    preferencestest::MemoryStore memory;
    app::NotificationHub hub;
    app::SettingsRouter router;
    app::PreferencesToolbarModel toolbar;
    preferencestest::FakeRootPort port;

    // The root is made by the test and not in the fixture, so that actions and stored settings can
    // be in place before it starts.
    std::unique_ptr<app::PreferencesRoot> make(std::optional<PreferenceTab> tab = std::nullopt) {
        return std::make_unique<app::PreferencesRoot>(
            app::PreferencesRoot::Collaborators{memory.store, hub, router, toolbar, port}, tab);
    }
    // Commands take the channel the top bar uses, so the tests run the root's own handling rather
    // than calling its methods directly.
    void send(PreferencesToolbarAction action) { toolbar.actions.send(action); }
};

TEST_F(PreferencesRootTest, TheInitialTabOnceAndTheBarOnEachPage) {
    // These are the toolbar's values before any root exists, a baseline for the changes below.
    EXPECT_EQ(toolbar.title.get(), "General");
    EXPECT_FALSE(toolbar.pageToggle.get());
    port.actions = {command("pkg.two", "pkg.two.a", "Two"), command("pkg.two", "pkg.two.b", "Two B")};
    auto root = make(PreferenceTab::shortcuts);
    root->start();
    EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::customize()});
    EXPECT_EQ(toolbar.title.get(), "Actions");
    router.select(SettingsPage::about());
    // The initial tab is used by the first start alone. If a second start applied it again, the
    // user would be thrown from About back to Actions.
    root->start();
    EXPECT_EQ(router.currentPage(), SettingsPage::about()) << "a second appearance keeps the page";

    // The model's search text is the Actions page's query there and empty elsewhere.
    router.select(SettingsPage::customize());
    toolbar.searchQuery.set("copy");
    EXPECT_EQ(root->customizeQuery().get(), "copy");
    // Leaving the page empties the search field but not the page's query, which is kept apart from
    // it. Text typed elsewhere does not reach that query, and it returns to the field on the way
    // back.
    router.select(SettingsPage::general());
    EXPECT_EQ(toolbar.searchQuery.get(), "");
    toolbar.searchQuery.set("other");
    EXPECT_EQ(root->customizeQuery().get(), "copy");
    // The shortcuts page counts as the Actions page here, so copy comes back although customize
    // was the page left.
    router.select(SettingsPage::shortcuts());
    EXPECT_EQ(toolbar.searchQuery.get(), "copy");

    router.select(SettingsPage::extensionPackage("pkg.two"));
    EXPECT_EQ(toolbar.title.get(), "Two");
    ASSERT_TRUE(toolbar.pageToggle.get());
    // The details have been asked for and not yet delivered, so the menu starts with the one entry
    // that does not need them.
    EXPECT_EQ(ids(toolbar.pageMenuItems.get()), std::vector<std::string>{"extension.uninstall"});
    port.details.directoryURL = "/ext/two";
    port.details.readmeURL = "/ext/two/README.md";
    // The fake holds the answer until this call, which is why the details can be filled in after
    // the page was opened. The root then has to rebuild the menu without another change of page.
    port.runPending();
    EXPECT_EQ(toolbar.pageMenuItems.get().size(), 4u) << "the details loaded";
    send({PreferencesToolbarAction::PageMenuItem{"extension.readme"}});
    send({PreferencesToolbarAction::PageMenuItem{"extension.finder"}});
    std::vector<std::string> commands;
    // The root handles readme and folder itself through the port. A command such as duplicating is
    // passed on to the page by way of the router, so this listener has to be in place before it is
    // sent.
    auto subscription = router.pageCommands().subscribe([&](const std::string& id) { commands.push_back(id); });
    send({PreferencesToolbarAction::PageMenuItem{"action.duplicate"}});
    EXPECT_EQ(commands, std::vector<std::string>{"action.duplicate"});
    // The last two port calls are the readme and then the folder. Duplicating was sent after both
    // and added none.
    EXPECT_EQ(port.calls.back(), "reveal /ext/two");
    EXPECT_EQ(port.calls[port.calls.size() - 2], "readme /ext/two/README.md");

    // Switched off from the bar: the package joins the disabled set, which is saved.
    send({PreferencesToolbarAction::SetPageToggle{false}});
    EXPECT_EQ(memory.store.get(core::SettingKeys::disabledPackages()), std::set<std::string>{"pkg.two"});
    // The bar's switch is read again after the set has changed, so it shows the stored state
    // without the page being reopened.
    EXPECT_FALSE(toolbar.pageToggle.get()->isOn);
    router.select(SettingsPage::ai());
    EXPECT_FALSE(toolbar.pageToggle.get()) << "the AI page has no bar switch";
    // The action is sent although the page shows no switch. What it acts on depends on the current
    // page, here the AI setting and not a package.
    send({PreferencesToolbarAction::SetPageToggle{false}});
    EXPECT_FALSE(port.aiEnabled);
}

TEST_F(PreferencesRootTest, AddCommandsAndTheDetailsKey) {
    auto root = make();
    root->start();
    // The key joins the shown package, or none, with a count of extension changes. A post on the
    // hub raises the count, so the key differs and the details can be loaded again even though the
    // page is the same.
    EXPECT_EQ(root->packageDetailsKey(), "none#0");
    hub.extensionsDidChange.post();
    EXPECT_EQ(root->packageDetailsKey(), "none#1");

    router.select(SettingsPage::appRules());
    send({PreferencesToolbarAction::AddApplication{}});
    // The second request finds the page already open and must not stack another copy, or going
    // back would lead to the same page.
    send({PreferencesToolbarAction::AddApplication{}});
    EXPECT_EQ(router.path().get(), (SettingsPath{SettingsPage::appRules(), SettingsPage::addApplication()}));
    // With a further page on top, the path is cut back to the add page rather than extended: three
    // entries become two.
    router.show({SettingsPage::appRules(), SettingsPage::addApplication(), SettingsPage::action("x")}, false);
    send({PreferencesToolbarAction::AddApplication{}});
    EXPECT_EQ(router.path().get(), (SettingsPath{SettingsPage::appRules(), SettingsPage::addApplication()}))
        << "the page after it dropped";
    // Opening the custom actions replaces the whole path, so going back does not lead into App
    // Rules.
    send({PreferencesToolbarAction::OpenCustomActions{}});
    EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::customActions()});
    // The ids go in as b, a and come out as a, b. Equal selections therefore give equal pages,
    // however the rows were picked.
    root->setSelectedRowIDs({"b", "a"});
    router.select(SettingsPage::customize());
    send({PreferencesToolbarAction::NewGroup{}});
    EXPECT_EQ(router.currentPage(), SettingsPage::newGroup({"a", "b"}));
    send({PreferencesToolbarAction::InstallExtensionFile{}});
    EXPECT_EQ(port.calls.back(), "install panel");

    // Other parts of the application ask for a tab through the hub. The tab is turned into its
    // page, and the path starts afresh with it.
    hub.selectPreferencesTab.post(PreferenceTab::appearance);
    EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::appearance()});
    // A request for an unknown action is dropped before the path is touched, so the user does not
    // land on an empty page.
    hub.openActionConfiguration.post(core::ConfigurationRequest{"nowhere"});
    EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::appearance()}) << "no such action: unchanged";
}

// The top bar's switch follows the rule of every other switch: trusting a package waits for
// the user's answer, and a package that needs a newer application cannot be switched.
TEST_F(PreferencesRootTest, ThePageSwitchTrustsAPackageOnlyAfterTheUserAgreed) {
    const auto gated = [](std::string id, core::ExtensionGateReason reason) {
        return std::make_shared<core::GatedExtensionAction>(id, "Gated " + id, core::ActionIcon::symbol("x"),
                                                            core::ActionChrome({.source = core::ActionChrome::Source::extensionPkg(id)}),
                                                            std::move(reason));
    };
    // Both packages are gated, for different reasons: the first can be resolved by the user's
    // agreement, the second by a newer application alone.
    port.actions = {gated("pkg.new", {core::ExtensionGateReason::NotEnabled{}}),
                    gated("pkg.later", {core::ExtensionGateReason::NeedsNewerApp{"9.0"}})};
    // The first package is also in the disabled set, so switching it on has two things to clear:
    // the gate and this entry.
    memory.store.set(core::SettingKeys::disabledPackages(), std::set<std::string>{"pkg.new"});
    auto root = make();
    root->start();
    router.select(SettingsPage::extensionPackage("pkg.new"));
    ASSERT_TRUE(toolbar.pageToggle.get());
    // Whether the switch can be used and whether it is on are separate values: this one is off and
    // still usable.
    EXPECT_TRUE(toolbar.pageToggle.get()->isEnabled);
    // Calls made while starting and opening the page are dropped, so the exact comparison below
    // sees those of the switch alone.
    port.calls.clear();

    port.packages.approve = false;
    send({PreferencesToolbarAction::SetPageToggle{true}});
    // The question is the sole call. Neither the package nor the set may change before the answer,
    // so a refusal leaves nothing to undo.
    EXPECT_EQ(port.calls, std::vector<std::string>{"confirm pkg.new"});
    EXPECT_EQ(memory.store.get(core::SettingKeys::disabledPackages()), std::set<std::string>{"pkg.new"})
        << "refused: nothing changes";
    EXPECT_FALSE(toolbar.pageToggle.get()->isOn);

    port.packages.approve = true;
    send({PreferencesToolbarAction::SetPageToggle{true}});
    // After the agreement the package is switched on through the port, and its id leaves the
    // disabled set. Clearing the gate alone would leave it off because of that entry.
    EXPECT_EQ(port.calls.back(), "package pkg.new on");
    EXPECT_TRUE(memory.store.get(core::SettingKeys::disabledPackages()).empty()) << "approved: out of the set first";

    router.select(SettingsPage::extensionPackage("pkg.later"));
    ASSERT_TRUE(toolbar.pageToggle.get());
    EXPECT_FALSE(toolbar.pageToggle.get()->isEnabled);
    port.calls.clear();
    // The action is sent even though the switch is shown as unusable. The handler has to check the
    // gate itself and not rely on the bar to hold the action back.
    send({PreferencesToolbarAction::SetPageToggle{true}});
    EXPECT_TRUE(port.calls.empty()) << "a package that needs a newer application is not asked about";
}

TEST_F(PreferencesRootTest, UninstallAfterConfirmingAndItsFailure) {
    port.actions = {command("pkg.two", "pkg.two.a", "Two"), command("pkg.two", "pkg.two.b", "Two B")};
    auto root = make();
    root->start();
    int changes = 0;
    auto observed = hub.extensionsDidChange.observe([&](const auto&) { ++changes; });
    router.select(SettingsPage::extensionPackage("pkg.two"));
    // This delivers the details requested by opening the page, so that the later runs have just
    // the uninstall to deliver.
    port.runPending();
    port.calls.clear();

    // Choosing the entry does no more than put up a notice. The port is called from its
    // confirmation, and dismissing the notice discards that step.
    root->runPageMenuItem("extension.uninstall");
    ASSERT_TRUE(router.notice().get());
    EXPECT_EQ(router.notice().get()->title, "Uninstall Two?");
    EXPECT_EQ(router.notice().get()->confirmTitle, "Uninstall");
    EXPECT_TRUE(port.calls.empty()) << "nothing before the confirmation";
    router.dismissNotice();
    EXPECT_TRUE(port.calls.empty()) << "dismissing uninstalls nothing";

    // The fake will report this error as the outcome. Its text has to reach the user, so it is
    // checked as the end of the notice's message.
    port.uninstallError = std::make_exception_ptr(std::runtime_error("permission denied"));
    root->runPageMenuItem("extension.uninstall");
    router.confirmNotice();
    // The package has no container, so its first command stands for it. One call is made, not one
    // for each command.
    EXPECT_EQ(port.calls, std::vector<std::string>{"uninstall pkg.two.a"});
    port.runPending();
    // A failed removal must not be announced as a change, since the package is still there and
    // listeners would reload for nothing.
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(router.notice().get());
    EXPECT_EQ(router.notice().get()->title, "Remove Failed");
    EXPECT_EQ(router.notice().get()->message, "Velloq could not remove extension: permission denied");
    EXPECT_EQ(router.currentPage(), SettingsPage::extensionPackage("pkg.two")) << "the page stays";

    port.uninstallError = nullptr;
    // Called directly, this puts up the same kind of notice as the menu entry, and the removal
    // again waits for the answer.
    root->confirmUninstall();
    router.confirmNotice();
    port.runPending();
    // Success is announced once, and not until the port has delivered its result.
    EXPECT_EQ(changes, 1);
    // The page's subject is gone, so the path is replaced by the Actions page instead of staying
    // on a package that no longer exists.
    EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::customize()});
}

}  // namespace
