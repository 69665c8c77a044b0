#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "Core/Actions/Action.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/Inline/InlineEvaluationTask.hpp"
#include "QuorinAction/Inline/InlineResultEvaluating.hpp"

namespace app {

class JavaScriptAction;

/// Computes the short texts that inline actions show on their bar buttons: the calculator's at
/// once, every other inline action's by performing it off the main thread under a time-out and
/// keeping only a non-blank text result (its effects are never carried out). Results are kept
/// for the current selection (prewarmed when the monitor accepts a selection, before the bar
/// shows), remembered in a memo of 200 keys across selections, and evaluated per popup session
/// for what prewarm did not finish. A JavaScript action's results are keyed by a fingerprint of
/// its script and option values, so an edit never serves an old result; the fingerprint
/// includes secret values and is neither logged nor stored.
///
/// Main thread only; performs run on workers, time-outs on the clock. Losing evaluations are
/// cancelled, never awaited.
class InlineResultEvaluator final : public InlineResultEvaluating,
                                    public std::enable_shared_from_this<InlineResultEvaluator> {
public:
    using TaskPtr = std::shared_ptr<InlineEvaluationTask>;
    using Continuation = InlineEvaluationTask::Continuation;

    static constexpr double prewarmTimeout = 0.9;
    static constexpr double minimumTimeout = 0.001;
    static constexpr std::size_t memoCapacity = 200;
    /// Longer results (in grapheme clusters) are shown but not remembered.
    static constexpr std::size_t longestMemoizedResult = 1024;

    /// `launcher` runs the performs (the default: a thread per perform).
    static std::shared_ptr<InlineResultEvaluator> make(std::shared_ptr<core::Clock> clock,
                                                       std::shared_ptr<core::Workers::Launcher> launcher = nullptr);
    /// The process's evaluator over `core::Clock::system()`, created on first use.
    static std::shared_ptr<InlineResultEvaluator> shared();

    /// Memo hits and calculator results become prewarmed results at once; every other inline
    /// action gets a prewarm evaluation (one already running for the same text and script is
    /// kept). Actions without an inline result are skipped.
    void prewarm(const core::ActionList& actions, const core::ActionContext& context);
    /// Runs `resume` once a held prewarm evaluation has finished or `timeout` seconds have
    /// passed; at once when none is held. Never blocks and cancels nothing.
    void awaitPrewarmed(double timeout, std::function<void()> resume);
    /// The prewarmed text of `actionID` computed for `textHash`; no fingerprint, no memo.
    std::optional<std::string> prewarmedResult(const std::string& actionID, std::uint64_t textHash) const;
    /// The session evaluation of `actionID` in any session (the first found) or in `sessionID`.
    TaskPtr runningTask(const std::string& actionID) const;
    TaskPtr runningTask(const std::string& actionID, const std::string& sessionID) const;
    /// Cancels the prewarm evaluations and forgets every result and the memo.
    void clearPrewarmed();
    /// One evaluation under a time-out (at least `minimumTimeout`); `done` runs on the main
    /// thread with the text, or none (not inline, no text result, an error, the time-out). The
    /// answer cancels it: `done` then never runs.
    std::function<void()> evaluateAsync(const core::ActionPtr& action, const core::ActionContext& context,
                                        double timeout, Continuation done);

    // InlineResultEvaluating
    /// The prewarmed text for the hash and the action's current fingerprint, else the memo's.
    std::optional<std::string> prewarmedResult(const core::Action& action, std::uint64_t textHash) override;
    /// The calculator's text for an inline calculator itself (not a wrapped one), else none.
    std::optional<std::string> evaluateSynchronous(const core::Action& action,
                                                   const core::ActionContext& context) override;
    /// A known text at once; else a session evaluation of at most two attempts (the first may
    /// be the matching prewarm evaluation). A cancelled evaluation never calls back.
    void startEvaluation(const core::ActionPtr& action, const core::ActionContext& context,
                         const std::string& sessionID, double timeout, OnResult onResult) override;
    void cancelSession(const std::string& sessionID) override;
    /// `cancelSession`, then the prewarm evaluations; prewarmed results and the memo stay.
    void endSession(const std::string& sessionID) override;

    /// 0 unless a JavaScript action stands behind `action`: then a hash of its script and its
    /// option values (as its store reads them).
    static std::uint64_t fingerprint(const core::Action& action);
    /// The JavaScript action behind any depth of Core's decorations, if any.
    static const JavaScriptAction* javaScriptAction(const core::Action& action);
    /// Blocking: performs `action` (a JavaScript action with `timeout`) and answers its text
    /// result when it is not blank; none for any other result or an error.
    static std::optional<std::string> performAction(const core::Action& action, const core::ActionContext& context,
                                                    double timeout);

private:
    struct MemoKey {
        std::uint64_t textHash;
        std::string actionID;
        std::uint64_t fingerprint;
        bool operator<(const MemoKey& other) const {
            return std::tie(textHash, actionID, fingerprint) < std::tie(other.textHash, other.actionID, other.fingerprint);
        }
    };
    struct Prewarmed {
        std::string result;
        std::uint64_t textHash;
        std::uint64_t fingerprint;
    };
    struct PrewarmTask {
        TaskPtr task;
        std::uint64_t textHash;
        std::uint64_t fingerprint;
    };

    InlineResultEvaluator(std::shared_ptr<core::Clock> clock, std::shared_ptr<core::Workers::Launcher> launcher);
    void storeMemoized(const MemoKey& key, const std::string& result);
    std::optional<std::string> memoized(const MemoKey& key) const;
    void runSessionTask(const TaskPtr& task, const core::ActionPtr& action, const core::ActionContext& context,
                        const std::string& sessionID, double timeout, const MemoKey& key,
                        const std::optional<PrewarmTask>& noted, OnResult onResult);

    std::shared_ptr<core::Clock> clock_;
    std::map<std::string, Prewarmed> prewarmedResults_;
    std::map<std::string, PrewarmTask> prewarmedTasks_;
    std::map<MemoKey, std::string> memoizedResults_;
    std::deque<MemoKey> memoizedOrder_;
    std::map<std::string, std::map<std::string, TaskPtr>> runningTasks_;
    // Last: its deliveries stop before anything they touch goes.
    core::Workers workers_;
};

}  // namespace app
