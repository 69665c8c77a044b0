/*
 * Tests the path from a typed key combination to what the popup is told to do, with no real key
 * grabs, popup or clipboard behind it. A fake grabber passes typed combinations to
 * GlobalShortcuts, which runs the handlers bound by name; the later tests put HotkeyManager on top
 * and read back what it asked of a recording popup. The fixture's settings store is shared by the
 * shortcuts, the manager and the pause state, so a change made through one is seen by the others.
 * Tests start the shortcuts before typing, and drain the main queue after typing wherever the
 * manager is involved.
 */
#include <gtest/gtest.h>

#include <set>

#include "CoreTests/Actions/TestActions.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/Settings/AppPause.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Hotkeys/GlobalShortcuts.hpp"
#include "QuorinAction/Hotkeys/HotkeyManager.hpp"
#include "QuorinAction/Hotkeys/PaletteRowShortcuts.hpp"

namespace {

using app::GlobalShortcuts;
using app::Shortcut;
using Status = GlobalShortcuts::Status;

// Stands in for the system's key grabs. A combination listed in heldElsewhere is refused as taken;
// others are recorded as held until ungrabbed.
struct FakeGrabber : app::ShortcutGrabbing {
    std::set<Shortcut> heldElsewhere;
    // A multiset, so a combination grabbed twice without a release shows up as two entries instead
    // of hiding in one.
    std::multiset<Shortcut> grabs;
    // Counts attempts, refused ones included, so a test can tell that nothing was grabbed again
    // even when the held set looks the same.
    int grabCalls = 0;
    Handler handler;

    bool start(Handler h) override {
        // Kept so that type() can deliver keys; until start() has run there is no handler to call.
        handler = std::move(h);
        return true;
    }
    void stop() override {}
    GrabResult grab(const Shortcut& shortcut) override {
        ++grabCalls;
        if (heldElsewhere.contains(shortcut)) return GrabResult::taken;
        grabs.insert(shortcut);
        return GrabResult::grabbed;
    }
    // Erases through an iterator, which drops one entry and leaves a duplicate grab visible;
    // erasing by value would drop them all. The combination must be held, since find() would
    // otherwise give end(), which cannot be erased.
    void ungrab(const Shortcut& shortcut) override { grabs.erase(grabs.find(shortcut)); }
    // Sends a press and then a release straight to the handler, without looking at the grabs. A
    // test that cares whether a combination is held has to check grabs itself.
    void type(const Shortcut& shortcut) {
        handler(shortcut, true);
        handler(shortcut, false);
    }
};

// Members are built in this order and destroyed in reverse: the shortcuts take the settings and
// the grabber in their constructor, so both must be declared before them.
class HotkeyTest : public ::testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    std::shared_ptr<FakeGrabber> grabber = std::make_shared<FakeGrabber>();
    GlobalShortcuts shortcuts{settings, grabber};
    // The combination the tests declare for togglePopup, and also the default that HotkeyManager
    // is expected to declare by itself.
    const Shortcut ctrlAltC{'c', Shortcut::control | Shortcut::alt};
};

// Each text is parsed and, if accepted, written back in one fixed form: "Alt+Ctrl+c" comes back as
// "Ctrl+Alt+C", so neither the order of the modifiers nor the case of the letter matters. A
// missing key, a repeated modifier, an unknown modifier or an unsupported key gives no shortcut.
TEST(ShortcutTest, ParsesAndWritesTheStoredText) {
    struct Case {
        const char* text;
        std::optional<Shortcut> shortcut;
        // Null for the texts that must not parse, where there is nothing to write back.
        const char* written;
    };
    const std::vector<Case> cases = {
        {"Ctrl+Alt+C", Shortcut{'c', Shortcut::control | Shortcut::alt}, "Ctrl+Alt+C"},
        {"Alt+Ctrl+c", Shortcut{'c', Shortcut::control | Shortcut::alt}, "Ctrl+Alt+C"},
        {"Super+F12", Shortcut{0xffc9, Shortcut::super}, "Super+F12"},
        {"Ctrl+Shift+Space", Shortcut{0x20, Shortcut::control | Shortcut::shift}, "Ctrl+Shift+Space"},
        {"Ctrl+1", Shortcut{'1', Shortcut::control}, "Ctrl+1"},
        {"", std::nullopt, nullptr},
        {"Ctrl+", std::nullopt, nullptr},
        {"Ctrl+Ctrl+C", std::nullopt, nullptr},
        {"Hyper+C", std::nullopt, nullptr},
        {"Ctrl+F25", std::nullopt, nullptr},
        {"Ctrl+é", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = Shortcut::parse(c.text);
        EXPECT_EQ(parsed, c.shortcut);
        // EXPECT_EQ does not end the test, so a text that failed to parse must be kept from the
        // dereference below.
        if (parsed) {
            EXPECT_EQ(parsed->text(), c.written);
        }
    }
}

// Follows two bindings through typing, rebinding, clearing and disabling, and checks the held
// grabs after the changes.
TEST_F(HotkeyTest, BindingsGrabWhileEnabledAndDispatchPressAndRelease) {
    ASSERT_TRUE(shortcuts.start());
    int downs = 0, ups = 0;
    shortcuts.declare("togglePopup", ctrlAltC);
    shortcuts.onKeyDown("togglePopup", [&] { ++downs; });
    shortcuts.declare("actionHotkey.x", Shortcut{'x', Shortcut::super});
    shortcuts.onKeyUp("actionHotkey.x", [&] { ++ups; });
    EXPECT_EQ(shortcuts.status("togglePopup"), Status::active);
    // Typing sends both a press and a release, so a count of one for each handler shows that the
    // down handler ignores the release and the up handler ignores the press.
    grabber->type(ctrlAltC);
    grabber->type(Shortcut{'x', Shortcut::super});
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);

    // The user's binding replaces the default and survives a restart; an empty one is none.
    EXPECT_EQ(shortcuts.setShortcut("togglePopup", Shortcut{'k', Shortcut::control}), Status::active);
    EXPECT_FALSE(grabber->grabs.contains(ctrlAltC));
    // A second instance over the same settings plays the restarted program. It declares the old
    // default again, yet must report the stored Ctrl+K.
    GlobalShortcuts reloaded(settings, std::make_shared<FakeGrabber>());
    reloaded.declare("togglePopup", ctrlAltC);
    EXPECT_EQ(reloaded.shortcut("togglePopup"), (Shortcut{'k', Shortcut::control}));
    // Storing no shortcut differs from having stored nothing: the declared default Ctrl+Alt+C must
    // not come back.
    EXPECT_EQ(shortcuts.setShortcut("togglePopup", std::nullopt), Status::inactive);
    EXPECT_FALSE(shortcuts.shortcut("togglePopup"));

    EXPECT_EQ(shortcuts.setEnabled("actionHotkey.x", false), Status::inactive);
    // togglePopup was cleared and actionHotkey.x is now disabled, so an empty set shows that both
    // released their grabs.
    EXPECT_TRUE(grabber->grabs.empty());
}

TEST_F(HotkeyTest, CombinationHeldByAnotherProgramIsReported) {
    grabber->heldElsewhere.insert(ctrlAltC);
    std::vector<std::string> conflicts;
    // Set before the shortcuts start and before anything is bound, so the refusal cannot happen
    // unheard. The list must end with one entry, so the conflict is reported once.
    shortcuts.onConflict = [&](const std::string& name, const Shortcut&) { conflicts.push_back(name); };
    ASSERT_TRUE(shortcuts.start());
    shortcuts.declare("togglePopup", ctrlAltC);
    shortcuts.onKeyDown("togglePopup", [] {});
    EXPECT_EQ(shortcuts.status("togglePopup"), Status::taken);
    EXPECT_EQ(conflicts, std::vector<std::string>{"togglePopup"});
}

TEST_F(HotkeyTest, ASuspensionReleasesEveryGrabUntilTheLastOneGoes) {
    ASSERT_TRUE(shortcuts.start());
    int downs = 0;
    shortcuts.declare("togglePopup", ctrlAltC);
    shortcuts.onKeyDown("togglePopup", [&] { ++downs; });
    // Each call returns a handle that keeps the grabs released while it lives; the grabs return
    // when the last handle is gone, not the first.
    auto first = shortcuts.suspend();
    auto second = shortcuts.suspend();
    EXPECT_TRUE(grabber->grabs.empty());
    EXPECT_EQ(shortcuts.status("togglePopup"), Status::inactive);
    // A binding stored while suspended is grabbed only when the grabs come back.
    EXPECT_EQ(shortcuts.setShortcut("togglePopup", Shortcut{'u', Shortcut::control | Shortcut::alt}), Status::inactive);
    EXPECT_TRUE(grabber->grabs.empty());
    first.reset();
    EXPECT_TRUE(grabber->grabs.empty()) << "one suspension still lives";
    second.reset();
    EXPECT_EQ(shortcuts.status("togglePopup"), Status::active);
    // Comparing the whole set shows that the new combination is held once and that the old
    // Ctrl+Alt+C was not grabbed again along with it.
    EXPECT_EQ(grabber->grabs, (std::multiset<Shortcut>{Shortcut{'u', Shortcut::control | Shortcut::alt}}));
    grabber->type(Shortcut{'u', Shortcut::control | Shortcut::alt});
    EXPECT_EQ(downs, 1);

    // A suspension that outlives the shortcuts does nothing when it goes.
    auto late = std::make_unique<GlobalShortcuts>(settings, std::make_shared<FakeGrabber>());
    auto suspension = late->suspend();
    // The shortcuts go first and the handle after them. The check is that releasing the handle
    // does not touch the destroyed object.
    late.reset();
    suspension.reset();
}

// Installing again replaces the row handler, and activating twice must not grab twice.
TEST_F(HotkeyTest, PaletteRowsAreGrabbedOnlyWhileActiveAndInstallOnce) {
    ASSERT_TRUE(shortcuts.start());
    app::PaletteRowShortcuts rows(shortcuts);
    std::vector<int> first, second;
    rows.install([&](int row) {
        first.push_back(row);
        return true;
    });
    rows.install([&](int row) {
        second.push_back(row);
        return true;
    });
    EXPECT_TRUE(grabber->grabs.empty());
    const Shortcut ctrl3{'3', Shortcut::control};

    rows.setActive(true);
    // Attempts are compared rather than the held set, so even a repeated grab that was refused
    // would be noticed.
    const int grabsAfterFirst = grabber->grabCalls;
    rows.setActive(true);
    EXPECT_EQ(grabber->grabCalls, grabsAfterFirst);
    EXPECT_EQ(grabber->grabs.size(), 9u);
    grabber->type(ctrl3);
    EXPECT_TRUE(first.empty());
    // The handler gets the digit itself, so Ctrl+3 reports row 3 and not a zero-based 2. The first
    // handler stays empty because the second install took its place.
    EXPECT_EQ(second, std::vector<int>{3});

    rows.setActive(false);
    EXPECT_TRUE(grabber->grabs.empty());
}

// Records what the manager asks for, in order, as short strings. Its visible state and mode change
// only when a test sets them: show() does not make it visible and toggleMode() does not switch the
// mode.
struct FakePopup : app::PopupControlling {
    bool visible = false;
    app::PopupMode currentMode = app::PopupMode::actions;
    std::vector<std::string> calls;
    std::optional<core::SelectionContext> shown;

    bool isVisible() const override { return visible; }
    app::PopupMode mode() const override { return currentMode; }
    void toggleMode() override { calls.push_back("toggleMode"); }
    void enterSearch() override { calls.push_back("enterSearch"); }
    void show(const core::SelectionContext& context, std::optional<bool>, app::PopupMode initialMode) override {
        calls.push_back(initialMode == app::PopupMode::search ? "show search" : "show");
        shown = context;
    }
    bool runPaletteRow(int) override { return true; }
    // What the bar is said to be acting on; a test sets it by hand, and it stays set after visible
    // is cleared.
    std::optional<core::ActionContext> barContext;
    std::vector<std::pair<std::string, std::string>> runs;  // action id, selection text
    std::optional<core::ActionContext> currentActionContext() const override { return barContext; }
    void runBoundAction(const core::ActionPtr& action, const core::ActionContext& context,
                        std::optional<bool>) override {
        runs.emplace_back(action->id(), context.selection.text);
    }
    std::optional<PasteProbe> preparePasteProbe(const gleaner::RunningApplication&,
                                                const core::AppPolicyContext&) override {
        return std::nullopt;
    }
    // What the search is said to offer for whatever context it is asked about.
    core::ActionList catalogue;
    std::vector<std::pair<std::string, std::optional<core::Point>>> toasts;
    core::ActionList searchCatalog(const core::ActionContext&) override { return catalogue; }
    void showToast(const core::StatusFeedback& feedback, std::optional<core::Point> at) override {
        calls.push_back("toast");
        // Flattens the toast to message|symbol|style, with an empty middle part when there is no
        // symbol, so one string comparison covers all three.
        toasts.emplace_back(feedback.message + "|" + feedback.symbolName.value_or("") + "|" +
                                std::string(core::toRaw(feedback.style)),
                            at);
    }
};

// Holds one selection that tests set directly. The selection callback is dropped, so no selection
// is ever announced; the manager has to ask for it.
struct FakeMonitor : core::SelectionMonitoring {
    std::optional<core::RememberedSelection> remembered;
    SelectionCallback onSelection() const override { return {}; }
    void setOnSelection(SelectionCallback) override {}
    std::optional<core::RememberedSelection> latestSelection() const override { return remembered; }
    std::optional<core::RememberedSelection> currentSelection(const std::optional<std::string>& id) override {
        return synchronousSelection(id);
    }
    void clearSelection() override { remembered.reset(); }
    void start() override {}
    void stop() override {}
};

TEST_F(HotkeyTest, PopupHotkeyOpensSearchForTheRememberedSelectionOrSwitchesMode) {
    ASSERT_TRUE(shortcuts.start());
    auto popup = std::make_shared<FakePopup>();
    auto monitor = std::make_shared<FakeMonitor>();
    std::optional<gleaner::RunningApplication> frontmost = gleaner::RunningApplication{7, "org.example.Editor", {}};
    core::AppPolicyContext policy;
    // Application and policy are captured by reference, so a case can change them after the
    // manager is built. No clipboard reader is given, so a hotkey without a usable selection leads
    // to no call at all.
    app::HotkeyManager manager({.settings = settings,
                                .shortcuts = shortcuts,
                                .frontmostApp = [&] { return frontmost; },
                                .mouseLocation = [] { return core::Point{300, 40}; },
                                .policyResolver = [&](const std::string&) { return policy; }});
    manager.setup(popup, monitor);
    EXPECT_EQ(shortcuts.shortcut("togglePopup"), ctrlAltC);

    core::SelectionContext context;
    context.text = "remembered";
    context.sourceApp.bundleIdentifier = "org.example.Editor";
    context.timestamp = std::chrono::system_clock::now();
    // Differs from the pointer's {300, 40} on purpose, so the last check can tell which of the two
    // places the popup was given.
    context.cursorPosition = {1, 1};

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"nothing remembered", [&] { monitor->remembered.reset(); }, {}},
        {"remembered selection", [&] { monitor->remembered = core::RememberedSelection{context, true}; },
         {"show search"}},
        {"remembered from another application",
         [&] {
             monitor->remembered = core::RememberedSelection{context, true};
             // The remembered text belongs to org.example.Editor, so with another application in
             // front it must not be used.
             frontmost->bundleIdentifier = "org.example.Other";
         },
         {}},
        {"only spaces",
         [&] {
             auto blank = context;
             blank.text = "   ";
             monitor->remembered = core::RememberedSelection{blank, true};
         },
         {}},
        {"over the size limit",
         [&] {
             auto large = context;
             // One character past the limit, the smallest text that must be refused.
             large.text = std::string(static_cast<std::size_t>(core::Constants::maxTextLength) + 1, 'a');
             monitor->remembered = core::RememberedSelection{large, true};
         },
         {}},
        {"paused",
         [&] {
             monitor->remembered = core::RememberedSelection{context, true};
             // The pause is kept in the settings the manager shares, so it lasts until the loop
             // resumes it.
             core::AppPause::pause(60, settings, std::chrono::system_clock::now());
         },
         {}},
        {"disabled rule",
         [&] {
             monitor->remembered = core::RememberedSelection{context, true};
             policy.disabled = true;
         },
         {}},
        {"bar shows its actions",
         [&] {
             // The selection remembered by an earlier case is still there; an open popup is moved
             // to search instead of being shown anew.
             popup->visible = true;
             popup->currentMode = app::PopupMode::actions;
         },
         {"enterSearch"}},
        {"palette shows",
         [&] {
             popup->visible = true;
             popup->currentMode = app::PopupMode::search;
         },
         {"toggleMode"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        popup->calls.clear();
        c.arrange();
        grabber->type(ctrlAltC);
        // Runs what the hotkey left on the main queue, so the popup's calls are in before they are
        // compared.
        mainQueue.drain();
        EXPECT_EQ(popup->calls, c.calls);
        // Undoes what a case may have changed, so the next starts with a hidden popup, no policy,
        // no pause and the editor in front. The remembered selection is left alone, so cases that
        // depend on it set their own.
        popup->visible = false;
        policy = {};
        core::AppPause::resume(settings);
        frontmost->bundleIdentifier = "org.example.Editor";
    }
    // Left over from the "remembered selection" case, the only one that expects a show; the loop
    // clears the calls but not this.
    ASSERT_TRUE(popup->shown);
    EXPECT_EQ(popup->shown->cursorPosition, (core::Point{300, 40}));
}

// Counts its reads, so a test can show when the clipboard was left alone.
struct FakeClipboardText : app::ClipboardTextReading {
    std::optional<app::ClipboardText> content;
    int reads = 0;
    std::optional<app::ClipboardText> plainText() override {
        ++reads;
        return content;
    }
};

TEST_F(HotkeyTest, WithoutASelectionThePopupHotkeyFallsBackToTheClipboardText) {
    ASSERT_TRUE(shortcuts.start());
    auto popup = std::make_shared<FakePopup>();
    auto monitor = std::make_shared<FakeMonitor>();
    auto clipboard = std::make_shared<FakeClipboardText>();
    // Background jobs run at once on the calling thread, so draining the main queue after typing
    // is enough and the test needs no waiting.
    app::HotkeyManager manager({.settings = settings,
                                .shortcuts = shortcuts,
                                .frontmostApp =
                                    [] {
                                        return std::optional<gleaner::RunningApplication>(
                                            {7, "org.example.Editor", {}});
                                    },
                                .mouseLocation = [] { return core::Point{300, 40}; },
                                .policyResolver = [](const std::string&) { return core::AppPolicyContext{}; },
                                .background = [](std::function<void()> job) { job(); },
                                .clipboardText = clipboard});
    manager.setup(popup, monitor);
    core::SelectionContext selected;
    selected.text = "selected words";
    selected.sourceApp.bundleIdentifier = "org.example.Editor";
    selected.timestamp = std::chrono::system_clock::now();
    const auto paste = std::make_shared<testsupport::MinimalAction>("builtin.paste");
    const auto other = std::make_shared<testsupport::MinimalAction>("builtin.search");

    struct Case {
        const char* name;
        std::optional<core::RememberedSelection> remembered;
        std::optional<app::ClipboardText> clipboard;
        // Decides what happens without any text: with only the paste action the popup gives way to
        // a toast, while any other action still opens the search with an empty text.
        core::ActionList catalogue;
        std::vector<std::string> calls;
        std::string shownText;
    };
    const std::string noText = "No text selected or on clipboard|doc.on.clipboard|info";
    const std::vector<Case> cases = {
        {"a selection wins over the clipboard", core::RememberedSelection{selected, true},
         app::ClipboardText{"clip", false}, {paste}, {"show search"}, "selected words"},
        {"the clipboard's text", std::nullopt, app::ClipboardText{"clip text", false}, {paste}, {"show search"},
         "clip text"},
        {"a concealed clipboard is no text", std::nullopt, app::ClipboardText{"hunter2", true}, {paste}, {"toast"}, ""},
        {"nothing anywhere, only paste offered", std::nullopt, std::nullopt, {paste}, {"toast"}, ""},
        {"nothing anywhere, other actions offered", std::nullopt, std::nullopt, {paste, other}, {"show search"}, ""},
        {"a concealed clipboard with other actions", std::nullopt, app::ClipboardText{"hunter2", true}, {other},
         {"show search"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        popup->calls.clear();
        popup->toasts.clear();
        // Without this, a case that ends in a toast would compare the text shown by the case
        // before it.
        popup->shown.reset();
        monitor->remembered = c.remembered;
        clipboard->content = c.clipboard;
        popup->catalogue = c.catalogue;
        grabber->type(ctrlAltC);
        mainQueue.drain();
        EXPECT_EQ(popup->calls, c.calls);
        if (popup->shown) {
            EXPECT_EQ(popup->shown->text, c.shownText);
        }
        if (!popup->toasts.empty()) {
            EXPECT_EQ(popup->toasts[0].first, noText);
            EXPECT_EQ(popup->toasts[0].second, (core::Point{300, 40}));  // at the pointer
        }
    }
    // Six cases, one with a selection: the other five read the clipboard once each.
    EXPECT_EQ(clipboard->reads, 5);  // never read while a selection is there
}

// An action's hotkey is bound under "actionHotkey." followed by its id, and runs on the bar's
// context while the popup shows, otherwise on the remembered selection.
TEST_F(HotkeyTest, ActionHotkeysRunOnTheBarsContextOrTheRememberedSelection) {
    ASSERT_TRUE(shortcuts.start());
    const core::ActionList list = {std::make_shared<testsupport::MinimalAction>("custom.one")};
    core::Published<core::ActionList> actions(list);
    auto popup = std::make_shared<FakePopup>();
    auto monitor = std::make_shared<FakeMonitor>();
    app::HotkeyManager manager({.settings = settings,
                                .shortcuts = shortcuts,
                                .frontmostApp =
                                    [] {
                                        return std::optional<gleaner::RunningApplication>(
                                            {7, "org.example.Editor", {}});
                                    },
                                .policyResolver = [](const std::string&) { return core::AppPolicyContext{}; },
                                .background = [](std::function<void()> job) { job(); },
                                .actions = &actions});
    manager.setup(popup, monitor);
    EXPECT_FALSE(shortcuts.shortcut("actionHotkey.custom.one"));  // no default binding
    const Shortcut superOne{'1', Shortcut::super};
    ASSERT_EQ(shortcuts.setShortcut("actionHotkey.custom.one", superOne), Status::active);

    // The same list published again registers nothing new.
    const int grabs = grabber->grabCalls;
    actions.set(list);
    // Lets the manager handle the republished list first; comparing the count before that would
    // prove nothing.
    mainQueue.drain();
    EXPECT_EQ(grabber->grabCalls, grabs);

    // Nothing is remembered yet, so the text of this first run can only come from the bar.
    popup->visible = true;
    popup->barContext = core::ActionContext{};
    popup->barContext->selection.text = "shown in the bar";
    grabber->type(superOne);
    mainQueue.drain();

    // The bar's context is deliberately still set, so a second run on "remembered" shows that a
    // hidden bar's context is not used.
    popup->visible = false;
    core::SelectionContext remembered;
    remembered.text = "remembered";
    remembered.sourceApp.bundleIdentifier = "org.example.Editor";
    remembered.timestamp = std::chrono::system_clock::now();
    monitor->remembered = core::RememberedSelection{remembered, true};
    grabber->type(superOne);
    mainQueue.drain();

    EXPECT_EQ(popup->runs, (std::vector<std::pair<std::string, std::string>>{
                               {"custom.one", "shown in the bar"}, {"custom.one", "remembered"}}));
}

}  // namespace
