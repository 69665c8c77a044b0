/*
 * Runs AI requests through the popup's controller against a scripted provider and checks what
 * reaches the result card, the toast, the bar, the store's flags and the kept conversation. A test
 * shows a bar for a selection, queues a script of text pieces, pauses and failures, starts a run
 * and then plays it. A pause runs test code in the middle of the stream, and draining the main
 * queue there decides which pieces reach the card together. The tests cover plain runs first, then
 * follow-ups on a finished card, palette prompts and AI members of a sub-bar. The script has to be
 * queued before the run is played.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "AppTests/UI/Popup/Support/BarActions.hpp"
#include "AppTests/UI/Popup/Support/CardFixture.hpp"
#include "AppTests/UI/Popup/Support/HoverFakes.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarPanelController.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteAIPrompt.hpp"

namespace {

using app::PopupMode;
using app::ResultCardPayload;
using Provider = popuptest::FakeStreamingProvider;

// Adds the steps shared by the run tests. `cards` comes from the base fixture and collects the
// payloads shown, so a test can compare the full sequence of card updates and not just the last
// one.
class AIRunTest : public popuptest::CardFixture {
protected:
    /// A bar showing for the selection, as an AI button would find it.
    void showBar(std::string text = "hello world") {
        // The showing is settled first and the list emptied after it, so that `cards` holds
        // nothing but what the following run produces.
        controller->show(selection(std::move(text)), true);
        mainQueue.drain();
        cards.clear();
    }

    // The count grows through the whole test, so tests note it before a run and compare the
    // difference: one more means the bar was brought back once.
    std::size_t showings() const { return bar->showings.size(); }

    // Fills in the fields that stay the same for an ordinary answer. The seventh field is false
    // here; a card still waiting for its refined text has it true, and that one case is written
    // out in full where it is expected.
    ResultCardPayload payload(std::string text, bool isError, std::string title, bool streaming,
                              std::optional<std::string> original) {
        return ResultCardPayload{std::move(text), isError, std::move(title), std::nullopt, streaming,
                                 std::move(original), false, true, std::nullopt};
    }
};

// The title tag is split over two pieces and the result over three, so the answer can come out
// right only if the tags are read from the joined text and not piece by piece.
TEST_F(AIRunTest, AnAnswerStreamsIntoTheCardUnderTheModelsTitle) {
    showBar();
    std::vector<std::optional<std::string>> loadingDuring;
    std::vector<bool> processingDuring;
    provider->script({
        Provider::piece("<title>Friendly"),
        Provider::pause([&] {
            mainQueue.drain();  // no result text yet: the bar stays hidden behind the toast
            loadingDuring.push_back(aiToast->loadingMessage);
            processingDuring.push_back(store().isProcessingAI.get());
        }),
        Provider::piece(" Greeting</title><result>Hel"),
        Provider::pause([&] { mainQueue.drain(); }),
        Provider::piece("lo"),
        Provider::piece(" there"),  // joined with the pieces around it: one batch
        Provider::piece("</result>"),
    });
    const auto shownBefore = showings();
    // The toast is up and the panel hidden as soon as this returns, before anything has streamed;
    // both are checked before play().
    controller->runAIPreset("Make it friendly", "Friendlier");
    const auto session = controller->showing().sessionID;
    EXPECT_EQ(aiToast->loadingMessage, "Generating…");
    EXPECT_FALSE(panel->visible);
    play();

    EXPECT_EQ(loadingDuring, (std::vector<std::optional<std::string>>{"Generating…"}));
    EXPECT_EQ(processingDuring, std::vector<bool>{true});
    ASSERT_EQ(provider->requests().size(), 1u);
    EXPECT_EQ(provider->requests()[0].prompt, "Make it friendly");
    EXPECT_EQ(provider->requests()[0].text, "hello world");
    // The first drain comes after "Hel", which gives the first card. "lo" and " there" arrive with
    // no drain between them and make one update, "Hello there". The end of the stream sends the
    // same text once more with streaming off.
    EXPECT_EQ(cards, (std::vector<ResultCardPayload>{
                         payload("Hel", false, "Friendly Greeting", true, "hello world"),
                         payload("Hello there", false, "Friendly Greeting", true, "hello world"),
                         payload("Hello there", false, "Friendly Greeting", false, "hello world"),
                     }));
    EXPECT_EQ(showings(), shownBefore + 1);  // brought back once, in the run's session
    EXPECT_EQ(bar->last().sessionID, session);
    EXPECT_EQ(controller->showing().sessionID, session);
    EXPECT_EQ(store().mode.get(), PopupMode::content);
    EXPECT_FALSE(store().isProcessingAI.get());
    EXPECT_FALSE(controller->showing().tasks.streaming);
    EXPECT_FALSE(aiToast->isShowing());
    EXPECT_EQ(controller->resultCard().cardConversation(),
              (app::AIConversation{"hello world", {{"Make it friendly", "Hello there"}}}));
}

// A title alone isn't an answer. The card becomes an error, still under the title the model gave
// and not the run's "Summary", and no conversation is kept, so there is nothing to follow up.
TEST_F(AIRunTest, ATitleWithoutResultTextEndsAsNoResponseGenerated) {
    showBar();
    provider->script({Provider::piece("<title>Just a title</title>")});
    controller->runAIPreset("Summarise", "Summary");
    play();
    EXPECT_EQ(cards, (std::vector<ResultCardPayload>{
                         payload("No response generated", true, "Just a title", false, "hello world")}));
    EXPECT_FALSE(controller->resultCard().cardConversation());
    EXPECT_FALSE(store().isProcessingAI.get());
    EXPECT_EQ(store().mode.get(), PopupMode::content);
}

// An error card takes the run's own title, "Tidy", even when the model had already sent "Tidied",
// and it replaces any partial text instead of being added to it.
TEST_F(AIRunTest, AFailureShowsTheErrorUnderTheRunsTitle) {
    struct Case {
        const char* name;
        std::vector<Provider::Step> script;
        std::vector<ResultCardPayload> cards;
    };
    const auto failure = std::make_exception_ptr(app::AIError::providerUnavailable("The server is down."));
    const std::vector<Case> cases = {
        {"before any text", {Provider::fail(failure)}, {payload("The server is down.", true, "Tidy", false, "t")}},
        {"after some text",
         {Provider::piece("<title>Tidied</title><result>Part"), Provider::pause([&] { mainQueue.drain(); }),
          Provider::fail(failure)},
         {payload("Part", false, "Tidied", true, "t"), payload("The server is down.", true, "Tidy", false, "t")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showBar("t");
        const auto before = showings();
        provider->script(c.script);
        controller->runAIPreset("Tidy up", "Tidy");
        play();
        EXPECT_EQ(cards, c.cards);
        EXPECT_EQ(showings(), before + 1);  // the bar comes back once
        EXPECT_FALSE(controller->resultCard().cardConversation());
        EXPECT_FALSE(store().isProcessingAI.get());
        EXPECT_FALSE(aiToast->isShowing());
        // Ends this showing so that the next case starts with a new one and not with the card left
        // by this one.
        controller->hide();
    }
}

// Cancels through the toast and through hiding, each before and after the first text. Flags, task
// and toast must be cleared in all four cases; whether a card was shown depends only on how far
// the stream had come.
TEST_F(AIRunTest, CancellingAtEachStageLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::function<void()> cancel;
        bool cardWasShown;
    };
    const std::vector<Case> cases = {
        {"toast cancel before text", [&] { aiToast->onCancel(); }, false},
        {"hide before text", [&] { controller->hide(); }, false},
        {"toast cancel while streaming", [&] { aiToast->onCancel(); }, true},
        {"hide while streaming", [&] { controller->hide(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showBar();
        const auto before = showings();
        std::vector<Provider::Step> script;
        // For the later stages, one piece is delivered and drained first, so that a card reading
        // "Hal" is up when the cancel comes.
        if (c.cardWasShown) {
            script.push_back(Provider::piece("<result>Hal"));
            script.push_back(Provider::pause([&] { mainQueue.drain(); }));
        }
        script.push_back(Provider::pause([&] {
            // The cancel runs inside the stream, and the drain after it gives any late update the
            // chance to appear, which the counts below would then catch.
            c.cancel();
            mainQueue.drain();
        }));
        script.push_back(Provider::piece("f of it</result>"));  // never read: the stream stops first
        provider->script(script);
        controller->runAIPreset("Shorten", "Shorter");
        play();
        EXPECT_FALSE(store().isProcessingAI.get());
        EXPECT_FALSE(controller->showing().tasks.streaming);
        EXPECT_FALSE(aiToast->isShowing());
        EXPECT_EQ(cards.size(), c.cardWasShown ? 1u : 0u);
        for (const auto& shown : cards) EXPECT_EQ(shown.text, "Hal");
        EXPECT_EQ(showings(), before + (c.cardWasShown ? 1u : 0u));  // the bar does not come back
        // `name` is a C string, so one side is made a std::string to compare the characters and
        // not the pointers. This case is singled out because hiding also takes the card away,
        // while the toast's cancel leaves it.
        if (c.cardWasShown && c.name == std::string("toast cancel while streaming")) {
            EXPECT_EQ(store().mode.get(), PopupMode::content);  // the card stays as it was
        }
        controller->hide();
        cards.clear();
    }
}

// Checks that a run is bound to the showing it started from. The old stream may still deliver text
// after being replaced, but it may touch neither the new card nor the flags now owned by the newer
// run.
TEST_F(AIRunTest, ANewerRunOrSelectionTakesOverAndTheOldStreamReachesNothing) {
    showBar();
    provider->script({Provider::piece("<result>first</result>")});
    provider->script({Provider::piece("<result>second</result>")});
    controller->runAIPreset("One", "First");
    // While the first still waits, another selection starts another run.
    controller->show(selection("another"), true);
    controller->runAIPreset("Two", "Second");
    // The replaced run's job still waits on the worker, so both are counted. That lets the test
    // run the old one first and look at the state before the newer one has started.
    ASSERT_EQ(workers->pending(), 2u);
    workers->runNext();  // the first, cancelled: its piece never reaches the card
    mainQueue.drain();
    EXPECT_TRUE(cards.empty());
    EXPECT_TRUE(store().isProcessingAI.get());  // the second's flag and task are left alone
    EXPECT_TRUE(controller->showing().tasks.streaming);
    EXPECT_EQ(aiToast->loadingMessage, "Generating…");
    play();
    // One card while the text streams and one when it is finished, both from the second run.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards.back().text, "second");

    // A new selection while a run streams: nothing of it reaches the new bar.
    controller->hide();
    cards.clear();
    showBar("first selection");
    provider->script({Provider::piece("<result>old"), Provider::pause([&] {
                          mainQueue.drain();
                          // "old" has reached the card by now. The new showing in the middle of
                          // the stream must cut off " answer" and leave the bar in its actions
                          // mode for the new selection.
                          controller->show(selection("another selection"), true);
                          mainQueue.drain();
                      }),
                      Provider::piece(" answer</result>")});
    controller->runAIPreset("Three", "Third");
    play();
    ASSERT_EQ(cards.size(), 1u);  // the first piece only, before the new showing
    EXPECT_EQ(cards[0].text, "old");
    EXPECT_EQ(store().mode.get(), PopupMode::actions);
    EXPECT_EQ(bar->last().context.selection.text, "another selection");
}

TEST_F(AIRunTest, AnAnswerThatEndsEmptyAfterACardKeepsItsLastTextAndIsNotLeftStreaming) {
    showBar();
    // A partial tag shows as text until the rest turns it into an unfinished reasoning block.
    provider->script({Provider::piece("<thi"), Provider::pause([&] { mainQueue.drain(); }),
                      Provider::piece("nk>reasoning")});
    controller->runAIPreset("Fix", "Fixed");
    play();
    // The joined text "<think>reasoning" has no result to show, so the last visible text, "<thi",
    // stays. The second payload differs from the first only in that streaming is off; without it
    // the card would look busy for good.
    EXPECT_EQ(cards, (std::vector<ResultCardPayload>{payload("<thi", false, "Fixed", true, "hello world"),
                                                     payload("<thi", false, "Fixed", false, "hello world")}));
    EXPECT_EQ(controller->resultCard().cardConversation(), (app::AIConversation{"hello world", {{"Fix", "<thi"}}}));
    EXPECT_FALSE(store().isProcessingAI.get());
}

// No bar was shown, so there is no selection to run on. The run has to stop before it queues a
// job, raises the toast or sets the processing flag.
TEST_F(AIRunTest, WithoutAnActionContextARunOnlyLogs) {
    controller->runAIPreset("Fix", "Fixed");
    EXPECT_EQ(workers->pending(), 0u);
    EXPECT_FALSE(aiToast->loadingMessage);
    EXPECT_FALSE(store().isProcessingAI.get());
}

TEST_F(AIRunTest, AGivenInputTextReplacesTheSelectionAndBecomesTheOriginal) {
    showBar();
    provider->script({Provider::piece("<result>Paris</result>")});
    // The empty string is a given input, not a missing one: the request carries "" instead of
    // falling back to the selected "hello world".
    controller->runAIPreset("Capital of France?", "Capital", std::nullopt, std::string());
    play();
    ASSERT_EQ(provider->requests().back().text, "");
    EXPECT_EQ(cards.back(), payload("Paris", false, "Capital", false, std::nullopt));  // no change highlighting
    // With no input text to start from, the conversation takes the answer itself, "Paris", as its
    // original, so a later follow-up still has something to refer to.
    EXPECT_EQ(controller->resultCard().cardConversation(),
              (app::AIConversation{"Paris", {{"Capital of France?", "Paris"}}}));
}

// Refinements

class RefinementTest : public AIRunTest {
protected:
    /// A finished card "Hello there" from a run, on a panel large enough to freeze.
    void showFinishedCard() {
        showBar();
        // Set before the run so that the finished card sits on a 400 by 320 panel, the size from
        // which the follow-up test works out the frozen one.
        bar->size = core::Size{400, 320};
        provider->script({Provider::piece("<title>Greeting</title><result>Hello there</result>")});
        controller->runAIPreset("Make it friendly", "Friendlier");
        play();
        // An ASSERT leaves only this helper, not the test that called it, and needs a void return
        // type, so the finished card is handed over through `shown`.
        ASSERT_EQ(card()->text, "Hello there");
        shown = *card();
        cards.clear();
    }
    // The original stays "hello world" through all refinements: a refined card still refers to the
    // first selection, not to the answer it replaced.
    ResultCardPayload refined(std::string text, std::string title, bool streaming) {
        return payload(std::move(text), false, std::move(title), streaming, "hello world");
    }
    // The finished card as it was before a follow-up, which is what a refinement that comes to
    // nothing has to put back.
    ResultCardPayload shown;
};

// Follows a refinement from the waiting card to the finished one: the old text stays up until the
// first new text arrives, and the turn joins the conversation when the answer is complete.
TEST_F(RefinementTest, AFollowUpReplacesTheTextAndExtendsTheConversation) {
    showFinishedCard();
    std::optional<ResultCardPayload> waiting;
    provider->script({Provider::pause([&] { waiting = card(); }), Provider::piece("<result>Hi"),
                      Provider::pause([&] { mainQueue.drain(); }), Provider::piece(" there!</result>")});
    // Spaces and line breaks in the instruction are tidied to "make it shorter". The prompt and
    // the conversation use it in that form, and the card's title is the same with a capital first
    // letter.
    controller->aiRuns().runFollowUp("  make   it\nshorter ");
    // 400 - 56 = 344 and 320 - 56 = 264. The size is fixed before the worker starts, so the card
    // doesn't change its size while the shorter or longer answer streams in.
    EXPECT_EQ(store().resultCardSize.get(), (core::Size{344, 264}));  // frozen at the panel less 56
    EXPECT_TRUE(store().isSurfaceUserSized.get());
    play();
    ASSERT_TRUE(waiting);
    // While waiting, the card shows the old text under the new title, already marked as streaming
    // and with the seventh field set, which the cards with new text have off again.
    EXPECT_EQ(*waiting, (ResultCardPayload{"Hello there", false, "Make it shorter", std::nullopt, true, "hello world",
                                            true, true, std::nullopt}));
    EXPECT_EQ(cards, (std::vector<ResultCardPayload>{*waiting, refined("Hi", "Make it shorter", true),
                                                     refined("Hi there!", "Make it shorter", true),
                                                     refined("Hi there!", "Make it shorter", false)}));
    ASSERT_EQ(provider->requests().size(), 2u);
    // The request sends the answer on the card, not the first selection. The prompt is built from
    // the conversation as it was before this turn, so it must be compared with one that holds a
    // single exchange.
    EXPECT_EQ(provider->requests()[1].text, "Hello there");
    EXPECT_EQ(provider->requests()[1].prompt,
              (app::AIConversation{"hello world", {{"Make it friendly", "Hello there"}}}.followUpTask("make it shorter")));
    EXPECT_EQ(controller->resultCard().cardConversation(),
              (app::AIConversation{"hello world", {{"Make it friendly", "Hello there"}, {"make it shorter", "Hi there!"}}}));
    EXPECT_FALSE(controller->resultCard().refiningPrevious());
    EXPECT_FALSE(store().isProcessingAI.get());
    EXPECT_FALSE(aiToast->isShowing());
}

// Whatever ends a refinement without an answer, the former card and its conversation come back
// unchanged. A failure or an empty answer is also told in an error toast; a cancel is silent,
// whether it came from the user or from the provider.
TEST_F(RefinementTest, EmptyAnswersFailuresAndCancelsPutTheCardBack) {
    const auto failure = std::make_exception_ptr(app::AIError::providerUnavailable("Offline."));
    struct Case {
        const char* name;
        std::vector<Provider::Step> script;
        std::optional<std::string> toast;
    };
    const std::vector<Case> cases = {
        {"empty answer", {Provider::piece("<title>x</title>")}, "No response generated"},
        {"empty after streaming text",
         {Provider::piece("<thi"), Provider::pause([&] { mainQueue.drain(); }), Provider::piece("nk>")},
         "No response generated"},
        {"failure", {Provider::fail(failure)}, "Offline."},
        {"failure after text",
         {Provider::piece("<result>Hi"), Provider::pause([&] { mainQueue.drain(); }), Provider::fail(failure)},
         "Offline."},
        {"cancelled while waiting", {Provider::pause([&] { controller->aiRuns().cancelFollowUp(); })}, std::nullopt},
        {"cancelled while streaming",
         {Provider::piece("<result>Hi"), Provider::pause([&] {
              // Drained first so that "Hi" has replaced the old text on the card; the cancel then
              // has something to undo.
              mainQueue.drain();
              controller->aiRuns().cancelFollowUp();
          }),
          Provider::piece(" more")},
         std::nullopt},
        {"provider's own cancel", {Provider::fail(std::make_exception_ptr(app::AIError::cancelled()))},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showFinishedCard();
        // Taken before the follow-up starts, so that a turn which was added and not removed again
        // would be noticed.
        const auto conversation = controller->resultCard().cardConversation();
        provider->script(c.script);
        controller->aiRuns().runFollowUp("shorter");
        play();
        auto expected = shown;
        EXPECT_EQ(card(), expected);  // text, title, flags and original as before, not streaming
        EXPECT_EQ(controller->resultCard().cardConversation(), conversation);
        EXPECT_FALSE(controller->resultCard().refiningPrevious());
        EXPECT_FALSE(store().isProcessingAI.get());
        // No feedback turns into an empty optional, so one comparison covers both the cases with a
        // message and those that must stay quiet.
        EXPECT_EQ(aiToast->feedback ? std::optional(aiToast->feedback->message) : std::nullopt, c.toast);
        if (c.toast) {
            EXPECT_EQ(aiToast->feedback->style, core::StatusFeedback::Style::error);
            EXPECT_EQ(aiToast->feedbackAnchor, panel->frame());
        }
        controller->hide();
        // The toast keeps its feedback until it is hidden; left up, it would be read as the result
        // of the next case.
        aiToast->hide();
    }
}

// Leaving the card is not a cancel: putting the old card back would reopen what the user just
// closed. The card, its conversation and the saved former state are dropped together, and the
// later " more" brings none of them back.
TEST_F(RefinementTest, LeavingTheCardEndsTheRefinementWithoutRestoring) {
    showFinishedCard();
    provider->script({Provider::piece("<result>Hi"), Provider::pause([&] {
                          mainQueue.drain();
                          controller->exitContent();
                      }),
                      Provider::piece(" more</result>")});
    controller->aiRuns().runFollowUp("shorter");
    play();
    EXPECT_FALSE(card());
    EXPECT_EQ(store().mode.get(), PopupMode::actions);
    EXPECT_FALSE(store().isProcessingAI.get());
    EXPECT_FALSE(controller->showing().tasks.streaming);
    EXPECT_FALSE(controller->resultCard().refiningPrevious());
    EXPECT_FALSE(controller->resultCard().cardConversation());
}

// A panel is frozen at its size less 56 each way if enough is left. 300 by 260 gives 244 by 204. A
// height of 255 would leave 199 and a width of 275 would leave 219, and in both cases the card
// keeps sizing itself. A size set by the user is kept as it is, not reduced.
TEST_F(RefinementTest, FreezingKeepsAUserSizeAndLeavesASmallCardAutomatic) {
    struct Case {
        const char* name;
        core::Size barSize;
        std::optional<core::Size> userSize;
        std::optional<core::Size> frozen;
    };
    const std::vector<Case> cases = {
        {"large enough", {300, 260}, std::nullopt, core::Size{244, 204}},
        {"too low", {300, 255}, std::nullopt, std::nullopt},
        {"too narrow", {275, 400}, std::nullopt, std::nullopt},
        {"sized by the user", {400, 320}, core::Size{250, 210}, core::Size{250, 210}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showFinishedCard();
        // The finished card was laid out for 400 by 320, so the new size takes effect only once
        // the panel is fitted again.
        bar->size = c.barSize;
        controller->resultCard().fitPanelToContent();
        if (c.userSize) {
            store().resultCardSize.set(c.userSize);
            store().isSurfaceUserSized.set(true);
        }
        controller->aiRuns().runFollowUp("shorter");
        // Read without playing the run, since the size is settled when the follow-up starts.
        EXPECT_EQ(store().resultCardSize.get(), c.frozen);
        controller->hide();
        // The follow-up was started but never played. Its job is run here, after the hide, so that
        // it isn't still pending when the next case begins.
        workers->runAll();
        mainQueue.drain();
    }
}

// Each of these calls has to return before it queues a job. The single check of the worker at the
// end covers them all, because a job from any one of them would still be waiting there.
TEST_F(RefinementTest, FollowUpsOnNoCardAStreamingCardOrAnErrorCardAreIgnored) {
    showBar();
    controller->aiRuns().runFollowUp("shorter");  // no card
    provider->script({Provider::fail(std::make_exception_ptr(app::AIError::invalidResponse()))});
    controller->runAIPreset("Fix", "Fixed");
    play();
    ASSERT_TRUE(card() && card()->isError);
    controller->aiRuns().runFollowUp("shorter");  // an error card
    // Spaces alone count as no instruction.
    controller->aiRuns().runFollowUp("   ");
    controller->aiRuns().cancelFollowUp();  // nothing running: nothing changes
    EXPECT_EQ(workers->pending(), 0u);
    EXPECT_TRUE(card()->isError);
}

// A card can also be shown directly, without an AI run, and then has no conversation yet. This one
// has no original either, so the conversation starts from the card's own text, "RESULT".
TEST_F(RefinementTest, TheFirstFollowUpOnADeliveredCardStartsFromItsOriginalOrText) {
    showBar();
    // The card is shown for a given session, so it needs the one of the bar that is up now.
    const auto session = controller->showing().sessionID;
    controller->resultCard().showResultCard("RESULT", false, "Upper", std::nullopt, false, session, std::nullopt, true,
                                            true, std::nullopt);
    provider->script({Provider::piece("<result>Result</result>")});
    controller->aiRuns().runFollowUp("title case");
    play();
    EXPECT_EQ(controller->resultCard().cardConversation(),
              (app::AIConversation{"RESULT", {{"title case", "Result"}}}));
}

// Palette prompts

TEST_F(AIRunTest, PalettePromptsRunIntoTheCard) {
    // `includeContext` decides what is sent: with it, the selection goes along with a task prompt
    // and becomes the card's original; without it, a standalone question goes out with empty text
    // and the card has no original.
    struct Case {
        const char* name;
        bool includeContext;
        std::string prompt;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"apply", true, app::PaletteAIPrompt::askAITaskPrompt("make it formal"), "hello world"},
        {"ask", false, app::PaletteAIPrompt::standaloneQuestionPrompt("make it formal"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values of `replace` must give the same request and the same card.
        for (const bool replace : {true, false}) {
            showBar();
            provider->script({Provider::piece("<result>Done</result>")});
            controller->aiRuns().runAIPrompt("  make it\n formal ", replace, c.includeContext);
            play();
            EXPECT_EQ(provider->requests().back().prompt, c.prompt);
            EXPECT_EQ(provider->requests().back().text, c.text);
            EXPECT_EQ(card()->title, "Make it formal");
            EXPECT_EQ(card()->original, c.includeContext ? std::optional<std::string>("hello world") : std::nullopt);
            controller->hide();
        }
    }
    const auto requests = provider->requests().size();
    // A prompt of nothing but white space queues no job and makes no request.
    controller->aiRuns().runAIPrompt(" \n ", true, true);
    EXPECT_EQ(workers->pending(), 0u);
    EXPECT_EQ(provider->requests().size(), requests);
}

// The palette reaches the runs through the callbacks the bar view is given.
TEST_F(AIRunTest, ThePalettesPromptRowsRunThroughTheBarsCallbacks) {
    // Calls the callbacks handed to the bar view instead of the run controller, so a callback that
    // is not connected or passes its flags on in the wrong order fails here.
    showBar();
    controller->enterSearch();
    provider->script({Provider::piece("<result>Done</result>")});
    bar->last().callbacks->onRunAIPrompt("what is a lemma", false, false);
    play();
    EXPECT_EQ(provider->requests().back().prompt, app::PaletteAIPrompt::standaloneQuestionPrompt("what is a lemma"));
    EXPECT_EQ(card()->title, "What is a lemma");
    controller->hide();

    showBar();
    controller->enterSearch();
    // Presets are kept across the test, so the saved one is counted against the number before and
    // not against a fixed total.
    const auto before = ai.presets().size();
    provider->script({Provider::piece("<result>Dear Sir</result>")});
    bar->last().callbacks->onSaveAIPrompt("make it formal", true);
    play();
    EXPECT_EQ(provider->requests().back().prompt, app::PaletteAIPrompt::saveToolTaskPrompt("make it formal"));
    EXPECT_EQ(ai.presets().size(), before + 1);
}

// The tool is made as soon as the run starts, with a title taken from the instruction, and takes
// the model's title when that arrives. "Make it formal" thus becomes "Formal Rewriter" without a
// second tool being made.
TEST_F(AIRunTest, SavingAPromptMakesOrReusesAToolAndRenamesItOncePerTitle) {
    showBar();
    const auto before = ai.presets().size();
    provider->script({Provider::piece("<title>Formal Rewriter</title><result>Dear"),
                      Provider::pause([&] { mainQueue.drain(); }), Provider::piece(" Sir</result>")});
    int writes = 0;
    // Counts the notices of changed presets. Making the tool causes some of its own, so the
    // counter is set back to 0 before the run plays and then holds the rename alone.
    auto counting = app::AIServiceManager::presetsDidChange().subscribe([&](const void*) { ++writes; });
    controller->aiRuns().saveAndRunAIPrompt("make it formal", true);
    EXPECT_EQ(aiToast->loadingMessage, "Saved as AI tool · Generating…");
    auto presets = ai.presets();
    ASSERT_EQ(presets.size(), before + 1);
    EXPECT_EQ(presets.back().title, "Make it formal");  // there before the request returns
    EXPECT_EQ(presets.back().prompt, "make it formal");
    const auto id = presets.back().id;
    // Running a saved prompt counts as a use of its tool, under the same kind of identifier as a
    // tool started from the bar.
    EXPECT_EQ(usage, std::vector<std::string>{"ai.preset." + id});
    writes = 0;
    play();
    EXPECT_EQ(provider->requests().back().prompt, app::PaletteAIPrompt::saveToolTaskPrompt("make it formal"));
    EXPECT_EQ(ai.presets().back().title, "Formal Rewriter");
    EXPECT_EQ(writes, 1);  // told the title after each batch and at the end, written once

    // The same instruction in other case and spacing reuses the tool.
    controller->hide();
    showBar();
    provider->script({Provider::piece("<result>x</result>")});
    // Case and repeated spaces are ignored when looking for an existing tool, so this matches
    // "make it formal". The toast therefore doesn't say that anything was saved, though the use is
    // counted again.
    controller->aiRuns().saveAndRunAIPrompt("MAKE  it Formal", false);
    EXPECT_EQ(aiToast->loadingMessage, "Generating…");
    EXPECT_EQ(ai.presets().size(), before + 1);
    EXPECT_EQ(usage.size(), 2u);
    play();
    // The answer has no title of its own, so the card shows the tool's stored one.
    EXPECT_EQ(card()->title, "Formal Rewriter");
    EXPECT_EQ(ai.presets().back().title, "Formal Rewriter");  // no title came: unchanged
}

// An AI member of a group's sub-bar: its use is counted, then its preset runs into the card
// after the sub-bar closed; a member whose preset is gone is only counted.
class SubBarAIRunTest : public AIRunTest {
protected:
    // The members below are already built when this body runs, so the panel can be passed in. The
    // same controller is put in the fixture's `subBar` and in the typed pointer, which lets the
    // tests ask it whether it is showing.
    SubBarAIRunTest() {
        subBar = subBarController = std::make_shared<app::SubBarPanelController>(app::SubBarPanelController::Collaborators{
            subBarPanel, nullptr, clock, screens, [] { return core::Point{}; }, nullptr});
    }

    /// Opens the group's sub-bar and answers its callbacks.
    app::SubBarCallbacks openSubBar(const std::string& aiMember) {
        // The AI action stands both as a member of the group and as an action of its own; the
        // group is at index 1, which is why that index is passed to the toggle.
        actions->bar = {bartest::plain("copy"), bartest::group("g", {aiMember}), bartest::launchesAI(aiMember)};
        showBar();
        bar->last().callbacks->onSubBarToggle(actions->bar[1], 1, {{60, 28}, {34, 29}});
        EXPECT_TRUE(subBarController->isShowing());
        // Without content the callbacks come back empty, so the tests assert that onRunAI is set
        // before they call it; calling an empty std::function would throw.
        return subBarPanel->content ? subBarPanel->content->callbacks : app::SubBarCallbacks{};
    }

    std::shared_ptr<popuptest::FakeSubBarPanel> subBarPanel = std::make_shared<popuptest::FakeSubBarPanel>();
    std::shared_ptr<app::SubBarPanelController> subBarController;
};

// The use is counted and the sub-bar closed within the callback itself, which is checked before
// play(). By the time an answer arrives, the card has the popup to itself.
TEST_F(SubBarAIRunTest, AnAIMemberRunsItsPresetIntoTheCardOnceTheSubBarClosed) {
    const auto preset = ai.presets().front();
    // A member's identifier is the shared prefix followed by the preset's own id, and the preset
    // is found again from it.
    const std::string id = std::string(app::AIServiceManager::actionIDPrefix) + preset.id;
    const auto callbacks = openSubBar(id);
    ASSERT_TRUE(callbacks.onRunAI);
    provider->script({Provider::piece("<title>T</title><result>Done</result>")});
    callbacks.onRunAI(id);
    EXPECT_EQ(usage, std::vector<std::string>{id});
    EXPECT_FALSE(subBarController->isShowing());
    EXPECT_FALSE(store().isSubBarActive.get());
    EXPECT_FALSE(store().activeSubGroupID.get());
    play();
    ASSERT_EQ(provider->requests().size(), 1u);
    EXPECT_EQ(provider->requests()[0].prompt, preset.prompt);
    EXPECT_EQ(provider->requests()[0].text, "hello world");
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->text, "Done");
}

// The identifier has the right prefix but no preset behind it. The use is still counted, yet there
// is nothing to run, so the sub-bar stays open and no request goes out.
TEST_F(SubBarAIRunTest, AnAIMemberWithoutAPresetIsOnlyCounted) {
    const std::string id = std::string(app::AIServiceManager::actionIDPrefix) + "gone";
    const auto callbacks = openSubBar(id);
    ASSERT_TRUE(callbacks.onRunAI);
    callbacks.onRunAI(id);
    play();
    EXPECT_EQ(usage, std::vector<std::string>{id});
    EXPECT_TRUE(subBarController->isShowing());
    EXPECT_TRUE(store().isSubBarActive.get());
    EXPECT_TRUE(provider->requests().empty());
    EXPECT_TRUE(cards.empty());
}

}  // namespace
