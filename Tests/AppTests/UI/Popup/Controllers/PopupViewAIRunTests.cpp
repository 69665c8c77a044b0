// The popup view's own AI run (for a view made without the controller's AI callbacks): what
// it reports while the answer streams, at its end, on failure and when cancelled or replaced.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppTests/UI/Popup/Support/FakeStreamingProvider.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupViewAIRun.hpp"
#include "Support/ManualWorkerLauncher.hpp"

namespace {

using Provider = popuptest::FakeStreamingProvider;

// One onAIResult call kept as a value, so a test can compare the whole sequence of reports, order
// included, in a single check.
struct Report {
    std::string text;
    bool isError = false;
    std::string title;
    bool streaming = false;

    // Compares member by member, which lets vectors of reports be checked against a braced list. A
    // field added later joins the comparison by itself.
    bool operator==(const Report&) const = default;
};

// GoogleTest prints a failed comparison through this operator. It has to stay in the same
// namespace as Report, since it is found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << (r.isError ? "error " : "") << "\"" << r.text << "\" titled \"" << r.title << "\""
               << (r.streaming ? " streaming" : "");
}

// Nothing runs on its own here: the launcher holds each stream until play(), and reports wait for
// the main queue. A test can therefore look at the state between starting a run and its first
// report.
class PopupViewAIRunTest : public ::testing::Test {
protected:
    void SetUp() override { ai.setProviderOverride(provider); }

    // The callbacks capture the fixture and write straight into its vectors, so those vectors have
    // to outlive the run that holds the callbacks.
    app::PopupViewAIRun::Reports reports() {
        return {
            .registerStreamingTask =
                [this](std::optional<core::CancellationToken> task) {
                    // Records just whether a task was handed over or let go. The token itself
                    // stays in lastTask, which an empty report does not overwrite, so a test can
                    // still ask it about cancellation later.
                    registered.push_back(task.has_value());
                    if (task) lastTask = task;
                },
            .onAIResult =
                [this](const std::string& text, bool isError, const std::string& title, bool streaming) {
                    results.push_back({text, isError, title, streaming});
                },
            .onProcessingChanged = [this](bool processing) { processingChanges.push_back(processing); },
        };
    }

    /// Runs the waiting streams and then the main queue.
    void play() {
        // The streams go first because they put their reports on the main queue. Drained the other
        // way round, those reports would still be waiting when the test checks.
        workers->runAll();
        mainQueue.drain();
    }

    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::AIServiceManager ai{settings};
    std::shared_ptr<Provider> provider = std::make_shared<Provider>();
    std::shared_ptr<testsupport::ManualWorkerLauncher> workers = std::make_shared<testsupport::ManualWorkerLauncher>();
    std::vector<Report> results;
    std::vector<bool> registered;
    std::optional<core::CancellationToken> lastTask;
    std::vector<bool> processingChanges;
    // Declared last on purpose of order: its initializer uses ai, reports() and workers, which
    // must exist by then, and it is destroyed before the vectors its callbacks write to.
    app::PopupViewAIRun run{ai, reports(), workers};
};

TEST_F(PopupViewAIRunTest, AStreamedAnswerReportsEveryStageUnderTheModelsTitle) {
    std::vector<std::string> titles;
    // The pauses run in the middle of the stream. Draining there delivers what has arrived so far,
    // so "Dear" is reported before " colleague" is read.
    provider->script({
        Provider::piece("<TITLE>Polite Note</TITLE>"),
        Provider::pause([&] { mainQueue.drain(); }),
        Provider::piece("<result>Dear"),
        Provider::pause([&] { mainQueue.drain(); }),
        Provider::piece(" colleague</result>"),
    });
    run.runAIPreset("Make it polite", "Polite", "hi there", [&](const std::string& title) { titles.push_back(title); });
    // Checked before play(): the flag and the task registration come from the call itself, not
    // from the first piece of the answer.
    EXPECT_TRUE(run.isProcessingAI());
    EXPECT_EQ(registered, std::vector<bool>{true});
    play();

    EXPECT_EQ(provider->requests().at(0).prompt, "Make it polite");
    EXPECT_EQ(provider->requests().at(0).text, "hi there");
    // The title piece alone gives no result. The full text then comes twice, first as a streaming
    // report and again as the final one with streaming off.
    EXPECT_EQ(results, (std::vector<Report>{{"Dear", false, "Polite Note", true},
                                            {"Dear colleague", false, "Polite Note", true},
                                            {"Dear colleague", false, "Polite Note", false}}));
    EXPECT_GE(titles.size(), 3u) << "the title is told on every batch once its block has closed";
    EXPECT_EQ(titles.front(), "Polite Note");
    EXPECT_EQ(registered, (std::vector<bool>{true, false}));
    EXPECT_EQ(processingChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(run.isProcessingAI());
}

// Both failures go through the same run one after the other, which also shows that a failed run
// leaves it ready for the next.
TEST_F(PopupViewAIRunTest, AFailedOrEmptyAnswerIsOneErrorUnderTheGivenTitle) {
    struct Case {
        const char* name;
        std::vector<Provider::Step> script;
        std::string message;
    };
    // The first script closes a title block but holds no result text. The model's "Made Up" must
    // not reach the error, which carries the caller's "Fixed" instead.
    const Case cases[] = {
        {"an empty answer", {Provider::piece("<title>Made Up</title>")},
         "The AI provider returned an empty or unreadable response."},
        {"a network failure", {Provider::fail(std::make_exception_ptr(app::AIError::providerUnavailable("The server went away.")))},
         "The server went away."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector is shared by the cases. Without clearing it, the second case would count the
        // first one's error too.
        results.clear();
        provider->script(c.script);
        run.runAIPreset("Fix", "Fixed", "text");
        play();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].isError);
        EXPECT_EQ(results[0].title, "Fixed");
        // Looks for the message inside the text rather than comparing the two, so wording around
        // it is allowed.
        EXPECT_NE(results[0].text.find(c.message), std::string::npos) << results[0];
        EXPECT_FALSE(run.isProcessingAI());
    }
}

TEST_F(PopupViewAIRunTest, ASecondRunSilencesTheFirstAndKeepsTheFlagOn) {
    provider->script({
        Provider::piece("<result>First"),
        Provider::pause([&] {
            // The drain lets "First" be reported while its run is still the current one. The
            // second run then starts from inside the first one's stream, so " late" arrives for a
            // run already replaced.
            mainQueue.drain();
            run.runAIPreset("Two", "Two", "text");
        }),
        Provider::piece(" late</result>"),
    });
    // Scripts are used up in the order they were added, one per request: this one answers the run
    // started inside the pause.
    provider->script({Provider::piece("<result>Second</result>")});
    run.runAIPreset("One", "One", "text");
    play();
    EXPECT_EQ(results, (std::vector<Report>{{"First", false, "One", true},
                                            {"Second", false, "Two", true},
                                            {"Second", false, "Two", false}}));
    EXPECT_EQ(registered, (std::vector<bool>{true, true, false})) << "only the second run's end lets its task go";
    // Replacing the first run reports off and then on again. Its late end adds no further entry,
    // so the last off belongs to the second run.
    EXPECT_EQ(processingChanges, (std::vector<bool>{true, false, true, false}));
}

TEST_F(PopupViewAIRunTest, CancellingWhileStreamingReportsNothingMore) {
    provider->script({
        Provider::piece("<result>Part"),
        Provider::pause([&] {
            // "Part" is delivered before the cancel, so the single expected report shows where
            // reporting stopped: " more" is still scripted but must not appear.
            mainQueue.drain();
            run.cancelAITask();
        }),
        Provider::piece(" more</result>"),
    });
    run.runAIPreset("One", "One", "text");
    play();
    EXPECT_EQ(results, (std::vector<Report>{{"Part", false, "One", true}}));
    EXPECT_EQ(processingChanges, (std::vector<bool>{true, false}));
    // The copy taken at registration shares its state with the run's own token, so it shows the
    // cancellation made through the run.
    ASSERT_TRUE(lastTask);
    EXPECT_TRUE(lastTask->isCancelled());
    EXPECT_EQ(registered, std::vector<bool>{true}) << "whoever cancelled owns the task";
}

// The controller cancels the task it was handed as the popup goes: the view's run reports
// nothing more and its flag (the bar's glow) goes, the task left to the controller.
TEST_F(PopupViewAIRunTest, ATaskTheControllerCancelsEndsTheGlowAndReportsNothingMore) {
    provider->script({
        Provider::piece("<result>Part"),
        Provider::pause([&] {
            mainQueue.drain();
            ASSERT_TRUE(lastTask);
            // The reverse of cancelAITask: the run isn't told, and has to notice through its token
            // that it was cancelled.
            lastTask->cancel();
        }),
        Provider::piece(" more</result>"),
    });
    run.runAIPreset("One", "One", "text");
    play();
    EXPECT_EQ(results, (std::vector<Report>{{"Part", false, "One", true}}));
    EXPECT_EQ(processingChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(run.isProcessingAI());
    EXPECT_EQ(registered, std::vector<bool>{true});
}

// The palette of a view without the controller's AI callbacks runs its AI rows in the view,
// after leaving the palette; with them, it hands them on and runs nothing itself.
TEST_F(PopupViewAIRunTest, ThePalettesAIRowsRunInTheViewOnlyWithoutTheControllersCallbacks) {
    std::vector<std::string> calls;
    app::PopupBarCallbacks bar;
    // The bar has no onRunAI yet, which is what makes the palette fall back on the view's run.
    bar.onExitSearch = [&] { calls.push_back("exit"); };
    bar.onActionPerformed = [&](const std::string& id) { calls.push_back("performed " + id); };
    const auto preset = ai.presets().at(0);
    const std::string presetAction = std::string(app::AIServiceManager::actionIDPrefix) + preset.id;

    app::PopupSearchCallbacks palette;
    app::paletteAIRuns(palette, bar, [&] { return &run; }, "the selection");
    provider->script({Provider::piece("<result>Done</result>")});
    palette.onRunAI(presetAction);
    play();
    // The action is announced before the palette is left, and both happen ahead of any result.
    EXPECT_EQ(calls, (std::vector<std::string>{"performed " + presetAction, "exit"}));
    ASSERT_EQ(provider->requests().size(), 1u);
    EXPECT_EQ(provider->requests()[0].prompt, ai.promptForPreset(preset));
    EXPECT_EQ(provider->requests()[0].text, "the selection");
    EXPECT_EQ(results.back(), (Report{"Done", false, preset.title, false}));

    // Saving an instruction twice, in other spacing and case, keeps one tool, renamed by the model.
    const auto tools = ai.presets().size();
    // Two answers queued for the two saves below. The second has no title block, so the name given
    // by the first must survive it.
    provider->script({Provider::piece("<title>Shorter Text</title><result>Short</result>")});
    provider->script({Provider::piece("<result>Short again</result>")});
    palette.onSaveAIPrompt("make it   shorter", false);
    play();
    palette.onSaveAIPrompt("Make it shorter", false);
    play();
    // "make it   shorter" and "Make it shorter" differ in spacing and case alone, so the count
    // grows by one, not two.
    EXPECT_EQ(ai.presets().size(), tools + 1);
    EXPECT_EQ(ai.presets().back().title, "Shorter Text");

    calls.clear();
    bar.onRunAI = [&](const std::string& id) { calls.push_back("controller " + id); };
    // Wired again now that onRunAI is set, so the palette picks the other route.
    app::paletteAIRuns(palette, bar, [&] { return &run; }, "the selection");
    palette.onRunAI(presetAction);
    play();
    // No "exit" this time: on this route, leaving the palette isn't done by the palette's own
    // callback.
    EXPECT_EQ(calls, (std::vector<std::string>{"performed " + presetAction, "controller " + presetAction}));
    // One request from the preset and two from the saves. A stream started by the last call would
    // have been run by play() and made it four.
    EXPECT_EQ(provider->requests().size(), 3u) << "the view ran nothing itself";
}

}  // namespace
