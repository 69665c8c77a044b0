#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"

#include <algorithm>

#include "Core/Actions/PasteRequiringAction.hpp"
#include "Core/Actions/SubActionResolver.hpp"
#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/UUID.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPositioner.hpp"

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
    callbacks_ = std::make_shared<const PopupBarCallbacks>(makeCallbacks());
    if (c_.subBar) {
        c_.subBar->setOnDismiss(weakly([this] {
            modeStore_.isSubBarActive.set(false);
            modeStore_.activeSubGroupID.set(std::nullopt);
        }));
    }
    cancellables_.push_back(modeStore_.isSubBarActive.subscribe(weakly([this](bool) {
        if (panel_ && modeStore_.mode.get() == PopupMode::actions) {
            panel_->setPinBottomEdgeOnResize(modeStore_.searchResultsAbove.get());
        }
    })));
}

PopupWindowController::~PopupWindowController() = default;

// Queries

std::optional<std::string> PopupWindowController::sourceAppBundleID() const {
    if (!currentContext_) return std::nullopt;
    return currentContext_->sourceApp.bundleIdentifier;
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
    return (panel_ && panel_->isVisible()) || currentContext_.has_value();
}

void PopupWindowController::toggleMode() {
    if (panel_ && isVisible()) hide();
}

bool PopupWindowController::runPaletteRow(int row) {
    if (modeStore_.mode.get() != PopupMode::search || !panel_ || !c_.paletteRowRunner) return false;
    return c_.paletteRowRunner->runPaletteRow(row);
}

void PopupWindowController::runBoundAction(const core::ActionPtr& action, const core::ActionContext&,
                                           std::optional<bool>) {
    core::Log::presentation().notice("Hotkey for {} ignored: running actions from the popup is not part of this build",
                                     core::pub(action ? action->id() : std::string()));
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
    currentContext_ = context;
    sessionShowTime_ = c_.clock->steadyNow();
    captureFrontmostAppIfNeeded();
    currentActionContext_.emplace();
    currentActionContext_->selection = context;
    const auto& actionContext = *currentActionContext_;
    auto barActions = c_.actions->resolveActions(actionContext);

    // Panel and store, first pass
    if (!panel_) panel_ = c_.makePanel();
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
    const auto catalogue = c_.actions->searchCatalog(actionContext);
    startInlineResults(*currentActions_, catalogue);

    // The bar view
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
        core::MainQueue::post(weakly([this, session = aiSessionID_, catalogue] {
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
        if (!action->chrome().isInlineResult()) return;
        auto id = action->id();
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) return;
        ids.push_back(std::move(id));
        list.push_back(action);
    };
    for (const auto& action : barActions) add(action);
    // The catalogue shares the bar's action objects: those were looked at already.
    std::vector<const core::Action*> onBar;
    onBar.reserve(barActions.size());
    for (const auto& action : barActions) onBar.push_back(action.get());
    std::sort(onBar.begin(), onBar.end());
    for (const auto& action : catalogue) {
        if (!std::binary_search(onBar.begin(), onBar.end(), action.get())) add(action);
    }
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
    callbacks.onClickIntent = [alive = std::weak_ptr<char>(alive_), this] {
        return alive.lock() ? pendingClickIntent_ : ClickIntent::primary;
    };
    callbacks.onHideTooltip = weakly([this] {
        if (c_.tooltip) c_.tooltip->hide();
    });
    return callbacks;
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

void PopupWindowController::hide() {
    core::MainQueue::assertMainThread("PopupWindowController");
    if (currentContext_) core::Log::presentation().info("Popup {} hidden", core::pub(aiSessionID_));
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
    pendingDelivery_.reset();
    pendingActionTitle_.reset();
    pendingActionIcon_.reset();
    pendingActionID_.reset();
    pendingActionRecommendedResult_.reset();
    pendingActionOutputKind_.reset();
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
    modeStore_.isCardPinned.set(false);
    preSearchFrame_.reset();
    openedDirectlyInSearch_ = false;
    sessionShowTime_ = {};
    // 14-15: focus goes back only when the popup had it, so hiding never raises another window.
    if (panel_) {
        panel_->setIgnoresMouseEvents(false);
        exitKeyMode();
    }
    if (previousFrontmostApp_ && c_.focus->isOwnApplicationActive()) c_.focus->reactivate(*previousFrontmostApp_);
    previousFrontmostApp_.reset();
    // 16-18
    if (panel_) panel_->orderOut();
    if (c_.monitors) c_.monitors->remove();
    currentContext_.reset();
    currentActionContext_.reset();
    hoveredAction_.reset();
    isMenuTracking_ = false;
    if (c_.monitors) c_.monitors->clearHoverLocations();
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
    if (previousFrontmostApp_ && c_.focus->isOwnApplicationActive()) c_.focus->reactivate(*previousFrontmostApp_);
}

// Helpers

void PopupWindowController::enterKeyMode() {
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

}  // namespace app
