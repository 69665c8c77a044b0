// The Settings window's router and controller against fakes: navigation and its history, the
// notice, configuration requests, pane memory, presenting and the activation count.
#include <gtest/gtest.h>

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsWindowController.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPaneRestoration.hpp"
#include "AppTests/UI/Preferences/PreferencesFakes.hpp"

namespace {

using app::SettingsPage;
using app::SettingsPath;
using app::SettingsRouter;
using Chrome = core::ActionChrome;
using preferencestest::stub;

// GoogleTest builds a new fixture for every test, so each body gets its own main queue. The queue
// exists before the body's local routers and windows and outlives them.
class SettingsRouterTest : public testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
};

TEST_F(SettingsRouterTest, AFreshRouterWithoutMemoryShowsGeneral) {
    SettingsRouter router;
    EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::general()});
    EXPECT_EQ(router.history().get(), std::vector<SettingsPath>{{SettingsPage::general()}});
    EXPECT_EQ(router.historyIndex().get(), 0);
    EXPECT_FALSE(router.canGoBack());
    EXPECT_FALSE(router.canGoForward());
    EXPECT_FALSE(router.notice().get());
}

TEST_F(SettingsRouterTest, PushPopSelectAndTheirHistory) {
    SettingsRouter router;
    router.select(SettingsPage::customize());
    const auto editor = SettingsPage::action("a");
    router.push(editor);
    EXPECT_EQ(router.path().get(), (SettingsPath{SettingsPage::customize(), editor}));
    EXPECT_EQ(router.currentPage(), editor);
    EXPECT_EQ(router.sidebarPage(), SettingsPage::customize());
    // The three entries are [general] from the constructor, [customize] from select and
    // [customize, action a] from push.
    EXPECT_EQ(router.history().get().size(), 3u);

    router.push(editor);
    EXPECT_EQ(router.history().get().size(), 3u) << "pushing the top page records nothing";
    // Pushing a page that is already in the path shortens the path to that page instead of adding
    // it twice. Here [customize, a] becomes [customize], stored as the fourth entry at index 3.
    router.push(SettingsPage::customize());
    EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::customize()}) << "cut back to the equal page";
    EXPECT_EQ(router.history().get().size(), 4u) << "a new entry, not a return to an earlier one";
    EXPECT_EQ(router.historyIndex().get(), 3);

    router.pop();
    EXPECT_EQ(router.history().get().size(), 4u) << "pop on one page does nothing";
    router.select(SettingsPage::customize());
    EXPECT_EQ(router.history().get().size(), 4u) << "selecting the page already shown records nothing";
    // An empty path is refused and leaves no entry either: the count of 6 at the end is the
    // earlier 4 plus one push and one pop.
    router.show({}, true);
    EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::customize()}) << "the path is never empty";

    router.push(editor);
    // pop records the shortened path as a new entry. It does not step the index back as goBack
    // does.
    router.pop();
    EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::customize()});
    EXPECT_EQ(router.history().get().size(), 6u);
}

TEST_F(SettingsRouterTest, BackAndForwardMoveTheIndexAndANewShowDropsTheForwardPart) {
    SettingsRouter router;
    std::vector<bool> animated;
    // The callback reads the flag while the change is being delivered, so the router has to set it
    // before it publishes the path.
    auto subscription = router.path().subscribe([&](const SettingsPath&) { animated.push_back(router.isAnimatingPathChange()); });
    router.select(SettingsPage::about());  // [general], [about]
    router.push(SettingsPage::action("x"));  // + [about, action]
    router.goBack();
    EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::about()});
    EXPECT_EQ(router.historyIndex().get(), 1);
    EXPECT_TRUE(router.canGoForward());
    router.goForward();
    EXPECT_EQ(router.currentPage(), SettingsPage::action("x"));
    // The index is already on the last entry, so this call neither moves it nor publishes a path.
    router.goForward();
    EXPECT_EQ(router.historyIndex().get(), 2) << "nothing further forward";
    // One value for each published change: select is not animated, while push, goBack and the
    // first goForward are. Subscribing itself delivers nothing.
    EXPECT_EQ(animated, (std::vector<bool>{false, true, true, true}));

    router.goBack();
    router.goBack();
    EXPECT_FALSE(router.canGoBack());
    router.goBack();
    EXPECT_EQ(router.historyIndex().get(), 0);
    // The index is 0 and the history holds [general], [about] and [about, action x]. Showing a new
    // path cuts the two entries after the index and then appends [ai].
    router.show({SettingsPage::ai()}, true);
    EXPECT_EQ(router.history().get(), (std::vector<SettingsPath>{{SettingsPage::general()}, {SettingsPage::ai()}}))
        << "the entries goForward would have reached are gone";
    EXPECT_FALSE(router.canGoForward());
}

TEST_F(SettingsRouterTest, TheHistoryKeepsTheLatestHundredPaths) {
    SettingsRouter router;
    // The first [general] and 105 shown paths make 106 entries. The six oldest are dropped, which
    // are [general] and pickers 0 to 4, so picker 5 is at the front and the index stops at 99.
    for (int i = 0; i < 105; ++i) router.show({SettingsPage::iconPicker(i)}, false);
    EXPECT_EQ(router.history().get().size(), 100u);
    EXPECT_EQ(router.historyIndex().get(), 99);
    EXPECT_EQ(router.history().get().front(), SettingsPath{SettingsPage::iconPicker(5)});
    EXPECT_EQ(router.history().get().back(), SettingsPath{SettingsPage::iconPicker(104)});
}

TEST_F(SettingsRouterTest, NoticesAreConfirmedAfterTheyAreCleared) {
    SettingsRouter router;
    router.confirmNotice();
    EXPECT_FALSE(router.notice().get()) << "nothing to confirm";

    router.notifyError("Failed", "Disk full");
    ASSERT_TRUE(router.notice().get());
    EXPECT_EQ(router.notice().get()->style, app::SettingsNotice::Style::error);
    EXPECT_FALSE(router.notice().get()->isConfirmation());
    router.confirmNotice();
    EXPECT_FALSE(router.notice().get()) << "without a confirm action it only clears";

    // Starts as true so that the later check passes only if the action really ran and found no
    // notice.
    bool sawNoticeWhenConfirming = true;
    int confirmed = 0;
    router.confirmDestructive("Delete?", "It goes.", "Delete", [&] {
        ++confirmed;
        sawNoticeWhenConfirming = router.notice().get().has_value();
    });
    // The id is copied now because confirming clears the notice; it is compared with a later
    // notice's id further down.
    const auto first = router.notice().get()->id;
    EXPECT_EQ(router.notice().get()->confirmTitle, "Delete");
    router.confirmNotice();
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(sawNoticeWhenConfirming) << "the notice is cleared before its action runs";
    // The notice went away with the first confirmation, so its action cannot run twice.
    router.confirmNotice();
    EXPECT_EQ(confirmed, 1);

    router.notify(app::SettingsNotice("A", "B", app::SettingsNotice::Style::info));
    EXPECT_NE(router.notice().get()->id, first) << "every notice has its own id";
    router.dismissNotice();
    EXPECT_FALSE(router.notice().get());
}

TEST_F(SettingsRouterTest, ConfigurationRequestsWaitForTheEditorExceptForAILaunchers) {
    SettingsRouter router(std::nullopt, {.actions = {}, .presetID = {}});
    const auto custom = stub("c", {.source = Chrome::Source::custom()});
    const auto launcher = stub("builtin.ai_tools", {.launchesAI = true});
    const core::ConfigurationRequest request{"c", "Required option not set.", {"token"}};

    // Does two things: it shows the action's page on top of the page for its source, and it keeps
    // the request under the action's id until it is replaced or cleared.
    router.openConfiguration(*custom, request);
    EXPECT_EQ(router.path().get(), (SettingsPath{SettingsPage::customActions(), SettingsPage::action("c")}));
    EXPECT_EQ(router.configurationRequest("c"), request);
    auto replaced = request;
    replaced.reason = "Other";
    // A second request for the same id replaces the first one whole, so only the latest reason is
    // kept.
    router.openConfiguration(*custom, replaced);
    EXPECT_EQ(router.configurationRequest("c"), replaced);
    router.openConfiguration(*custom, std::nullopt);
    EXPECT_EQ(router.configurationRequest("c"), replaced) << "no request touches none";

    // An action that launches AI leads to the AI page alone, with no page for the action itself,
    // and its request is not kept.
    router.openConfiguration(*launcher, core::ConfigurationRequest{"builtin.ai_tools"});
    EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::ai()});
    EXPECT_EQ(router.configurationRequest("builtin.ai_tools"), std::nullopt) << "dropped for an AI launcher";

    router.clearConfigurationRequest("c");
    // The second call finds nothing stored under "c" and changes nothing.
    router.clearConfigurationRequest("c");
    EXPECT_EQ(router.configurationRequest("c"), std::nullopt);

    // The action's source picks the page: this one gets a built-in page alone in the path, where
    // the custom action above got its page on top of customActions.
    router.open(*stub("builtin.copy"));
    EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::builtinAction("builtin.copy")});
}

TEST_F(SettingsRouterTest, EachIconPickerOpeningIsAPageOfItsOwn) {
    SettingsRouter router;
    std::string symbol;
    // Each opening takes the next token, 1 and then 2, and the token is part of the page. With
    // equal pages the second push would record nothing, as pushing the top page does.
    router.pushIconPicker({[&] { return symbol; }, [&](const std::string& chosen) { symbol = chosen; }});
    router.pushIconPicker({[&] { return symbol; }, [&](const std::string& chosen) { symbol = chosen; }});
    EXPECT_EQ(router.iconPickerToken(), 2);
    EXPECT_EQ(router.path().get(),
              (SettingsPath{SettingsPage::general(), SettingsPage::iconPicker(1), SettingsPage::iconPicker(2)}));
    ASSERT_TRUE(router.iconTarget());
    // The target is the pair of functions handed to pushIconPicker, so set writes straight into
    // the test's own variable.
    router.iconTarget()->set("star");
    EXPECT_EQ(symbol, "star");

    std::vector<std::string> commands;
    auto subscription = router.pageCommands().subscribe([&](const std::string& id) { commands.push_back(id); });
    // Subscribers are called before this returns, so the list can be checked on the next line.
    router.sendPageCommand("action.duplicate");
    EXPECT_EQ(commands, std::vector<std::string>{"action.duplicate"});
}

TEST_F(SettingsRouterTest, TheTopLevelPageIsRememberedWheneverItChanges) {
    preferencestest::MemoryStore memory;
    const auto pane = app::SettingsPaneRestoration::appMemory(memory.store);
    // Saved before any router exists, so the constructor has to pick it up as its starting page.
    pane.saveIdentifier("about");
    {
        SettingsRouter router(pane);
        EXPECT_EQ(router.path().get(), SettingsPath{SettingsPage::about()});
        EXPECT_EQ(router.history().get(), std::vector<SettingsPath>{{SettingsPage::about()}});
        router.select(SettingsPage::customActions());
        // Only the first page of the path is remembered, so opening an action below customActions
        // leaves the stored id as it was.
        router.push(SettingsPage::action("c"));
        EXPECT_EQ(pane.restoreIdentifier({"customActions"}, "-"), "customActions");
        router.select(SettingsPage::shortcuts());
        EXPECT_EQ(pane.restoreIdentifier({"customActions"}, "-"), "customActions") << "shortcuts is not restorable";
        // The history stays at [about], [customActions], [customActions, action c] and
        // [shortcuts]. The new page is still remembered, which is why the reopened router starts
        // on ai.
        router.assignPath({SettingsPage::ai()});
        EXPECT_EQ(router.history().get().size(), 4u) << "a direct assignment is not recorded";
    }
    SettingsRouter reopened(pane);
    EXPECT_EQ(reopened.path().get(), SettingsPath{SettingsPage::ai()});
}

/// A window that records what its controller asked of it.
class FakeWindow final : public app::SettingsWindowPort {
public:
    bool visible = false;
    bool minimized = false;
    core::Rect frameNow{{100, 100}, {860, 600}};
    std::optional<core::Rect> screen = core::Rect{{0, 0}, {1600, 1000}};
    int fronts = 0;
    int restores = 0;
    // Counts setFrame calls, so a test can tell that presenting again did not resize the window.
    int frames = 0;

    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    core::Rect frame() const override { return frameNow; }
    std::optional<core::Rect> screenVisibleArea() const override { return screen; }
    void setFrame(const core::Rect& frame) override {
        frameNow = frame;
        ++frames;
    }
    // Clears the flag as well as counting, so the controller sees an ordinary window the next time
    // it asks.
    void restoreFromMinimized() override {
        minimized = false;
        ++restores;
    }
    void showInFront() override {
        visible = true;
        ++fronts;
    }
};

// Members are built in the order declared and destroyed in reverse. The controller uses the ones
// above it by reference or through this, so it must stay last.
struct ControllerFixture {
    preferencestest::FakeActivation activation;
    app::NotificationHub hub;
    core::ActionList catalogue;
    // Does not own the window. makeWindow hands ownership to the controller, so this pointer is
    // good only while the controller keeps the window.
    FakeWindow* window = nullptr;
    int windowsMade = 0;
    int didShow = 0;
    // Observes before the controller is built, so no announcement can be missed.
    core::Subscription didShowSubscription = hub.preferencesWindowDidShow.observe([this](const auto&) { ++didShow; });
    // The catalogue is read through a lambda each time it is needed, so a test can fill it after
    // the controller has been built.
    app::SettingsWindowController controller{{
        .paneMemory = std::nullopt,
        .catalogue = {.actions = [this] { return catalogue; }, .presetID = {}},
        .activation = activation,
        .hub = hub,
        .makeWindow =
            [this](app::SettingsWindowController&) {
                ++windowsMade;
                auto made = std::make_unique<FakeWindow>();
                // The plain pointer has to be taken before the unique_ptr is returned, because the
                // fixture cannot reach the window afterwards.
                window = made.get();
                return made;
            },
    }};
};

TEST_F(SettingsRouterTest, PresentMakesTheWindowOnceAndBringsItToTheFront) {
    ControllerFixture f;
    EXPECT_EQ(f.windowsMade, 0) << "nothing of the window before it is asked for";
    // The shortcuts tab leads to the customize page, not to the router's own shortcuts page.
    f.controller.present(app::PreferenceTab::shortcuts);
    ASSERT_NE(f.window, nullptr);
    EXPECT_EQ(f.controller.router().path().get(), SettingsPath{SettingsPage::customize()});
    // The height grows from 600 to 640 while the origin stays at {100, 100} and the width at 860.
    EXPECT_EQ(f.window->frameNow, (core::Rect{{100, 100}, {860, 640}})) << "grown to 640, top edge kept";
    EXPECT_EQ(f.window->fronts, 1);
    EXPECT_EQ(f.controller.activationPolicy().count(), 1);
    EXPECT_EQ(f.activation.current, preferencestest::FakeActivation::Policy::regular);
    EXPECT_EQ(f.didShow, 1);

    // Shown again while it is in front: no page change, no second count, still announced.
    f.controller.router().push(SettingsPage::action("x"));
    // Without a tab the router's path is left alone, so the action page pushed just before stays
    // open.
    f.controller.present();
    EXPECT_EQ(f.windowsMade, 1);
    EXPECT_EQ(f.window->frames, 1);
    EXPECT_EQ(f.controller.router().currentPage(), SettingsPage::action("x"));
    EXPECT_EQ(f.controller.activationPolicy().count(), 1);
    EXPECT_EQ(f.didShow, 2);

    // Only a minimized window is restored; the two calls before this one left the counter at 0.
    f.window->minimized = true;
    f.controller.present();
    EXPECT_EQ(f.window->restores, 1);
}

TEST_F(SettingsRouterTest, ClosingLeavesAndTheScanDecidesThePolicy) {
    using Policy = preferencestest::FakeActivation::Policy;
    ControllerFixture f;
    f.controller.present();
    ASSERT_TRUE(f.controller.windowShouldClose());
    // The fake never hides itself, so the test does it by hand before it reports the closing.
    f.window->visible = false;
    f.controller.windowWillClose();
    EXPECT_EQ(f.controller.activationPolicy().count(), 0);
    EXPECT_EQ(f.activation.current, Policy::regular) << "the scan runs on a later turn";
    // None of these four rows keeps the application regular: two are the app's own panels, one
    // QWidget has 3 as its second value, and the other has false as its first.
    f.activation.shown = {{true, 0, "app::PopupPanelWindow"}, {true, 0, "app::ToastPanel"}, {true, 3, "QWidget"},
                          {false, 0, "QWidget"}};
    // Runs the scan that the closing left pending; until then the policy is still regular.
    f.activation.runLater();
    EXPECT_EQ(f.activation.current, Policy::accessory);

    // Reopened and closed while another ordinary window shows: the policy stays regular.
    f.controller.present();
    f.window->visible = false;
    f.controller.windowWillClose();
    // The four earlier rows are still listed, so this added window alone makes the scan come out
    // regular.
    f.activation.shown.push_back({true, 0, "app::OnboardingWindow"});
    f.activation.runLater();
    EXPECT_EQ(f.activation.current, Policy::regular);
    // The window and the path survive the closing.
    f.controller.present();
    EXPECT_EQ(f.windowsMade, 1);
}

TEST_F(SettingsRouterTest, TheCountNeverGoesBelowZeroAndOnlyItsEndScans) {
    preferencestest::FakeActivation activation;
    app::AppActivationPolicy policy(activation);
    // A leave without an enter keeps the count at 0 instead of taking it to -1, which would throw
    // off the next enter.
    policy.leave();
    EXPECT_EQ(policy.count(), 0);
    EXPECT_EQ(activation.pending.size(), 1u) << "a leave at zero still scans";
    // Empties the pending list, so the check further down speaks only about the later leave.
    activation.runLater();
    policy.enter();
    policy.enter();
    policy.leave();
    EXPECT_EQ(policy.count(), 1);
    EXPECT_TRUE(activation.pending.empty()) << "still counted: no scan";
    // Each of the two enter calls activates the application, not just the one that raises the
    // count from 0.
    EXPECT_EQ(activation.activations, 2);
}

TEST_F(SettingsRouterTest, AConfigurationRequestOpensTheActionsPageAndPresents) {
    ControllerFixture f;
    // Filled after the controller was built, which works because the lookup copies this list only
    // when it is called.
    f.catalogue = {stub("c", {.source = Chrome::Source::custom()})};
    // The request carries only an id. The controller looks the action up in the catalogue, and its
    // custom source puts customActions below the action's page.
    f.controller.openConfiguration({"c", "Set the key", {"key"}});
    EXPECT_EQ(f.controller.router().path().get(), (SettingsPath{SettingsPage::customActions(), SettingsPage::action("c")}));
    EXPECT_TRUE(f.controller.router().configurationRequest("c"));
    EXPECT_EQ(f.didShow, 1);
    // The catalogue has no such id, so the path stays on "c", yet the window is still presented
    // and announced.
    f.controller.openConfiguration({"gone"});
    EXPECT_EQ(f.controller.router().currentPage(), SettingsPage::action("c")) << "an unknown action only presents";
    EXPECT_EQ(f.didShow, 2);
}

}  // namespace
