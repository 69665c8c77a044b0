// The popup window controller's wiring and its runs: the hosts it lends the card, the AI runs,
// the pointer and the runner, the bar's and the sub-bar's callbacks, and what a run reports.
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"

#include <utility>

#include "Core/Log.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

// The children

void PopupWindowController::makeCardAndAIRuns() {
    // Both are owned here and share the controller's one showing.
    resultCard_ = std::make_unique<ResultCardController>(ResultCardController::Host{
        .settings = c_.settings,
        .clock = c_.clock,
        .store = modeStore_,
        .showing = showing_,
        .panel = [this] { return panel_.get(); },
        .screens = c_.screens,
        .screenBounds = [this] { return screenBounds(); },
        .fittingSize = [this] { return c_.barView->fittingSize(); },
        .pointerLocation =
            [this] {
                // Without a pointer source, card gestures get the middle of the last popup frame:
                // a frame at x 100 and 300 wide gives x 250. Before a frame is recorded, the
                // centre of a default Rect is used.
                return c_.pointerLocation ? c_.pointerLocation()
                                          : rect::center(showing_.lastPopupFrame.value_or(core::Rect{}));
            },
        .enterKeyMode = [this] { enterKeyMode(); },
        .exitKeyMode = [this] { exitKeyMode(); },
        .setPaletteRowsActive = [this](bool active) { c_.paletteRows->setActive(active); },
        .hideToast =
            [this] {
                // One toast is hidden, not both: the AI toast takes precedence, and the general
                // one is reached when no AI toast was supplied. With neither, the step does
                // nothing.
                if (c_.aiToast) {
                    c_.aiToast->hide();
                } else if (c_.toast) {
                    c_.toast->hide();
                }
            },
        .reactivatePrevious =
            [this] {
                const auto& previous = showing_.previousFrontmostApp;
                // The previous application is brought back just while this one is the active one.
                // If the user has already switched elsewhere, reactivating it would pull the focus
                // away from the application they chose.
                if (previous && c_.focus->isOwnApplicationActive()) c_.focus->reactivate(*previous);
            },
        .hidePopup = [this] { closeFor("the card's result"); },
        .focusCardField = [this] { return c_.focusCardField && c_.focusCardField(); },
        .delivery = c_.cardDelivery,
        .appearance = c_.appearance,
    });
    // Must follow the card's construction, because the host dereferences resultCard_ to lend it to
    // the AI runs. The member order in the class matches: aiRuns_ is declared after resultCard_,
    // so it is destroyed first and never outlives the card it streams into.
    aiRuns_ = std::make_unique<AIRunController>(AIRunController::Host{
        .ai = c_.ai,
        .store = modeStore_,
        .showing = showing_,
        .card = *resultCard_,
        .panel = [this] { return panel_.get(); },
        .hidePopup = [this] { closeFor("an AI run"); },
        .reshow =
            [this](const core::SelectionContext& context, std::optional<bool> paste, const std::string& session,
                   std::optional<core::CancellationToken> task) {
                // The session id goes in as the preserved one, so the bar comes back within the
                // same session and callbacks stamped with that id still match. Passing nullopt
                // instead would end the session, and the run's later reports would count as stale.
                // The streaming task travels along so that it stays tracked.
                show(context, paste, session, std::move(task), PopupMode::actions);
            },
        .cancelActiveTasks = [this] { cancelActiveTasks(); },
        .toast = c_.aiToast,
        .recordUsage = c_.recordUsage,
        .launcher = c_.aiWorkers,
    });
}

void PopupWindowController::makePointer() {
    // The panel is lent as the owning pointer itself, which cannot be copied, so the pointer
    // controller finds the panel even though the first showing makes it later. The plain captures
    // of this rely on the controller owning pointer_. A scoped search started from here has no
    // button frame to centre on, hence the nullopt in its callback.
    pointer_ = std::make_unique<PopupPointerController>(PopupPointerController::Host{
        .settings = c_.settings,
        .clock = c_.clock,
        .showing = showing_,
        .store = modeStore_,
        .panel = panel_,
        .screens = c_.screens,
        .actions = c_.actions,
        .subBar = c_.subBar,
        .tooltip = c_.tooltip,
        .monitors = c_.monitors,
        .hoverState = c_.hoverState,
        .systemIsDark = c_.systemIsDark,
        .isVisible = [this] { return isVisible(); },
        .isCardModal = [this] { return isCardModal(); },
        .dismiss = [this](std::string_view why) { dismiss(why); },
        .enterScopedSearch = [this](const core::ActionPtr& group) { enterScopedSearch(group, std::nullopt); },
        .runSecondaryClick = [this](const core::ActionPtr& action) { runSecondaryClick(action); },
        .subBarCallbacks = [this] { return makeSubBarCallbacks(); },
    });
}

// The bar's and the sub-bar's callbacks

PopupBarCallbacks PopupWindowController::makeCallbacks() {
    // Each callback looks up the showing when it is called rather than capturing it, so one set
    // serves every showing. The void ones go through weakly, which turns them into no-ops once
    // alive_ is gone.
    PopupBarCallbacks callbacks;
    callbacks.registerStreamingTask =
        weakly([this](std::optional<core::CancellationToken> task) { registerStreamingTask(std::move(task)); });
    // The bar's search button opens the palette unscoped; the frame it passes is in the button's
    // own local terms and serves to centre the palette.
    callbacks.onEnterSearch = weakly([this](std::optional<core::Rect> frame) { enterSearch(std::nullopt, frame); });
    callbacks.onExitSearch = weakly([this] { exitSearch(); });
    callbacks.onDismissContent = weakly([this] { closeFor("the content's dismissal"); });
    callbacks.onPinCard = weakly([this] { pinCard(); });
    callbacks.onAIStateChange =
        weakly([this](bool processing, const std::string& session) { setAIProcessing(processing, session); });
    callbacks.onAIResult = weakly([this](const std::string& text, bool isError, const std::string& title, bool streaming,
                                         const std::string& session) {
        // Read the positional arguments against the delivery's call in makeRunner: no icon, no
        // original text and so false for the flag that says there is one, follow-ups allowed, and
        // no file. The session is the one the view passed, not the current one, so a late result
        // can be told apart from the present showing.
        resultCard_->showResultCard(text, isError, title, std::nullopt, streaming, session, std::nullopt, false, true,
                                    std::nullopt);
    });
    callbacks.onHoveredActionChanged =
        weakly([this](const core::ActionPtr& action) { pointer_->updateHoveredAction(action); });
    callbacks.onEnteredScopedSearch = weakly(
        [this](const core::ActionPtr& group, std::optional<core::Rect> frame) { enterScopedSearch(group, frame); });
    callbacks.onPaginationAnchor = weakly([this](PopupHorizontalAnchor anchor) {
        // The panel is made on the first showing, so it can still be null here; the anchor is then
        // dropped.
        if (panel_) panel_->setHorizontalAnchor(anchor);
    });
    // The usage store that records this comes with the action runner.
    callbacks.onActionPerformed = weakly([](const std::string&) {});
    callbacks.onWillPerformAction =
        weakly([this](const core::ActionPtr& action, ClickIntent intent) { willPerformAction(action, intent); });
    callbacks.onRunAction = weakly([this](const core::ActionPtr& action, ClickIntent intent) {
        // A click that arrives after the showing has lost its context runs nothing, since there is
        // no selection to act on.
        if (showing_.context) runAction(action, *showing_.context, intent == ClickIntent::secondary);
    });
    callbacks.onRunLoadingAction = weakly([this](const core::ActionPtr& action, ClickIntent intent) {
        if (showing_.context) runner_->runLoadingAction(action, *showing_.context, intent == ClickIntent::secondary);
    });
    callbacks.onResult = weakly([this](const core::ActionResult& result) { deliverReportedResult(result); });
    // Written out by hand because weakly discards what its body returns. Once the controller is
    // gone the view gets the primary intent as a neutral answer.
    callbacks.onClickIntent = [alive = std::weak_ptr<char>(alive_), this] {
        return alive.lock() ? showing_.clickIntent : ClickIntent::primary;
    };
    callbacks.onHideTooltip = weakly([this] { pointer_->hideTooltip(); });
    callbacks.onSubBarDwell = weakly([this](const core::ActionPtr& group, int index, const core::Rect& frame) {
        pointer_->handleSubBarDwell(group, index, frame);
    });
    callbacks.onSubBarToggle = weakly([this](const core::ActionPtr& group, int index, const core::Rect& frame) {
        pointer_->handleSubBarToggle(group, index, frame);
    });
    callbacks.onCancelSubBarDwell = weakly([this] { pointer_->handleCancelSubBarDwell(); });
    callbacks.onShowTooltip = weakly([this](const std::string& text, const core::Rect& frame, const std::string& theme,
                                            bool isDark) { pointer_->presentTooltip(text, frame, theme, isDark); });
    // The result card and AI runs
    callbacks.onExitContent = weakly([this] { exitContent(); });
    callbacks.onCardDrag = weakly([this](ResultCardDragPhase phase, core::Point at) {
        // The press point is stored before the card handles the phase, and just on began, so the
        // later phases of the same drag still find where it started.
        if (phase == ResultCardDragPhase::began) showing_.pointer.dragPress = at;
        resultCard_->handleCardDrag(phase, at);
    });
    callbacks.onResize = weakly([this](PopupResizeEdge edge, ResultCardDragPhase phase, core::Point at) {
        // Same order as for a drag: a resize also records its press point once, when it begins.
        if (phase == ResultCardDragPhase::began) showing_.pointer.dragPress = at;
        resultCard_->handleResize(edge, phase, at);
    });
    callbacks.onCardEffect = weakly([this](const core::ActionResult& result) { resultCard_->performCardEffect(result); });
    callbacks.onFollowUp = weakly([this](const std::string& instruction) { aiRuns_->runFollowUp(instruction); });
    callbacks.onCancelFollowUp = weakly([this] { aiRuns_->cancelFollowUp(); });
    callbacks.onRunAI = weakly([this](const std::string& actionID) { runAIAction(actionID); });
    callbacks.onCardSizeChanged = weakly([this] {
        // A size change can be reported after the showing has gone back to the bar or the palette.
        // Fitting the panel then would give it the card's size, so other modes ignore it.
        if (modeStore_.mode.get() == PopupMode::content) resultCard_->fitPanelToContent();
    });
    // The palette's prompt rows
    callbacks.onRunAIPrompt = weakly([this](const std::string& instruction, bool replace, bool includeContext) {
        aiRuns_->runAIPrompt(instruction, replace, includeContext);
    });
    callbacks.onSaveAIPrompt =
        weakly([this](const std::string& instruction, bool replace) { aiRuns_->saveAndRunAIPrompt(instruction, replace); });
    return callbacks;
}

// The bar's reports

void PopupWindowController::runAIAction(const std::string& actionID) {
    auto& ai = c_.ai;
    const auto preset = ai.presetForActionID(actionID);
    if (!preset) {
        core::Log::presentation().notice("No AI preset for action {}", core::pub(actionID));
        return;
    }
    // The loading message, input text and title callback keep their defaults, so the run gets just
    // the preset's prompt and title.
    runAIPreset(ai.promptForPreset(*preset), preset->title);
}

// Passing nullopt clears the slot. Compare registerLoadingTask, which does cancel the task it
// replaces.
void PopupWindowController::registerStreamingTask(std::optional<core::CancellationToken> task) {
    showing_.tasks.streaming = std::move(task);  // the earlier one is dropped, not cancelled
}

// Keeps at most one loading run tracked, with token and id replaced together. If run "a" is
// tracked and "b" registers, a's token is cancelled and the id becomes "b"; when "a" then
// finishes, endLoadingTask("a") sees the mismatch and leaves b's tracking alone.
void PopupWindowController::registerLoadingTask(core::CancellationToken task, std::string loadingID) {
    if (showing_.tasks.loading) showing_.tasks.loading->cancel();
    showing_.tasks.loading = std::move(task);
    showing_.tasks.loadingID = std::move(loadingID);
}

// A run from an earlier session can still report after a new showing has opened. Its id no longer
// matches, so it cannot switch the new showing's processing state on or off.
void PopupWindowController::setAIProcessing(bool processing, const std::string& sessionID) {
    if (sessionID == showing_.sessionID) modeStore_.isProcessingAI.set(processing);
}

// Copies what delivery will need from the action, to be used by deliverReportedResult when the
// result arrives. The braces fill the fields by position, so their order must stay in step with
// the struct. A null action leaves the earlier announcement in place. The intent is not stored
// here: the runner sets it through its setClickIntent callback.
void PopupWindowController::willPerformAction(const core::ActionPtr& action, ClickIntent) {
    if (!action) return;
    const auto chrome = action->chrome();
    showing_.pendingAction = {action->delivery(), action->title(), action->icon(), action->id(),
                              chrome.recommendedResult(), chrome.outputKind()};
}

// Toggles the pin, and the moved flag follows it. Unpinning therefore also clears the flag for a
// card the user had dragged.
void PopupWindowController::pinCard() {
    const bool pinned = !modeStore_.isCardPinned.get();
    modeStore_.isCardPinned.set(pinned);
    showing_.hasUserMovedCard = pinned;
}

SubBarCallbacks PopupWindowController::makeSubBarCallbacks() {
    SubBarCallbacks callbacks;
    // The sub-bar closes first, then the run goes through the one runner.
    callbacks.onResult = weakly([this](const core::ActionResult& result) {
        // Closing comes before delivery because delivery may hide the whole popup or put a card on
        // screen, and the sub-bar should be gone by then.
        pointer_->closeSubBar();
        deliverReportedResult(result);
    });
    // An AI member counts as used even when its preset is gone; a found one runs into the card.
    // Its use goes where the AI runs record theirs, else to the runner's table.
    callbacks.onRunAI = weakly([this](const std::string& id) {
        if (c_.recordUsage) {
            c_.recordUsage(id);
        } else {
            runner_->recordUsage(id);
        }
        // Checked before closing, so an id without a preset leaves the sub-bar open instead of
        // closing it for a run that never starts.
        if (!c_.ai.presetForActionID(id)) return;
        pointer_->closeSubBar();
        runAIAction(id);
    });
    callbacks.onRunLoadingAction = weakly([this](const core::ActionPtr& action, ClickIntent intent) {
        // Guarded before the sub-bar closes: without a context or an action nothing runs and the
        // sub-bar stays as it is.
        if (!showing_.context || !action) return;
        pointer_->closeSubBar();
        runner_->runLoadingAction(action, *showing_.context, intent == ClickIntent::secondary);
    });
    callbacks.onRunAction = weakly([this](const core::ActionPtr& action, ClickIntent intent) {
        if (!showing_.context || !action) return;
        pointer_->closeSubBar();
        // Tagged as coming from the sub-bar, where the bar's own clicks leave the source at its
        // default.
        runner_->runAction(action, *showing_.context, intent == ClickIntent::secondary,
                           ActionRunner::Source::subBar);
    });
    callbacks.onWillPerformAction =
        weakly([this](const core::ActionPtr& action, ClickIntent intent) { willPerformAction(action, intent); });
    callbacks.onActionPerformed = weakly([](const std::string&) {});
    callbacks.onClickIntent = [alive = std::weak_ptr<char>(alive_), this] {
        return alive.lock() ? showing_.clickIntent : ClickIntent::primary;
    };
    return callbacks;
}

// Lent to the pointer controller, which detects the click itself; the intent is therefore fixed to
// secondary instead of being passed in.
void PopupWindowController::runSecondaryClick(const core::ActionPtr& action) {
    if (!action || !showing_.context) return;
    runner_->runAction(action, *showing_.context, true);
}

// Running actions

void PopupWindowController::makeRunner() {
    // What the runner and the delivery both ask of the showing, made once for the two.
    const auto setCanPaste = weakly([this](std::optional<bool> value) { modeStore_.canPaste.set(value); });
    // No session is preserved here, unlike the AI runs' reshow: bringing the bar back for a
    // selection ends the old session and starts a new one.
    const auto showBar = weakly([this](const core::SelectionContext& selection, std::optional<bool> paste) {
        show(selection, paste, std::nullopt, std::nullopt, PopupMode::actions);
    });
    // The live panel's frame wins over the remembered one, which serves while no panel exists;
    // with neither, the toast has no anchor. It returns a value, so it cannot go through weakly
    // and may be called just while the controller lives. The same holds for the other
    // value-returning callbacks below.
    const auto toastAnchor = [this]() -> std::optional<core::Rect> {
        if (panel_) return panel_->frame();
        return showing_.lastPopupFrame;
    };

    PopupResultDelivery::Host host;
    host.canPaste = [this] { return modeStore_.canPaste.get(); };
    host.setCanPaste = setCanPaste;
    // Through the card's own entry point: it fits the panel and takes the keyboard.
    host.showResultCard = weakly([this](const ResultCardPayload& card) {
        // The session id is read when the card is shown, not when the run began, so the card
        // belongs to whatever showing is current at that moment. The flag after the original text
        // is derived from it: a card with an original passes true, one without passes false.
        resultCard_->showResultCard(card.text, card.isError, card.title, card.icon, card.isStreaming, showing_.sessionID,
                                    card.original, card.original.has_value(), card.canFollowUp, card.file);
    });
    host.showForSelection = showBar;
    host.toastAnchor = toastAnchor;
    // Built before the runner, whose ports take a share of it. The host is moved in, while the
    // callbacks shared with the runner were copied into it and remain usable for the second host.
    delivery_ = std::make_shared<PopupResultDelivery>(
        PopupResultDelivery::Ports{c_.settings, c_.clock, c_.runs.resultHandler, c_.toast, c_.pasteProbe,
                                   c_.runs.activeApplication, c_.runs.activeWindow, c_.runs.ownProcess,
                                   c_.runs.openConfiguration, c_.runs.launcher},
        std::move(host));

    ActionRunner::Host runHost;
    runHost.setClickIntent = weakly([this](ClickIntent intent) { showing_.clickIntent = intent; });
    runHost.currentSelection = [this]() -> std::optional<core::SelectionContext> {
        if (!showing_.context) return std::nullopt;
        return showing_.context->selection;
    };
    runHost.targetApplication = [this]() -> std::optional<core::RunningApplication> {
        // The application remembered for the showing comes first, since the front one may have
        // changed while the popup was open.
        if (showing_.previousFrontmostApp) return showing_.previousFrontmostApp;
        return c_.focus->frontmost();  // never this application
    };
    runHost.sessionID = [this] { return showing_.sessionID; };
    runHost.inlineResult = [this](const std::string& id) -> std::optional<std::string> {
        // Looks up a result already computed for this action id; nullopt means none is stored.
        const auto& results = modeStore_.inlineResults.get();
        const auto found = results.find(id);
        return found == results.end() ? std::nullopt : std::optional(found->second);
    };
    runHost.startWaitingInlineResults = [this] { startWaitingInlineResults(); };
    // Tests for the panel first, as none exists before the first showing.
    runHost.isPanelVisible = [this] { return panel_ && panel_->isVisible(); };
    runHost.hide = weakly([this] { closeFor("an action's run"); });
    runHost.show = showBar;
    runHost.setCanPaste = setCanPaste;
    runHost.toastAnchor = toastAnchor;
    runHost.registerLoadingTask =
        weakly([this](core::CancellationToken token, std::string id) { registerLoadingTask(std::move(token), std::move(id)); });
    runHost.endLoadingTask = weakly([this](const std::string& id) { endLoadingTask(id); });
    runHost.runAIPreset = weakly([this](const core::ActionPtr& action) { runAIAction(action->id()); });
    runHost.cancelActiveTasks = weakly([this] { cancelActiveTasks(); });
    // Comes last because it takes delivery_, which must already be set: a null share would leave
    // the runner with nowhere to hand its results.
    runner_ = std::make_unique<ActionRunner>(
        ActionRunner::Ports{c_.settings, delivery_, c_.toast, c_.inlineResults, c_.runs.deliveryPreference,
                            c_.runs.displayIcon, c_.runs.launcher, c_.runs.usage},
        std::move(runHost));
}

void PopupWindowController::runAction(const core::ActionPtr& action, const core::ActionContext& context,
                                      bool isSecondaryClick) {
    runner_->runAction(action, context, isSecondaryClick);
}

void PopupWindowController::showToast(const core::StatusFeedback& feedback, std::optional<core::Point> at) {
    delivery_->showToast(feedback, at);
}

void PopupWindowController::deliverReportedResult(const core::ActionResult& result) {
    // A result the bar held already: delivered for the action it announced last.
    const auto& pending = showing_.pendingAction;
    // Everything is gathered into this local context before the popup may close, because hide()
    // tears down the showing these values come from.
    PopupDeliveryContext context;
    context.clickIntent = showing_.clickIntent;
    context.delivery = pending.delivery;
    context.actionTitle = pending.title;
    context.actionIcon = pending.icon;
    // Falls back to the front application when none was captured for this showing.
    context.application = showing_.previousFrontmostApp ? showing_.previousFrontmostApp : c_.focus->frontmost();
    // A preference is kept per action id, so it is looked up just when an announced action
    // supplied one; otherwise the override stays unset.
    if (pending.id && c_.runs.deliveryPreference) context.userOverride = c_.runs.deliveryPreference(*pending.id);
    context.recommendedResult = pending.recommendedResult;
    context.outputKind = pending.outputKind;
    if (showing_.context) {
        context.selection = showing_.context->selection;
        context.policy = showing_.context->selection.appPolicy;
    }
    // An announcement serves one result. Clearing it keeps a later, unannounced result from being
    // delivered under this action's title and preferences. The reference pending sees the emptied
    // value from here on, so read it above this line.
    showing_.pendingAction = {};
    // The popup closes before the result is handled, so a card or bar that the delivery opens is
    // not closed again by this same call.
    if (PopupResultDelivery::shouldDismiss(result, context)) closeFor("a result");
    delivery_->handleActionResult(result, context, result.containsToast());
}

void PopupWindowController::endLoadingTask(const std::string& loadingID) {
    // An absent id also differs from any string, so ending a run twice, or with nothing tracked,
    // does nothing.
    if (showing_.tasks.loadingID != loadingID) return;  // superseded: the newer run's tracking stays
    // The token is released without being cancelled, since the run has ended by itself. Token and
    // id are cleared together to keep them a pair.
    showing_.tasks.loading.reset();
    showing_.tasks.loadingID.reset();
}

}  // namespace app
