/*
 * Turns a click or hotkey into a performed action and hands its result on. A run begins by storing
 * a snapshot of the popup under a fresh number in inFlight_, because the popup may hide or change
 * before the worker answers. Ordinary runs then end in deliver or fail, and loading runs end in
 * settleLoading; these look the snapshot up by number and see to its removal. Callbacks that may
 * fire late go through weakly, so they do nothing once the runner is gone. The state here has no
 * lock and relies on main-thread use.
 */
#include "QuorinAction/UI/Popup/Controllers/ActionRunner.hpp"

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/UUID.hpp"
#include "Core/System/StandingWorkerLauncher.hpp"

namespace app {

namespace {

// Rethrowing is the only way to look at the type inside an exception_ptr. The pointer must not be
// null, so callers test it first.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const core::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// The auto return type is deduced from this body, so the definition has to stand above its first
// use. The weak pointer is tested at call time and does not keep the runner alive.
template <typename Body>
auto ActionRunner::weakly(Body body) const {
    return [alive = std::weak_ptr<char>(alive_), body = std::move(body)](auto&&... args) {
        if (alive.lock()) body(std::forward<decltype(args)>(args)...);
    };
}

// The initializers depend on the declaration order in the class: p_ is filled first and read from
// then on, since ports has been moved from, and ownUsage_ must exist before usage_ can refer to
// the store emplaced in it. With a shared store supplied, ownUsage_ stays empty.
ActionRunner::ActionRunner(Ports ports, Host host)
    : p_(std::move(ports)),
      host_(std::move(host)),
      usage_(p_.usage ? *p_.usage : ownUsage_.emplace(p_.settings)),
      // Standing threads: a new thread per click costs more than most actions take. The
      // delivery's own, so that the thread that performed carries out the effect as well.
      workers_("Popup actions", p_.launcher    ? p_.launcher
                                : p_.delivery ? p_.delivery->launcher()
                                              : std::make_shared<core::StandingWorkerLauncher>("Popup actions", "Popup action")) {}

ActionRunner::~ActionRunner() = default;

// Host and port hooks may be empty; a missing one gives no value, or the action's own icon. The
// result is a copy of the moment, so it has to be taken before anything hides the popup.
PopupDeliveryContext ActionRunner::deliverySnapshot(const core::Action& action, ClickIntent intent) const {
    PopupDeliveryContext context;
    context.clickIntent = intent;
    context.delivery = action.delivery();
    context.actionTitle = action.title();
    context.actionIcon = p_.displayIcon ? p_.displayIcon(action) : action.icon();
    context.application = host_.targetApplication ? host_.targetApplication() : std::nullopt;
    context.userOverride = p_.deliveryPreference ? p_.deliveryPreference(action.id()) : std::nullopt;
    const auto chrome = action.chrome();
    context.recommendedResult = chrome.recommendedResult();
    context.outputKind = chrome.outputKind();
    context.selection = host_.currentSelection ? host_.currentSelection() : std::nullopt;
    // Without a current selection, as when the popup is hidden, the default policy applies.
    context.policy = context.selection ? context.selection->appPolicy : core::AppPolicyContext::defaultPolicy();
    return context;
}

// Run numbers start at 1 and are not reused, so a late callback cannot reach another run's entry.
// Call this once per run, since a second call would count the use twice.
std::uint64_t ActionRunner::beginRun(const core::Action& action, ClickIntent intent) {
    core::Log::presentation().info("Action {} runs", core::pub(action.id()));
    if (host_.setClickIntent) host_.setClickIntent(intent);
    const auto run = ++nextRun_;
    inFlight_.emplace(run, deliverySnapshot(action, intent));
    usage_.record(action.id());  // counted whatever happens next
    return run;
}

core::ActionContext ActionRunner::runContext(const core::Action& action, const core::ActionContext& given,
                                             bool isSecondaryClick) const {
    core::ActionContext context;
    context.selection = given.selection;
    context.modifiers = given.modifiers;
    context.isSecondaryClick = isSecondaryClick;
    // Matching comes last because it reads the selection, modifiers and click kind set above. A
    // match already present in the given context is not carried over.
    context.match = action.matchInfo(context);
    return context;
}

// Ordinary runs

void ActionRunner::runAction(const core::ActionPtr& action, const core::ActionContext& given, bool isSecondaryClick,
                             Source source) {
    core::MainQueue::assertMainThread("ActionRunner");
    if (!action) return;
    // Branches off before beginRun, because the loading path makes its own run and records the use
    // itself.
    if (action->chrome().showsLoading()) return runLoadingAction(action, given, isSecondaryClick);
    const auto run = beginRun(*action, isSecondaryClick ? ClickIntent::secondary : ClickIntent::primary);
    const auto context = runContext(*action, given, isSecondaryClick);
    if (action->chrome().isInlineResult()) {
        const auto id = action->id();
        const auto session = host_.sessionID ? host_.sessionID() : std::string();
        // An evaluation the showing has not started yet would otherwise run beside this perform.
        if (host_.startWaitingInlineResults) host_.startWaitingInlineResults();
        // This session's evaluation, still running, answers first; no text means performing.
        if (p_.inlineResults &&
            p_.inlineResults->awaitRunning(id, session, weakly([this, run, action, context, source](const std::optional<std::string>& text) {
                // An empty text counts as no answer, just like a missing one, and leads to a real
                // perform.
                if (text && !text->empty()) return deliver(run, core::ActionResult{core::result::Text{*text}});
                performAndDeliver(run, action, context, source);
            }))) {
            // True means the callback above now owns the rest of this run; going on would deliver
            // it twice.
            return;
        }
        if (auto stored = host_.inlineResult ? host_.inlineResult(id) : std::nullopt; stored && !stored->empty()) {
            return deliver(run, core::ActionResult{core::result::Text{*stored}});
        }
    }
    performAndDeliver(run, action, context, source);
}

// The showing comes before the run so that the snapshot finds the new selection. A missing
// isPanelVisible hook counts as hidden. With the popup already up, an unknown paste state leaves
// the flag as it was.
void ActionRunner::runBoundAction(const core::ActionPtr& action, const core::ActionContext& context,
                                  std::optional<bool> pasteAvailable) {
    core::MainQueue::assertMainThread("ActionRunner");
    if (!action) return;
    if (!(host_.isPanelVisible && host_.isPanelVisible())) {
        if (host_.show) host_.show(context.selection, pasteAvailable);
    } else if (pasteAvailable && host_.setCanPaste) {
        host_.setCanPaste(pasteAvailable);
    }
    // Presets go to the host without beginRun, so no run is tracked and no use is counted here.
    if (core::ActionIdentity::isAIPreset(*action)) {
        if (host_.runAIPreset) return host_.runAIPreset(action);
        core::Log::presentation().notice("Hotkey for AI preset {} dropped: no AI run is wired", core::pub(action->id()));
        return;
    }
    runAction(action, context, false);
}

// The work holds its own copies of the action pointer, context and token, so it needs nothing from
// the runner while on the worker. Anything perform throws is carried back in the outcome instead
// of leaving the worker, so exactly one of result and error is set.
void ActionRunner::perform(std::uint64_t run, const core::ActionPtr& action, const core::ActionContext& context,
                           std::function<void(Outcome)> then, std::optional<core::CancellationToken> token) {
    auto work = [action, context, token]() {
        Outcome outcome;
        try {
            if (token) {
                core::Task::run(*token, [&] { outcome.result = action->perform(context); });
            } else {
                outcome.result = action->perform(context);
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    };
    try {
        workers_.start<Outcome>("Action " + std::to_string(run), std::move(work), weakly(std::move(then)));
    } catch (const std::system_error&) {
        then(Outcome{std::nullopt, std::current_exception()});
    }
}

void ActionRunner::performAndDeliver(std::uint64_t run, const core::ActionPtr& action,
                                     const core::ActionContext& context, Source source) {
    perform(run, action, context, [this, run, id = action->id(), source](Outcome outcome) {
        if (outcome.result) return deliver(run, *outcome.result);
        fail(run, id, outcome.error, source);
    });
}

// A run that has no entry any more is ignored, so a repeated delivery after the first has
// completed does nothing.
void ActionRunner::deliver(std::uint64_t run, const core::ActionResult& result) {
    const auto found = inFlight_.find(run);
    if (found == inFlight_.end()) return;
    // A copy, because the completion callback erases the map entry and a reference into it would
    // dangle.
    const auto context = found->second;
    if (PopupResultDelivery::shouldDismiss(result, context) && host_.hide) host_.hide();
    p_.delivery->handleActionResult(result, context, result.containsToast(), weakly([this, run] { inFlight_.erase(run); }));
}

void ActionRunner::fail(std::uint64_t run, const std::string& actionID, const std::exception_ptr& error,
                        Source source) {
    const auto feedback = core::StatusFeedback::fromError(error);
    if (source == Source::subBar) {
        core::Log::presentation().error("Sub-bar action failed (id {}): {}", core::pub(actionID), feedback.message);
    } else {
        core::Log::presentation().error("Action failed (id {}): {}", core::pub(actionID), feedback.message);
    }
    // Erased directly, since the error toast is delivered without a context and has no completion
    // to wait for.
    inFlight_.erase(run);
    // The popup stays as it is; the error shows at it.
    p_.delivery->handleActionResult(core::ActionResult{core::result::Toast{feedback}}, std::nullopt, false);
}

// Loading runs

void ActionRunner::runLoadingAction(const core::ActionPtr& action, const core::ActionContext& given,
                                    bool isSecondaryClick) {
    core::MainQueue::assertMainThread("ActionRunner");
    if (!action) return;
    // The snapshot and the toast anchor are both taken before hide, which would leave no current
    // selection to read.
    const auto run = beginRun(*action, isSecondaryClick ? ClickIntent::secondary : ClickIntent::primary);
    const auto context = runContext(*action, given, isSecondaryClick);
    const auto anchor = host_.toastAnchor ? host_.toastAnchor() : std::nullopt;
    // Hiding also cancels the loading run tracked before: a newer run always supersedes it.
    if (host_.hide) host_.hide();
    const auto chrome = action->chrome();
    // Without a message of its own, an action titled Notes shows "Opening Notes…", the first word
    // localized.
    const auto message = chrome.loadingMessage() ? *chrome.loadingMessage()
                                                 : core::L("Opening ") + action->title() + "\u2026";
    const auto loadingID = core::makeUUID();
    if (p_.toast) {
        p_.toast->showLoading(message, anchor, weakly([this] {
            if (host_.cancelActiveTasks) host_.cancelActiveTasks();
        }));
        loadingToastOwner_ = loadingID;
    }
    core::CancellationToken token;
    // Registered only after hide above, since hiding cancels the tracked task and would otherwise
    // stop this very run.
    if (host_.registerLoadingTask) host_.registerLoadingTask(token, loadingID);
    perform(
        run, action, context,
        [this, run, id = action->id(), loadingID, token](Outcome outcome) {
            settleLoading(run, id, loadingID, token, std::move(outcome));
        },
        token);
}

// Suppose run A is loading when run B starts: B's hide cancels A's token and B's id becomes the
// toast owner. When A settles it is treated as cancelled, finds that it is not the owner, leaves
// B's toast up and removes only its own entry.
void ActionRunner::settleLoading(std::uint64_t run, const std::string& actionID, const std::string& loadingID,
                                 const core::CancellationToken& token, Outcome outcome) {
    const auto context = inFlight_.count(run) ? std::optional(inFlight_.at(run)) : std::nullopt;
    // Shared by all exits. Both the owner check and the id passed to the host keep an older run
    // from clearing a newer one's state.
    auto end = [this, run, loadingID] {
        inFlight_.erase(run);
        if (loadingToastOwner_ == loadingID) loadingToastOwner_.reset();
        if (host_.endLoadingTask) host_.endLoadingTask(loadingID);
    };
    // The token counts on its own, so a result that arrives after the cancel is dropped too, as is
    // an error of another type.
    const bool cancelled = token.isCancelled() || (outcome.error && isCancellation(outcome.error));
    if (cancelled || !context) {
        if (outcome.error && isCancellation(outcome.error)) {
            core::Log::presentation().info("Loading action cancelled (id {})", core::pub(actionID));
        }
        // Its result is dropped; its loading toast goes, but never a newer run's toast.
        if (p_.toast && loadingToastOwner_ == loadingID && p_.toast->isLoading()) p_.toast->hide();
        return end();
    }
    if (outcome.result) {
        // Cleanup waits for the delivery to finish, so the run keeps its entry and toast ownership
        // until then.
        return p_.delivery->settleLoadingResult(*outcome.result, *context, outcome.result->containsToast(), weakly(end));
    }
    const auto feedback = core::StatusFeedback::fromError(outcome.error);
    core::Log::presentation().error("Action failed (id {}): {}", core::pub(actionID), feedback.message);
    p_.delivery->settleLoadingResult(core::ActionResult{core::result::Toast{feedback}}, *context, false, weakly(end));
}

}  // namespace app
