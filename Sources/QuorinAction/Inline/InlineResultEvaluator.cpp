/*
 * Turns an inline action and the selected text into a short result, reusing earlier work where it
 * can. Prewarming fills one result slot per action and a shared memo, and startEvaluation looks
 * there before it opens a session task, which may join a prewarm evaluation still held. Both
 * routes go through evaluateAsync, where a worker's perform races a clock timer. Keys combine the
 * text hash, the action's id and its fingerprint. The maps have no lock and are touched on the
 * main thread, while performAction runs on workers and uses no evaluator state.
 */
#include "QuorinAction/Inline/InlineResultEvaluator.hpp"

#include <system_error>
#include <utility>

#include "Core/Actions/Builtin/CalculateAction.hpp"
#include "Core/Actions/DecoratedAction.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptAction.hpp"

namespace app {

namespace {

/// 64-bit FNV-1a, fed piece by piece; each piece is length-prefixed so ("ab","c") and ("a","bc")
/// differ.
class Hasher {
public:
    void feed(std::string_view bytes) {
        // The length enters as the raw bytes of a size_t, so the value depends on the platform's
        // integer width and byte order.
        const auto length = bytes.size();
        mix(reinterpret_cast<const unsigned char*>(&length), sizeof length);
        mix(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    std::uint64_t value() const { return hash_; }

private:
    void mix(const unsigned char* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ull;
    }
    std::uint64_t hash_ = 14695981039346656037ull;
};

// An empty text counts as no result: it is neither prewarmed nor memoised, and a session's first
// attempt that yields one is followed by a second.
bool isPresent(const std::optional<std::string>& text) { return text && !text->empty(); }

// Zero, negative and NaN time-outs all fail the comparison and become the minimum.
double effectiveTimeout(double timeout) { return timeout > InlineResultEvaluator::minimumTimeout ? timeout : InlineResultEvaluator::minimumTimeout; }

}  // namespace

std::shared_ptr<InlineResultEvaluator> InlineResultEvaluator::make(std::shared_ptr<core::Clock> clock,
                                                                   std::shared_ptr<core::Workers::Launcher> launcher) {
    // The constructor is private, which std::make_shared cannot reach; shared ownership is needed
    // because the callbacks rely on weak_from_this.
    return std::shared_ptr<InlineResultEvaluator>(new InlineResultEvaluator(std::move(clock), std::move(launcher)));
}

std::shared_ptr<InlineResultEvaluator> InlineResultEvaluator::shared() {
    static const auto evaluator = make(core::Clock::system());
    return evaluator;
}

InlineResultEvaluator::InlineResultEvaluator(std::shared_ptr<core::Clock> clock,
                                             std::shared_ptr<core::Workers::Launcher> launcher)
    : clock_(std::move(clock)), workers_("Inline results", std::move(launcher)) {}

// MARK: - Pieces

const JavaScriptAction* InlineResultEvaluator::javaScriptAction(const core::Action& action) {
    // The walk also ends at a null base, since dynamic_cast of a null pointer is null, and the
    // answer is then null.
    const core::Action* current = &action;
    while (const auto* decorated = dynamic_cast<const core::DecoratedAction*>(current)) current = decorated->base().get();
    return dynamic_cast<const JavaScriptAction*>(current);
}

std::uint64_t InlineResultEvaluator::fingerprint(const core::Action& action) {
    const auto* script = javaScriptAction(action);
    // Without a script, results are told apart by text hash and action id alone.
    if (!script) return 0;
    const auto& definition = script->definition();
    Hasher hasher;
    hasher.feed(definition.scriptCode);
    for (const auto& option : definition.options) {
        hasher.feed(option.identifier);
        // Read afresh on each call, so a changed option value gives a new key and older results
        // stop matching. Without a store, a missing default counts as empty.
        hasher.feed(definition.optionStore ? definition.optionStore->stringValue(definition.id, option)
                                           : option.defaultValue.value_or(""));
    }
    return hasher.value();
}

std::optional<std::string> InlineResultEvaluator::performAction(const core::Action& action,
                                                                const core::ActionContext& context, double timeout) {
    try {
        const auto* script = javaScriptAction(action);
        // A script is performed directly, past its decorations, and gets the time limit. Other
        // actions get none, so for them only the timer in evaluateAsync ends the wait, while the
        // perform itself may run on.
        const auto result = script ? script->perform(context, timeout) : action.perform(context);
        const auto* text = std::get_if<core::result::Text>(&result);
        // Trimming only tests for blankness; the text is returned with its surrounding whitespace
        // intact.
        if (!text || core::text::trim(text->text).empty()) return std::nullopt;
        return text->text;
    } catch (const core::CancellationError&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;  // an inline text that cannot be computed is simply not shown
    }
}

std::optional<std::string> InlineResultEvaluator::evaluateSynchronous(const core::Action& action,
                                                                      const core::ActionContext& context) {
    if (!action.chrome().isInlineResult()) return std::nullopt;
    // A decorated calculator fails this cast and is evaluated on a worker like other actions.
    if (!dynamic_cast<const core::CalculateAction*>(&action)) return std::nullopt;
    return core::CalculateAction::evaluateSynchronously(context.selection.text);
}

std::function<void()> InlineResultEvaluator::evaluateAsync(const core::ActionPtr& action,
                                                           const core::ActionContext& context, double timeout,
                                                           Continuation done) {
    if (!action || !action->chrome().isInlineResult()) {
        // Here done runs before the call returns, so a caller must be ready for its continuation
        // before it has the canceller.
        done(std::nullopt);
        return [] {};
    }
    const auto limit = effectiveTimeout(timeout);
    // Whichever of the perform and the time-out comes first settles the race; the other is
    // cancelled and nobody waits for it.
    struct Race {
        bool settled = false;
        core::Workers::RunID run = 0;
        core::Clock::TimerID timer = 0;
        Continuation done;
    };
    auto race = std::make_shared<Race>();
    race->done = std::move(done);
    std::weak_ptr<InlineResultEvaluator> weak = weak_from_this();
    const auto settle = [race](const std::optional<std::string>& outcome) {
        if (race->settled) return;
        race->settled = true;
        // Taken out of the race first, so that what the continuation captured is released after
        // this one call, even if a timer or worker still holds the race.
        auto continuation = std::exchange(race->done, nullptr);
        continuation(outcome);
    };
    try {
        // The perform owns copies of the action pointer and the context, so it can outlive both
        // the caller and the evaluator.
        race->run = workers_.start<std::optional<std::string>>(
            "Inline result", [action, context, limit] { return performAction(*action, context, limit); },
            [race, settle, clock = clock_](std::optional<std::string> outcome) {
                if (race->settled) return;
                clock->cancel(race->timer);
                settle(outcome);
            });
    } catch (const std::system_error&) {
        // No thread to spare: no inline text this time, said on a later turn like any outcome.
        core::MainQueue::post([settle] { settle(std::nullopt); });
        // No run or timer exists on this path; marking the race settled is enough to silence the
        // outcome already posted.
        return [weakRace = std::weak_ptr<Race>(race)] {
            if (const auto held = weakRace.lock()) held->settled = true;
        };
    }
    // Armed only after the perform has started, so a failed start leaves no timer behind. The
    // evaluator is held weakly, so a pending time-out does not keep it alive.
    race->timer = clock_->after(limit, [race, settle, weak] {
        if (race->settled) return;
        if (auto self = weak.lock()) self->workers_.cancel(race->run);
        settle(std::nullopt);
    });
    // Held weakly: the race is kept by its perform and its timer, and holds what waits on it.
    // The clock holds the timer, which holds the race: the canceller holds the clock weakly too.
    return [weakRace = std::weak_ptr<Race>(race), weak, weakClock = std::weak_ptr<core::Clock>(clock_)] {
        const auto held = weakRace.lock();
        if (!held || held->settled) return;
        // Marked settled before anything is cancelled, so a delivery or timer that still arrives
        // finds the race decided. Dropping done uncalled also frees the task and callbacks it
        // captured.
        held->settled = true;
        held->done = nullptr;
        if (const auto clock = weakClock.lock()) clock->cancel(held->timer);
        if (auto self = weak.lock()) self->workers_.cancel(held->run);
    };
}

// MARK: - Memo

void InlineResultEvaluator::storeMemoized(const MemoKey& key, const std::string& result) {
    // Bytes bound graphemes from above: only long texts are counted.
    if (result.size() > longestMemoizedResult && core::text::graphemeCount(result) > longestMemoizedResult) return;
    // memoizedOrder_ lists each key of the map exactly once, by first insertion. Storing a known
    // key again replaces the text but not its place, and lookups do not refresh it either: with
    // 200 keys held, a new one evicts the oldest inserted, however recently it was read.
    if (!memoizedResults_.contains(key)) {
        if (memoizedOrder_.size() >= memoCapacity) {
            memoizedResults_.erase(memoizedOrder_.front());
            memoizedOrder_.pop_front();
        }
        memoizedOrder_.push_back(key);
    }
    memoizedResults_[key] = result;
}

std::optional<std::string> InlineResultEvaluator::memoized(const MemoKey& key) const {
    const auto found = memoizedResults_.find(key);
    if (found == memoizedResults_.end()) return std::nullopt;
    return found->second;
}

// MARK: - Prewarm

void InlineResultEvaluator::prewarm(const core::ActionList& actions, const core::ActionContext& context) {
    core::MainQueue::assertMainThread("InlineResultEvaluator");
    const auto hash = textHash(context.selection.text);
    std::weak_ptr<InlineResultEvaluator> weak = weak_from_this();
    for (const auto& action : actions) {
        if (!action || !action->chrome().isInlineResult()) continue;
        const auto id = action->id();
        const MemoKey key{hash, id, fingerprint(*action)};
        if (auto hit = memoized(key)) {
            // Each action has one slot, so the text for this selection replaces the one for the
            // previous selection.
            prewarmedResults_[id] = Prewarmed{std::move(*hit), hash, key.fingerprint};
            continue;
        }
        if (auto now = evaluateSynchronous(*action, context); isPresent(now)) {
            prewarmedResults_[id] = Prewarmed{*now, hash, key.fingerprint};
            storeMemoized(key, *now);
            continue;
        }
        // Finished tasks stay in the map too. One that ended without a text therefore still
        // prevents another prewarm for the same text and script, until a different key replaces it
        // or the map is emptied.
        if (const auto held = prewarmedTasks_.find(id);
            held != prewarmedTasks_.end() && held->second.textHash == hash && held->second.fingerprint == key.fingerprint) {
            continue;
        }
        // A task held for another text or script is replaced, not cancelled: its late result is
        // stored under its own key, which lookups for this text never match.
        auto task = std::make_shared<InlineEvaluationTask>();
        prewarmedTasks_[id] = PrewarmTask{task, hash, key.fingerprint};
        // The continuation holds the task strongly, but the canceller stored in the task holds the
        // race only weakly, so they form no ownership cycle.
        task->setCanceller(evaluateAsync(action, context, prewarmTimeout,
                                         [weak, task, key](const std::optional<std::string>& outcome) {
                                             auto self = weak.lock();
                                             if (!self || task->isCancelled()) return;
                                             // Results are stored before finish, because finish
                                             // runs the waiters, and those resumed by
                                             // awaitPrewarmed may look the text up straight away.
                                             if (isPresent(outcome)) {
                                                 self->prewarmedResults_[key.actionID] =
                                                     Prewarmed{*outcome, key.textHash, key.fingerprint};
                                                 self->storeMemoized(key, *outcome);
                                             }
                                             task->finish(outcome);
                                         }));
    }
}

// The first task to finish resumes the caller, not the last: with three held and one done after
// 0.1 seconds, resume runs then. A held task that has already finished, or one that gets
// cancelled, resumes it as well.
void InlineResultEvaluator::awaitPrewarmed(double timeout, std::function<void()> resume) {
    if (prewarmedTasks_.empty()) {
        resume();
        return;
    }
    struct Wait {
        bool resumed = false;
        core::Clock::TimerID timer = 0;
        std::function<void()> resume;
    };
    auto wait = std::make_shared<Wait>();
    wait->resume = std::move(resume);
    // Shared by the timer and the tasks; the flag lets only the first of them through, and later
    // calls return at once.
    const auto fire = [wait, weakClock = std::weak_ptr<core::Clock>(clock_)] {
        if (wait->resumed) return;
        wait->resumed = true;
        if (const auto clock = weakClock.lock()) clock->cancel(wait->timer);
        std::exchange(wait->resume, nullptr)();
    };
    // Copied first: a task finished already resumes at once, and the waiter may change the map.
    std::vector<TaskPtr> tasks;
    for (const auto& [id, held] : prewarmedTasks_) tasks.push_back(held.task);
    // Set before the tasks are joined, so that a finished task, which fires inside whenFinished,
    // has a timer to cancel.
    wait->timer = clock_->after(effectiveTimeout(timeout), fire);
    for (const auto& task : tasks) {
        if (wait->resumed) break;
        task->whenFinished([fire](const std::optional<std::string>&) { fire(); });
    }
}

std::optional<std::string> InlineResultEvaluator::prewarmedResult(const core::Action& action, std::uint64_t hash) {
    const MemoKey key{hash, action.id(), fingerprint(action)};
    if (const auto found = prewarmedResults_.find(key.actionID);
        found != prewarmedResults_.end() && found->second.textHash == hash && found->second.fingerprint == key.fingerprint) {
        return found->second.result;
    }
    // The slot only knows the latest text, so going back to an earlier selection is answered from
    // the memo.
    return memoized(key);
}

std::optional<std::string> InlineResultEvaluator::prewarmedResult(const std::string& actionID,
                                                                  std::uint64_t hash) const {
    const auto found = prewarmedResults_.find(actionID);
    if (found == prewarmedResults_.end() || found->second.textHash != hash) return std::nullopt;
    return found->second.result;
}

// MARK: - Sessions

void InlineResultEvaluator::startEvaluation(const core::ActionPtr& action, const core::ActionContext& context,
                                            const std::string& sessionID, double timeout, OnResult onResult) {
    core::MainQueue::assertMainThread("InlineResultEvaluator");
    if (!action || !action->chrome().isInlineResult()) {
        onResult(std::nullopt);
        return;
    }
    const MemoKey key{textHash(context.selection.text), action->id(), fingerprint(*action)};
    if (auto known = prewarmedResult(*action, key.textHash)) {
        // A known text is answered inside this call, and no session task is registered for it.
        onResult(known);
        return;
    }
    std::optional<PrewarmTask> noted;
    // Copied out of the map, so the prewarm task stays alive and comparable even if the map
    // changes meanwhile.
    if (const auto held = prewarmedTasks_.find(key.actionID); held != prewarmedTasks_.end()) noted = held->second;
    auto task = std::make_shared<InlineEvaluationTask>();
    // Registered before the run starts, because joining a finished prewarm task can complete at
    // once, and complete must find this entry to remove it. An earlier task of the same action in
    // this session is replaced without being cancelled.
    runningTasks_[sessionID][key.actionID] = task;
    runSessionTask(task, action, context, sessionID, timeout, key, noted, std::move(onResult));
}

void InlineResultEvaluator::runSessionTask(const TaskPtr& task, const core::ActionPtr& action,
                                           const core::ActionContext& context, const std::string& sessionID,
                                           double timeout, const MemoKey& key, const std::optional<PrewarmTask>& noted,
                                           OnResult onResult) {
    std::weak_ptr<InlineResultEvaluator> weak = weak_from_this();
    auto complete = [weak, task, key, sessionID, onResult = std::move(onResult)](const std::optional<std::string>& outcome) {
        auto self = weak.lock();
        if (!self || task->isCancelled()) return;
        if (isPresent(outcome)) self->storeMemoized(key, *outcome);
        // The entry goes before onResult runs, so a callback that starts the same action again
        // registers a new task that this cleanup cannot remove.
        if (const auto session = self->runningTasks_.find(sessionID); session != self->runningTasks_.end()) {
            // Only this evaluation's own entry: a later one of the same action may have replaced it.
            if (const auto entry = session->second.find(key.actionID); entry != session->second.end() && entry->second == task) {
                session->second.erase(entry);
            }
            if (session->second.empty()) self->runningTasks_.erase(session);
        }
        // The starter's callback runs before finish releases those waiting on the task.
        onResult(outcome);
        task->finish(outcome);
    };
    auto secondAttempt = [weak, task, action, context, timeout, complete](const std::optional<std::string>& first) {
        auto self = weak.lock();
        if (!self || task->isCancelled()) return;
        if (isPresent(first)) {
            complete(first);
            return;
        }
        // Reached when the first attempt gave no text. The second gets the full time-out again:
        // with 0.5 seconds, two timed-out attempts keep the caller waiting for about 1 second.
        task->setCanceller(self->evaluateAsync(action, context, timeout, complete));
    };
    if (task->isCancelled()) return;
    if (noted && noted->textHash == key.textHash && noted->fingerprint == key.fingerprint) {
        // The prewarm evaluation already running for this text is the first attempt: the script
        // does not run twice.
        noted->task->whenFinished(secondAttempt);
        return;
    }
    task->setCanceller(evaluateAsync(action, context, timeout, secondAttempt));
}

InlineResultEvaluator::TaskPtr InlineResultEvaluator::runningTask(const std::string& actionID) const {
    // Sessions are visited in the order of their ids, so the smallest id wins when several run the
    // same action.
    for (const auto& [session, tasks] : runningTasks_) {
        if (const auto found = tasks.find(actionID); found != tasks.end()) return found->second;
    }
    return nullptr;
}

InlineResultEvaluator::TaskPtr InlineResultEvaluator::runningTask(const std::string& actionID,
                                                                  const std::string& sessionID) const {
    const auto session = runningTasks_.find(sessionID);
    if (session == runningTasks_.end()) return nullptr;
    const auto found = session->second.find(actionID);
    return found == session->second.end() ? nullptr : found->second;
}

void InlineResultEvaluator::cancelSession(const std::string& sessionID) {
    const auto session = runningTasks_.find(sessionID);
    if (session == runningTasks_.end()) return;
    // Moved out and erased first, because cancel runs waiters, and those may change runningTasks_
    // during the loop.
    const auto tasks = std::move(session->second);
    runningTasks_.erase(session);
    for (const auto& [id, task] : tasks) task->cancel();
}

void InlineResultEvaluator::endSession(const std::string& sessionID) {
    // Sessions come first: cancelling a prewarm ends it with none, which would make a session task
    // joined to it start a second attempt unless that task is already marked cancelled.
    cancelSession(sessionID);
    const auto held = std::exchange(prewarmedTasks_, {});
    for (const auto& [id, prewarm] : held) prewarm.task->cancel();
}

void InlineResultEvaluator::clearPrewarmed() {
    const auto held = std::exchange(prewarmedTasks_, {});
    // Session tasks are not cancelled here, so one still running can add its text to the memo
    // after it has been emptied.
    for (const auto& [id, prewarm] : held) prewarm.task->cancel();
    prewarmedResults_.clear();
    memoizedResults_.clear();
    // Cleared together with the map; leftover keys would count towards the capacity and cause
    // early evictions.
    memoizedOrder_.clear();
}

}  // namespace app
