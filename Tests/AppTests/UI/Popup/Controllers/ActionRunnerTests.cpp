/*
 * Drives the popup controller and its action runner through fakes, from a click or hotkey to the
 * effects, toasts and cards that follow. Work moves in steps: perform is queued on the manual
 * launcher, its outcome returns through the main queue, and each effect is launched as a further
 * worker. A test chooses how far a run gets with runNext, runAll, drain or settle, and passes
 * waiting time on the manual clock. Between steps it changes the active application, the paste
 * probe or the selection to create the overlaps that real timing would produce.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "Core/Log.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Overloaded.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "Support/ManualClock.hpp"
#include "Support/ManualWorkerLauncher.hpp"

namespace {

using app::PopupMode;
using app::PopupWindowController;
using core::ActionResult;
using core::StatusFeedback;
namespace result = core::result;
using namespace popuptest;

/// An action whose result, delivery and chrome a test sets; `perform` may be replaced.
class ScriptedAction final : public core::Action {
public:
    ScriptedAction(std::string id, ActionResult result, core::ActionChrome::Fields chrome = {},
                   std::optional<core::ActionDelivery> delivery = std::nullopt)
        : id_(std::move(id)), result_(std::move(result)), chrome_(chrome), delivery_(std::move(delivery)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return "Title " + id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    core::ActionChrome chrome() const override { return core::ActionChrome(chrome_); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    std::optional<core::ActionDelivery> delivery() const override { return delivery_; }
    core::ActionResult perform(const core::ActionContext& context) const override {
        // Counted before the body runs, so a perform that throws still counts. The counter is
        // mutable because perform is const.
        ++performs;
        if (body) return body(context);
        return result_;
    }

    // When set, it replaces the stored result altogether; tests use one that throws to make a run
    // fail or end as cancelled.
    std::function<ActionResult(const core::ActionContext&)> body;
    mutable int performs = 0;

private:
    std::string id_;
    ActionResult result_;
    core::ActionChrome::Fields chrome_;
    std::optional<core::ActionDelivery> delivery_;
};

/// Records each result with its paste target, in the order the effects ran.
class RecordingHandler final : public app::ActionResultHandler {
public:
    void handle(const ActionResult& value, const std::optional<core::RunningApplication>& source) override {
        // Throws before anything is recorded, so a failed effect leaves neither list changed.
        if (failWith) throw core::Error("Velloq.ActionError", 3, *failWith);
        handled.push_back(describe(value));
        sources.push_back(source);
    }
    void handleWithoutDismissal(const ActionResult& value, const std::optional<core::RunningApplication>& source) override {
        // Both entry points record alike, so the lists do not show which of them the runner
        // called; tests check the popup's visibility separately.
        handle(value, source);
    }
    // Turns a result into a short line to compare. Files are reduced to their last path component,
    // so /tmp/out/report.pdf saved becomes "save file report.pdf"; kinds without a case of their
    // own fall to the generic lambda and read "other".
    static std::string describe(const ActionResult& value) {
        return std::visit(core::Overloaded{
                              [](const result::Paste& r) { return "paste " + r.text; },
                              [](const result::Copy& r) { return "copy " + r.text; },
                              [](const result::OpenURL&) { return std::string("open url"); },
                              [](const result::CopyFile& r) { return "copy file " + r.url.filename().string(); },
                              [](const result::SaveFile& r) { return "save file " + r.url.filename().string(); },
                              [](const result::Notify& r) { return "notify " + r.title; },
                              [](const auto&) { return std::string("other"); },
                          },
                          value.variant());
    }

    // Grows in step with sources: handled[i] was delivered with the paste target sources[i]. A
    // test that clears one and then pairs them by index must clear the other too.
    std::vector<std::string> handled;
    std::vector<std::optional<core::RunningApplication>> sources;
    std::optional<std::string> failWith;
};

// The last number is the same as the initial value of activeWindow, so the editor starts out as
// both the active application and the owner of the active window.
core::RunningApplication editor() { return {41, "org.example.Editor", "Editor", 0x400001}; }
core::RunningApplication mailer() { return {52, "org.example.Mail", "Mail", 0x500001}; }

class ActionRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The front application, the active one and the default selection's source all agree at
        // the start, so a paste finds its target without waiting unless a test changes one of
        // them.
        focus->front = editor();
        active = editor();
        controller = std::make_shared<PopupWindowController>(PopupWindowController::Collaborators{
            .settings = settings,
            .ai = ai,
            .clock = clock,
            .makePanel =
                [this] {
                    // The controller takes ownership of the panel, while the fixture keeps a plain
                    // pointer to it that must not be used once the controller has let the panel
                    // go.
                    auto made = std::make_unique<FakePanel>(journal);
                    panel = made.get();
                    return made;
                },
            .barView = bar,
            .screens = std::make_shared<FakeScreens>(),
            .focus = focus,
            .actions = actions,
            .paletteRows = std::make_shared<FakePaletteRows>(journal),
            .toast = toast,
            .inlineResults = inlineResults,
            .pasteProbe = probe,
            .runs = {.resultHandler = handler,
                     .activeApplication = [this] { return active; },
                     .activeWindow = &activeWindow,
                     .openConfiguration = [this](const core::ConfigurationRequest& r) { configurations.push_back(r); },
                     .deliveryPreference = [this](const std::string& id) -> std::optional<core::ResultDeliveryPreference> {
                         // Looks the id up with find, because operator[] would add a default
                         // preference for each id that is asked about. An empty answer means that
                         // the user has chosen nothing for this action.
                         const auto found = preferences.find(id);
                         return found == preferences.end() ? std::nullopt : std::optional(found->second);
                     },
                     .launcher = launcher,
                     .ownProcess = 1000},
        });
    }

    core::SelectionContext selection(const core::RunningApplication& source = editor(), std::string text = "hello") {
        core::SelectionContext context;
        context.text = std::move(text);
        context.sourceApp.bundleIdentifier = source.bundleIdentifier;
        context.sourceProcessIdentifier = source.processIdentifier;
        context.cursorPosition = {600, 300};
        return context;
    }

    /// Runs workers and main-queue jobs until nothing is left.
    void settle() {
        // A sum of zero means that neither side had work, and so nothing is left. The two calls
        // may be evaluated in either order, but work that one leaves for the other keeps the loop
        // going for another round. The clock does not move here, so a run waiting for time stays
        // waiting until the test advances it.
        while (launcher->runAll() + mainQueue.drain() > 0) {
        }
    }

    void showAndClick(const core::ActionPtr& action, bool secondary = false) {
        // Shows the popup only when it is hidden, so a second call after a failure that left it
        // open clicks within the same showing. The context read on the next line exists because a
        // popup is showing by then.
        if (!controller->isVisible()) controller->show(selection(), probe->answer);
        controller->runAction(action, *controller->currentActionContext(), secondary);
    }

    std::vector<std::string> toastMessages() const {
        std::vector<std::string> messages;
        for (const auto& f : toast->shown) messages.push_back(f.message);
        return messages;
    }

    // Members are destroyed in reverse order, so the queue declared first outlives the controller
    // and the fakes. The order also matters for construction: the AI manager needs the settings,
    // and the fakes need the journal.
    core::ScopedMainQueue mainQueue;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::AIServiceManager ai{settings};
    Journal journal = makeJournal();
    std::shared_ptr<FakeBarView> bar = std::make_shared<FakeBarView>(journal);
    std::shared_ptr<FakeFocus> focus = std::make_shared<FakeFocus>(journal);
    std::shared_ptr<FakeActionSource> actions = std::make_shared<FakeActionSource>();
    std::shared_ptr<FakeToast> toast = std::make_shared<FakeToast>(journal);
    std::shared_ptr<FakeInlineResults> inlineResults = std::make_shared<FakeInlineResults>(journal);
    std::shared_ptr<FakePasteProbe> probe = std::make_shared<FakePasteProbe>();
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    // The controller is given the address of this value, so it has to be declared before the
    // controller and outlive it.
    core::Published<std::optional<std::uint64_t>> activeWindow{std::uint64_t{0x400001}};
    std::optional<core::RunningApplication> active;
    std::vector<core::ConfigurationRequest> configurations;
    std::map<std::string, core::ResultDeliveryPreference> preferences;
    std::shared_ptr<PopupWindowController> controller;
    // Not owned; it points at the panel most recently made for the controller.
    FakePanel* panel = nullptr;
};

// Checks the choice of effect as a table. A paste is carried out on a primary click when pasting
// is possible; a secondary click, or a paste that cannot be made, turns it into a copy with the
// "Copied" toast. Text and files also depend on the action's output kind, the user's preference
// and the action's own recommendation.
TEST_F(ActionRunnerTest, EachResultIsCarriedOutByTheClickTheDeliveryAndPasteAvailability) {
    using Pref = core::ResultDeliveryPreference;
    using Kind = core::ExtensionOutputKind;
    using Rec = core::ExtensionResultDelivery;
    const StatusFeedback custom{"Custom done", StatusFeedback::Style::success, "star"};
    // The defaults describe the plain case: a primary click, pasting possible, no preference and
    // no recommendation, after which the popup closes without a toast or card. A row names only
    // what differs from that.
    struct Case {
        std::string name;
        ActionResult result;
        core::ActionChrome::Fields chrome = {};
        std::optional<core::ActionDelivery> delivery = std::nullopt;
        std::optional<Pref> preference = std::nullopt;
        bool secondary = false;
        // An empty optional stands for a probe that gives no answer, which is expected to count as
        // pasting being impossible.
        std::optional<bool> probeAnswer = true;
        bool denyPaste = false;
        // expected
        std::vector<std::string> handled = {};
        std::vector<std::string> toasts = {};
        bool stays = false;
        // The text expected on the result card; empty means that no card may be there.
        std::optional<std::string> card = std::nullopt;
    };
    const core::FileOutputPayload file{"/tmp/out/report.pdf"};
    // Rows for the same result differ in one or two inputs, to show which one decides. Text of a
    // text action pastes on a primary click and is copied on a secondary one; with the preference
    // set to preview, the primary click gives the card, and with it set to copy, the secondary
    // click gives the card.
    const std::vector<Case> cases = {
        {.name = "a paste pastes", .result = result::Paste{"hi"}, .handled = {"paste hi"}},
        {.name = "a secondary click copies the paste", .result = result::Paste{"hi"}, .secondary = true,
         .handled = {"copy hi"}, .toasts = {"Copied"}},
        {.name = "the delivery's secondary toast", .result = result::Paste{"hi"},
         .delivery = core::ActionDelivery{std::nullopt, std::nullopt, custom}, .secondary = true,
         .handled = {"copy hi"}, .toasts = {"Custom done"}},
        {.name = "the delivery's secondary result",
         .result = result::Paste{"hi"},
         .delivery = core::ActionDelivery{ActionResult{result::OpenURL{*core::URL::parse("https://example.org")}}},
         .secondary = true, .handled = {"open url"}},
        {.name = "pasting impossible: a copy", .result = result::Paste{"hi"}, .probeAnswer = false,
         .handled = {"copy hi"}, .toasts = {"Copied"}},
        {.name = "no probe answer: a copy", .result = result::Paste{"hi"}, .probeAnswer = std::nullopt,
         .handled = {"copy hi"}, .toasts = {"Copied"}},
        {.name = "a denied application: a copy", .result = result::Paste{"hi"}, .denyPaste = true,
         .handled = {"copy hi"}, .toasts = {"Copied"}},
        {.name = "text of a text action pastes", .result = result::Text{"t"}, .chrome = {.outputKind = Kind::text},
         .handled = {"paste t"}},
        {.name = "text of a text action, secondary: copied", .result = result::Text{"t"},
         .chrome = {.outputKind = Kind::text}, .secondary = true, .handled = {"copy t"}, .toasts = {"Copied"}},
        {.name = "text preferred as preview: the card", .result = result::Text{"t"},
         .chrome = {.outputKind = Kind::text}, .preference = Pref::preview, .stays = true, .card = "t"},
        {.name = "text preferred as copy, right click: the card", .result = result::Text{"t"},
         .chrome = {.outputKind = Kind::text}, .preference = Pref::copy, .secondary = true, .stays = true, .card = "t"},
        {.name = "text recommended as copy", .result = result::Text{"t"},
         .chrome = {.outputKind = Kind::text, .recommendedResult = Rec::copy}, .handled = {"copy t"},
         .toasts = {"Copied"}},
        {.name = "text of a file action: the card", .result = result::Text{"t"}, .chrome = {.outputKind = Kind::file},
         .stays = true, .card = "t"},
        {.name = "a file: the card", .result = result::File{file}, .chrome = {.outputKind = Kind::file},
         .stays = true, .card = "report.pdf"},
        {.name = "a file recommended for saving", .result = result::File{file},
         .chrome = {.outputKind = Kind::file, .recommendedResult = Rec::save}, .handled = {"save file report.pdf"},
         .toasts = {"Saved to Downloads"}},
        {.name = "a copied file", .result = result::CopyFile{"/tmp/out/a.png"}, .handled = {"copy file a.png"},
         .toasts = {"Copied File"}},
        {.name = "a keep-visible toast stays", .result = result::Toast{{"Note", StatusFeedback::Style::info, {}, false, true}},
         .toasts = {"Note"}, .stays = true},
        {.name = "an ordinary toast closes", .result = result::Toast{{"Note", StatusFeedback::Style::info}},
         .toasts = {"Note"}},
        {.name = "an empty sequence stays, nothing shown", .result = result::Sequence{}, .stays = true},
        {.name = "a sequence with its own toast shows only that",
         .result = result::Sequence{{ActionResult{result::Copy{"x"}}, ActionResult{result::Toast{custom}}}},
         .handled = {"copy x"}, .toasts = {"Custom done"}},
        {.name = "a notification", .result = result::Notify{"Hi", "there"}, .handled = {"notify Hi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one controller and one set of fakes, so whatever an earlier row recorded
        // or preferred has to go before the next one runs.
        handler->handled.clear();
        toast->shown.clear();
        preferences.clear();
        if (c.preference) preferences["a"] = *c.preference;
        probe->answer = c.probeAnswer;
        auto context = selection();
        context.appPolicy.denyPaste = c.denyPaste;
        // No paste availability is passed in, which leaves the probe's answer set above to decide
        // it.
        controller->show(context, std::nullopt);
        auto action = std::make_shared<ScriptedAction>("a", c.result, c.chrome, c.delivery);
        controller->runAction(action, *controller->currentActionContext(), c.secondary);
        settle();
        EXPECT_EQ(action->performs, 1);
        EXPECT_EQ(handler->handled, c.handled);
        EXPECT_EQ(toastMessages(), c.toasts);
        EXPECT_EQ(controller->isVisible(), c.stays);
        // Read before the popup is hidden further down, while the card still belongs to this row.
        const auto& card = controller->modeStore().resultCard.get();
        EXPECT_EQ(card ? std::optional(card->text) : std::nullopt, c.card);
        if (card) {
            EXPECT_EQ(card->title, "Title a");
            EXPECT_EQ(controller->modeStore().mode.get(), PopupMode::content);
        }
        // Whatever effect was chosen, it carries the application the selection came from. Rows
        // without an effect have nothing to check here.
        for (const auto& source : handler->sources) EXPECT_EQ(source, editor());
        handler->sources.clear();
        controller->hide();
        // Finishes anything that hiding queued, so that it cannot run into the next row.
        settle();
    }
    // Each row runs the same id once, and the recorded value ends equal to the number of rows: it
    // is a running count of uses and not a time.
    EXPECT_EQ(controller->runner().usage().recency().at("a"), static_cast<std::int64_t>(cases.size()));
}

TEST_F(ActionRunnerTest, SavedFilesNameTheConfiguredFolderAndConfigurationRequestsReachTheApplication) {
    // The trailing slash tests how the folder name is taken from the path: the toast has to say
    // "Reports" and not end in an empty name. With the setting untouched, the table above expects
    // "Downloads".
    settings.set(core::SettingKeys::fileSaveLocation(), std::string("~/Work/Reports/"));
    showAndClick(std::make_shared<ScriptedAction>("s", result::SaveFile{"/tmp/out/a.txt"}));
    settle();
    EXPECT_EQ(toastMessages(), std::vector<std::string>{"Saved to Reports"});
    ASSERT_FALSE(toast->shown.empty());
    EXPECT_EQ(toast->shown[0].symbolName, "arrow.down.circle");

    const core::ConfigurationRequest request{"ext.action", "Needs a key", {"apiKey"}};
    // The request goes to the application's callback and not to the result handler, and the popup
    // closes for it.
    showAndClick(std::make_shared<ScriptedAction>("c", result::OpenConfiguration{request}));
    settle();
    EXPECT_EQ(configurations, std::vector<core::ConfigurationRequest>{request});
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ActionRunnerTest, AFailureIsLoggedAsAnErrorToastAndTheUseStillCounts) {
    auto failing = std::make_shared<ScriptedAction>("f", result::None{});
    // The return type is spelled out because a lambda that only throws would be deduced as void,
    // which the body's function type does not accept.
    failing->body = [](const core::ActionContext&) -> ActionResult {
        throw core::Error("Velloq.ActionError", 1, "The script failed");
    };
    showAndClick(failing);
    settle();
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0].message, "The script failed");
    EXPECT_EQ(toast->shown[0].style, StatusFeedback::Style::error);
    EXPECT_TRUE(controller->isVisible());  // the popup stays
    EXPECT_EQ(controller->runner().usage().recency().count("f"), 1u);

    // A failing effect shows its error too; the popup was closed before it ran.
    handler->failWith = "No clipboard";
    // The popup is still open from the failure above, so this click reuses it. Here perform
    // succeeds and the effect throws, by which time the popup has already been closed.
    showAndClick(std::make_shared<ScriptedAction>("c", result::Copy{"x"}));
    settle();
    EXPECT_EQ(toast->shown.back().message, "No clipboard");
    EXPECT_FALSE(controller->isVisible());
}

// The log and the toast treat the same error differently: the log line keeps the action's id but
// replaces the message with "<private>", since a message can hold paths or user text, while the
// toast shows the message in full.
TEST_F(ActionRunnerTest, AFailureLogsTheIdInClearAndTheErrorHiddenNamingTheSubBarForItsRuns) {
    struct Lines final : core::LogSink {
        void record(std::chrono::system_clock::time_point, const std::string& category, core::LogLevel level,
                    const std::string& message) override {
            // A sink can be called from whichever thread logs, so the list is guarded by the
            // mutex, and the test takes the same lock before it reads.
            std::lock_guard lock(mutex);
            if (level == core::LogLevel::error) errors.push_back(category + ": " + message);
        }
        std::mutex mutex;
        std::vector<std::string> errors;
    };
    auto lines = std::make_shared<Lines>();
    core::Log::addSink(lines);
    auto failing = std::make_shared<ScriptedAction>("f", result::None{});
    failing->body = [](const core::ActionContext&) -> ActionResult {
        throw core::Error("Velloq.ActionError", 1, "The script failed at /home/user/secret");
    };
    controller->show(selection(), probe->answer);
    using Source = app::ActionRunner::Source;
    // Calls the runner directly in order to name the source, which the controller's runAction is
    // not given here. The failed run leaves the popup open, so the second call can still read a
    // current context.
    controller->runner().runAction(failing, *controller->currentActionContext(), false, Source::bar);
    settle();
    controller->runner().runAction(failing, *controller->currentActionContext(), false, Source::subBar);
    settle();
    // Sinks are registered for the whole process, so this one is removed before the checks;
    // otherwise later tests would go on logging into it.
    core::Log::removeAllSinks();
    std::lock_guard lock(lines->mutex);
    EXPECT_EQ(lines->errors, (std::vector<std::string>{"presentation: Action failed (id f): <private>",
                                                       "presentation: Sub-bar action failed (id f): <private>"}));
    EXPECT_EQ(toastMessages(), (std::vector<std::string>{"The script failed at /home/user/secret",
                                                          "The script failed at /home/user/secret"}));
}

// Pasting goes to whatever is active, so the runner holds a paste back until the selection's own
// application is active again. If that does not happen in time, the text is copied instead, and
// the user still gets the result.
TEST_F(ActionRunnerTest, APasteWaitsForItsWindowToBeActiveAgainElseItIsCopied) {
    auto paste = std::make_shared<ScriptedAction>("p", result::Paste{"new"});
    // Velloq's own window is active when the result arrives; the editor comes back in time.
    showAndClick(paste);
    // Process 1000 is the one the fixture passes as ownProcess, so the runner sees the popup's own
    // application in front, not a foreign one.
    active = core::RunningApplication{1000, "velloq", {}, 0x900001};
    launcher->runAll();
    mainQueue.drain();
    EXPECT_TRUE(handler->handled.empty());
    // Still within the wait: 0.2 seconds pass without a copy, whereas the second half shows that
    // 0.3 seconds end it.
    clock->advance(0.2);
    active = editor();
    // The active application is changed first, so that whoever reacts to the new window already
    // finds the editor in front. No more time passes after this, so the paste follows from the
    // window change and not from a timeout.
    activeWindow.set(std::uint64_t{0x400001});
    settle();
    EXPECT_EQ(handler->handled, std::vector<std::string>{"paste new"});

    // Another application stays active: copied after the wait, with the copied toast.
    handler->handled.clear();
    showAndClick(paste);
    active = mailer();
    launcher->runAll();
    mainQueue.drain();
    // A window change alone is not enough: the window belongs to the mailer, so the paste keeps
    // waiting.
    activeWindow.set(std::uint64_t{0x500001});
    settle();
    EXPECT_TRUE(handler->handled.empty());
    clock->advance(0.3);
    settle();
    EXPECT_EQ(handler->handled, std::vector<std::string>{"copy new"});
    EXPECT_EQ(toastMessages().back(), "Copied");
}

TEST_F(ActionRunnerTest, ASequencesEffectsRunOneAfterAnother) {
    showAndClick(std::make_shared<ScriptedAction>(
        "seq", result::Sequence{{ActionResult{result::Copy{"one"}}, ActionResult{result::Copy{"two"}}}}));
    // Steps by hand, because settle would run both effects and hide their order.
    launcher->runNext();  // perform
    mainQueue.drain();
    EXPECT_EQ(launcher->pending(), 1u);  // only the first effect has started
    launcher->runNext();
    // The first effect has run, but its completion is still in the main queue. That is why no
    // worker is pending until the drain below starts the second.
    EXPECT_EQ(handler->handled, std::vector<std::string>{"copy one"});
    EXPECT_EQ(launcher->pending(), 0u);
    mainQueue.drain();
    EXPECT_EQ(launcher->pending(), 1u);  // the second, once the first ended
    settle();
    EXPECT_EQ(handler->handled, (std::vector<std::string>{"copy one", "copy two"}));
}

TEST_F(ActionRunnerTest, TwoRunsAtOnceEachDeliverWithTheirOwnContext) {
    auto first = std::make_shared<ScriptedAction>("first", result::Paste{"1"});
    auto second = std::make_shared<ScriptedAction>("second", result::Paste{"2"});
    controller->show(selection(editor()), true);
    // The context is handed over at the click, so the run keeps the editor as its target even
    // after the popup shows another selection.
    controller->runAction(first, *controller->currentActionContext(), false);
    // A new selection in another application before the first run returns.
    controller->hide();
    focus->front = mailer();
    controller->show(selection(mailer()), true);
    controller->runAction(second, *controller->currentActionContext(), false);
    // Hiding the popup and showing it again does not drop an ordinary run that has already
    // started.
    EXPECT_EQ(controller->runner().runsInFlight().size(), 2u);
    active = mailer();
    // The second ends first; the first still finds its own target and toast.
    launcher->runNext();
    launcher->runNext();
    mainQueue.drain();
    active = mailer();
    launcher->runAll();
    mainQueue.drain();
    // Ends the first run's wait for the editor, which does not become active again, so its paste
    // turns into a copy.
    clock->advance(0.3);
    settle();
    ASSERT_EQ(handler->handled.size(), 2u);
    // Matches entries by text and not by position, since the order of the two deliveries is not
    // what is tested. The two searches after the loop make sure that both entries exist, as the
    // loop alone would pass without them.
    for (std::size_t i = 0; i < handler->handled.size(); ++i) {
        if (handler->handled[i] == "paste 2") {
            EXPECT_EQ(handler->sources[i], mailer());
        }
        if (handler->handled[i] == "copy 1") {
            EXPECT_EQ(handler->sources[i], editor());
        }
    }
    // The first's window was not active: copied, never pasted into the other application.
    EXPECT_NE(std::find(handler->handled.begin(), handler->handled.end(), "copy 1"), handler->handled.end());
    EXPECT_NE(std::find(handler->handled.begin(), handler->handled.end(), "paste 2"), handler->handled.end());
    EXPECT_TRUE(controller->runner().runsInFlight().empty());
}

TEST_F(ActionRunnerTest, InlineActionsDeliverTheirResultBeforePerforming) {
    const core::ActionChrome::Fields inlineChrome{.isInlineResult = true, .outputKind = core::ExtensionOutputKind::text};
    // With preview preferred, the text lands on the card, where the test can read which source it
    // came from: "42" from the evaluation, "7" from the store or "performed" from the action.
    preferences["calc"] = core::ResultDeliveryPreference::preview;
    auto calc = std::make_shared<ScriptedAction>("calc", result::Text{"performed"}, inlineChrome);
    // The action has to be in the bar before the popup shows, because showing is what starts its
    // evaluation.
    actions->bar = {calc};
    // Still evaluating: its answer is delivered and nothing is performed.
    controller->show(selection(), true);
    ASSERT_EQ(inlineResults->pending.size(), 1u);
    inlineResults->awaiting = true;
    // The click arrives while the evaluation is still open, so the run has to wait for finish
    // before it has anything to deliver.
    controller->runAction(calc, *controller->currentActionContext(), false);
    inlineResults->finish(std::string("42"));
    settle();
    EXPECT_EQ(calc->performs, 0);
    EXPECT_EQ(controller->modeStore().resultCard.get()->text, "42");

    // Stored in the store: delivered as it is.
    controller->hide();
    inlineResults->awaiting = false;
    inlineResults->prewarmed["calc"] = "7";
    controller->show(selection(), true);
    controller->runAction(calc, *controller->currentActionContext(), false);
    settle();
    EXPECT_EQ(calc->performs, 0);
    EXPECT_EQ(controller->modeStore().resultCard.get()->text, "7");

    // An evaluation that yields nothing: performed, even with a stored result.
    inlineResults->awaiting = true;
    controller->runAction(calc, *controller->currentActionContext(), false);
    // The stored "7" is still there, yet the evaluation that just ended without a value counts for
    // more, so the action is performed. This is the first perform in the test.
    inlineResults->finish(std::nullopt);
    settle();
    EXPECT_EQ(calc->performs, 1);
    EXPECT_EQ(controller->modeStore().resultCard.get()->text, "performed");
}

TEST_F(ActionRunnerTest, AHotkeyShowsTheHiddenPopupFirstOrOnlyUpdatesPasteAvailability) {
    auto copy = std::make_shared<ScriptedAction>("copy", result::Copy{"c"});
    // Built by hand, as for a hotkey pressed without a popup; the selection travels in the context
    // and has to become the popup's current one.
    core::ActionContext context;
    context.selection = selection(editor(), "from the hotkey");
    controller->runBoundAction(copy, context, true);
    EXPECT_EQ(controller->currentActionContext()->selection.text, "from the hotkey");
    settle();
    EXPECT_EQ(handler->handled, std::vector<std::string>{"copy c"});
    EXPECT_FALSE(controller->isVisible());  // the copy closed it again

    auto card = std::make_shared<ScriptedAction>("card", result::Text{"t"});
    controller->show(selection(), std::nullopt);
    const auto session = controller->showing().sessionID;
    // The popup is already open, so the false passed here should only change the paste
    // availability. A new showing would have a new session id and lose the state of the old one.
    controller->runBoundAction(card, context, false);
    EXPECT_EQ(controller->showing().sessionID, session);  // the same showing
    EXPECT_EQ(controller->modeStore().canPaste.get(), false);
    settle();
    EXPECT_TRUE(controller->isVisible());
}

// Loading runs

TEST_F(ActionRunnerTest, ALoadingRunHidesThePopupBehindACancellableToastAndSettlesInItsPlace) {
    const core::ActionChrome::Fields loading{.showsLoading = true};
    // Nothing is settled yet, so the checks that follow see the run in progress: popup hidden,
    // loading toast shown, token tracked.
    showAndClick(std::make_shared<ScriptedAction>("slow", result::Copy{"done"}, loading));
    // The frame outlives the hidden popup, and the toast is anchored to it so that it appears
    // where the popup was.
    const auto anchor = controller->showing().lastPopupFrame;
    EXPECT_FALSE(controller->isVisible());
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0].message, "Opening Title slow\u2026");
    EXPECT_TRUE(toast->shown[0].isLoading);
    EXPECT_EQ(toast->anchors[0], anchor);
    EXPECT_TRUE(toast->onCancel);
    EXPECT_TRUE(controller->showing().tasks.loading);
    settle();
    EXPECT_EQ(handler->handled, std::vector<std::string>{"copy done"});
    // The loading toast is exchanged for the result's toast in one step, not hidden and shown
    // again.
    EXPECT_EQ(toast->swaps, 1);
    EXPECT_EQ(toastMessages().back(), "Copied");
    EXPECT_FALSE(controller->showing().tasks.loading);

    // A result that needs no toast removes the loading toast; its own message is used.
    const auto hides = toast->hides;
    const core::ActionChrome::Fields withMessage{.showsLoading = true, .loadingMessage = "Fetching\u2026"};
    showAndClick(std::make_shared<ScriptedAction>("url", result::OpenURL{*core::URL::parse("https://example.org")}, withMessage));
    EXPECT_EQ(toastMessages().back(), "Fetching\u2026");
    settle();
    EXPECT_GT(toast->hides, hides);
    EXPECT_FALSE(toast->feedback);

    // A keep-visible toast result is shown as an ordinary one.
    showAndClick(std::make_shared<ScriptedAction>(
        "note", result::Toast{{"Kept?", StatusFeedback::Style::info, {}, false, true}}, loading));
    settle();
    ASSERT_TRUE(toast->feedback);
    EXPECT_EQ(toast->feedback->message, "Kept?");
    EXPECT_FALSE(toast->feedback->keepVisible);
}

TEST_F(ActionRunnerTest, ALoadingRunsTextReopensThePopupForItsSelectionWithTheCard) {
    // With a file output kind, a text result goes to the card, as in the table above. The card
    // needs a popup, so the runner has to open one again for the selection the run started from.
    const core::ActionChrome::Fields loading{.showsLoading = true, .outputKind = core::ExtensionOutputKind::file};
    controller->show(selection(editor(), "source text"), true);
    const auto before = controller->showing().sessionID;
    controller->runAction(std::make_shared<ScriptedAction>("gen", result::Text{"generated"}, loading),
                          *controller->currentActionContext(), false);
    EXPECT_FALSE(controller->isVisible());
    // Changed after the click, so the reopened popup shows whether the probe was asked again;
    // reusing the first showing's answer would give true.
    probe->answer = false;
    settle();
    EXPECT_TRUE(controller->isVisible());
    EXPECT_NE(controller->showing().sessionID, before);  // a new showing
    EXPECT_EQ(controller->currentContext()->text, "source text");
    EXPECT_EQ(controller->modeStore().canPaste.get(), false);  // a fresh answer
    ASSERT_TRUE(controller->modeStore().resultCard.get());
    EXPECT_EQ(controller->modeStore().resultCard.get()->text, "generated");
    EXPECT_EQ(controller->modeStore().resultCard.get()->title, "Title gen");
    EXPECT_FALSE(toast->feedback);
}

TEST_F(ActionRunnerTest, CancelledSupersededAndLateLoadingRunsDeliverNothing) {
    const core::ActionChrome::Fields loading{.showsLoading = true};
    // Cancelled from the toast: the toast goes at once, the late result is dropped.
    auto first = std::make_shared<ScriptedAction>("first", result::Copy{"1"}, loading);
    showAndClick(first);
    // Cancelling does not take the worker out of the launcher. The settle below still performs the
    // action, and its "1" has to be dropped on return.
    toast->onCancel();
    EXPECT_FALSE(toast->feedback);
    EXPECT_FALSE(controller->showing().tasks.loading);
    settle();
    EXPECT_TRUE(handler->handled.empty());
    EXPECT_FALSE(toast->feedback);

    // An action that throws a cancellation error shows nothing.
    auto cancelling = std::make_shared<ScriptedAction>("cancelling", result::None{}, loading);
    cancelling->body = [](const core::ActionContext&) -> ActionResult { throw core::CancellationError(); };
    showAndClick(cancelling);
    // Taken after the loading toast appeared, so an equal count later means that the cancellation
    // added no error toast.
    const auto shownBefore = toast->shown.size();
    settle();
    EXPECT_EQ(toast->shown.size(), shownBefore);
    EXPECT_FALSE(toast->feedback);

    // A second loading run supersedes the first; the first's late end leaves the second alone.
    auto older = std::make_shared<ScriptedAction>("older", result::Copy{"old"}, loading);
    auto newer = std::make_shared<ScriptedAction>("newer", result::Copy{"new"}, loading);
    std::optional<core::CancellationToken> olderToken;
    older->body = [&](const core::ActionContext&) -> ActionResult { return result::Copy{"old"}; };
    showAndClick(older);
    // Keeps a copy of the token, because the tracked field holds the newer run's token after the
    // next click. The copy still reports the cancellation.
    olderToken = controller->showing().tasks.loading;
    showAndClick(newer);
    ASSERT_TRUE(olderToken);
    EXPECT_TRUE(olderToken->isCancelled());
    const auto newerToken = controller->showing().tasks.loading;
    ASSERT_TRUE(newerToken);
    EXPECT_FALSE(newerToken->isCancelled());
    // Workers run in the order they were launched, so this is the older one. Its end must clear
    // neither the token nor the toast, as both belong to the newer run by now.
    launcher->runNext();  // the older run returns late
    mainQueue.drain();
    EXPECT_EQ(controller->showing().tasks.loading, newerToken);
    EXPECT_TRUE(toast->loading);  // the newer run's toast stays
    EXPECT_EQ(toast->feedback->message, "Opening Title newer\u2026");
    settle();
    EXPECT_EQ(handler->handled, std::vector<std::string>{"copy new"});

    // A new selection cancels the tracked run; its late result takes its loading toast down.
    auto again = std::make_shared<ScriptedAction>("again", result::Copy{"late"}, loading);
    showAndClick(again);
    // The run is still waiting in the launcher when the new selection arrives. Its copy must not
    // be delivered, and its toast must not stay behind with nothing left to end it.
    controller->show(selection(), true);
    settle();
    EXPECT_EQ(handler->handled, std::vector<std::string>{"copy new"});
    EXPECT_FALSE(toast->loading);
}

// An ordinary failure leaves the popup open, but a loading run has already hidden it, so the error
// is told by the toast alone and the popup stays closed.
TEST_F(ActionRunnerTest, ALoadingRunsFailureReplacesTheLoadingToastWithTheError) {
    auto failing = std::make_shared<ScriptedAction>("f", result::None{}, core::ActionChrome::Fields{.showsLoading = true});
    failing->body = [](const core::ActionContext&) -> ActionResult {
        throw core::Error("Velloq.ActionError", 1, "Timed out");
    };
    showAndClick(failing);
    settle();
    ASSERT_TRUE(toast->feedback);
    EXPECT_EQ(toast->feedback->message, "Timed out");
    EXPECT_EQ(toast->feedback->style, StatusFeedback::Style::error);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ActionRunnerTest, AClickForwardedByTheBarRunsWithTheClickIntentAndAKeptToastGoesWithTheNextShowing) {
    auto paste = std::make_shared<ScriptedAction>("p", result::Paste{"x"});
    actions->bar = {paste};
    controller->show(selection(), true);
    // Goes through the callback the bar was given, so this also covers the wiring between bar and
    // controller that the other tests skip by calling runAction themselves.
    bar->last().callbacks->onRunAction(paste, core::ActionResultDelivery::ClickIntent::primary);
    settle();
    EXPECT_EQ(handler->handled, std::vector<std::string>{"paste x"});

    // Shown directly on the fake, with the keep-visible flag set and no run behind it, so its
    // removal can come only from the next showing.
    toast->show({"Kept", StatusFeedback::Style::info, {}, false, true}, std::nullopt, nullptr);
    controller->show(selection(), true);
    EXPECT_FALSE(toast->feedback);
}

}  // namespace
