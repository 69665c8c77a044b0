// The editing controls' logic without a display: the appearance rules, the icon picker's search,
// tabs and choices, the shortcut recorder, and the option rows with their secrets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Core/Actions/Builtin/SearchAction.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Hotkeys/GlobalShortcuts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Editor/IconPickerController.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Editor/ShortcutControlController.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/ActionAppearance.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/IconPickerModel.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/OptionRowModel.hpp"
#include "AppTests/UI/Preferences/Support/EditorTestSupport.hpp"
#include "Support/ManualClock.hpp"
#include "Support/ManualWorkerLauncher.hpp"
#include "Support/TestEnvironment.hpp"

namespace editortest {

namespace fs = std::filesystem;
using app::ActionAppearance;
using app::IconEntry;
using app::IconPickerModel;
using app::OptionRowModel;
using app::SearchEngineRowModel;
using app::Shortcut;
using core::ActionIcon;
using Tab = IconPickerModel::Tab;

// The folder that "custom:" strings resolve against, and the one that separates a custom icon from
// a package image in the help texts. The tests using it pass it as a plain argument and do not
// create it.
const fs::path kCustomIcons = "/home/u/.quorinaction/custom_icons";

// The table fixes the order of precedence. A string that is not empty and differs from the initial
// one is parsed and wins. An empty or unedited string leaves the base icon in place. Without a
// base the string is parsed whether edited or not, and an empty one gives "plus".
TEST(ActionAppearanceRules, PreviewIconFollowsTheStringTheBaseIconAndTheGlyphFallback) {
    struct Case {
        const char* name;
        std::string iconSymbol;
        std::string initial;
        std::optional<ActionIcon> base;
        std::optional<std::string> glyphFallback;
        ActionIcon expected;
    };
    // A text base is the case where the fallback matters. With "textformat" as fallback and an
    // empty string, "Aa" becomes that symbol, while a "bolt" symbol with the same fallback stays
    // "bolt".
    const auto glyph = ActionIcon::text("Aa");
    const std::vector<Case> cases = {
        {"new action", "", "", std::nullopt, std::nullopt, ActionIcon::symbol("plus")},
        {"empty over a base", "", "star", ActionIcon::symbol("bolt"), std::nullopt, ActionIcon::symbol("bolt")},
        {"empty glyph with fallback", "", "", glyph, "textformat", ActionIcon::symbol("textformat")},
        {"empty glyph without fallback", "", "", glyph, std::nullopt, glyph},
        {"fallback ignored for a symbol", "", "", ActionIcon::symbol("bolt"), "textformat", ActionIcon::symbol("bolt")},
        {"initial string keeps the base", "star", "star", ActionIcon::symbol("bolt"), std::nullopt,
         ActionIcon::symbol("bolt")},
        {"edited string is parsed", "globe", "star", ActionIcon::symbol("bolt"), std::nullopt,
         ActionIcon::symbol("globe")},
        {"no base parses the initial string", "star", "star", std::nullopt, std::nullopt, ActionIcon::symbol("star")},
        {"custom icon", "custom:a.png", "", std::nullopt, std::nullopt, ActionIcon::local(kCustomIcons / "a.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must give the same icon in both modes, so switching between icon and text must
        // not change the result for these inputs. The two title strings must not leak into it
        // either.
        for (const int mode : {ActionAppearance::iconMode, ActionAppearance::textMode}) {
            EXPECT_EQ(ActionAppearance::resolvedPreviewIcon(mode, "Title", "Custom Action", c.iconSymbol, c.initial,
                                                            c.base, c.glyphFallback, kCustomIcons),
                      c.expected);
        }
    }
    // Length and kind both count: two letters still fit as a glyph, three make a label, and a
    // symbol whose name has three letters is no label at all.
    EXPECT_FALSE(ActionAppearance::drawsAsTextLabel(ActionIcon::text("Aa")));
    EXPECT_TRUE(ActionAppearance::drawsAsTextLabel(ActionIcon::text("Abc")));
    EXPECT_FALSE(ActionAppearance::drawsAsTextLabel(ActionIcon::symbol("abc")));
}

// The mode changes the wording for a text icon: "Tr" is described as popup bar text in mode 1 and
// as a glyph to replace in mode 0.
TEST(ActionAppearanceRules, IconButtonHelpNamesWhereTheIconComesFrom) {
    struct Case {
        ActionIcon preview;
        int mode;
        std::string expected;
    };
    // The custom_icons2 path starts with the same characters as the custom icons folder but lies
    // outside it. A bare string prefix test would call it a custom icon, so the rule has to
    // respect the folder boundary.
    const std::vector<Case> cases = {
        {ActionIcon::symbol("plus"), 0, "Icon: plus — click to change"},
        {ActionIcon::symbol(""), 0, "Choose icon"},
        {ActionIcon::url(*core::URL::parse("https://example.com/a.png")), 0, "Remote image — click to replace with an icon"},
        {ActionIcon::local(kCustomIcons / "icon_a_1.png"), 0, "Custom icon “icon_a_1.png” — click to change"},
        {ActionIcon::local("/home/u/.quorinaction/custom_icons2/b.png"), 0,
         "Package image “b.png” — click to replace with an icon"},
        {ActionIcon::local("/pkg/icon.svg"), 0, "Package image “icon.svg” — click to replace with an icon"},
        {ActionIcon::text("Tr"), 1, "Popup bar shows “Tr” — click to choose the icon for icon mode"},
        {ActionIcon::text("Tr"), 0, "Text glyph “Tr” — click to replace with an icon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ActionAppearance::iconButtonHelp(c.preview, c.mode, kCustomIcons), c.expected);
    }
}

// Numbering starts at 1000 so that the ids keep four digits, which makes the expected ends easy to
// work out: 200 stars run from star.1000 to star.1199. The id also serves as the second field, so
// a search finds the same text in either.
std::vector<IconEntry> catalogue(std::size_t count, const std::string& stem) {
    std::vector<IconEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const auto id = stem + "." + std::to_string(1000 + i);
        entries.push_back({id, id, "Symbol"});
    }
    return entries;
}

TEST(IconPickerRules, QueryIsTrimmedLowerCasedAndCutAtTheLimit) {
    auto entries = catalogue(200, "star");
    const auto others = catalogue(5, "globe");
    // The globes go in after the third star, so the first 160 entries hold 155 stars. A limit
    // applied before the filter would end the star search at star.1154; the expected star.1159
    // shows that matches are counted, not entries looked at.
    entries.insert(entries.begin() + 3, others.begin(), others.end());

    EXPECT_EQ(IconPickerModel::entries(entries, "").size(), 160u);
    EXPECT_EQ(IconPickerModel::entries(entries, "").front().id, "star.1000");
    // The trailing newline must go as well as the spaces, or the query would match nothing.
    EXPECT_EQ(IconPickerModel::entries(entries, "  GLOBE\n"), IconPickerModel::entries(entries, "globe"));
    EXPECT_EQ(IconPickerModel::entries(entries, "globe").size(), 5u);
    const auto stars = IconPickerModel::entries(entries, " Star ");
    ASSERT_EQ(stars.size(), 160u) << "the first 160 of 200 matches";
    EXPECT_EQ(stars.front().id, "star.1000");
    EXPECT_EQ(stars.back().id, "star.1159");
    // The query starts in the middle of a word and runs across the dot, so neither a prefix match
    // nor a match on whole words would find the five globes.
    EXPECT_EQ(IconPickerModel::entries(entries, "lobe.10").size(), 5u) << "a plain substring test";
    EXPECT_TRUE(IconPickerModel::entries(entries, "nothing").empty());
    EXPECT_TRUE(IconPickerModel::entries({}, "").empty());
}

// Local sources, whether a "custom:" string, an absolute path or a file URL, open the custom tab.
// A remote image opens the native tab although its address also ends in .png, so the file
// extension does not decide.
TEST(IconPickerRules, TabAndGridCapsFollowTheStringAndThePlace) {
    const std::vector<std::pair<std::string, Tab>> cases = {
        {"custom:icon_a.png", Tab::custom}, {"/home/u/a.png", Tab::custom},    {"file:///home/u/a.png", Tab::custom},
        {"star.fill", Tab::native},         {"https://x.org/a.png", Tab::native}, {"", Tab::native},
    };
    for (const auto& [string, tab] : cases) {
        SCOPED_TRACE(string);
        EXPECT_EQ(IconPickerModel::tabFor(string), tab);
    }
    EXPECT_EQ(IconPickerModel::symbolGridCap(false), 180.0);
    EXPECT_EQ(IconPickerModel::savedGridCap(false), 110.0);
    // An empty optional means no cap, which is different from a cap of zero.
    EXPECT_EQ(IconPickerModel::symbolGridCap(true), std::nullopt);
    EXPECT_EQ(IconPickerModel::savedGridCap(true), std::nullopt);
}

/// A picker over a real icons folder (images decode when they start with "IMG") and a
/// catalogue read by hand.
class IconPickerControllerTest : public testing::Test {
protected:
    // The fixture's members are built before this runs, so the manager may already know icons left
    // by an earlier test. Removing the parent clears both the icons and the source files, and the
    // rescan then brings the manager's list in line with the empty folder.
    void SetUp() override {
        // The manager made the folder; start it empty, beside a folder of sources.
        fs::remove_all(folder.parent_path());
        fs::create_directories(folder);
        icons.scanCustomIcons();
        // The launcher holds background work until told to run it. Running the job and then
        // draining the main queue brings the catalogue in before a picker exists, so tests start
        // from a loaded state without waiting on a thread.
        ASSERT_TRUE(launcher->runNext());
        mainQueue.drain();
    }

    // Sources are written beside the icons folder, not in it, so an icon can appear there only
    // through an import. The temporary stream closes at the end of its statement, so the bytes are
    // on disk before the path is returned.
    fs::path file(const std::string& name, const std::string& bytes) {
        const auto path = folder.parent_path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The picker reads and writes the fixture's string through the binding, and the last callback
    // counts reported choices apart from writes. The lambdas capture the fixture, so the picker
    // must not outlive it.
    std::unique_ptr<app::IconPickerController> picker() {
        return std::make_unique<app::IconPickerController>(
            provider, icons, app::SettingsRouter::StringBinding{[this] { return selected; }, [this](const std::string& s) {
                                                                    selected = s;
                                                                    writes.push_back(s);
                                                                }},
            [this] { ++selections; });
    }

    // Members are built in the order declared, and that order matters: the provider takes the
    // launcher, and the icon manager takes the folder. Moving either user above what it uses would
    // read an unbuilt member.
    core::ScopedMainQueue mainQueue;
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    app::UnifiedIconProvider provider{{}, launcher};
    fs::path folder = testsupport::home() / "editor-icons" / "custom_icons";
    // The verdict looks at the first three bytes alone, so tests can use short strings in place of
    // real images: "IMG-a" passes and "not an image" does not.
    app::CustomIconManager icons{folder, [](std::string_view bytes, std::string_view) {
                                     return bytes.starts_with("IMG") ? app::ImageVerdict::image
                                                                     : app::ImageVerdict::notAnImage;
                                 }};
    std::string selected;
    std::vector<std::string> writes;
    int selections = 0;
};

TEST_F(IconPickerControllerTest, ChoicesWriteTheStringThenReportAndFailuresChangeNothing) {
    auto controller = picker();
    ASSERT_TRUE(controller->isCatalogueLoaded());
    EXPECT_EQ(controller->tab(), Tab::native);
    // The catalogue's real size is not fixed here, so the expected count is the smaller of that
    // size and the limit of 160.
    EXPECT_EQ(controller->visibleSymbols().size(), std::min<std::size_t>(160, provider.sfSymbols().get().size()));
    controller->setSearchText("  STAR ");
    for (const auto& entry : controller->visibleSymbols()) EXPECT_NE(entry.id.find("star"), std::string::npos);
    controller->chooseSymbol("star");
    EXPECT_EQ(selected, "star");
    EXPECT_EQ(selections, 1);

    // The comma operator runs the import first and then reads the string it wrote. The result is a
    // copy, so later checks compare against the imported id even if the selection changes.
    const auto id = (controller->importFile(file("Logo.png", "IMG-bytes")), selected);
    EXPECT_TRUE(id.starts_with("custom:icon_Logo_")) << id;
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(controller->customIcons(), std::vector<std::string>{id});
    EXPECT_FALSE(controller->importErrorMessage());

    // A refused import keeps the selection, reports no choice and keeps the reason.
    controller->importFile(file("fake.png", "not an image"));
    EXPECT_EQ(selected, id);
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(controller->importErrorMessage(), "The resolved file is not a valid image.");
    // The source does not exist, so this must fail with its own message and replace the one from
    // the previous refusal.
    controller->importFile(folder.parent_path() / "missing.png");
    EXPECT_EQ(controller->importErrorMessage(), "Source image file was not found.");
    // The bytes would pass the image check, so this refusal comes from the extension alone.
    controller->importFile(file("notes.txt", "IMG"));
    EXPECT_EQ(controller->importErrorMessage(), "Unsupported file format. Please choose a PNG, SVG, JPG, or ICNS file.");
    // One icon is still listed after three refusals, so a failed import leaves no entry behind.
    EXPECT_EQ(controller->customIcons().size(), 1u);

    // Showing again opens on the tab of the current string, with an empty search.
    controller->show();
    // The string still holds the imported "custom:" id, so showing moves the picker from the
    // native tab it started on.
    EXPECT_EQ(controller->tab(), Tab::custom);
    EXPECT_EQ(controller->searchText(), "");

    // Unlike deleting the selected icon, a reset counts as a choice: it empties the string and
    // raises the count from 2 to 3.
    controller->reset();
    EXPECT_EQ(selected, "");
    EXPECT_EQ(selections, 3);
}

TEST_F(IconPickerControllerTest, DeletingTheSelectedIconEmptiesTheStringWithoutReporting) {
    auto controller = picker();
    controller->importFile(file("a.png", "IMG-a"));
    const auto a = selected;
    controller->importFile(file("b.png", "IMG-b"));
    const auto b = selected;
    // The count is taken after both imports, since each import reports a choice of its own. The
    // deletions below are measured against it.
    const int reported = selections;

    controller->deleteCustomIcon(a);  // not the selected one
    EXPECT_EQ(selected, b);
    controller->deleteCustomIcon(b);
    EXPECT_EQ(selected, "");
    EXPECT_EQ(selections, reported) << "the popover stays open";
    EXPECT_TRUE(controller->customIcons().empty());
    // The folder on disk is checked as well as the list, because an icon that left the list but
    // not the folder would return at the next scan.
    EXPECT_TRUE(fs::is_empty(folder));
}

class ShortcutRecorderTest : public testing::Test {
protected:
    // The popup gets a default combination, so it has a key grab that tests can watch being
    // released and taken again. The action under test starts without one, so anything stored for
    // it comes from the recorder.
    void SetUp() override {
        ASSERT_TRUE(shortcuts.start());
        shortcuts.declare("togglePopup", popupDefault);
        shortcuts.onKeyDown("togglePopup", [] {});
        shortcuts.declare(name, std::nullopt);
        shortcuts.onKeyDown(name, [] {});
    }

    // The flag alone would not prove that the keys are free. The list of grabs must be empty too,
    // or a held combination could not reach the recorder.
    bool hotkeysSuspended() const { return shortcuts.isSuspended() && grabber->grabs.empty(); }

    core::ScopedMainQueue mainQueue;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    std::shared_ptr<RecordingGrabber> grabber = std::make_shared<RecordingGrabber>();
    app::GlobalShortcuts shortcuts{settings, grabber};
    const Shortcut popupDefault{'c', Shortcut::control | Shortcut::alt};
    const std::string name = "actionHotkey.builtin.uppercase";
    std::vector<std::optional<Shortcut>> changes;
    // The control gets the shortcuts through a function that may return null, as a later test
    // does. It is declared after everything its callbacks use, so it is destroyed first and can
    // still reach the shortcuts when it closes.
    app::ShortcutControlController control{name, [this] { return &shortcuts; }, clock,
                                           [this](const std::optional<Shortcut>& s) { changes.push_back(s); }};
    // This refers to the machine inside the control, so it must stay below the control and is
    // valid for as long as the control is.
    app::ShortcutRecorderMachine& recorder = control.recorder();
};

constexpr std::uint32_t kCtrl = Shortcut::control, kAlt = Shortcut::alt, kShift = Shortcut::shift,
                        kSuper = Shortcut::super;
constexpr std::uint32_t kF5 = 0xffc2;

TEST_F(ShortcutRecorderTest, AcceptedCombinationsAreSavedAfterTheDelayAndRefusalsSayWhy) {
    struct Case {
        const char* name;
        std::uint32_t keysym;
        std::uint32_t modifiers;
        std::optional<Shortcut> saved;
    };
    // A function key may stand alone or with Shift. Other keys need Ctrl, Alt or Super, and Shift
    // does not count: Shift+K is refused while Ctrl+Shift+K is saved with its Shift. F21 falls
    // outside the accepted function keys and is treated like a plain key.
    const std::vector<Case> cases = {
        {"Ctrl+Shift+K keeps Shift", 'k', kCtrl | kShift, Shortcut{'k', kCtrl | kShift}},
        {"F5 alone", kF5, 0, Shortcut{kF5, 0}},
        {"Shift+F5", kF5, kShift, Shortcut{kF5, kShift}},
        {"Super+1", '1', kSuper, Shortcut{'1', kSuper}},
        {"a plain letter", 'k', 0, std::nullopt},
        {"Shift with a letter", 'k', kShift, std::nullopt},
        {"Return", 0xff0d, 0, std::nullopt},
        {"F21 is not a function key here", 0xffd2, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        changes.clear();
        control.openPopover();
        EXPECT_EQ(recorder.title(), "Press Shortcut");
        recorder.modifiersChanged(c.modifiers);
        EXPECT_EQ(recorder.activeModifiers(), c.modifiers);
        recorder.keyDown(c.keysym, c.modifiers);
        if (!c.saved) {
            EXPECT_EQ(recorder.errorMessage(), "Include Ctrl, Alt, or Super");
            EXPECT_FALSE(recorder.hasPendingSave());
            // One second is well past the save delay, so a save wrongly scheduled by the refusal
            // would show up here. The popover stays open for another try and has to be dismissed
            // by hand before the next case.
            clock->advance(1.0);
            EXPECT_TRUE(control.isPopoverOpen());
            EXPECT_TRUE(changes.empty());
            control.dismissPopover();
            continue;
        }
        EXPECT_EQ(recorder.title(), "Saved!");
        EXPECT_EQ(recorder.recordedShortcut(), c.saved);
        clock->advance(0.2);
        EXPECT_TRUE(changes.empty()) << "not before 0.25 s";
        // The clock now stands 0.26 s after the key press, just past the 0.25 s delay. The save
        // then closes the popover, stores the shortcut and updates the button together.
        clock->advance(0.06);
        EXPECT_EQ(changes, (std::vector<std::optional<Shortcut>>{c.saved}));
        EXPECT_FALSE(control.isPopoverOpen());
        EXPECT_EQ(shortcuts.shortcut(name), c.saved);
        EXPECT_EQ(control.buttonText(), c.saved->text());
    }
    // The key cap shows the key alone, in upper case and without its modifiers.
    EXPECT_EQ(app::ShortcutRecorderMachine::keyCapText(Shortcut{'k', kCtrl | kShift}), "K");
    // Super+1 was the last accepted case, so the four refusals after it left the stored shortcut
    // untouched.
    EXPECT_EQ(control.buttonText(), "Super+1");
}

TEST_F(ShortcutRecorderTest, ALaterCombinationReplacesThePendingSaveAndEscapeOrBackspaceDropIt) {
    control.openPopover();
    recorder.keyDown('k', kCtrl);
    // The first save would be due at 0.25 s. The second key at 0.1 s moves that to 0.35 s, so
    // nothing is saved at 0.3 s, and at 0.4 s the one change reported is Ctrl+Alt+J.
    clock->advance(0.1);
    recorder.keyDown('j', kCtrl | kAlt);
    clock->advance(0.2);
    EXPECT_TRUE(changes.empty()) << "the first save was replaced";
    clock->advance(0.1);
    EXPECT_EQ(changes, (std::vector<std::optional<Shortcut>>{Shortcut{'j', kCtrl | kAlt}}));

    // Escape, with a modifier held too, cancels and drops the pending save.
    changes.clear();
    control.openPopover();
    recorder.keyDown('x', kCtrl);
    // Ctrl+Escape has a modifier that would make an ordinary key acceptable, so Escape must be
    // recognised before the combination rules apply.
    recorder.keyDown(app::ShortcutRecorderMachine::escapeKeysym, kCtrl);
    EXPECT_FALSE(control.isPopoverOpen());
    clock->advance(1.0);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(shortcuts.shortcut(name), (Shortcut{'j', kCtrl | kAlt}));

    // Backspace alone clears; Delete too.
    for (const auto key : {app::ShortcutRecorderMachine::backspaceKeysym, app::ShortcutRecorderMachine::deleteKeysym}) {
        control.openPopover();
        recorder.keyDown('x', kCtrl);
        // A save of Ctrl+X is pending at this point. If clearing did not cancel it, it would fire
        // during the next second and put a shortcut back.
        recorder.keyDown(key, 0);
        clock->advance(1.0);
        // Clearing is reported to the change callback as an empty value, so a listener must accept
        // one.
        EXPECT_EQ(changes.back(), std::nullopt);
        EXPECT_FALSE(shortcuts.shortcut(name));
        EXPECT_EQ(control.buttonText(), "Record Shortcut");
        EXPECT_FALSE(control.isPopoverOpen());
    }

    // A key the shortcuts cannot store changes nothing.
    control.openPopover();
    // Ctrl would satisfy the modifier rule, so the key itself is what gets ignored. No message
    // appears, unlike the refusal of a plain letter.
    recorder.keyDown(0xff51 /* Left */, kCtrl);
    EXPECT_FALSE(recorder.recordedShortcut());
    EXPECT_FALSE(recorder.errorMessage());
    EXPECT_FALSE(recorder.hasPendingSave());
}

TEST_F(ShortcutRecorderTest, HotkeysAreSuspendedWhileOpenAndResumedHoweverItCloses) {
    // The popup's grab must exist beforehand, or finding it again after each closing would say
    // nothing about resuming.
    ASSERT_EQ(grabber->grabs.count(popupDefault), 1u);
    // Escape, a click outside and Backspace close the popover at once. A save closes it only when
    // the delay has run out, so that entry advances the clock itself.
    const std::vector<std::pair<const char*, std::function<void()>>> closings = {
        {"Escape", [&] { recorder.keyDown(app::ShortcutRecorderMachine::escapeKeysym, 0); }},
        {"a click outside", [&] { control.dismissPopover(); }},
        {"a save", [&] {
             recorder.keyDown('u', kCtrl | kAlt);
             clock->advance(0.3);
         }},
        {"Backspace", [&] { recorder.keyDown(app::ShortcutRecorderMachine::backspaceKeysym, 0); }},
    };
    for (const auto& [how, close] : closings) {
        SCOPED_TRACE(how);
        control.openPopover();
        EXPECT_TRUE(hotkeysSuspended());
        close();
        EXPECT_FALSE(control.isPopoverOpen());
        EXPECT_FALSE(shortcuts.isSuspended());
        EXPECT_EQ(grabber->grabs.count(popupDefault), 1u);
    }

    // The window closing or the page going away destroys the control with the popover open.
    {
        // The inner scope ends with the popover open and Ctrl+P pending, so the destructor alone
        // has to resume the hotkeys and drop the save.
        app::ShortcutControlController page{"togglePopup", [this] { return &shortcuts; }, clock};
        page.openPopover();
        page.recorder().keyDown('p', kCtrl);
        EXPECT_TRUE(hotkeysSuspended());
    }
    EXPECT_FALSE(shortcuts.isSuspended());
    // A timer that outlived the page would fire here and change the popup's shortcut to Ctrl+P.
    clock->advance(1.0);
    EXPECT_EQ(shortcuts.shortcut("togglePopup"), popupDefault) << "the pending save went with the page";
}

TEST_F(ShortcutRecorderTest, AComboAlreadyBoundIsRecordedAndOneHeldElsewhereIsReported) {
    // The popup's own combination reaches the recorder: nothing holds it while recording.
    control.openPopover();
    // While the popup's grab is held, pressing its combination would toggle the popup instead of
    // reaching the recorder. Suspending on opening releases it.
    EXPECT_EQ(grabber->grabs.count(popupDefault), 0u);
    recorder.keyDown('c', kCtrl | kAlt);
    clock->advance(0.3);
    EXPECT_EQ(shortcuts.shortcut(name), popupDefault);
    // The action and the popup now share one combination, and the control does not report that as
    // a problem.
    EXPECT_FALSE(control.problem());

    // The grabber now refuses this combination, as when another program holds it. The message is
    // expected after the save has gone through, and clearing the shortcut removes it.
    grabber->heldElsewhere.insert(Shortcut{'t', kCtrl | kAlt});
    control.openPopover();
    recorder.keyDown('t', kCtrl | kAlt);
    clock->advance(0.3);
    EXPECT_EQ(control.problem(), "Another program already uses Ctrl+Alt+T.");
    control.clearShortcut();
    EXPECT_FALSE(control.problem());
}

// A named control stores its value in the global shortcuts, so without them it has nowhere to save
// and refuses to open. A control with a binding brings its own storage and can record without
// them.
TEST(ShortcutControl, WithoutGlobalHotkeysANamedControlIsUnavailableAndABindingStillWorks) {
    auto clock = std::make_shared<testsupport::ManualClock>();
    app::ShortcutControlController named{"togglePopup", [] { return nullptr; }, clock};
    EXPECT_FALSE(named.isAvailable());
    named.openPopover();
    EXPECT_FALSE(named.isPopoverOpen());

    // The binding captures this variable by reference, so it is declared before the control and
    // outlives it.
    std::optional<Shortcut> value;
    app::ShortcutControlController bound{
        app::ShortcutControlController::Binding{[&] { return value; }, [&](const auto& s) { value = s; }},
        [] { return nullptr; }, clock};
    EXPECT_TRUE(bound.isAvailable());
    bound.openPopover();
    bound.recorder().keyDown('k', Shortcut::control);
    clock->advance(0.3);
    EXPECT_EQ(value, (Shortcut{'k', Shortcut::control}));
}

core::ExtensionOption option(const std::string& id, core::ExtensionOptionType type,
                             std::optional<std::string> defaultValue = std::nullopt,
                             std::optional<std::vector<std::string>> choices = std::nullopt) {
    return core::ExtensionOption{id, "Label " + id, type, std::move(defaultValue), std::move(choices)};
}

// A row reads its value when it is built and then works from its own copy while writing each edit
// through. The same store fills both store parameters, under keys of the form "package/option".
TEST(OptionRows, ValuesReadOnceAndEveryEditIsStored) {
    MemoryOptionStore store;
    using T = core::ExtensionOptionType;
    {
        OptionRowModel text("pkg.a", option("name", T::string, "Default"), store, store);
        EXPECT_EQ(text.control(), OptionRowModel::Control::text);
        EXPECT_EQ(text.storedValue(), "Default");
        text.clear();
        // Clearing stores an empty string, and this row then shows it as empty. It does not jump
        // back to the default while it is being edited.
        EXPECT_EQ(store.values["pkg.a/name"], "");
        EXPECT_EQ(text.storedValue(), "");
        text.paste(std::string("  spaced  "));
        EXPECT_EQ(store.values["pkg.a/name"], "  spaced  ") << "a plain option keeps its spaces";
        EXPECT_EQ(text.copyText(), "  spaced  ");
        text.clear();
    }
    // The empty string is still in the store, but a newly built row shows the default for it.
    // Empty therefore reads as unset the next time the row is built.
    EXPECT_EQ(OptionRowModel("pkg.a", option("name", T::string, "Default"), store, store).storedValue(), "Default");

    // Only the exact text "true" counts as on; "TRUE" and "yes" read as off. The value is put in
    // the store before the row is built, because the row would not notice it later.
    for (const auto& [stored, on] : std::vector<std::pair<std::string, bool>>{
             {"true", true}, {"TRUE", false}, {"yes", false}, {"", false}}) {
        SCOPED_TRACE(stored);
        store.values["pkg.a/flag"] = stored;
        OptionRowModel toggle("pkg.a", option("flag", T::boolean), store, store);
        EXPECT_EQ(toggle.control(), OptionRowModel::Control::toggle);
        EXPECT_EQ(toggle.isOn(), on);
        toggle.setOn(true);
        EXPECT_EQ(store.values["pkg.a/flag"], "true");
        toggle.setOn(false);
        EXPECT_EQ(store.values["pkg.a/flag"], "false");
    }

    OptionRowModel choice("pkg.a", option("calendar", T::multiple, "native", std::vector<std::string>{"native", "Google", "dark", "Dark"}),
                          store, store);
    EXPECT_EQ(choice.control(), OptionRowModel::Control::choice);
    // The values "dark" and "Dark" get the same label but stay separate choices, since the value
    // is what is stored. Merging by label would make one of them impossible to select.
    const std::vector<OptionRowModel::Choice> expected = {
        {"native", "Native (Default .ics)"}, {"Google", "Google Calendar"}, {"dark", "Dark"}, {"Dark", "Dark"}};
    EXPECT_EQ(choice.choices(), expected);
    choice.write("dark");
    EXPECT_EQ(store.values["pkg.a/calendar"], "dark");
    // With an empty list there is nothing to pick from, so the row falls back to a text field.
    EXPECT_EQ(OptionRowModel("a", option("m", T::multiple, std::nullopt, std::vector<std::string>{}), store, store).control(),
              OptionRowModel::Control::text);
}

TEST(OptionRows, ChoiceLabels) {
    // Known names match in any case, as "NATIVE" shows, and other words get a capital first
    // letter. "macOS" must keep its small first letter, and "élan" starts with a letter of two
    // bytes in UTF-8, so capitalising byte by byte would fail.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NATIVE", "Native (Default .ics)"}, {"busycal", "BusyCal"},     {"fantastical", "Fantastical"},
        {"Apple", "Apple Calendar"},        {"light mode", "Light Mode"}, {"macOS", "macOS"},
        {"2x", "2x"},                        {"", ""},                     {"élan", "Élan"},
    };
    for (const auto& [value, label] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(OptionRowModel::choiceDisplayLabel(value), label);
    }
}

TEST(OptionRows, SecretsAreTrimmedNeverCopiedAndARefusalKeepsTheValue) {
    MemoryOptionStore store;
    const auto key = option("apiKey", core::ExtensionOptionType::secret);
    OptionRowModel secret("pkg.a", key, store, store, true);
    EXPECT_EQ(secret.control(), OptionRowModel::Control::secret);
    EXPECT_TRUE(secret.isMissing());
    EXPECT_FALSE(secret.isSecretRevealed());

    secret.paste(std::string("  sk-123\n"));
    // A secret loses the spaces and newline that often come along with a copied key, whereas a
    // plain option keeps them.
    EXPECT_EQ(store.values["pkg.a/apiKey"], "sk-123");
    // Counting the writes shows that neither a blank paste nor an empty clipboard reaches the
    // store. Comparing values alone would miss a rewrite of the same secret.
    const int writes = store.writes;
    secret.paste(std::string(" \n\t"));
    secret.paste(std::nullopt);
    EXPECT_EQ(store.writes, writes) << "white space only changes nothing";
    EXPECT_FALSE(secret.offersCopy());
    // Copying is refused here as well as not offered, so a caller that skips the offer check still
    // gets nothing.
    EXPECT_FALSE(secret.copyText());
    EXPECT_TRUE(secret.offersClear());

    // From here the store refuses changes to secrets. The row must go on showing what is really
    // saved, "sk-123", with a message that tells a failed deletion from a failed save. The next
    // write that succeeds clears the message.
    store.secretsFail = true;
    secret.clear();
    EXPECT_EQ(secret.storedValue(), "sk-123");
    EXPECT_EQ(secret.secretError(), "The secret couldn't be deleted. It's still saved.");
    secret.write("sk-456");
    EXPECT_EQ(secret.storedValue(), "sk-123");
    EXPECT_EQ(secret.secretError(), "The secret couldn't be saved.");
    store.secretsFail = false;
    secret.write("sk-456");
    EXPECT_EQ(secret.storedValue(), "sk-456");
    EXPECT_FALSE(secret.secretError());
    secret.toggleSecretRevealed();
    EXPECT_TRUE(secret.isSecretRevealed());
}

TEST(OptionRows, SearchEngineRowOffersPresetsOrATemplateOfTheUsersOwn) {
    MemoryOptionStore store;
    const auto url = option("url", core::ExtensionOptionType::string);
    EXPECT_TRUE(OptionRowModel::isSearchEngineRow("builtin.search", url));
    // The option is the same in both calls, so the package decides: a url option elsewhere gets an
    // ordinary row.
    EXPECT_FALSE(OptionRowModel::isSearchEngineRow("pkg.search", url));
    const auto& presets = core::SearchEnginePreset::all();
    const auto entries = SearchEngineRowModel::pickerEntries();
    ASSERT_EQ(entries.size(), presets.size() + 1);
    EXPECT_EQ(entries.back().second, "Custom...");

    // The row knows a preset by its stored template, not by a stored id, so the template has to be
    // in place before the row is built.
    store.values["builtin.search/url"] = presets[1].urlTemplate;
    SearchEngineRowModel row("builtin.search", url, store, store);
    EXPECT_EQ(row.pickerSelectionID(), presets[1].id);
    EXPECT_FALSE(row.isCustom());

    row.selectPickerEntry("custom");
    EXPECT_TRUE(row.isCustom());
    EXPECT_EQ(row.customTemplate(), presets[1].urlTemplate) << "the field shows the preset's template";
    // Typing in the field stores the template at once, with no separate step to confirm it.
    row.editTemplate("https://find.example/?q={query}");
    EXPECT_EQ(store.values["builtin.search/url"], "https://find.example/?q={query}");
    row.paste(std::string(""));
    EXPECT_EQ(store.values["builtin.search/url"], "") << "pasted unchanged, even empty";
    row.selectPickerEntry(presets[0].id);
    EXPECT_FALSE(row.isCustom());
    EXPECT_EQ(store.values["builtin.search/url"], presets[0].urlTemplate);

    // The first row keeps the value it read, so a second one is built to see the new text. It
    // matches no preset, so the row opens as custom with the stored template in its field.
    store.values["builtin.search/url"] = "https://find.example/?q={query}";
    SearchEngineRowModel custom("builtin.search", url, store, store);
    EXPECT_TRUE(custom.isCustom());
    EXPECT_EQ(custom.customTemplate(), "https://find.example/?q={query}");
}

}  // namespace editortest
