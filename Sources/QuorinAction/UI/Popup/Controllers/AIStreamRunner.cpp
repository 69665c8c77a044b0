#include "QuorinAction/UI/Popup/Controllers/AIStreamRunner.hpp"

#include <mutex>
#include <utility>

#include "Core/Actions/StatusFeedback.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/StandingWorkerLauncher.hpp"
#include "QuorinAction/AI/AIProvider.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"

namespace app {

namespace {

// What the worker hands over: pieces joined while the main queue has not taken the last
// batch, so a fast stream posts at most one job at a time.
struct Pipe {
    std::mutex mutex;
    std::string pending;
    bool posted = false;
};

/// `body` for as long as `alive` stands.
template <typename Body>
auto weakly(const std::shared_ptr<char>& alive, Body body) {
    return [alive = std::weak_ptr<char>(alive), body = std::move(body)](auto&&... args) {
        if (alive.lock()) body(std::forward<decltype(args)>(args)...);
    };
}

}  // namespace

AIStreamRunner::AIStreamRunner(AIServiceManager& ai, const std::string& name,
                               std::shared_ptr<core::Workers::Launcher> launcher)
    : ai_(ai), workers_(name, launcher ? std::move(launcher) : std::make_shared<core::StandingWorkerLauncher>(name, "AI stream")) {}

AIStreamRunner::~AIStreamRunner() = default;

AIStreamRunner::RunID AIStreamRunner::start(core::CancellationToken token, std::string prompt, std::string text,
                                           std::function<void(std::string)> onBatch,
                                           std::function<void(Outcome)> onEnd) {
    const RunID id = ++currentRun_;
    auto provider = ai_.currentProvider();  // once per run
    auto pipe = std::make_shared<Pipe>();
    // Jobs of a run that is no longer the newest are dropped.
    auto current = [this, id] { return id == currentRun_; };
    auto deliverBatch = weakly(alive_, [pipe, current, onBatch] {
        std::string batch;
        {
            std::lock_guard lock(pipe->mutex);
            batch.swap(pipe->pending);
            pipe->posted = false;
        }
        if (current() && !batch.empty()) onBatch(std::move(batch));
    });
    auto deliverEnd = weakly(alive_, [current, onEnd](const Outcome& outcome) {
        if (current()) onEnd(outcome);
    });
    workers_.start("AI stream", [provider, token, prompt = std::move(prompt), text = std::move(text), pipe,
                                 deliverBatch, deliverEnd] {
        Outcome outcome;
        try {
            if (!provider) throw AIError::providerUnavailable(core::L("No AI provider is available."));
            core::Task::run(token, [&] {
                provider->processStream(prompt, text, [&](std::string_view piece) {
                    if (piece.empty()) return;
                    bool post = false;
                    {
                        std::lock_guard lock(pipe->mutex);
                        pipe->pending.append(piece);
                        post = !std::exchange(pipe->posted, true);
                    }
                    if (post) core::MainQueue::post(deliverBatch);
                });
            });
        } catch (const core::CancellationError&) {
            outcome.kind = Outcome::Kind::cancelled;
        } catch (const AIError& error) {
            outcome.kind = error.kind() == AIError::Kind::cancelled ? Outcome::Kind::cancelled : Outcome::Kind::failed;
            outcome.error = std::current_exception();
        } catch (...) {
            outcome.kind = Outcome::Kind::failed;
            outcome.error = std::current_exception();
        }
        // A request torn down by the cancel may fail in its own words; it is still a cancel.
        if (outcome.kind == Outcome::Kind::failed && token.isCancelled()) outcome.kind = Outcome::Kind::cancelled;
        if (outcome.error) outcome.description = core::StatusFeedback::fromError(outcome.error).message;
        core::MainQueue::post([deliverEnd, outcome] { deliverEnd(outcome); });
    });
    return id;
}

}  // namespace app
