#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "Core/Actions/ActionVisibility.hpp"
#include "Core/Actions/PasteRequiringAction.hpp"
#include "Core/Actions/SubActionResolver.hpp"
#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/UUID.hpp"
#include "QuorinAction/UI/Popup/Model/PanelClickableRegion.hpp"
#include "QuorinAction/UI/Popup/Model/PopupGesturePolicy.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPositioner.hpp"
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"

namespace app {

namespace {

using K = core::SettingKeys;

constexpr double estimatedBarWidth = 320;
constexpr double estimatedHeight = 50;

std::string_view modeName(PopupMode mode) {
    switch (mode) {
        case PopupMode::actions: return "actions";
        case PopupMode::search: return "search";
        case PopupMode::content: return "content";
    }
    return "actions";
}

}  // namespace

template <typename Body>
auto PopupWindowController::weakly(Body body) const {
    return [alive = std::weak_ptr<char>(alive_), body = std::move(body)](auto&&... args) {
        if (alive.lock()) body(std::forward<decltype(args)>(args)...);
    };
}

PopupWindowController::PopupWindowController(Collaborators collaborators)
    : c_(std::move(collaborators)), sessionBase_(core::makeUUID()), aiSessionID_(nextSessionID()) {
    core::MainQueue::assertMainThread("PopupWindowController");
    makeRunner();
    callbacks_ = std::make_shared<const PopupBarCallbacks>(makeCallbacks());
    if (c_.subBar) {
        c_.subBar->setOnDismiss(weakly([this] {
            modeStore_.isSubBarActive.set(false);
            modeStore_.activeSubGroupID.set(std::nullopt);
        }));
    }
    if (c_.monitors) {
        // Input runs on every pointer move: it only asks whether the controller is gone (a load)
        // rather than locking it, as the others do; both run on the main thread alone.
        c_.monitors->setHandlers({[this, alive = std::weak_ptr<char>(alive_)](const PopupInputEvent& event) {
                                      if (!alive.expired()) handleInputEvent(event);
                                  },
                                  weakly([this](bool ownProcess) { workspaceDidActivateWindow(ownProcess); }),
                                  weakly([this] { workspaceDesktopDidChange(); }),
                                  weakly([this](bool tracking) {
                                      if (tracking) {
                                          menuDidBeginTracking();
                                      } else {
                                          menuDidEndTracking();
                                      }
                                  })});
    }
    cancellables_.push_back(modeStore_.isSubBarActive.subscribe(weakly([this](bool) {
        if (panel_ && modeStore_.mode.get() == PopupMode::actions) {
            panel_->setPinBottomEdgeOnResize(modeStore_.searchResultsAbove.get());
        }
    })));
    makeCardAndAIRuns();
}

void PopupWindowController::makeCardAndAIRuns() {
    // Both are owned here and reach the controller's state through references to its members.
    resultCard_ = std::make_unique<ResultCardController>(ResultCardController::Host{
        .settings = c_.settings,
        .clock = c_.clock,
        .store = modeStore_,
        .sessionID = aiSessionID_,
        .actionContext = currentActionContext_,
        .hasUserMovedCard = hasUserMovedCard_,
        .activeStreamingTask = activeStreamingTask_,
        .panel = [this] { return panel_.get(); },
        .screens = c_.screens,
        .screenBounds = [this] { return screenBounds(); },
        .fittingSize = [this] { return c_.barView->fittingSize(); },
        .pointerLocation =
            [this] { return c_.pointerLocation ? c_.pointerLocation() : rect::center(lastPopupFrame_.value_or(core::Rect{})); },
        .enterKeyMode = [this] { enterKeyMode(); },
        .exitKeyMode = [this] { exitKeyMode(); },
        .setPaletteRowsActive = [this](bool active) { c_.paletteRows->setActive(active); },
        .hideToast =
            [this] {
                if (c_.aiToast) {
                    c_.aiToast->hide();
                } else if (c_.toast) {
                    c_.toast->hide();
                }
            },
        .reactivatePrevious =
            [this] {
                if (previousFrontmostApp_ && c_.focus->isOwnApplicationActive()) c_.focus->reactivate(*previousFrontmostApp_);
            },
        .hidePopup = [this] { hide(); },
        .focusCardField = [this] { return c_.focusCardField && c_.focusCardField(); },
        .delivery = c_.cardDelivery,
        .appearance = c_.appearance,
    });
    aiRuns_ = std::make_unique<AIRunController>(AIRunController::Host{
        .ai = [this]() -> AIServiceManager& { return aiService(); },
        .store = modeStore_,
        .sessionID = aiSessionID_,
        .actionContext = currentActionContext_,
        .activeStreamingTask = activeStreamingTask_,
        .card = *resultCard_,
        .panel = [this] { return panel_.get(); },
        .lastPopupFrame = [this] { return lastPopupFrame_; },
        .hidePopup = [this] { hide(); },
        .reshow =
            [this](const core::SelectionContext& context, std::optional<bool> paste, const std::string& session,
                   std::optional<core::CancellationToken> task) {
                show(context, paste, session, std::move(task), PopupMode::actions);
            },
        .cancelActiveTasks = [this] { cancelActiveTasks(); },
        .toast = c_.aiToast,
        .recordUsage = c_.recordUsage,
        .launcher = c_.aiWorkers,
    });
}

PopupWindowController::~PopupWindowController() = default;

// Queries

std::optional<std::string> PopupWindowController::sourceAppBundleID() const {
    if (!currentActionContext_) return std::nullopt;
    return currentActionContext_->selection.sourceApp.bundleIdentifier;
}

bool PopupWindowController::isCardModal() const {
    return modeStore_.mode.get() == PopupMode::content && hasUserMovedCard_;
}

std::optional<std::filesystem::path> PopupWindowController::presentedFile() const {
    const auto& card = modeStore_.resultCard.get();
    if (!card || !card->file) return std::nullopt;
    return card->file->url();
}

bool PopupWindowController::isVisible() const {
    return (panel_ && panel_->isVisible()) || currentActionContext_.has_value();
}

void PopupWindowController::toggleMode() {
    if (panel_ && isVisible()) hide();
}

bool PopupWindowController::runPaletteRow(int row) {
    if (modeStore_.mode.get() != PopupMode::search || !panel_ || !c_.paletteRowRunner) return false;
    return c_.paletteRowRunner->runPaletteRow(row);
}

void PopupWindowController::runBoundAction(const core::ActionPtr& action, const core::ActionContext& context,
                                           std::optional<bool> pasteAvailable) {
    runner_->runBoundAction(action, context, pasteAvailable);
}

std::optional<PopupControlling::PasteProbe> PopupWindowController::preparePasteProbe(
    const gleaner::RunningApplication& app, const core::AppPolicyContext& policy) {
    if (!c_.pasteProbe) return std::nullopt;
    return c_.pasteProbe->prepare(app, policy);
}

void PopupWindowController::captureFrontmostAppIfNeeded() {
    if (previousFrontmostApp_) return;  // the first capture of a showing wins
    if (auto front = c_.focus->frontmost()) previousFrontmostApp_ = std::move(front);
}

// Showing

void PopupWindowController::show(const core::SelectionContext& context, std::optional<bool> pasteAvailable) {
    show(context, pasteAvailable, std::nullopt, std::nullopt, PopupMode::actions);
}

void PopupWindowController::show(const core::SelectionContext& context, std::optional<bool> pasteAvailable,
                                 PopupMode initialMode) {
    show(context, pasteAvailable, std::nullopt, std::nullopt, initialMode);
}

void PopupWindowController::show(const core::SelectionContext& context, std::optional<bool> pasteAvailable,
                                 const std::optional<std::string>& preservedSessionID,
                                 std::optional<core::CancellationToken> streamingTask, PopupMode initialMode) {
    core::MainQueue::assertMainThread("PopupWindowController");
    // A toast kept visible goes with the next showing.
    if (c_.toast) {
        if (const auto feedback = c_.toast->currentFeedback(); feedback && feedback->keepVisible) c_.toast->hide();
    }
    // Session: a new one ends the old one's work first, so nothing of it reaches this bar.
    if (!preservedSessionID) {
        if (activeStreamingTask_) activeStreamingTask_->cancel();
        activeStreamingTask_.reset();
        if (activeLoadingTask_) activeLoadingTask_->cancel();
        activeLoadingTask_.reset();
        if (c_.inlineResults) c_.inlineResults->cancelSession(aiSessionID_);
        aiSessionID_ = nextSessionID();
    } else {
        aiSessionID_ = *preservedSessionID;
        activeStreamingTask_ = std::move(streamingTask);
    }

    // Context and actions
    isMenuTracking_ = false;
    sessionShowTime_ = c_.clock->steadyNow();
    captureFrontmostAppIfNeeded();
    // One copy of the selection, made in place: the showing's selection is this context's.
    currentActionContext_.emplace(core::ActionContext{.selection = context});
    // The bar's and the palette's lists test their actions against this one prepared text, and
    // the showing's runs share it, rather than each list preparing a copy of the context.
    core::ActionVisibility::prepare(*currentActionContext_);
    const auto& actionContext = *currentActionContext_;
    auto barActions = c_.actions->resolveActions(actionContext);

    // Panel and store, first pass
    if (!panel_) {
        panel_ = c_.makePanel();
        panel_->setOnResignKey(weakly([this] { panelDidResignKey(); }));
    }
    panel_->setPinBottomEdgeOnResize(false);
    panel_->setReleasesBottomPinAfterGrowth(false);
    panel_->setHorizontalAnchor(PopupHorizontalAnchor::none);
    modeStore_.resultCardSize.set(std::nullopt);
    modeStore_.isSurfaceUserSized.set(false);
    preSearchFrame_.reset();
    openedDirectlyInSearch_ = initialMode == PopupMode::search;

    const auto alignment = core::fromRaw<core::PopupBarAlignment>(c_.settings.get(K::popupAlignment()))
                               .value_or(core::PopupBarAlignment::left);
    const auto vertical = core::fromRaw<core::PopupVerticalPosition>(c_.settings.get(K::popupVerticalPosition()))
                              .value_or(core::PopupVerticalPosition::automatic);
    // The screen is chosen natively from the release point and kept by the panel; the rest of
    // the arithmetic stays in its logical frame (the 800 x 600 stand-in without screens).
    const bool inSearch = initialMode == PopupMode::search;
    const core::Size estimate{inSearch ? PopupMetrics::searchPanelWidth : estimatedBarWidth, estimatedHeight};
    const auto estimated =
        PopupPositioner::calculateFrame(context, estimate, c_.screens->screenSpace(), alignment, vertical);
    const auto& visible = estimated.workArea;
    panel_->setScreen(estimated.screen, estimated.screen ? std::optional(visible) : std::nullopt);
    panel_->setHeightCap(inSearch ? visible.size.height : PopupMetrics::popupMaxHeight);
    cardAbove_ = PopupPositioner::opensContentAbove(estimated.frame, visible);

    modeStore_.mode.set(initialMode);
    c_.paletteRows->setActive(inSearch);
    modeStore_.searchResultsAbove.set(cardAbove_);
    modeStore_.subBarAbove.set(PopupPositioner::isPlacedAbove(estimated.frame, estimated.releasePoint));
    modeStore_.canPaste.set(pasteAvailable);

    // Actions of this showing: only a definite "cannot paste" removes the paste actions.
    if (pasteAvailable == false) {
        std::erase_if(barActions, [](const core::ActionPtr& action) {
            return dynamic_cast<const core::PasteRequiringAction*>(action.get()) != nullptr;
        });
    }
    currentActions_ = std::move(barActions);
    modeStore_.inlineResults.set({});
    auto catalogue = c_.actions->searchCatalog(actionContext);
    startInlineResults(*currentActions_, catalogue);

    // The bar view, in the desktop's light or dark look
    resultCard_->syncPanelAppearance(*panel_);
    PopupShowing showing{*currentActions_, actionContext, cardAbove_, aiSessionID_, callbacks_};
    c_.barView->bind(*panel_, modeStore_, showing);
    const auto measured = sanitizedPopupSize(c_.barView->fittingSize());

    // Placement, second pass, on the screens looked up afresh
    const auto measuredPlacement =
        PopupPositioner::calculateFrame(context, measured, c_.screens->screenSpace(), alignment, vertical);
    panel_->setScreen(measuredPlacement.screen,
                      measuredPlacement.screen ? std::optional(measuredPlacement.workArea) : std::nullopt);
    panel_->setFrame(measuredPlacement.frame, true);
    const auto placed = panel_->frame();
    cardAbove_ = PopupPositioner::opensContentAbove(placed, measuredPlacement.workArea);
    modeStore_.searchResultsAbove.set(cardAbove_);
    modeStore_.subBarAbove.set(PopupPositioner::isPlacedAbove(placed, measuredPlacement.releasePoint));
    barAboveReleasePoint_ = modeStore_.subBarAbove.get();
    lastPopupFrame_ = placed;
    panel_->setHorizontalAnchor(PopupHorizontalAnchor::center);
    panel_->setPinBottomEdgeOnResize(inSearch ? false : cardAbove_);
    if (c_.presentation.ordersPanelsFront) panel_->orderFrontWithoutActivation();
    if (c_.monitors) c_.monitors->setup();

    core::Log::presentation().info("Popup showing {} for {} (process {}, window {}): {} action(s) on the bar, {} mode",
                                   core::pub(aiSessionID_),
                                   core::pub(context.sourceApp.bundleIdentifier.value_or("an unknown application")),
                                   core::pub(context.sourceProcessIdentifier), core::pub(context.sourceWindow),
                                   core::pub(currentActions_->size()), core::pub(modeName(initialMode)));

    if (inSearch) {
        enterKeyMode();
        postFocusSearchField();
        scheduleKeepPanelOnScreen();
    }
    if (c_.prewarmPaletteIndex) {
        // The turn after the bar was put on screen and painted, so the show never waits for it.
        core::MainQueue::post(weakly([this, session = aiSessionID_, catalogue = std::move(catalogue)] {
            if (session == aiSessionID_ && c_.prewarmPaletteIndex) c_.prewarmPaletteIndex(catalogue);
        }));
    }
}

void PopupWindowController::startInlineResults(const core::ActionList& barActions, const core::ActionList& catalogue) {
    if (!c_.inlineResults || !currentActionContext_) return;
    // The bar's inline actions, then the palette's others: an action on both is evaluated once.
    // Only inline actions are listed, so the list stays short however large the catalogue.
    core::ActionList list;
    std::vector<std::string> ids;
    const auto add = [&](const core::ActionPtr& action) {
        auto id = action->id();
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) return;
        ids.push_back(std::move(id));
        list.push_back(action);
    };
    // The catalogue shares the bar's action objects: those come back with the bar's ids.
    barInline_.visitInline(barActions, add);
    catalogueInline_.visitInline(catalogue, add);
    if (list.empty()) return;
    const auto hash = InlineResultEvaluating::textHash(currentActionContext_->selection.text);
    const auto present = [](const std::optional<std::string>& text) { return text && !text->empty(); };
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& action = list[i];
        const auto& id = ids[i];
        if (auto prewarmed = c_.inlineResults->prewarmedResult(*action, hash); present(prewarmed)) {
            modeStore_.setInlineResult(id, *prewarmed);
        } else if (auto now = c_.inlineResults->evaluateSynchronous(*action, *currentActionContext_); present(now)) {
            modeStore_.setInlineResult(id, *now);
        } else {
            const auto session = aiSessionID_;
            c_.inlineResults->startEvaluation(
                action, *currentActionContext_, session, PopupMetrics::inlineEvaluationTimeout,
                weakly([this, id, session](const std::optional<std::string>& result) {
                    if (!result || session != aiSessionID_) return;  // late or failed: dropped
                    modeStore_.setInlineResult(id, *result);
                }));
        }
    }
}

PopupBarCallbacks PopupWindowController::makeCallbacks() {
    PopupBarCallbacks callbacks;
    callbacks.registerStreamingTask =
        weakly([this](std::optional<core::CancellationToken> task) { registerStreamingTask(std::move(task)); });
    callbacks.onEnterSearch = weakly([this](std::optional<core::Rect> frame) { enterSearch(std::nullopt, frame); });
    callbacks.onExitSearch = weakly([this] { exitSearch(); });
    callbacks.onDismissContent = weakly([this] { hide(); });
    callbacks.onPinCard = weakly([this] { pinCard(); });
    callbacks.onAIStateChange =
        weakly([this](bool processing, const std::string& session) { setAIProcessing(processing, session); });
    callbacks.onHoveredActionChanged = weakly([this](const core::ActionPtr& action) { updateHoveredAction(action); });
    callbacks.onEnteredScopedSearch = weakly(
        [this](const core::ActionPtr& group, std::optional<core::Rect> frame) { enterScopedSearch(group, frame); });
    callbacks.onPaginationAnchor = weakly([this](PopupHorizontalAnchor anchor) {
        if (panel_) panel_->setHorizontalAnchor(anchor);
    });
    // The usage store that records this comes with the action runner.
    callbacks.onActionPerformed = weakly([](const std::string&) {});
    callbacks.onWillPerformAction =
        weakly([this](const core::ActionPtr& action, ClickIntent intent) { willPerformAction(action, intent); });
    callbacks.onRunAction = weakly([this](const core::ActionPtr& action, ClickIntent intent) {
        if (currentActionContext_) runAction(action, *currentActionContext_, intent == ClickIntent::secondary);
    });
    callbacks.onRunLoadingAction = weakly([this](const core::ActionPtr& action, ClickIntent intent) {
        if (currentActionContext_) runner_->runLoadingAction(action, *currentActionContext_, intent == ClickIntent::secondary);
    });
    callbacks.onResult = weakly([this](const core::ActionResult& result) { deliverReportedResult(result); });
    callbacks.onClickIntent = [alive = std::weak_ptr<char>(alive_), this] {
        return alive.lock() ? pendingClickIntent_ : ClickIntent::primary;
    };
    callbacks.onHideTooltip = weakly([this] {
        if (c_.tooltip) c_.tooltip->hide();
    });
    callbacks.onSubBarDwell = weakly([this](const core::ActionPtr& group, int index, const core::Rect& frame) {
        handleSubBarDwell(group, index, frame);
    });
    callbacks.onSubBarToggle = weakly([this](const core::ActionPtr& group, int index, const core::Rect& frame) {
        handleSubBarToggle(group, index, frame);
    });
    callbacks.onCancelSubBarDwell = weakly([this] { handleCancelSubBarDwell(); });
    callbacks.onShowTooltip = weakly([this](const std::string& text, const core::Rect& frame, const std::string& theme,
                                            bool isDark) { presentTooltip(text, frame, theme, isDark); });
    // The result card and AI runs
    callbacks.onExitContent = weakly([this] { exitContent(); });
    callbacks.onCardDrag = weakly([this](ResultCardDragPhase phase, core::Point at) {
        if (phase == ResultCardDragPhase::began) dragPress_ = at;
        resultCard_->handleCardDrag(phase, at);
    });
    callbacks.onResize = weakly([this](PopupResizeEdge edge, ResultCardDragPhase phase, core::Point at) {
        if (phase == ResultCardDragPhase::began) dragPress_ = at;
        resultCard_->handleResize(edge, phase, at);
    });
    callbacks.onCardEffect = weakly([this](const core::ActionResult& result) { resultCard_->performCardEffect(result); });
    callbacks.onFollowUp = weakly([this](const std::string& instruction) { aiRuns_->runFollowUp(instruction); });
    callbacks.onCancelFollowUp = weakly([this] { aiRuns_->cancelFollowUp(); });
    callbacks.onRunAI = weakly([this](const std::string& actionID) { runAIAction(actionID); });
    callbacks.onCardSizeChanged = weakly([this] {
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

AIServiceManager& PopupWindowController::aiService() const {
    return c_.aiService ? *c_.aiService : AIServiceManager::shared();
}

void PopupWindowController::runAIAction(const std::string& actionID) {
    auto& ai = aiService();
    const auto preset = ai.presetForActionID(actionID);
    if (!preset) {
        core::Log::presentation().notice("No AI preset for action {}", core::pub(actionID));
        return;
    }
    runAIPreset(ai.promptForPreset(*preset), preset->title);
}

void PopupWindowController::registerStreamingTask(std::optional<core::CancellationToken> task) {
    activeStreamingTask_ = std::move(task);  // the earlier one is dropped, not cancelled
}

void PopupWindowController::registerLoadingTask(core::CancellationToken task, std::string loadingID) {
    if (activeLoadingTask_) activeLoadingTask_->cancel();
    activeLoadingTask_ = std::move(task);
    activeLoadingID_ = std::move(loadingID);
}

void PopupWindowController::setAIProcessing(bool processing, const std::string& sessionID) {
    if (sessionID == aiSessionID_) modeStore_.isProcessingAI.set(processing);
}

void PopupWindowController::willPerformAction(const core::ActionPtr& action, ClickIntent) {
    if (!action) return;
    const auto chrome = action->chrome();
    pendingDelivery_ = action->delivery();
    pendingActionTitle_ = action->title();
    pendingActionIcon_ = action->icon();
    pendingActionID_ = action->id();
    pendingActionRecommendedResult_ = chrome.recommendedResult();
    pendingActionOutputKind_ = chrome.outputKind();
}

void PopupWindowController::pinCard() {
    const bool pinned = !modeStore_.isCardPinned.get();
    modeStore_.isCardPinned.set(pinned);
    hasUserMovedCard_ = pinned;
}

// Hiding

void PopupWindowController::dismiss(std::string_view why) {
    if (currentActionContext_) core::Log::presentation().info("Popup {} dismissed: {}", core::pub(aiSessionID_), core::pub(why));
    hide();
}

void PopupWindowController::hide() {
    core::MainQueue::assertMainThread("PopupWindowController");
    if (currentActionContext_) core::Log::presentation().info("Popup {} hidden", core::pub(aiSessionID_));
    // 1-2: the tasks stop before the session id changes, so nothing they report can match it.
    if (activeStreamingTask_) activeStreamingTask_->cancel();
    activeStreamingTask_.reset();
    if (activeLoadingTask_) activeLoadingTask_->cancel();
    activeLoadingTask_.reset();
    activeLoadingID_.reset();
    if (c_.inlineResults) c_.inlineResults->endSession(aiSessionID_);
    aiSessionID_ = nextSessionID();
    // 4: an ordinary toast stays readable until its own timer ends.
    if (c_.toast) {
        const auto feedback = c_.toast->currentFeedback();
        if ((feedback && feedback->keepVisible) || c_.toast->isLoading()) c_.toast->hide();
    }
    // 5-7
    if (c_.subBar) c_.subBar->hide();
    if (c_.tooltip) c_.tooltip->hide();
    currentActions_.reset();
    modeStore_.resultCard.set(std::nullopt);
    modeStore_.resultCardSize.set(std::nullopt);
    modeStore_.isSurfaceUserSized.set(false);
    modeStore_.canPaste.set(std::nullopt);
    modeStore_.inlineResults.set({});
    // 8
    pendingClickIntent_ = ClickIntent::primary;
    forgetPendingAction();
    accumulatedScrollDelta_ = 0;
    isRightClickInProgress_ = false;
    // 9-11
    modeStore_.isProcessingAI.set(false);
    modeStore_.mode.set(PopupMode::actions);
    c_.paletteRows->setActive(false);
    modeStore_.isSubBarActive.set(false);
    modeStore_.activeSubGroupID.set(std::nullopt);
    modeStore_.scope.set(std::nullopt);
    // 12-13
    if (panel_) {
        panel_->setPinBottomEdgeOnResize(false);
        panel_->setReleasesBottomPinAfterGrowth(false);
        panel_->setHorizontalAnchor(PopupHorizontalAnchor::none);
        panel_->setHeightCap(PopupMetrics::popupMaxHeight);
        panel_->endUserDrag();
    }
    hasUserMovedCard_ = false;
    dragPress_.reset();
    modeStore_.isCardPinned.set(false);
    preSearchFrame_.reset();
    openedDirectlyInSearch_ = false;
    sessionShowTime_ = {};
    // 14-15: focus goes back only when the popup had it, so hiding never raises another window.
    if (panel_) {
        panel_->setIgnoresMouseEvents(false);
        exitKeyMode();
    }
    handingKeyboardBack_ = false;
    if (previousFrontmostApp_ && c_.focus->isOwnApplicationActive()) c_.focus->reactivate(*previousFrontmostApp_);
    previousFrontmostApp_.reset();
    // 16-18
    if (panel_) panel_->orderOut();
    if (c_.monitors) c_.monitors->remove();
    currentActionContext_.reset();
    hoveredAction_.reset();
    isMenuTracking_ = false;
    if (c_.monitors) c_.monitors->clearHoverLocations();
    resultCard_->reset();
}

void PopupWindowController::cancelActiveTasks() {
    if (activeLoadingTask_ || activeStreamingTask_) {
        core::Log::presentation().info("Cancelling active in-flight task(s) via loading toast");
    }
    if (activeLoadingTask_) activeLoadingTask_->cancel();
    activeLoadingTask_.reset();
    activeLoadingID_.reset();
    if (activeStreamingTask_) activeStreamingTask_->cancel();
    activeStreamingTask_.reset();
    modeStore_.isProcessingAI.set(false);
    if (c_.toast) c_.toast->hide();
}

// Search mode

void PopupWindowController::enterSearch(std::optional<SearchScope> scope, std::optional<core::Rect> buttonLocalFrame) {
    if (!panel_ || !isVisible()) return;
    pendingClickIntent_ = ClickIntent::primary;
    if (!preSearchFrame_) preSearchFrame_ = panel_->frame();  // the bar's frame, on the first entry
    if (c_.subBar) c_.subBar->hide();
    modeStore_.isSubBarActive.set(false);
    modeStore_.activeSubGroupID.set(std::nullopt);
    const bool wasSearching = modeStore_.mode.get() == PopupMode::search;
    if (!wasSearching || scope) modeStore_.scope.set(std::move(scope));
    if (!wasSearching) {
        modeStore_.isSurfaceUserSized.set(false);
        panel_->setHeightCap(screenBounds().size.height);
        const bool above = modeStore_.searchResultsAbove.get();
        panel_->setPinBottomEdgeOnResize(above);
        panel_->setReleasesBottomPinAfterGrowth(above);
    }
    if (!wasSearching) core::Log::presentation().info("Popup {}: search entered", core::pub(aiSessionID_));
    modeStore_.mode.set(PopupMode::search);
    c_.paletteRows->setActive(true);
    if (buttonLocalFrame) {
        panel_->setHorizontalAnchor(PopupHorizontalAnchor::none);
        const auto base = *preSearchFrame_;
        const double buttonMidX = base.origin.x + buttonLocalFrame->origin.x + buttonLocalFrame->size.width / 2;
        const double width = PopupMetrics::searchPanelWidth;
        const double midX = PopupPositioner::searchPaletteMidX(buttonMidX, width, base.origin.x + base.size.width,
                                                              screenBounds());
        const auto current = panel_->frame();
        panel_->setFrame({{midX - width / 2, current.origin.y}, {width, current.size.height}}, false);
    }
    panel_->setHorizontalAnchor(PopupHorizontalAnchor::center);
    enterKeyMode();
    postFocusSearchField();
    scheduleKeepPanelOnScreen();
}

void PopupWindowController::enterScopedSearch(const core::ActionPtr& group, std::optional<core::Rect> buttonLocalFrame) {
    if (!currentActionContext_ || !group) return;
    const auto catalogue = c_.actions->searchCatalog(*currentActionContext_);
    enterSearch(SearchScope{group, core::SubActionResolver().subActions(*group, catalogue)}, buttonLocalFrame);
}

void PopupWindowController::focusSearchField() {
    if (!panel_ || !isVisible() || modeStore_.mode.get() != PopupMode::search) return;
    c_.barView->focusSearchField();
}

void PopupWindowController::exitSearch() {
    if (modeStore_.mode.get() != PopupMode::search) return;
    if (openedDirectlyInSearch_) {
        hide();  // a palette opened by the hotkey has no bar to return to
        return;
    }
    modeStore_.scope.set(std::nullopt);
    modeStore_.mode.set(PopupMode::actions);
    c_.paletteRows->setActive(false);
    const bool above = modeStore_.searchResultsAbove.get();
    if (panel_) {
        panel_->setPinBottomEdgeOnResize(above);
        panel_->setReleasesBottomPinAfterGrowth(false);
    }
    if (preSearchFrame_ && panel_) {
        panel_->setHorizontalAnchor(PopupHorizontalAnchor::none);
        const auto stored = *preSearchFrame_;
        const auto current = panel_->frame();
        // With results above the bar keeps its old bottom edge, else the current one.
        const double y = above ? stored.origin.y + stored.size.height - current.size.height : current.origin.y;
        panel_->setFrame({{stored.origin.x, y}, {stored.size.width, current.size.height}}, false);
        panel_->setHorizontalAnchor(PopupHorizontalAnchor::center);
    }
    preSearchFrame_.reset();
    modeStore_.isSurfaceUserSized.set(false);
    if (panel_) {
        panel_->setHeightCap(PopupMetrics::popupMaxHeight);
        exitKeyMode();
    }
    // The remembered application stays: the bar still belongs to its selection.
    if (previousFrontmostApp_ && c_.focus->isOwnApplicationActive()) {
        handingKeyboardBack_ = true;
        c_.focus->reactivate(*previousFrontmostApp_);
    }
}

// Helpers

void PopupWindowController::enterKeyMode() {
    handingKeyboardBack_ = false;
    if (!panel_) return;
    captureFrontmostAppIfNeeded();
    panel_->setAllowsKey(true);
    if (c_.presentation.ordersPanelsFront) panel_->makeKeyAndOrderFront();
}

void PopupWindowController::exitKeyMode() {
    if (panel_) panel_->setAllowsKey(false);
}

void PopupWindowController::postFocusSearchField() {
    // One turn of the main queue, so the palette is installed before it takes focus; a showing
    // that ended meanwhile is left alone.
    core::MainQueue::post(weakly([this, session = aiSessionID_] {
        if (session == aiSessionID_) focusSearchField();
    }));
}

core::Rect PopupWindowController::screenBounds() const {
    if (panel_) {
        if (const auto frame = panel_->screenVisibleFrame()) return *frame;
    }
    const auto space = c_.screens->screenSpace();  // else the primary screen's, else the stand-in
    return space.workArea(space.empty() ? std::nullopt : std::optional<std::size_t>(0));
}

std::string PopupWindowController::nextSessionID() {
    // A random id drawn once, its last twelve digits counted on: unique for the process and
    // without a system call per showing.
    static constexpr char digits[] = "0123456789ABCDEF";
    auto id = sessionBase_;
    std::uint64_t tail = std::stoull(id.substr(id.size() - 12), nullptr, 16) + ++sessionCount_;
    for (std::size_t i = id.size(); i-- > id.size() - 12; tail >>= 4) id[i] = digits[tail & 0xF];
    return id;
}

core::Size PopupWindowController::sanitizedPopupSize(std::optional<core::Size> size) {
    if (!size) return {300, 54};
    return {std::max(size->width, 100.0), std::max(size->height, 30.0)};
}

// Dismissal, hover and the sub-bar

const PopupDismissalPolicy::Situation& PopupWindowController::pointerDistanceSituation() const {
    // Every field this sets is set on every call; the others keep their defaults.
    auto& s = distanceSituation_;
    s.mode = modeStore_.mode.get();
    s.isProcessingAI = modeStore_.isProcessingAI.get();
    s.isOnboardingVisible = isOnboardingVisible_;
    s.panelFrame.reset();
    s.visibleFrame = {};
    if (panel_) {
        const auto frame = panel_->frame();
        s.panelFrame = frame;
        if (const auto visible = panel_->screenVisibleFrame()) {
            s.visibleFrame = *visible;
        } else if (const auto space = c_.screens->screenSpace(); !space.empty()) {
            s.visibleFrame = space.workArea(0);
        } else {
            s.visibleFrame = frame;
        }
    }
    s.subBarShowing = false;
    s.subBarFrame.reset();
    if (c_.subBar && c_.subBar->isShowing()) {
        s.subBarShowing = true;
        s.subBarFrame = c_.subBar->panelFrame();
    }
    return s;
}

PopupDismissalPolicy::Situation PopupWindowController::dismissalSituation(core::Point pointer) const {
    auto s = pointerDistanceSituation();
    s.cardIsModal = isCardModal();
    if (panel_) s.panelIsKey = panel_->isKeyWindow();
    s.overPanel = isOverPanelContent(pointer);
    s.subBarActive = modeStore_.isSubBarActive.get();
    if (s.subBarShowing) s.overSubBar = c_.subBar->isOverContent(pointer);
    if (hoveredAction_) {
        s.hasHoveredAction = currentActionContext_.has_value();
        s.hoveredOpensScopedSearch =
            PopupGesturePolicy::of(*hoveredAction_).singleClick == PopupGesturePolicy::SingleClick::openSubActions ||
            hoveredAction_->chrome().launchesAI();
    }
    return s;
}

void PopupWindowController::handleInputEvent(const PopupInputEvent& event) {
    if (isMenuTracking_) return;  // a menu of ours is open: nothing dismisses meanwhile
    if (event.kind == PopupInputEvent::Kind::leftMouseDown && dragPress_) {
        // The input feed may report the press that began a drag of the card only once the card
        // has moved or shrunk away from it: that press is the card's own, never one outside.
        const bool ownPress = std::hypot(event.location.x - dragPress_->x, event.location.y - dragPress_->y) <= 2;
        dragPress_.reset();
        if (ownPress) return;
    }
    if (event.kind == PopupInputEvent::Kind::mouseMoved) {
        updatePopupHover(event.location);
        updateSubBarHover(event.location);
        // Motion hides only by distance, and never near the bar (where it nearly always is):
        // there the work area, the sub-bar and the rules' state are not gathered. The frame is
        // asked again, as the hover just published may have run the views.
        if (panel_ && PopupDismissalPolicy::isWithinLeastDismissalDistance(event.location, panel_->frame())) return;
    }
    PopupDismissalPolicy::State state{isMenuTracking_, isRightClickInProgress_, accumulatedScrollDelta_,
                                      pendingClickIntent_};
    // Motion can only hide by distance: the hover, click and key facts are not gathered for it.
    const bool moved = event.kind == PopupInputEvent::Kind::mouseMoved;
    // Two calls rather than one over a conditional, which would copy the motion's situation.
    const auto outcome = moved ? PopupDismissalPolicy::handle(event, pointerDistanceSituation(), state)
                               : PopupDismissalPolicy::handle(event, dismissalSituation(event.location), state);
    isRightClickInProgress_ = state.isRightClickInProgress;
    accumulatedScrollDelta_ = state.accumulatedScrollDelta;
    pendingClickIntent_ = state.pendingClickIntent;
    using Outcome = PopupDismissalPolicy::Outcome;
    switch (outcome) {
        case Outcome::none: break;
        case Outcome::hide: dismiss("input outside the popup"); break;
        case Outcome::closeSubBar: closeSubBar(); break;
        case Outcome::runSecondary: runSecondaryClick(hoveredAction_); break;
        case Outcome::enterScopedSearch: enterScopedSearch(hoveredAction_, std::nullopt); break;
    }
}

void PopupWindowController::appDidDeactivate() {
    if (std::exchange(handingKeyboardBack_, false)) return;
    if (!isVisible()) return;
    // The toolkit tells of a deactivation later than the window system tells the panel of its
    // keyboard. With the keyboard on its way to the panel (the card just shown), or in it now,
    // the deactivation reported is one of an earlier stretch of key mode (the palette gone).
    if (panel_ && (panel_->isAwaitingKeyboard() || panel_->holdsKeyboard())) return;
    const PopupDismissalPolicy::State state{isMenuTracking_, isRightClickInProgress_, accumulatedScrollDelta_,
                                            pendingClickIntent_};
    if (PopupDismissalPolicy::hidesOnDeactivation(dismissalSituation({}), state)) dismiss("the application lost the keyboard");
}

void PopupWindowController::panelDidResignKey() {
    if (isVisible() && PopupDismissalPolicy::hidesOnPanelResignKey(dismissalSituation({}))) {
        dismiss("the panel lost the keyboard");
    }
}

void PopupWindowController::workspaceDidActivateWindow(bool ownProcess) {
    if (!isVisible()) return;
    std::optional<double> shown;
    if (sessionShowTime_ != core::Clock::SteadyTimePoint{}) {
        shown = std::chrono::duration<double>(c_.clock->steadyNow() - sessionShowTime_).count();
    }
    const PopupDismissalPolicy::State state{isMenuTracking_, isRightClickInProgress_, accumulatedScrollDelta_,
                                            pendingClickIntent_};
    if (PopupDismissalPolicy::hidesOnActivation(ownProcess, shown, dismissalSituation({}), state)) {
        dismiss("another window became active");
    }
}

void PopupWindowController::workspaceDesktopDidChange() {
    if (isVisible()) dismiss("the desktop changed");  // even a moved or pinned card
}

bool PopupWindowController::isOverPanelContent(core::Point screenPoint) const {
    return panel_ && panel_->isVisible() && PanelClickableRegion::contains(panel_->frame(), screenPoint);
}

void PopupWindowController::updatePopupHover(const core::Point& screenPoint) {
    if (!c_.hoverState) return;
    if (!panel_ || !panel_->isVisible() || !rect::contains(panel_->frame(), screenPoint)) {
        c_.hoverState->setLocation(std::nullopt);
        return;
    }
    // The margin is published too: no button lies there, so nothing is hovered.
    c_.hoverState->setLocation(panel_->screenToContent(screenPoint));
}

core::Rect PopupWindowController::convertHoverFrameToScreen(const core::Rect& localFrame) const {
    if (!panel_) return {};
    return {panel_->contentToScreen(localFrame.origin), localFrame.size};
}

void PopupWindowController::presentTooltip(const std::string& text, const core::Rect& localFrame,
                                           const std::string& effectiveTheme, bool isDark) {
    if (!c_.tooltip || !panel_ || !panel_->isVisible()) return;
    const auto screenFrame = convertHoverFrameToScreen(localFrame);
    if (rect::isEmpty(screenFrame)) return;
    std::vector<core::Rect> avoid;
    if (c_.subBar && c_.subBar->isShowing()) avoid.push_back(c_.subBar->panelFrame());
    c_.tooltip->show({text, screenFrame, std::move(avoid), std::nullopt, effectiveTheme, isDark,
                      panel_->frame().size.width - 32});
}

void PopupWindowController::handleSubBarDwell(const core::ActionPtr& group, int index, const core::Rect& frame) {
    if (!c_.subBar) return;
    c_.subBar->startDwell(weakly([this, group, index, frame] { showSubBar(group, index, frame, false); }));
}

void PopupWindowController::handleSubBarToggle(const core::ActionPtr& group, int index, const core::Rect& frame) {
    if (!c_.subBar || !group) return;
    const auto open = c_.subBar->activeState();
    if (c_.subBar->isShowing() && open && open->groupID == group->id()) {
        closeSubBar();
        return;
    }
    showSubBar(group, index, frame, false);
}

void PopupWindowController::handleCancelSubBarDwell() {
    if (!c_.subBar) return;
    const auto open = c_.subBar->activeState();
    const auto index = hoveredActionIndex();
    if (open && index && std::abs(*index - open->parentIndex) <= 1) {
        // The group's own button or its neighbour: the sub-bar stays.
        c_.subBar->cancelDwell(false);
        c_.subBar->cancelGrace();
        return;
    }
    c_.subBar->cancelDwell(true);
}

void PopupWindowController::updateSubBarHover(const core::Point& screenPoint) {
    if (!c_.subBar) return;
    if (!c_.subBar->updateHoverLocation(screenPoint)) return;
    const auto open = c_.subBar->activeState();
    if (open && open->isPinned) return;
    const double slop = 4;
    const bool nearSubBar = rect::contains(rect::grown(c_.subBar->panelFrame(), slop, slop), screenPoint);
    const bool overBar = isOverPanelContent(screenPoint);
    bool onGroupOrNeighbour = false;
    if (open && hoveredAction_) {
        const auto index = hoveredActionIndex();
        onGroupOrNeighbour =
            hoveredAction_->id() == open->groupID || (index && std::abs(*index - open->parentIndex) <= 1);
    }
    if (nearSubBar || (overBar && onGroupOrNeighbour)) {
        c_.subBar->cancelGrace();
    } else if (overBar) {
        c_.subBar->hide();  // another button or empty bar: at once
    } else {
        c_.subBar->startGrace();
    }
}

void PopupWindowController::showSubBar(const core::ActionPtr& group, int index, const core::Rect& frame,
                                       bool isPinned) {
    if (!c_.subBar || !currentActionContext_ || !group) return;
    const auto catalogue = currentActions_ ? *currentActions_ : c_.actions->resolveActions(*currentActionContext_);
    auto members = core::SubActionResolver().subActions(*group, catalogue);
    if (members.empty()) {
        closeSubBar();
        return;
    }
    const auto screenFrame = convertHoverFrameToScreen(frame);
    modeStore_.isSubBarActive.set(true);
    modeStore_.activeSubGroupID.set(group->id());

    const bool systemIsDark = c_.systemIsDark && c_.systemIsDark();
    const auto storedTheme = c_.settings.get(K::popupTheme());
    const auto appearance = c_.settings.get(K::popupThemeColor());
    SubBarShowRequest request;
    request.group = group;
    request.parentIndex = index;
    request.subActions = std::move(members);
    request.parentButtonScreenFrame = screenFrame;
    if (panel_) request.mainBarScreenFrame = panel_->frame();
    request.isPinned = isPinned;
    request.searchResultsAbove = modeStore_.searchResultsAbove.get();
    if (panel_ && currentActionContext_) request.mainBarAbove = barAboveReleasePoint_;
    request.effectiveTheme = PopupThemeModel::effectiveTheme(storedTheme, appearance, systemIsDark);
    request.isDark = PopupThemeModel::effectiveScheme(appearance, systemIsDark) == PopupColorScheme::dark;
    request.scale = PopupMetrics::scaleMultiplier(static_cast<int>(c_.settings.get(K::popupScale())));
    request.context = *currentActionContext_;
    request.modeStore = &modeStore_;
    request.callbacks = makeSubBarCallbacks();
    modeStore_.subBarAbove.set(c_.subBar->show(request));
}

void PopupWindowController::closeSubBar() {
    if (c_.subBar) c_.subBar->hide();
    modeStore_.isSubBarActive.set(false);
    modeStore_.activeSubGroupID.set(std::nullopt);
}

std::optional<int> PopupWindowController::hoveredActionIndex() const {
    if (!hoveredAction_ || !currentActions_) return std::nullopt;
    const auto id = hoveredAction_->id();
    for (std::size_t i = 0; i < currentActions_->size(); ++i) {
        if ((*currentActions_)[i]->id() == id) return static_cast<int>(i);
    }
    return std::nullopt;
}

SubBarCallbacks PopupWindowController::makeSubBarCallbacks() {
    SubBarCallbacks callbacks;
    // The sub-bar closes first, then the run goes through the one runner.
    callbacks.onResult = weakly([this](const core::ActionResult& result) {
        closeSubBar();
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
        if (!aiService().presetForActionID(id)) return;
        closeSubBar();
        runAIAction(id);
    });
    callbacks.onRunLoadingAction = weakly([this](const core::ActionPtr& action, ClickIntent intent) {
        if (!currentActionContext_ || !action) return;
        closeSubBar();
        runner_->runLoadingAction(action, *currentActionContext_, intent == ClickIntent::secondary);
    });
    callbacks.onRunAction = weakly([this](const core::ActionPtr& action, ClickIntent intent) {
        if (!currentActionContext_ || !action) return;
        closeSubBar();
        runner_->runAction(action, *currentActionContext_, intent == ClickIntent::secondary,
                           ActionRunner::Source::subBar);
    });
    callbacks.onWillPerformAction =
        weakly([this](const core::ActionPtr& action, ClickIntent intent) { willPerformAction(action, intent); });
    callbacks.onActionPerformed = weakly([](const std::string&) {});
    callbacks.onClickIntent = [alive = std::weak_ptr<char>(alive_), this] {
        return alive.lock() ? pendingClickIntent_ : ClickIntent::primary;
    };
    return callbacks;
}

void PopupWindowController::runSecondaryClick(const core::ActionPtr& action) {
    if (!action || !currentActionContext_) return;
    runner_->runAction(action, *currentActionContext_, true);
}

}  // namespace app

namespace app {

// Running actions

void PopupWindowController::forgetPendingAction() {
    pendingDelivery_.reset();
    pendingActionTitle_.reset();
    pendingActionIcon_.reset();
    pendingActionID_.reset();
    pendingActionRecommendedResult_.reset();
    pendingActionOutputKind_.reset();
}

void PopupWindowController::makeRunner() {
    PopupResultDelivery::Host host;
    host.canPaste = [this] { return modeStore_.canPaste.get(); };
    host.setCanPaste = weakly([this](std::optional<bool> value) { modeStore_.canPaste.set(value); });
    // Through the card's own entry point: it fits the panel and takes the keyboard.
    host.showResultCard = weakly([this](const ResultCardPayload& card) {
        resultCard_->showResultCard(card.text, card.isError, card.title, card.icon, card.isStreaming, aiSessionID_,
                                    card.original, card.original.has_value(), card.canFollowUp, card.file);
    });
    host.showForSelection = weakly([this](const core::SelectionContext& selection, std::optional<bool> paste) {
        show(selection, paste, std::nullopt, std::nullopt, PopupMode::actions);
    });
    host.toastAnchor = [this]() -> std::optional<core::Rect> {
        if (panel_) return panel_->frame();
        return lastPopupFrame_;
    };
    delivery_ = std::make_shared<PopupResultDelivery>(
        PopupResultDelivery::Ports{c_.settings, c_.clock, c_.runs.resultHandler, c_.toast, c_.pasteProbe,
                                   c_.runs.activeApplication, c_.runs.activeWindow, c_.runs.ownProcess,
                                   c_.runs.openConfiguration, c_.runs.launcher},
        std::move(host));

    ActionRunner::Host runHost;
    runHost.setClickIntent = weakly([this](ClickIntent intent) { pendingClickIntent_ = intent; });
    runHost.currentSelection = [this]() -> std::optional<core::SelectionContext> {
        if (!currentActionContext_) return std::nullopt;
        return currentActionContext_->selection;
    };
    runHost.targetApplication = [this]() -> std::optional<core::RunningApplication> {
        if (previousFrontmostApp_) return previousFrontmostApp_;
        return c_.focus->frontmost();  // never this application
    };
    runHost.sessionID = [this] { return aiSessionID_; };
    runHost.inlineResult = [this](const std::string& id) -> std::optional<std::string> {
        const auto& results = modeStore_.inlineResults.get();
        const auto found = results.find(id);
        return found == results.end() ? std::nullopt : std::optional(found->second);
    };
    runHost.isPanelVisible = [this] { return panel_ && panel_->isVisible(); };
    runHost.hide = weakly([this] { hide(); });
    runHost.show = weakly([this](const core::SelectionContext& selection, std::optional<bool> paste) {
        show(selection, paste, std::nullopt, std::nullopt, PopupMode::actions);
    });
    runHost.setCanPaste = weakly([this](std::optional<bool> value) { modeStore_.canPaste.set(value); });
    runHost.toastAnchor = [this]() -> std::optional<core::Rect> {
        if (panel_) return panel_->frame();
        return lastPopupFrame_;
    };
    runHost.registerLoadingTask =
        weakly([this](core::CancellationToken token, std::string id) { registerLoadingTask(std::move(token), std::move(id)); });
    runHost.endLoadingTask = weakly([this](const std::string& id) { endLoadingTask(id); });
    runHost.runAIPreset = weakly([this](const core::ActionPtr& action) { runAIAction(action->id()); });
    runHost.cancelActiveTasks = weakly([this] { cancelActiveTasks(); });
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
    PopupDeliveryContext context;
    context.clickIntent = pendingClickIntent_;
    context.delivery = pendingDelivery_;
    context.actionTitle = pendingActionTitle_;
    context.actionIcon = pendingActionIcon_;
    context.application = previousFrontmostApp_ ? previousFrontmostApp_ : c_.focus->frontmost();
    if (pendingActionID_ && c_.runs.deliveryPreference) context.userOverride = c_.runs.deliveryPreference(*pendingActionID_);
    context.recommendedResult = pendingActionRecommendedResult_;
    context.outputKind = pendingActionOutputKind_;
    if (currentActionContext_) {
        context.selection = currentActionContext_->selection;
        context.policy = currentActionContext_->selection.appPolicy;
    }
    forgetPendingAction();
    if (PopupResultDelivery::shouldDismiss(result, context)) hide();
    delivery_->handleActionResult(result, context, result.containsToast());
}

void PopupWindowController::endLoadingTask(const std::string& loadingID) {
    if (activeLoadingID_ != loadingID) return;  // superseded: the newer run's tracking stays
    activeLoadingTask_.reset();
    activeLoadingID_.reset();
}

}  // namespace app
