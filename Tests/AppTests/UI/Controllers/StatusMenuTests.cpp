/*
 * Tests the tray menu's model without a tray: which entries it offers, what performing them
 * changes, and the icon state that follows. The fixture builds a `StatusMenu` over in-memory
 * settings, a manual clock and fakes that record calls or name the application in front. Tests
 * perform entries or write settings directly, drain the main queue where the menu reacts through
 * it, and then read the settings, the rules and the menu again. The application a pause applies to
 * is the last suitable one in front, which several tests follow through changes of focus.
 */
#include "QuorinAction/UI/Controllers/StatusMenu.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include "Core/Settings/AppPause.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "AppTests/UI/Popup/Support/HoverFakes.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"
#include "Support/ManualClock.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using app::MenuEntry;
using core::RunningApplication;
using app::StatusMenu;
using Command = MenuEntry::Command;
using K = core::SettingKeys;
using namespace std::chrono_literals;

// Answers with whatever the test last put in `application`, so one test can move the focus between
// calls. An empty value means that no application is in front.
struct FakeFrontmost final : app::FrontmostApplicationSource {
    std::optional<RunningApplication> application;
    std::optional<RunningApplication> frontmost() override { return application; }
};

// Writes each command down as a short text, in order, so a test can compare the whole list or look
// at the last call.
struct RecordingActions final : app::StatusMenuActions {
    std::vector<std::string> calls;
    void showPreferences(std::optional<app::PreferenceTab> tab) override {
        // Any other tab, and no tab at all, is recorded as "settings".
        calls.push_back(tab == app::PreferenceTab::actions ? "actions"
                        : tab == app::PreferenceTab::about ? "about"
                                                           : "settings");
    }
    void openActionConfiguration(const core::ConfigurationRequest& request) override {
        calls.push_back("configure " + request.actionID);
    }
    void checkForUpdates() override { calls.push_back("updates"); }
    void openReportIssue() override { calls.push_back("report"); }
    void quit() override { calls.push_back("quit"); }
    void setAIEnabled(bool enabled) override { calls.push_back(enabled ? "ai on" : "ai off"); }
};

// An entry with nothing but its command, for commands that need no further data such as an
// action's id.
MenuEntry commandEntry(Command command) {
    MenuEntry entry;
    entry.command = command;
    return entry;
}

// `menu` is declared last and so is destroyed first, while the settings, rules and fakes it was
// built from still exist. Keep it last when adding members.
class StatusMenuTest : public testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::NotificationHub hub;
    core::RuleEngine rules;
    std::filesystem::path rulesFile = testsupport::home() / ".quorinaction/rules.json";
    std::shared_ptr<testsupport::ManualClock> clock =
        std::make_shared<testsupport::ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));
    FakeFrontmost frontmost;
    RecordingActions actions;
    // Read each time the menu asks for its actions, so a test may fill it after `SetUp`.
    std::vector<core::TopLevelActionItem> rows;
    std::unique_ptr<StatusMenu> menu;

    void SetUp() override {
        // Saving merges with what the file holds, and the home is the whole process's: every
        // test starts from no rules file, whichever ran before it.
        std::filesystem::remove(rulesFile);
        // The usual target: process 4242 with window 0x1200007. The tests compare against this id,
        // name and window.
        frontmost.application = RunningApplication{4242, "org.gnome.TextEditor", "Text Editor", 0x1200007};
        menu = std::make_unique<StatusMenu>(StatusMenu::Collaborators{
            settings, hub, rules, rulesFile, clock, frontmost, "velloq", actions,
            [this](const std::set<std::string>& disabled, bool ai) {
                auto shown = rows;
                // AI rows follow the AI switch; other rows are on unless their id is in the
                // disabled set. A checked row therefore shows what the menu passed in from the
                // settings.
                for (auto& row : shown) row.isEnabled = row.isAI ? ai : !disabled.contains(row.id);
                return shown;
            },
            [] { return app::UpdateState{"2.0", false, true}; }});
    }

    double nowSeconds() const { return std::chrono::duration<double>(clock->now().time_since_epoch()).count(); }

    // Looks through the top level and not into submenus. The pointer goes into `entries` and lasts
    // no longer than that vector; it is null when no entry has the command.
    static const MenuEntry* find(const std::vector<MenuEntry>& entries, Command command) {
        for (const auto& entry : entries) {
            if (entry.command == command) return &entry;
        }
        return nullptr;
    }
    // Writes each user rule as one line, in rule order: the ids joined by commas, then its
    // settings. A rule for a.one and b.two that allows just the hotkey reads "a.one,b.two hotkey".
    std::vector<std::string> userRuleIDs() const {
        std::vector<std::string> ids;
        for (const auto& rule : rules.userRules()) {
            std::string joined;
            for (const auto& id : rule.bundleIdentifiers) joined += (joined.empty() ? "" : ",") + id;
            // `disabled` has three states: true gives " off", an explicit false gives " on", and
            // an unset value adds nothing.
            joined += rule.disabled == true ? " off" : rule.disabled == false ? " on" : "";
            if (rule.hotkeyOnly) joined += " hotkey";
            ids.push_back(joined);
        }
        return ids;
    }
};

TEST_F(StatusMenuTest, RootMenuLaysOutItemsAndTheClosingBlock) {
    const auto entries = menu->rootMenu();
    std::vector<std::string> titles;
    for (const auto& entry : entries) {
        if (entry.isVisible) titles.push_back(entry.isSeparator ? "-" : entry.title);
    }
    // The version in the update row comes from the "2.0" that the fixture's update state holds.
    EXPECT_EQ(titles, (std::vector<std::string>{"Appear Automatically", "Pause in Text Editor", "Pause", "-", "Actions",
                                                "Report Issue…", "-", "Settings…", "Update Available (v2.0)…",
                                                "About Quorin Action", "-", "Quit Quorin Action"}));
    EXPECT_TRUE(find(entries, Command::toggleEnabled)->isChecked);
    EXPECT_EQ(find(entries, Command::quit)->identifier, "quorin.menu.quit");
    // The list also contains hidden entries, so "Pause", third among the visible titles, is at
    // index 3 here.
    const auto& pause = entries[3];
    ASSERT_EQ(pause.submenu.size(), 3u);
    EXPECT_EQ(pause.submenu[2].title, "Pause Until Tomorrow");

    for (const auto& [command, call] : std::vector<std::pair<Command, std::string>>{
             {Command::settings, "settings"}, {Command::about, "about"}, {Command::openActionsTab, "actions"},
             {Command::checkForUpdates, "updates"}, {Command::reportIssue, "report"}, {Command::quit, "quit"}}) {
        MenuEntry entry;
        entry.command = command;
        menu->perform(entry);
        EXPECT_EQ(actions.calls.back(), call);
    }
}

TEST_F(StatusMenuTest, ResumeTitleRoundsMinutesUp) {
    // Minutes are rounded up: 1741 seconds are just over 29 minutes and show 30, while 1740 are
    // exactly 29. Half a second still shows one minute, so a running pause does not read "0m
    // left".
    const std::vector<std::pair<double, std::string>> cases{
        {1800, "Resume Velloq (30m left)"}, {1741, "Resume Velloq (30m left)"}, {1740, "Resume Velloq (29m left)"},
        {59, "Resume Velloq (1m left)"},    {0.5, "Resume Velloq (1m left)"},   {86400, "Resume Velloq (1440m left)"}};
    for (const auto& [remaining, title] : cases) EXPECT_EQ(StatusMenu::resumeTitle(remaining), title) << remaining;
}

TEST_F(StatusMenuTest, PausingShowsResumeAndDimsUntilThePauseEndsByItself) {
    menu->perform(commandEntry(Command::pause30Minutes));
    auto entries = menu->rootMenu();
    EXPECT_TRUE(find(entries, Command::resume)->isVisible);
    EXPECT_EQ(find(entries, Command::resume)->title, "Resume Velloq (30m left)");
    EXPECT_FALSE(menu->iconState().isActive);
    EXPECT_EQ(menu->iconState().accessibilityValue, "Velloq is paused");

    // Exactly the 30 minutes of the pause, so its timer is due at this moment. What it does
    // reaches the menu once the queue is drained.
    clock->advance(1800s);
    mainQueue.drain();
    EXPECT_TRUE(menu->iconState().isActive);
    // A stored end of 0 means no pause. The menu has been neither opened nor woken since the clock
    // moved, so the timer alone cleared it.
    EXPECT_EQ(settings.get(K::pauseUntilTimestamp()), 0);
    EXPECT_FALSE(find(menu->rootMenu(), Command::resume)->isVisible);
}

TEST_F(StatusMenuTest, APauseWrittenElsewhereIsFollowedAndScheduledOnce) {
    std::vector<bool> active;
    auto subscription = menu->iconChanged().subscribe([&](const app::StatusIconState& state) { active.push_back(state.isActive); });
    // Writes the pause straight to the settings, as another part of the program would. The menu
    // has to notice the change and schedule its end.
    core::AppPause::pause(600, settings, clock->now());
    mainQueue.drain();
    ASSERT_TRUE(menu->scheduledPauseEnd());
    EXPECT_EQ(active.back(), false);
    const auto end = *menu->scheduledPauseEnd();
    // Writes the same end again. The menu hears of a change but must keep the one timer it has
    // instead of adding a second.
    settings.set(K::pauseUntilTimestamp(), end);
    mainQueue.drain();
    EXPECT_EQ(clock->pendingTimers(), 1u) << "the same end is not scheduled again";

    menu->perform(commandEntry(Command::resume));
    // Resuming cancels the timer, so it cannot end a later pause too early.
    EXPECT_EQ(clock->pendingTimers(), 0u);
    EXPECT_TRUE(menu->iconState().isActive);
}

TEST_F(StatusMenuTest, APauseThatEndsWhileAsleepIsClearedOnWakeOrMenuOpen) {
    for (const bool byWake : {true, false}) {
        // The pause lasts 60 seconds and the clock jumps 7200, so its end is long past when the
        // menu next looks. Each round leaves no pause behind, which lets the second start afresh.
        menu->pauseFor(60);
        clock->jump(2h);  // the timer cannot fire while the machine sleeps
        if (byWake) {
            menu->systemDidWake();
        } else {
            menu->rootMenu();
        }
        mainQueue.drain();
        EXPECT_TRUE(menu->iconState().isActive) << byWake;
        EXPECT_EQ(settings.get(K::pauseUntilTimestamp()), 0) << byWake;
    }
}

TEST_F(StatusMenuTest, PauseUntilTomorrowEndsAtTheNextLocalMidnight) {
    const auto now = clock->now();
    const auto next = StatusMenu::startOfNextDay(now);
    EXPECT_GT(next, now);
    // A local day can last 25 hours when clocks go back, so 24 would be too tight a bound.
    EXPECT_LE(next - now, 25h);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(next);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // The seconds since local midnight, which must be zero whatever the time zone of the machine.
    EXPECT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 0);
    menu->perform(commandEntry(Command::pauseUntilTomorrow));
    EXPECT_DOUBLE_EQ(settings.get(K::pauseUntilTimestamp()), static_cast<double>(seconds));
}

TEST_F(StatusMenuTest, IconFollowsTheSwitchAndThePause) {
    struct Case {
        bool enabled;
        bool paused;
        bool active;
        std::string value;
    };
    // A pause decides the text whether the switch is on or off. The switch shows in the text just
    // when no pause runs.
    for (const auto& c : std::vector<Case>{{true, false, true, "Appear Automatically is on"},
                                           {false, false, false, "Appear Automatically is off"},
                                           {true, true, false, "Velloq is paused"},
                                           {false, true, false, "Velloq is paused"}}) {
        settings.set(K::isAppEnabled(), c.enabled);
        settings.set(K::pauseUntilTimestamp(), c.paused ? nowSeconds() + 60 : 0);
        const auto state = menu->iconState();
        EXPECT_EQ(state.isActive, c.active);
        EXPECT_EQ(state.accessibilityValue, c.value);
        EXPECT_EQ(state.accessibilityLabel, "Quorin Action");
    }
}

TEST_F(StatusMenuTest, ToggleAndVisibilityGoThroughTheNotifications) {
    std::vector<std::optional<bool>> posted;
    // Subscribed before the click, to see that the toggle is announced once and with the new
    // value.
    auto subscription = hub.enabledStateChanged.observe([&](const std::optional<bool>& value) { posted.push_back(value); });
    menu->perform(commandEntry(Command::toggleEnabled));
    EXPECT_FALSE(settings.get(K::isAppEnabled()));
    EXPECT_EQ(posted, (std::vector<std::optional<bool>>{false}));
    EXPECT_FALSE(menu->iconState().isActive);

    // A notification that carries a value is taken at its word: the icon hides without the setting
    // being written.
    hub.menuBarVisibilityChanged.post(false);
    EXPECT_FALSE(menu->iconState().isVisible);
    settings.set(app::AppSettingKeys::showMenuBarIcon(), true);
    // The icon is hidden at this point, so it can return only if the menu reads the setting, which
    // was just set to true.
    hub.menuBarVisibilityChanged.post(std::nullopt);
    EXPECT_TRUE(menu->iconState().isVisible) << "no object reads the setting again";
}

TEST_F(StatusMenuTest, ActionsSubmenuTogglesActionsAndTheAISwitch) {
    auto empty = menu->actionsMenu();
    // The first two entries, the manage command and a separator, are there whatever the actions
    // are. Without actions a disabled line takes the place of the rows, which otherwise start at
    // index 2.
    ASSERT_EQ(empty.size(), 3u);
    EXPECT_EQ(empty[0].title, "Manage Actions…");
    EXPECT_TRUE(empty[1].isSeparator);
    EXPECT_EQ(empty[2].title, "No Actions Available");
    EXPECT_FALSE(empty[2].isEnabled);

    rows = {{"builtin.copy", "Copy", core::ActionIcon::symbol("doc.on.doc")},
            {"ai.summary", "Summarise", core::ActionIcon::symbol("sparkles"), false, true}};
    auto entries = menu->actionsMenu();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries[2].isChecked);
    menu->perform(entries[2]);
    EXPECT_EQ(settings.get(K::disabledActionIDs()), std::set<std::string>{"builtin.copy"});
    EXPECT_FALSE(menu->actionsMenu()[2].isChecked);
    // Performs the same entry as before, although it was made while the action was on. The toggle
    // goes by the stored state and not by the entry's old check mark, so the second click turns
    // the action on again.
    menu->perform(entries[2]);
    EXPECT_TRUE(settings.get(K::disabledActionIDs()).empty());

    // The AI row switches the AI setting as a whole and tells the application about it, instead of
    // adding its own id to the disabled set.
    menu->perform(entries[3]);
    EXPECT_FALSE(settings.get(K::isAIEnabled()));
    EXPECT_EQ(actions.calls.back(), "ai off");
    EXPECT_TRUE(settings.get(K::disabledActionIDs()).empty()) << "the AI row leaves the action switches alone";
}

TEST_F(StatusMenuTest, AGatedPackagesRowSaysWhyItIsOffOpensItsPackageAndChangesNothing) {
    core::TopLevelActionItem gated{"com.example.pkg", "Shout", core::ActionIcon::symbol("megaphone")};
    gated.offReason = "Needs approval";
    rows = {gated};
    // A row with a reason for being off shows that reason in its title, has no check mark and
    // opens its configuration when performed.
    const auto entries = menu->actionsMenu();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].title, "Shout \u2014 Needs approval");
    EXPECT_FALSE(entries[2].isCheckable);
    menu->perform(entries[2]);
    EXPECT_EQ(actions.calls, std::vector<std::string>{"configure com.example.pkg"});
    // Even an entry whose command is changed to the toggle must not switch a gated action: no id
    // is stored and no further call is made.
    auto forced = entries[2];
    forced.command = MenuEntry::Command::toggleAction;
    menu->perform(forced);
    EXPECT_TRUE(settings.get(K::disabledActionIDs()).empty());
    EXPECT_EQ(actions.calls.size(), 1u);
}

TEST_F(StatusMenuTest, TargetIsTheLastValidApplicationWhenVelloqOrAPanelIsFrontmost) {
    // This first call also makes the editor the remembered target that the cases below fall back
    // to.
    EXPECT_EQ(menu->resolveFrontmostApp()->bundleIdentifier, "org.gnome.TextEditor");
    const auto window = menu->resolveFrontmostApp()->window;
    // This process's own window is never the target, whatever its id says (a dialog, the menu).
    for (const auto& other : std::vector<RunningApplication>{{4243, "velloq", "Velloq"},
                                                             {4243, "", std::nullopt},
                                                             {4243, std::nullopt, std::nullopt},
                                                             {4243, "xfce4-panel", "Panel", 7, false},
                                                             {4243, "keepassxc", "KeePassXC"},
                                                             {::getpid(), "org.example.Dialog", "Dialog"}}) {
        frontmost.application = other;
        const auto target = menu->resolveFrontmostApp();
        SCOPED_TRACE(other.bundleIdentifier.value_or("(none)"));
        EXPECT_EQ(target->bundleIdentifier, "org.gnome.TextEditor");
        EXPECT_EQ(target->window, window) << "the remembered target keeps its window";
    }
    // A valid target without a display name still becomes the target, and the title falls back to
    // "Current App".
    frontmost.application = RunningApplication{4244, "firefox-esr", std::nullopt};
    EXPECT_EQ(find(menu->rootMenu(), Command::toggleAppPause)->title, "Pause in Current App");
}

TEST_F(StatusMenuTest, FollowsTheActiveWindowSoVelloqInFrontStillNamesTheLastApplication) {
    popuptest::FakeWorkspace workspace;
    menu->followActivations(workspace);
    // What the window manager activates, in order, and the target the menu names afterwards
    // while Velloq's own window is in front.
    struct Activation {
        const char* name;
        std::optional<RunningApplication> front;
        std::optional<app::WorkspaceWatcher::WindowId> window;
        std::string expected;
    };
    const std::vector<Activation> activations{
        {"another application", RunningApplication{4250, "org.gnome.Calculator", "Calculator", 0x1400003}, 0x1400003,
         "org.gnome.Calculator"},
        {"a panel is no target", RunningApplication{4251, "xfce4-panel", "Panel", 0x1600001, false}, 0x1600001,
         "org.gnome.Calculator"},
        {"an excluded application", RunningApplication{4252, "keepassxc", "KeePassXC", 0x1800001}, 0x1800001,
         "org.gnome.Calculator"},
        {"no active window", RunningApplication{4253, "firefox-esr", "Firefox", 0x2000001}, std::nullopt,
         "org.gnome.Calculator"},
        {"back to the editor", RunningApplication{4242, "org.gnome.TextEditor", "Text Editor", 0x1200007}, 0x1200007,
         "org.gnome.TextEditor"},
        {"the browser", RunningApplication{4253, "firefox-esr", "Firefox", 0x2000001}, 0x2000001, "firefox-esr"},
    };
    for (const auto& activation : activations) {
        SCOPED_TRACE(activation.name);
        // The order matters. The application is in front while the activation is announced, and
        // Velloq takes its place before the target is asked for. The menu gives the expected
        // answer only if it looked during the announcement.
        frontmost.application = activation.front;
        workspace.active.set(activation.window);
        // Carries this process's own id, which rules it out as a target and makes the menu use the
        // one it remembers.
        frontmost.application = RunningApplication{::getpid(), "velloq", "Velloq", 0x3000001};
        const auto target = menu->resolveFrontmostApp();
        ASSERT_TRUE(target);
        EXPECT_EQ(target->bundleIdentifier, activation.expected);
    }
    // The window belongs to the last activation in the table, the browser's.
    EXPECT_EQ(menu->resolveFrontmostApp()->window, 0x2000001u) << "the target keeps the activated window";

    // A menu that is gone follows nothing: the watcher may outlive it.
    menu.reset();
    frontmost.application = RunningApplication{4250, "org.gnome.Calculator", "Calculator", 0x1400003};
    // Nothing is checked afterwards: the change must simply not reach the destroyed menu.
    workspace.active.set(0x1400003);
}

TEST_F(StatusMenuTest, FollowingTheDesktopAsksOnceWhoIsInFrontBeforeAnyActivation) {
    // Made before the desktop is followed (the icon's first paint comes between), the menu has
    // asked nothing yet; following it names the application in front, which stays the target
    // while Velloq's own window is in front and no window has been activated.
    mainQueue.drain();
    frontmost.application = RunningApplication{4250, "org.gnome.Calculator", "Calculator", 0x1400003};
    popuptest::FakeWorkspace workspace;
    // No window is activated in this test, so this call is the one chance the menu has to see the
    // calculator in front.
    menu->followActivations(workspace);
    frontmost.application = RunningApplication{::getpid(), "velloq", "Velloq", 0x3000001};
    const auto target = menu->resolveFrontmostApp();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->bundleIdentifier, "org.gnome.Calculator");
}

TEST_F(StatusMenuTest, PerApplicationPauseEditsOnlyUserRules) {
    // Each call is one click on the pause entry for the application in front, so two calls pause
    // and resume it.
    const auto toggle = [&] { menu->perform(commandEntry(Command::toggleAppPause)); };
    const auto shared = [](std::vector<std::string> ids, std::optional<bool> disabled, bool hotkey) {
        core::AppRule rule;
        rule.bundleIdentifiers = std::move(ids);
        rule.disabled = disabled;
        // Left unset unless asked for, so a rule made here carries just the settings that its case
        // is about.
        if (hotkey) rule.hotkeyOnly = true;
        return rule;
    };
    const std::string id = "org.gnome.TextEditor";

    toggle();
    EXPECT_EQ(userRuleIDs(), std::vector<std::string>{id + " off"});
    EXPECT_EQ(find(menu->rootMenu(), Command::toggleAppPause)->title, "Paused in Text Editor");
    EXPECT_TRUE(find(menu->rootMenu(), Command::toggleAppPause)->isChecked);
    toggle();
    EXPECT_TRUE(userRuleIDs().empty()) << "a rule that only paused is removed";

    // The application shares a rule with two others. Pausing takes it out of that rule and gives
    // it one of its own, so the others are not paused with it. Resuming deletes the new rule and
    // does not put the id back into the shared one.
    rules.addOrUpdateRule(shared({"a.one", id, "b.two"}, std::nullopt, true), rulesFile);
    toggle();
    EXPECT_EQ(userRuleIDs(), (std::vector<std::string>{"a.one,b.two hotkey", id + " off"}));
    toggle();
    EXPECT_EQ(userRuleIDs(), std::vector<std::string>{"a.one,b.two hotkey"});

    // Clears the rules in memory, so the expected list holds just what this case adds.
    rules.reset();
    rules.addOrUpdateRule(shared({id}, true, true), rulesFile);
    toggle();
    // Because the hotkey setting has to survive, the rule stays and its `disabled` turns from true
    // to an explicit false.
    EXPECT_EQ(userRuleIDs(), std::vector<std::string>{id + " on hotkey"}) << "other settings keep the rule";

    rules.reset();
    // Here the shared rule itself pauses both applications. Resuming one takes its id out and
    // leaves b.two paused.
    rules.addOrUpdateRule(shared({id, "b.two"}, true, false), rulesFile);
    toggle();
    EXPECT_EQ(userRuleIDs(), std::vector<std::string>{"b.two off"});
}

TEST_F(StatusMenuTest, ResumingWhereAnotherRuleStillDisablesAddsAnEnablingRuleLast) {
    const std::string id = "org.gnome.TextEditor";
    core::AppRule own;
    own.bundleIdentifiers = {id};
    own.hotkeyOnly = true;
    rules.addOrUpdateRule(own, rulesFile);
    core::AppRule family;
    // The pattern covers the editor as well, so an application can be paused without its own rule
    // saying so.
    family.bundleIdentifiers = {"org.gnome.*"};
    family.disabled = true;
    rules.addOrUpdateRule(family, rulesFile);
    // Makes sure that the application starts out paused; otherwise the click below would pause it
    // instead of resuming it.
    ASSERT_TRUE(rules.resolvePolicies(id).disabled);

    menu->perform(commandEntry(Command::toggleAppPause));
    EXPECT_FALSE(rules.resolvePolicies(id).disabled) << "the click resumes the application";
    // The application's own rule was added first and now stands after the pattern's rule, with an
    // explicit "on" that overrides it. Its hotkey setting is kept, and the rule for the other
    // applications is unchanged.
    EXPECT_EQ(userRuleIDs(), (std::vector<std::string>{"org.gnome.* off", id + " on hotkey"}));
}

}  // namespace
