/*
 * Carries an action result from its raw form to a visible effect: a card, a toast, a configuration
 * request or a handler call on a worker. A result enters through handleActionResult, or through
 * settleLoadingResult when a loading toast stands in for the popup. Both unroll a sequence element
 * by element and then pass ordinary results to resolveDelivery, which may wait for the target
 * window and probe it before the final result is chosen. Each step hands over to the next by
 * callback, ending in the caller's done. Callbacks that can run later are wrapped in weakly, so
 * destroying the object drops them, done included.
 */
#include "QuorinAction/UI/Popup/Controllers/PopupResultDelivery.hpp"

#include <unistd.h>

#include <chrono>
#include <vector>

#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/StandingWorkerLauncher.hpp"

namespace app {

namespace {

using core::ActionResult;
namespace result = core::result;

// The two kinds whose outcome depends on the target window; resolveDelivery sends just these
// through the wait and the probe.
bool isPaste(const ActionResult& result) { return result.is<result::Paste>() || result.is<result::PasteContent>(); }

// How long a popup run's thread polls for the next job after one. The effect of an action comes
// a main-queue turn after its perform ended: a thread still polling takes it at once, where
// waking a sleeping one costs more than the turn. Bounded, and spent only around a click.
constexpr std::chrono::microseconds effectSpin{1000};

// Fills the first "%@" and leaves later ones alone: "Saved to %@" with "Shots" gives "Saved to
// Shots". A format without the placeholder, such as a translation that dropped it, comes back
// unchanged.
std::string replacedPlaceholder(std::string format, const std::string& value) {
    if (const auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}

}  // namespace

/// One paste waiting for its target window: ended by the watcher, or by the deadline.
struct PopupResultDelivery::TargetWait {
    // Receives whether the target was active when the wait ended; moved out on the first finish,
    // so it must not be called again.
    std::function<void(bool)> then;
    core::Subscription watch;
    std::optional<core::Clock::TimerID> timer;
    // Set by whichever of watcher and deadline comes first; the other then finds it set and does
    // nothing.
    bool finished = false;
};

// Wraps a callback so that it runs only while this object exists. The wrapper holds a weak
// reference to alive_, which dies with the object, so a late call is skipped before the body can
// touch a dangling this. The check does not extend the object's life, which is enough because
// calls and destruction share the main thread.
template <typename Body>
auto PopupResultDelivery::weakly(Body body) const {
    return [alive = std::weak_ptr<char>(alive_), body = std::move(body)](auto&&... args) {
        if (alive.lock()) body(std::forward<decltype(args)>(args)...);
    };
}

// The launcher is read from p_, not from the parameter, which has been moved from by then. This
// relies on p_ being declared before launcher_, and launcher_ before workers_, which uses it.
PopupResultDelivery::PopupResultDelivery(Ports ports, Host host)
    : p_(std::move(ports)),
      host_(std::move(host)),
      launcher_(p_.launcher ? p_.launcher
                            : std::make_shared<core::StandingWorkerLauncher>("Popup runs", "Popup run", 1, effectSpin)),
      workers_("Popup delivery", launcher_) {
    // isTargetActive compares against a real process id, so the 0 default has to be replaced
    // before the first result arrives.
    if (p_.ownProcess == 0) p_.ownProcess = ::getpid();
}

PopupResultDelivery::~PopupResultDelivery() = default;

// Resolves the result as if pasting were impossible, since a static check has no target to ask.
// Text and file results are tested before dismissesPopup because they are shown in the card of
// this very popup.
bool PopupResultDelivery::shouldDismiss(const ActionResult& raw, const Context& context) {
    const auto resolved = core::ActionResultDelivery::resolve(
        raw, context.clickIntent, false, context.delivery.value_or(core::ActionDelivery{}), context.userOverride,
        context.recommendedResult, context.outputKind);
    if (resolved.result.is<result::Text>() || resolved.result.is<result::File>()) return false;
    return resolved.result.dismissesPopup();
}

// The visible popup

void PopupResultDelivery::handleActionResult(const ActionResult& raw, const std::optional<Context>& context,
                                             bool suppress, Done done) {
    core::MainQueue::assertMainThread("PopupResultDelivery");
    if (!done) done = [] {};
    if (const auto* sequence = raw.as<result::Sequence>()) {
        // One element after another, each to its end: two clipboard effects never interleave.
        auto elements = std::make_shared<std::vector<ActionResult>>(sequence->results);
        // The step refers to itself weakly, because a strong reference stored inside its own
        // function would be a cycle that never frees. For two elements, step 0 handles the first,
        // its continuation calls step 1, and step 2 finds index 2 >= 2 and calls done. An empty
        // sequence calls done at once. A nested sequence works too, since each element passes
        // through handleActionResult again.
        auto step = std::make_shared<std::function<void(std::size_t)>>();
        *step = [this, elements, context, suppress, done, weakStep = std::weak_ptr(step)](std::size_t index) {
            if (index >= elements->size()) return done();
            const auto next = weakStep.lock();
            handleActionResult((*elements)[index], context, suppress, weakly([next, index] { (*next)(index + 1); }));
        };
        // The chain keeps itself alive through the continuation of its current element.
        auto start = *step;
        start(0);
        return;
    }
    if (const auto* configuration = raw.as<result::OpenConfiguration>()) {
        if (p_.openConfiguration) p_.openConfiguration(configuration->request);
        return done();
    }
    // Shown even when suppress is set: here the toast is the result itself, not a note about its
    // delivery.
    if (const auto* toast = raw.as<result::Toast>()) {
        showToast(toast->feedback);
        return done();
    }
    handleEffect(raw, context, suppress, std::move(done));
}

void PopupResultDelivery::handleEffect(const ActionResult& raw, const std::optional<Context>& context, bool suppress,
                                       Done done) {
    // Resolution may finish within this call or on a later turn, so the lambda copies the context
    // and done instead of referring to the parameters. Each branch below ends in exactly one call
    // of done.
    resolveDelivery(raw, context, suppress, weakly([this, context, suppress, done](core::ActionResultDelivery::Resolution resolution) {
        const auto& resolved = resolution.result;
        if (const auto* text = resolved.as<result::Text>()) {
            auto card = ResultCardPayload{text->text, false, context && context->actionTitle ? *context->actionTitle : core::L("Action"),
                                          context ? context->actionIcon : std::nullopt};
            auto open = [this, card, done] {
                if (host_.showResultCard) host_.showResultCard(card);
                done();
            };
            // An answer already known for this showing, true or false, is reused, and the card
            // opens without another probe.
            if (host_.canPaste && host_.canPaste().has_value()) return open();
            // Probed once, before the card opens, so the card's paste button knows.
            return probe(context, weakly([this, open](std::optional<bool> answer) {
                // An unknown answer is stored as false, so the card does not offer a paste that
                // nobody could confirm.
                if (host_.setCanPaste) host_.setCanPaste(answer.value_or(false));
                open();
            }));
        }
        if (const auto* file = resolved.as<result::File>()) {
            const auto name = file->payload.displayName();
            // The display name serves as the card's text, and also as its title when the action
            // has none.
            ResultCardPayload card{name, false, context && context->actionTitle ? *context->actionTitle : name,
                                   context ? context->actionIcon : std::nullopt};
            card.file = file->payload;
            if (host_.showResultCard) host_.showResultCard(card);
            return done();
        }
        runHandler(resolved, context,
                   weakly([this, resolution, context, suppress, done](const std::exception_ptr& error) {
                       // An error is shown even under suppress, because the toast that the result
                       // brings cannot report a failed effect.
                       if (error) {
                           showError(error);
                       } else if (const auto toast = toastAfterSuccess(resolution.result, resolution.toast, context);
                                  toast && !suppress) {
                           showToast(*toast);
                       }
                       done();
                   }));
    }));
}

std::optional<core::StatusFeedback> PopupResultDelivery::toastAfterSuccess(
    const ActionResult& result, const std::optional<core::StatusFeedback>& resolved,
    const std::optional<Context>& context) const {
    // A saved file gets the toast naming its folder in place of the resolved one. With no resolved
    // toast, a copied or saved file still gets one, provided the run had a context. The caller
    // checks suppress, not this method.
    if (resolved) return result.is<result::SaveFile>() ? savedToToast() : *resolved;
    if (!context) return std::nullopt;
    if (result.is<result::CopyFile>()) return core::ActionResultDelivery::copiedFileToast();
    if (result.is<result::SaveFile>()) return savedToToast();
    return std::nullopt;
}

// Resolving

void PopupResultDelivery::resolveDelivery(const ActionResult& raw, const std::optional<Context>& context, bool suppress,
                                          Resolved then) {
    // Without a context there are no preferences to apply, so the raw result is carried out as it
    // is, with no toast.
    if (!context) return then({raw, std::nullopt});
    const auto delivery = context->delivery.value_or(core::ActionDelivery{});
    // Makes the final choice once it is known whether pasting is possible. Everything is captured
    // by value, because the wait and the probe can outlast the caller's arguments.
    auto finish = [raw, context, suppress, delivery, then](bool canPaste) {
        auto resolution = core::ActionResultDelivery::resolve(raw, context->clickIntent, canPaste, delivery,
                                                              context->userOverride, context->recommendedResult,
                                                              context->outputKind);
        if (suppress) resolution.toast.reset();
        then(std::move(resolution));
    };
    // A first pass that only finds out which result is wanted. If that is not a paste, finish runs
    // immediately and costs neither a wait nor a probe.
    const auto selected = core::ActionResultDelivery::select(raw, context->clickIntent, delivery, context->userOverride,
                                                             context->recommendedResult, context->outputKind);
    // Only a paste asks whether it can happen; a denied application is never probed.
    if (!isPaste(selected) || context->policy.denyPaste) return finish(false);
    // The wait comes before the probe, so the probe asks about a target that is active again and
    // not about one still behind the popup.
    awaitTarget(context->application, weakly([this, context, finish](bool active) {
        if (!active) {
            core::Log::presentation().info("The paste target is not active: the result is copied instead");
            return finish(false);
        }
        probe(context, [finish](std::optional<bool> answer) { finish(answer.value_or(false)); });
    }));
}

// The tests go from most to least certain. With no target there is nothing to wait for. This
// process being active means no. If both process ids are known they decide alone, so another
// window of the same application counts: target 80 and active 80 match whatever their windows.
// Otherwise the windows are compared, and a target window of 0 accepts any.
bool PopupResultDelivery::isTargetActive(const std::optional<core::RunningApplication>& target) const {
    if (!target) return true;
    const auto active = p_.activeApplication ? p_.activeApplication() : std::nullopt;
    if (!active) return true;  // the desktop cannot tell: the handler activates the target itself
    if (active->processIdentifier != 0 && active->processIdentifier == p_.ownProcess) return false;
    if (active->processIdentifier != 0 && target->processIdentifier != 0) {
        return active->processIdentifier == target->processIdentifier;
    }
    return target->window == 0 || active->window == target->window;
}

// Calls then exactly once, unless this object goes first: immediately if the target is active,
// else when the watcher sees it become active or the deadline passes.
void PopupResultDelivery::awaitTarget(const std::optional<core::RunningApplication>& target,
                                      std::function<void(bool)> then) {
    if (isTargetActive(target)) return then(true);
    auto wait = std::make_shared<TargetWait>();
    wait->then = std::move(then);
    auto finish = [this, weakWait = std::weak_ptr(wait)](bool active) {
        // This strong reference keeps the wait alive to the end of the function, since cancelling
        // the timer may release its other owner.
        const auto held = weakWait.lock();
        if (!held || held->finished) return;
        // Marked before anything else is touched, so a second call cannot use the moved-out
        // continuation.
        held->finished = true;
        if (held->timer) p_.clock->cancel(*held->timer);
        // The watch ends on a later turn: this may run inside its own handler.
        core::MainQueue::post([watch = std::make_shared<core::Subscription>(std::move(held->watch))] {});
        auto continuation = std::move(held->then);
        continuation(active);
    };
    if (p_.activeWindow) {
        wait->watch = p_.activeWindow->subscribe(weakly([this, target, finish](const std::optional<std::uint64_t>&) {
            // A change to some other window does not end the wait; it goes on until the target
            // appears or time runs out.
            if (isTargetActive(target)) finish(true);
        }));
    }
    // The timer holds the wait until it fires or is cancelled.
    wait->timer = p_.clock->after(p_.targetWaitSeconds, weakly([this, target, finish, wait] { finish(isTargetActive(target)); }));
}

// Answers in three states: false when policy denies pasting, no value when it cannot be
// determined, otherwise what the probe reported. Callers here turn no value into false.
void PopupResultDelivery::probe(const std::optional<Context>& context, std::function<void(std::optional<bool>)> then) {
    const auto policy = context ? context->policy : core::AppPolicyContext::defaultPolicy();
    if (policy.denyPaste) return then(false);
    if (!p_.pasteProbe || !context || !context->application) return then(std::nullopt);
    auto future = p_.pasteProbe->prepare(*context->application, policy);
    if (!future) return then(std::nullopt);
    try {
        // The future is waited for on a worker, because get blocks and would freeze the popup on
        // the main thread.
        workers_.start<std::optional<bool>>(
            "Paste probe", [future = *future] { return future.get(); },
            weakly([then](std::optional<bool> answer) { then(answer); }));
    } catch (const std::system_error&) {
        // The worker could not be started. Answering "unknown" keeps the chain moving, so done is
        // still reached.
        then(std::nullopt);
    }
}

// Reports through then alone: a null pointer is success, anything else the failure. A missing
// handler and a worker that cannot start take the same route, so callers have one error path.
void PopupResultDelivery::runHandler(const ActionResult& result, const std::optional<Context>& context,
                                     std::function<void(std::exception_ptr)> then) {
    const auto handler = p_.resultHandler;
    if (!handler) {
        return then(std::make_exception_ptr(core::Error("Velloq.ActionError", 1, core::L("This result cannot be carried out."))));
    }
    const auto source = context ? context->application : std::nullopt;
    try {
        workers_.start<std::exception_ptr>(
            "Result effect",
            [handler, result, source]() -> std::exception_ptr {
                // Exceptions are caught on the worker and returned as a value, to be shown later
                // on the main thread.
                try {
                    handler->handle(result, source);
                    return nullptr;
                } catch (...) {
                    return std::current_exception();
                }
            },
            weakly([then](std::exception_ptr error) { then(error); }));
    } catch (const std::system_error&) {
        then(std::current_exception());
    }
}

// Loading runs

void PopupResultDelivery::settleLoadingResult(const ActionResult& raw, const Context& context, bool suppress,
                                              Done done) {
    // Follows the same order as handleActionResult, but there is no open popup to draw in:
    // outcomes replace or hide the loading toast, and cards need a new showing.
    core::MainQueue::assertMainThread("PopupResultDelivery");
    if (!done) done = [] {};
    const auto toast = p_.toast;
    if (const auto* sequence = raw.as<result::Sequence>()) {
        auto elements = std::make_shared<std::vector<ActionResult>>(sequence->results);
        auto step = std::make_shared<std::function<void(std::size_t)>>();
        *step = [this, elements, context, suppress, done, weakStep = std::weak_ptr(step)](std::size_t index) {
            if (index >= elements->size()) return done();
            const auto next = weakStep.lock();
            settleLoadingResult((*elements)[index], context, suppress, weakly([next, index] { (*next)(index + 1); }));
        };
        auto start = *step;
        start(0);
        return;
    }
    if (const auto* configuration = raw.as<result::OpenConfiguration>()) {
        if (toast) toast->hide();
        if (p_.openConfiguration) p_.openConfiguration(configuration->request);
        return done();
    }
    if (const auto* own = raw.as<result::Toast>()) {
        // In place of the loading toast, and never kept: nothing would dismiss it.
        auto feedback = own->feedback;
        feedback.keepVisible = false;
        if (toast) toast->show(feedback, std::nullopt, nullptr);
        return done();
    }
    resolveDelivery(raw, context, suppress, weakly([this, context, suppress, done, toast](core::ActionResultDelivery::Resolution resolution) {
        const auto& resolved = resolution.result;
        if (const auto* text = resolved.as<result::Text>()) {
            // Hidden before the card opens, as the card itself now reports that the run has ended.
            if (toast) toast->hide();
            return reopenWithCard(context,
                                  ResultCardPayload{text->text, false, context.actionTitle.value_or(core::L("Action")),
                                                    context.actionIcon},
                                  done);
        }
        if (const auto* file = resolved.as<result::File>()) {
            if (toast) toast->hide();
            const auto name = file->payload.displayName();
            ResultCardPayload card{name, false, context.actionTitle.value_or(name), context.actionIcon};
            card.file = file->payload;
            return reopenWithCard(context, std::move(card), done);
        }
        runHandler(resolved, context, weakly([this, resolution, context, suppress, done, toast](const std::exception_ptr& error) {
            if (error) {
                // Replaces the loading toast even under suppress, so a failed run does not go on
                // looking busy.
                auto feedback = core::StatusFeedback::fromError(error);
                if (toast) toast->show(feedback, std::nullopt, nullptr);
                return done();
            }
            // Under suppress the toast is left untouched here, neither swapped nor hidden.
            if (!suppress && toast) {
                auto shown = resolution.toast;
                if (shown && resolution.result.is<result::SaveFile>()) shown = savedToToast();
                if (shown) {
                    toast->swapTo(*shown);
                } else {
                    // No toast follows this result, so the loading one has to go or it would stay
                    // on screen.
                    toast->hide();
                }
            }
            done();
        }));
    }));
}

// Probes first, because the new showing takes the paste answer as it opens. showForSelection must
// come before showResultCard, which opens its card in the current showing.
void PopupResultDelivery::reopenWithCard(const Context& context, ResultCardPayload card, Done done) {
    if (!context.selection) return done();  // nothing to show it for
    probe(context, weakly([this, context, card, done](std::optional<bool> answer) {
        if (host_.showForSelection) host_.showForSelection(*context.selection, answer.value_or(false));
        if (host_.showResultCard) host_.showResultCard(card);
        done();
    }));
}

// Toasts

void PopupResultDelivery::showError(const std::exception_ptr& error) { showToast(core::StatusFeedback::fromError(error)); }

void PopupResultDelivery::showToast(const core::StatusFeedback& feedback, std::optional<core::Point> at) {
    if (!p_.toast) return;
    std::optional<core::Rect> anchor;
    if (at) {
        // A point becomes a tiny rectangle so both cases share one anchor type: (200, 300) gives a
        // 1 x 1 rectangle there.
        anchor = core::Rect{*at, {1, 1}};
    } else if (host_.toastAnchor) {
        // This may yield no value as well, in which case show receives an empty anchor.
        anchor = host_.toastAnchor();
    }
    p_.toast->show(feedback, anchor, nullptr);
}

// Names just the last folder of the save location. "~/Pictures/Shots/" is expanded, loses its
// trailing slash and gives "Shots"; a blank setting keeps the localized "Downloads".
core::StatusFeedback PopupResultDelivery::savedToToast() const {
    const auto setting = core::text::trim(p_.settings.get(core::SettingKeys::fileSaveLocation()));
    std::string folder = core::L("Downloads");
    if (!setting.empty()) {
        auto path = core::files::expandTilde(setting);
        if (!path.has_filename()) path = path.parent_path();  // a trailing slash
        // The root "/" still has an empty name after the step above, so it too falls back to
        // "Downloads" rather than leaving a gap in the message.
        if (!path.filename().empty()) folder = path.filename().string();
    }
    return core::StatusFeedback{replacedPlaceholder(core::L("Saved to %@"), folder), core::StatusFeedback::Style::success,
                                "arrow.down.circle", false, false};
}

}  // namespace app
