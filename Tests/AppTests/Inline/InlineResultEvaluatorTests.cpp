/*
 * Checks how inline action results are computed, remembered and delivered. A prewarm or a session
 * evaluation queues a perform on the manual launcher, its result comes back through the main
 * queue, and the manual clock drives the time-outs, so each test decides the order of events.
 * Results are looked up by action and by a hash of the selected text. Two stores can answer: the
 * action's latest prewarm, which a newer one replaces, and a bounded memo that outlives it.
 */
#include <gtest/gtest.h>

#include <map>

#include "Core/Actions/Builtin/CalculateAction.hpp"
#include "Core/Actions/DecoratedAction.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Inline/InlineResultEvaluator.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptAction.hpp"
#include "Support/ManualClock.hpp"
#include "Support/ManualWorkerLauncher.hpp"

namespace {

using app::InlineResultEvaluator;

/// An inline action whose perform answers what `answer` makes of the selected text, counting runs.
class InlineFake final : public core::Action {
public:
    explicit InlineFake(std::function<core::ActionResult(const std::string&)> answer, bool isInline = true)
        : answer_(std::move(answer)), inline_(isInline) {}
    std::string id() const override { return "pkg.inline"; }
    std::string title() const override { return "Inline"; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    core::ActionChrome chrome() const override { return core::ActionChrome({.isInlineResult = inline_}); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext& context) const override {
        // Counts real performs, which tells an answer taken from the memo or a shared prewarm from
        // a second run.
        ++runs;
        return answer_(context.selection.text);
    }
    // Mutable because perform is const.
    mutable int runs = 0;

private:
    std::function<core::ActionResult(const std::string&)> answer_;
    bool inline_;
};

core::ActionContext contextFor(const std::string& text) {
    core::ActionContext context;
    context.selection.text = text;
    return context;
}

// Lookups take the hash of the selection, not the text, so tests must hash exactly what they
// passed to contextFor.
std::uint64_t hashOf(const std::string& text) { return app::InlineResultEvaluating::textHash(text); }

class InlineResultEvaluatorTest : public testing::Test {
protected:
    /// Runs the performs started so far and delivers their results.
    void settle() {
        // The order matters: the jobs post their results to the main queue, so draining first
        // would deliver nothing.
        launcher->runAll();
        queue.drain();
    }

    // Members are destroyed in reverse order, so the evaluator goes before the launcher, clock and
    // queue it works with.
    core::ScopedMainQueue queue;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    std::shared_ptr<InlineResultEvaluator> evaluator = InlineResultEvaluator::make(clock, launcher);
};

// The selected text is the number of graphemes the fake should return, so "1024" gives 3072 bytes
// and still counts as exactly 1024. A limit on bytes or scalars would fail this test.
TEST_F(InlineResultEvaluatorTest, ResultsUpTo1024GraphemesAreRememberedAndLongerOnesOnlyShown) {
    // "é" as e + combining accent: two scalars, three bytes, one grapheme.
    auto action = std::make_shared<InlineFake>([](const std::string& text) {
        std::string out;
        for (int i = 0; i < std::stoi(text); ++i) out += "e\xCC\x81";
        return core::ActionResult(core::result::Text{out});
    });
    for (const std::string text : {"1024", "1025"}) {
        evaluator->prewarm({action}, contextFor(text));
        settle();
        ASSERT_TRUE(evaluator->prewarmedResult(*action, hashOf(text))) << text;  // shown either way
    }
    evaluator->prewarm({action}, contextFor("3"));  // replaces the action's prewarmed result
    settle();
    // The prewarm now belongs to "3", so only the memo can still answer for "1024". The result of
    // 1025 graphemes was never stored there and is gone.
    EXPECT_TRUE(evaluator->prewarmedResult(*action, hashOf("1024")));
    EXPECT_FALSE(evaluator->prewarmedResult(*action, hashOf("1025")));
}

TEST_F(InlineResultEvaluatorTest, TheMemoKeepsTwoHundredKeysFirstInFirstOut) {
    auto calculator = std::make_shared<core::CalculateAction>();
    const auto expression = [](int n) { return "1+" + std::to_string(n); };
    // Fills the memo to its limit with the keys "1+0" to "1+199".
    for (int n = 0; n < 200; ++n) evaluator->prewarm({calculator}, contextFor(expression(n)));
    evaluator->prewarm({calculator}, contextFor(expression(0)));  // a hit moves nothing
    EXPECT_EQ(evaluator->prewarmedResult(*calculator, hashOf(expression(0))), "1");
    // The 201st key pushes out "1+0", the oldest, although it was read just before. Eviction by
    // last use would have dropped "1+1" instead, which the check on "2" rules out.
    evaluator->prewarm({calculator}, contextFor(expression(200)));
    EXPECT_FALSE(evaluator->prewarmedResult(*calculator, hashOf(expression(0))));
    EXPECT_EQ(evaluator->prewarmedResult(*calculator, hashOf(expression(1))), "2");
    EXPECT_EQ(evaluator->prewarmedResult(*calculator, hashOf(expression(200))), "201");
    EXPECT_EQ(launcher->pending(), 0u);  // the calculator never needs a worker
}

TEST_F(InlineResultEvaluatorTest, TheSameTextAgainComesFromTheMemoWithoutARun) {
    auto action = std::make_shared<InlineFake>([](const std::string& text) {
        return core::ActionResult(core::result::Text{" " + text + " "});
    });
    evaluator->prewarm({action}, contextFor("word"));
    settle();
    // Ending a session must leave the memo in place, as the repeat of "word" shows.
    evaluator->endSession("s1");
    evaluator->prewarm({action}, contextFor("other"));
    settle();
    evaluator->prewarm({action}, contextFor("word"));
    EXPECT_EQ(launcher->pending(), 0u);
    // One run for "word" and one for "other"; the repeat adds none.
    EXPECT_EQ(action->runs, 2);
    EXPECT_EQ(evaluator->prewarmedResult(*action, hashOf("word")), " word ");  // untrimmed

    // The outer optional tells whether the callback ran, the inner one whether it brought a text.
    // A single optional could not tell "no result" from "not called".
    std::optional<std::optional<std::string>> delivered;
    evaluator->startEvaluation(action, contextFor("word"), "s2", 0.9, [&](const auto& text) { delivered = text; });
    EXPECT_EQ(delivered, std::optional<std::string>(" word "));  // before it returns
    // An answer from the memo is delivered within the call, so no task is left registered for the
    // action.
    EXPECT_FALSE(evaluator->runningTask(action->id()));
}

TEST_F(InlineResultEvaluatorTest, OnlyNonBlankTextResultsCount) {
    struct Row {
        const char* name;
        core::ActionResult result;
    };
    const std::vector<Row> rows = {
        {"copy", core::result::Copy{"x"}},
        {"paste", core::result::Paste{"x"}},
        {"blank text", core::result::Text{" \n\t"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Capturing the row by reference works because settle runs the job within the same
        // iteration.
        auto action = std::make_shared<InlineFake>([&](const std::string&) { return row.result; });
        std::optional<std::optional<std::string>> delivered;
        evaluator->evaluateAsync(action, contextFor("t"), 0.5, [&](const auto& text) { delivered = text; });
        settle();
        // The callback must still be called when there is nothing to show; here it brings an empty
        // value for copy, paste and blank text alike.
        ASSERT_TRUE(delivered);
        EXPECT_FALSE(*delivered);
    }
    // An exception from perform must end as "no result" and not escape into the launcher or leave
    // the caller waiting.
    auto throwing = std::make_shared<InlineFake>([](const std::string&) -> core::ActionResult { throw std::runtime_error("no"); });
    std::optional<std::optional<std::string>> delivered;
    evaluator->evaluateAsync(throwing, contextFor("t"), 0.5, [&](const auto& text) { delivered = text; });
    settle();
    ASSERT_TRUE(delivered);
    EXPECT_FALSE(*delivered);

    // An action not marked as inline is answered with no result before startEvaluation returns,
    // and no job is queued for it.
    auto notInline = std::make_shared<InlineFake>([](const std::string&) { return core::ActionResult(core::result::Text{"x"}); }, false);
    int calls = 0;
    evaluator->startEvaluation(notInline, contextFor("t"), "s", 0.9, [&](const auto& text) {
        ++calls;
        EXPECT_FALSE(text);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(launcher->pending(), 0u);
}

TEST_F(InlineResultEvaluatorTest, AFirstAttemptThatTimesOutIsRetriedOnceThenGivesNone) {
    auto action = std::make_shared<InlineFake>([](const std::string&) { return core::ActionResult(core::result::Text{"late"}); });
    int calls = 0;
    // Starts with a value so that the final empty optional proves the callback wrote it.
    std::optional<std::string> delivered = "unset";
    evaluator->startEvaluation(action, contextFor("t"), "s", 0.9, [&](const auto& text) {
        ++calls;
        delivered = text;
    });
    EXPECT_EQ(launcher->pending(), 1u);
    EXPECT_TRUE(evaluator->runningTask(action->id(), "s"));
    clock->advance(0.9);  // the first attempt loses to its time-out and is cancelled
    // The manual launcher has not run the first job, so the cancelled attempt and its retry are
    // both still queued.
    EXPECT_EQ(launcher->pending(), 2u);
    EXPECT_TRUE(launcher->nextIsCancelled());
    // The retry gets a full 0.9 seconds of its own, so the caller learns of the failure after 1.8
    // seconds in total.
    clock->advance(0.9);
    queue.drain();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(evaluator->runningTask(action->id()));
    // Runs both stale jobs. Each still produces "late", which must neither call back a second time
    // nor replace the answer given.
    settle();  // the cancelled performs' late answers change nothing
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(launcher->pending(), 0u);
}

TEST_F(InlineResultEvaluatorTest, ASessionReusesTheMatchingPrewarmAndACancelledSessionNeverCallsBack) {
    auto action = std::make_shared<InlineFake>([](const std::string& text) { return core::ActionResult(core::result::Text{text + "!"}); });
    evaluator->prewarm({action}, contextFor("a"));
    std::optional<std::string> delivered;
    // The prewarm for the same text is still queued, so the session waits for it instead of
    // starting a perform.
    evaluator->startEvaluation(action, contextFor("a"), "s1", 0.9, [&](const auto& text) { delivered = text; });
    EXPECT_EQ(launcher->pending(), 1u);  // no second run of the script
    settle();
    EXPECT_EQ(delivered, "a!");
    EXPECT_EQ(action->runs, 1);

    int calls = 0;
    evaluator->startEvaluation(action, contextFor("b"), "s2", 0.9, [&](const auto&) { ++calls; });
    evaluator->cancelSession("s2");
    // An unknown session id is simply ignored.
    evaluator->cancelSession("no such session");
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(evaluator->prewarmedResult(*action, hashOf("b")));  // a cancelled evaluation stores nothing
}

TEST_F(InlineResultEvaluatorTest, AwaitingPrewarmResumesOnTheFirstFinishOrTheTimeOut) {
    auto action = std::make_shared<InlineFake>([](const std::string& text) { return core::ActionResult(core::result::Text{text}); });
    bool resumed = false;
    // With no prewarm to wait for, the continuation runs before the call returns.
    evaluator->awaitPrewarmed(0.025, [&] { resumed = true; });
    EXPECT_TRUE(resumed);  // nothing held

    evaluator->prewarm({action}, contextFor("x"));
    resumed = false;
    // A time-out of zero is raised to one millisecond: after 999 microseconds nothing has
    // happened, and one more resumes the waiter.
    evaluator->awaitPrewarmed(0, [&] { resumed = true; });
    clock->advance(std::chrono::microseconds(999));
    EXPECT_FALSE(resumed);
    clock->advance(std::chrono::microseconds(1));
    EXPECT_TRUE(resumed);

    int resumes = 0;
    // The earlier time-out ended only the wait. The prewarm for "x" is still queued, so there is
    // something to wait for again.
    evaluator->awaitPrewarmed(0.025, [&] { ++resumes; });
    settle();  // the prewarm finishes first
    EXPECT_EQ(resumes, 1);
    // Passes the 0.025 second limit after the waiter has already resumed; the timer must not
    // resume it again.
    clock->advance(0.1);
    EXPECT_EQ(resumes, 1);

    // Ending the session drops the held prewarm, so the next wait has nothing to wait for.
    evaluator->endSession("s");
    resumed = false;
    evaluator->awaitPrewarmed(0.025, [&] { resumed = true; });
    EXPECT_TRUE(resumed);
}

// The first job finishes while the action's current prewarm is for "second". Its result must be
// filed under its own text's hash, or the popup would show an answer to another selection.
TEST_F(InlineResultEvaluatorTest, AReplacedPrewarmsLateResultNeverServesAnotherText) {
    auto action = std::make_shared<InlineFake>([](const std::string& text) { return core::ActionResult(core::result::Text{"for " + text}); });
    evaluator->prewarm({action}, contextFor("first"));
    evaluator->prewarm({action}, contextFor("second"));  // replaces, does not cancel
    ASSERT_EQ(launcher->pending(), 2u);
    EXPECT_FALSE(launcher->nextIsCancelled());
    launcher->runNext();
    queue.drain();
    // Both lookups are checked, by action and by id, since a stale result could surface through
    // either.
    EXPECT_FALSE(evaluator->prewarmedResult(*action, hashOf("second")));
    EXPECT_FALSE(evaluator->prewarmedResult(action->id(), hashOf("second")));
    EXPECT_EQ(evaluator->prewarmedResult(*action, hashOf("first")), "for first");
    settle();
    EXPECT_EQ(evaluator->prewarmedResult(*action, hashOf("second")), "for second");
}

/// Option values as a map, changeable by the test.
class MapOptions final : public core::ActionOptionReading {
public:
    // Ignores the extension id and looks up by option alone, falling back to the option's default
    // and then to an empty string.
    std::string stringValue(const std::string&, const core::ExtensionOption& option) const override {
        const auto found = values.find(option.identifier);
        return found == values.end() ? option.defaultValue.value_or("") : found->second;
    }
    std::map<std::string, std::string> values;
};

TEST_F(InlineResultEvaluatorTest, AnOptionOrScriptChangeEvaluatesTheSameTextAgain) {
    auto options = std::make_shared<MapOptions>();
    // Builds actions that share one option store and differ in script only. The run services are
    // left empty, so jobs queued for these actions must not be run.
    const auto make = [&](const std::string& script) -> core::ActionPtr {
        auto js = std::make_shared<app::JavaScriptAction>(
            app::JavaScriptRunServices{}, app::JavaScriptAction::Definition{
                                              .id = "pkg.js",
                                              .scriptCode = script,
                                              .options = {core::ExtensionOption{.identifier = "unit", .label = "Unit"}},
                                              .chrome = core::ActionChrome({.isInlineResult = true}),
                                              .optionStore = options,
                                          });
        // Found through Core's decorations too.
        return std::make_shared<core::KeywordDecoratedAction>(js, std::vector<std::string>{"k"});
    };
    const auto action = make("main");
    const auto before = InlineResultEvaluator::fingerprint(*action);
    // A non-zero fingerprint shows that the JavaScript action was found inside the keyword
    // decoration; the built-in calculator has zero.
    EXPECT_NE(before, 0u);
    EXPECT_EQ(InlineResultEvaluator::fingerprint(core::CalculateAction()), 0u);

    evaluator->prewarm({action}, contextFor("5"));
    evaluator->prewarm({action}, contextFor("5"));
    EXPECT_EQ(launcher->pending(), 1u);  // the running evaluation is kept
    options->values["unit"] = "km";
    // The fingerprint reads the option values at call time, so the same action object gives a new
    // one once "unit" changes.
    EXPECT_NE(InlineResultEvaluator::fingerprint(*action), before);
    evaluator->prewarm({action}, contextFor("5"));
    // Text and action id are unchanged, so only the new fingerprint can have queued this second
    // job.
    EXPECT_EQ(launcher->pending(), 2u);
    // Both actions read "km" from the shared store here, so the difference comes from the script
    // alone.
    EXPECT_NE(InlineResultEvaluator::fingerprint(*make("main2")), InlineResultEvaluator::fingerprint(*action));
    // The scripts never run here.
    evaluator->endSession("s");
}

}  // namespace
