// The custom action form, the installed package summaries and the rule edits, without Qt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QTemporaryDir>
#include "Core/Actions/ActionResult.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "QuorinAction/UI/Preferences/Model/AppRuleEdits.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"
#include "QuorinAction/UI/Preferences/Model/NewCustomActionForm.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/ExtensionPackage/ExtensionPackagePage.hpp"

namespace {

using app::AppRuleEdits;
using app::InstalledExtensionInfo;
using app::NewCustomActionForm;
using Kind = NewCustomActionForm::Kind;

TEST(NewCustomActionForm, KindTextsFixTheKindExactlyAsWritten) {
    // A known text must match exactly: "URL" and "JavaScript" differ from "url" and "javascript"
    // only in case and fall back to the URL kind. Any text given, known or not, locks the kind in
    // these cases; only its absence leaves the choice open. Replacing the selection starts
    // switched on for JavaScript alone.
    const struct {
        std::optional<std::string> text;
        Kind kind;
        bool locks;
        const char* icon;
        bool replaces;
    } cases[] = {
        {std::nullopt, Kind::openURL, false, "safari.fill", false},
        {"url", Kind::openURL, true, "safari.fill", false},
        {"URL", Kind::openURL, true, "safari.fill", false},
        {"JavaScript", Kind::openURL, true, "safari.fill", false},
        {"snippet", Kind::textSnippet, true, NewCustomActionForm::snippetSymbol, false},
        {"textSnippet", Kind::textSnippet, true, NewCustomActionForm::snippetSymbol, false},
        {"shell", Kind::shellScript, true, "terminal.fill", false},
        {"shellScript", Kind::shellScript, true, "terminal.fill", false},
        {"js", Kind::javaScript, true, "curlybraces", true},
        {"javascript", Kind::javaScript, true, "curlybraces", true},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since the checks in the loop are otherwise the same
        // for each row.
        SCOPED_TRACE(c.text.value_or("(none)"));
        const auto form = NewCustomActionForm::forKind(c.text);
        EXPECT_EQ(form.kind, c.kind);
        EXPECT_EQ(form.locksKind, c.locks);
        EXPECT_EQ(form.iconSymbol, c.icon);
        EXPECT_EQ(form.replaceSelection, c.replaces);
    }
}

TEST(NewCustomActionForm, BuildsTheChosenKindFromItsFieldsAsTyped) {
    auto form = NewCustomActionForm::forKind(std::nullopt);
    EXPECT_FALSE(form.canAdd());
    // Whitespace alone counts as no title. canAdd() and build() must agree on this, so that an
    // action which cannot be added is not built either.
    form.title = " \n\t ";
    EXPECT_FALSE(form.canAdd());
    EXPECT_FALSE(form.build(nullptr, "custom.1").has_value());

    form.title = "  Upper  ";
    // Text typed for another kind stays in the form but must not reach the action: build() reads
    // only the field that belongs to the chosen kind.
    form.shellScript = "typed for shell";
    form.kind = Kind::javaScript;
    form.javaScript = "function action(t) { return t; }\n";
    // A blank symbol falls back to "plus" when the action is built. The title is trimmed too,
    // while the script keeps its final newline.
    form.iconSymbol = "   ";
    const auto action = form.build(nullptr, "custom.abc");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->title(), "Upper");
    EXPECT_EQ(action->iconName(), "plus");
    EXPECT_EQ(action->type(), core::CustomActionType::javaScript("function action(t) { return t; }\n", false, false));
    // The title replaces the icon only in display mode 1, and then in its trimmed form. In the
    // mode the form starts with there is no override.
    EXPECT_FALSE(form.iconTextOverride());
    form.displayMode = 1;
    EXPECT_EQ(form.iconTextOverride(), "Upper");

    form.kind = Kind::openURL;
    form.urlTemplate = "";
    EXPECT_EQ(form.build(nullptr, "x")->type(), core::CustomActionType::openURL("")) << "an empty template is kept";
    EXPECT_EQ(NewCustomActionForm::forKind("snippet").snippetTemplate, "**{text}**");
}

// The candidate is "custom." followed by the UUID's first group in lower case. The first draw
// gives custom.abcdef01, which the predicate reports as taken, so a second is made. The counter
// shows that there were exactly two draws; the list holds no third UUID.
TEST(NewCustomActionForm, IdsAreCustomAndAFirstUUIDGroupDrawnAgainWhileTaken) {
    std::vector<std::string> uuids{"ABCDEF01-0000-0000-0000-000000000000", "12345678-AAAA-0000-0000-000000000000"};
    std::size_t next = 0;
    const auto id = NewCustomActionForm::newActionID([&] { return uuids[next++]; },
                                                     [](std::string_view candidate) { return candidate == "custom.abcdef01"; });
    EXPECT_EQ(id, "custom.12345678");
    EXPECT_EQ(next, 2u);
}

/// An extension action with a title, a package and a chrome.
class PackageAction final : public core::Action {
public:
    // A container shows sub-actions instead of performing, which is how a package's own entry
    // differs from its commands in the tests below. An empty badge text becomes no badge at all,
    // and the package name is carried in the chrome's source.
    PackageAction(std::string id, std::string title, std::string package, bool container = false, std::string badge = "")
        : id_(std::move(id)), title_(std::move(title)), chrome_(core::ActionChrome::Fields{
              .badge = badge.empty() ? core::ActionChrome::Badge::none() : core::ActionChrome::Badge::extensionPkg(badge),
              .popupBehavior = container ? core::ActionChrome::PopupBehavior::showSubActions : core::ActionChrome::PopupBehavior::perform,
              .source = core::ActionChrome::Source::extensionPkg(std::move(package))}) {}
    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("bolt"); }
    core::ActionChrome chrome() const override { return chrome_; }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::ActionResult{core::result::None{}}; }

private:
    std::string id_, title_;
    core::ActionChrome chrome_;
};

core::ActionPtr packagedAction(std::string id, std::string title, std::string package, bool container = false, std::string badge = "") {
    return std::make_shared<PackageAction>(std::move(id), std::move(title), std::move(package), container, std::move(badge));
}

// The package name serves as the action's id and again as the source of its chrome. It is copied
// both times, because function arguments are evaluated in no fixed order and a move could empty it
// before its other use.
core::ActionPtr gatedPackage(std::string package, std::string title, core::ExtensionGateReason reason) {
    return std::make_shared<core::GatedExtensionAction>(
        package, std::move(title), core::ActionIcon::symbol("lock"),
        core::ActionChrome(core::ActionChrome::Fields{.source = core::ActionChrome::Source::extensionPkg(package)}), std::move(reason));
}

TEST(InstalledExtensionInfo, SummarisesPackagesFromTheCatalogue) {
    // The entries are out of order on purpose for the sorting check: "Tools 10" comes before
    // "Tools 2", and two packages share the name "Tools 2". The container g.box sits between the
    // two commands of its package, so finding it cannot depend on its being first.
    const core::ActionList catalogue{
        packagedAction("builtin.copy", "Copy", "x"),  // replaced below by a built-in
        packagedAction("t10.run", "Tools 10", "com.t10"),
        packagedAction("g.one", "One", "com.group"),
        packagedAction("g.box", "Box", "com.group", true, "Grouped Tools"),
        packagedAction("g.two", "Two", "com.group"),
        packagedAction("t2.run", "Tools 2", "com.t2"),
        packagedAction("mine.run", "Mine", "com.custom.mine"),
        packagedAction("mine2.run", "Mine Too", "custom.mine2"),
        gatedPackage("com.locked", "Locked", {core::ExtensionGateReason::NeedsNewerApp{"2.1"}}),
        packagedAction("t2b.run", "Tools 2", "com.t2b"),
    };
    core::ActionList withBuiltin(catalogue.begin() + 1, catalogue.end());
    withBuiltin.insert(withBuiltin.begin(), std::make_shared<PackageAction>("builtin.copy", "Copy", "x"));

    // By name the order is Copy, Grouped Tools, Locked, Tools 2, Tools 2, Tools 10. Compared as
    // plain text, "Tools 10" would come before "Tools 2". Both id forms, "com.custom." and
    // "custom.", count as custom packages and are missing from the result.
    const auto all = InstalledExtensionInfo::all(catalogue);
    std::vector<std::string> names;
    for (const auto& info : all) names.push_back(info.packageID);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "com.group", "com.locked", "com.t2", "com.t2b", "com.t10"}))
        << "by name, digits by value, equal names in catalogue order, custom packages left out";

    // A package with a container is a group. Its name comes from the container's badge and not
    // from its title "Box", the container is not counted among the commands, and uninstalling goes
    // through the container's id.
    const auto group = InstalledExtensionInfo::info("com.group", catalogue);
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->isGroup());
    EXPECT_EQ(group->name, "Grouped Tools");
    ASSERT_EQ(group->commands.size(), 2u);
    EXPECT_EQ(group->commands[0]->id(), "g.one");
    EXPECT_EQ(group->commands[1]->id(), "g.two");
    EXPECT_EQ(group->uninstallActionID(), "g.box");

    // Without a container the package's single action stands for it, also when it is uninstalled.
    const auto single = InstalledExtensionInfo::info("com.t2", catalogue);
    EXPECT_FALSE(single->isGroup());
    EXPECT_EQ(single->uninstallActionID(), "t2.run");

    // A gated package has no commands yet, so the gate entry supplies the name and the id for
    // uninstalling. Its page shows the gate section alone, in place of the actions and naming
    // sections of a loaded group.
    const auto locked = InstalledExtensionInfo::info("com.locked", catalogue);
    EXPECT_TRUE(locked->commands.empty());
    EXPECT_EQ(locked->name, "Locked");
    EXPECT_EQ(locked->uninstallActionID(), "com.locked");
    EXPECT_EQ(app::ExtensionPackagePage::sections(*locked), (std::vector{app::ExtensionPackagePage::Section::gate}));
    EXPECT_EQ(app::ExtensionPackagePage::sections(*group),
              (std::vector{app::ExtensionPackagePage::Section::actions, app::ExtensionPackagePage::Section::naming}));

    EXPECT_TRUE(InstalledExtensionInfo::info("com.custom.mine", catalogue)) << "info answers for custom packages";
    EXPECT_FALSE(InstalledExtensionInfo::info("com.nothing", catalogue));
    EXPECT_TRUE(InstalledExtensionInfo::all({}).empty());
}

TEST(InstalledExtensionInfo, GateNotesAndCommandNotes) {
    using R = core::ExtensionGateReason;
    EXPECT_EQ(app::extensionGateDescription({R::NeedsNewerApp{"2.1"}}), "This extension requires Velloq 2.1 or newer.");
    EXPECT_EQ(app::extensionGateDescription({R::NotEnabled{}}), "New extension found in folder. Toggle on to enable.");
    EXPECT_EQ(app::extensionGateDescription({R::FilesChanged{}}),
              "This extension was modified externally. Toggle on to verify and re-enable.");
    // A revoked extension has no note from this function, so callers must handle an absent text.
    EXPECT_FALSE(app::extensionGateDescription({R::Revoked{}}));
    // The wording changes with the count: one command is "the action", several are "an action".
    EXPECT_EQ(app::ExtensionPackagePage::commandsNote(1),
              "Turn the action off to hide it from the popup bar. Open it to change its name, icon, shortcut and options.");
    EXPECT_EQ(app::ExtensionPackagePage::commandsNote(3),
              "Turn an action off to hide it from the popup bar. Open one to change its name, icon, shortcut and options.");
}

// Makes the missing parent folders first, as opening a file does not create them. The stream is a
// temporary, so the file is written and closed when the statement ends, before anything reads it
// back.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(ExtensionPackageDetails, FindsTheFolderThatDeclaresThePackage) {
    // Deletes the folder and its contents when the test ends, so the paths below are valid only
    // inside this test.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path root = dir.path().toStdString();
    // The extra text goes in after the actions array, so it must start with a comma of its own.
    // For com.c the result is {"identifier": "com.c", "name": "N", "actions": [], "author": "Bo"}.
    const auto manifest = [](const std::string& id, const std::string& extra) {
        return R"({"identifier": ")" + id + R"(", "name": "N", "actions": [])" + extra + "}";
    };
    // Declares the same package as "pkg" does, so the lookup gives the expected folder only if
    // hidden folders are skipped.
    write(root / ".hidden" / "manifest.json", manifest("com.a", ""));
    write(root / "other" / "manifest.json", manifest("com.b", ""));
    write(root / "pkg" / "manifest.json", manifest("com.a", R"(, "version": "1.2", "author": "Ann", "description": "Does")"));
    // Both readme files exist, and the Markdown one has to be chosen.
    write(root / "pkg" / "README.txt", "t");
    write(root / "pkg" / "README.md", "m");
    write(root / "noauthor" / "manifest.json", manifest("com.c", R"(, "author": "Bo")"));

    // The folder is found by the identifier in its manifest: it is called "pkg", and nothing in
    // that name points to com.a.
    const auto details = app::ExtensionPackageDetails::load("com.a", root);
    ASSERT_TRUE(details.manifest) << "the manifest file name the store reads";
    EXPECT_EQ(details.directoryURL, root / "pkg");
    EXPECT_EQ(details.readmeURL, root / "pkg" / "README.md");
    EXPECT_EQ(app::ExtensionPackagePage::byline(details), "Version 1.2 \u00B7 Ann");
    EXPECT_EQ(app::ExtensionPackagePage::description(details), "Does");
    // This manifest has no version, so the byline is the author alone, without the separating dot.
    EXPECT_EQ(app::ExtensionPackagePage::byline(app::ExtensionPackageDetails::load("com.c", root)), "Bo");

    // No manifest here declares com.none. That, like a root folder that does not exist, gives the
    // empty details for the id and not an error.
    const auto hiddenOnly = app::ExtensionPackageDetails::load("com.none", root);
    EXPECT_EQ(hiddenOnly, app::ExtensionPackageDetails::empty("com.none"));
    EXPECT_EQ(app::ExtensionPackageDetails::load("com.a", root / "missing"), app::ExtensionPackageDetails::empty("com.a"));
}

TEST(AppRuleEdits, FlagsSwitchedBackAreAbsentAndTheRestIsKept) {
    // The rule carries a menu copy flag and a retrieval mode besides its identifiers, so an edit
    // that rebuilt the rule and lost a field would be noticed.
    core::AppRule rule({"org.gnome.TextEditor", "other"}, std::nullopt, std::nullopt, true, std::nullopt,
                       core::SelectionRetrievalMode{}, std::nullopt);
    const auto off = AppRuleEdits::enabled(rule, false);
    EXPECT_EQ(off.disabled, true);
    // Switching back on clears the flag instead of storing false. Only then does the rule equal
    // the one it started from, which a stored false would prevent.
    const auto on = AppRuleEdits::enabled(off, true);
    EXPECT_EQ(on.disabled, std::nullopt);
    EXPECT_EQ(on, rule);

    const auto hotkey = AppRuleEdits::togglingHotkeyOnly(rule);
    EXPECT_EQ(hotkey.hotkeyOnly, true);
    EXPECT_EQ(AppRuleEdits::togglingHotkeyOnly(hotkey), rule);
    // Starts from the rule that already has hotkeyOnly set, to show that one toggle leaves the
    // other's flag alone.
    const auto copy = AppRuleEdits::togglingCopyResultOnly(hotkey);
    EXPECT_EQ(copy.denyPaste, true);
    EXPECT_EQ(copy.hotkeyOnly, true);
    EXPECT_EQ(copy.bundleIdentifiers, rule.bundleIdentifiers);
    EXPECT_EQ(copy.useMenuCopy, true);
    EXPECT_EQ(copy.retrievalMode, rule.retrievalMode);

    EXPECT_EQ(AppRuleEdits::bundleID(core::AppRule{}), "Unknown App");
    EXPECT_TRUE(AppRuleEdits::isPattern("*"));
}

TEST(AppRuleEdits, AddingKeepsAnExistingRuleAndTrimsTypedIdentifiers) {
    // The existing rule is switched off. Were adding org.a to return a plain rule in its place,
    // the user's setting would be lost; no value means there is nothing to add.
    const std::vector<core::AppRule> rules{AppRuleEdits::enabled(AppRuleEdits::plain("org.a"), false)};
    EXPECT_FALSE(AppRuleEdits::ruleToAdd("org.a", rules)) << "the rule there stays as it is";
    EXPECT_EQ(AppRuleEdits::ruleToAdd("org.b", rules), AppRuleEdits::plain("org.b"));
    // Typed text is trimmed before use, and a lone "*" is accepted as an identifier. If nothing is
    // left after trimming there is no identifier.
    EXPECT_EQ(AppRuleEdits::customIdentifier("  org.gnome.Terminal \n"), "org.gnome.Terminal");
    EXPECT_EQ(AppRuleEdits::customIdentifier(" * "), "*");
    EXPECT_FALSE(AppRuleEdits::customIdentifier(" \t\n"));
}

TEST(ApplicationChoices, MergesInstalledAndRegularRunningApplicationsWithoutThisOne) {
    const std::vector<app::InstalledAppInfo> installed{{"text editor", "org.gnome.TextEditor", "/a.desktop"},
                                                       {"Velloq", "velloq", "/v.desktop"}};
    // Each entry tests one rule. The first is already installed, so the installed name and path
    // win over "Other Name". The third is not a regular application, the fourth is this one, and
    // the fifth has no identifier: all three are dropped. The last has no name and is shown by its
    // identifier.
    const std::vector<core::RunningApplication> running{
        {.processIdentifier = 1, .bundleIdentifier = "org.gnome.TextEditor", .localizedName = "Other Name"},
        {.processIdentifier = 2, .bundleIdentifier = "fixture-app", .localizedName = "Fixture"},
        {.processIdentifier = 3, .bundleIdentifier = "panel", .localizedName = "Panel", .isRegular = false},
        {.processIdentifier = 4, .bundleIdentifier = "velloq", .localizedName = "Velloq"},
        {.processIdentifier = 5, .bundleIdentifier = std::nullopt, .localizedName = "Nameless"},
        {.processIdentifier = 6, .bundleIdentifier = "bare", .localizedName = std::nullopt},
    };
    const auto choices = app::applicationChoices(installed, running, "velloq");
    std::vector<std::string> names;
    // An application known only because it is running has no path, so its line ends with the bar.
    // The order ignores case: "bare" comes before "Fixture", which plain byte order would reverse.
    for (const auto& choice : choices) names.push_back(choice.name + "|" + choice.bundleIdentifier + "|" + choice.path);
    EXPECT_EQ(names, (std::vector<std::string>{"bare|bare|", "Fixture|fixture-app|", "text editor|org.gnome.TextEditor|/a.desktop"}));
    // Case is ignored, and the identifier is searched as well as the name: "gnome.text" occurs
    // only in org.gnome.TextEditor.
    EXPECT_EQ(app::filteredApplicationChoices(choices, "TEXT").size(), 1u);
    EXPECT_EQ(app::filteredApplicationChoices(choices, "gnome.text").size(), 1u);
    EXPECT_EQ(app::filteredApplicationChoices(choices, "").size(), 3u);
    EXPECT_TRUE(app::filteredApplicationChoices(choices, " bare").empty()) << "the search is used as typed";
}

}  // namespace
