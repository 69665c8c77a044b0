#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "Core/Actions/ActionVisibility.hpp"
#include "Core/Actions/PasteRequiringAction.hpp"
#include "Core/Actions/SubActionResolver.hpp"
#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/UUID.hpp"
#include "QuorinAction/UI/Popup/Model/PopupBarLayout.hpp"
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

PopupWindowController::PopupWindowController(Collaborators collaborators)
    : c_(std::move(collaborators)), sessionBase_(core::makeUUID()) {
    core::MainQueue::assertMainThread("PopupWindowController");
    showing_.sessionID = nextSessionID();
    makeRunner();
    makePointer();
    callbacks_ = std::make_shared<const PopupBarCallbacks>(makeCallbacks());
    cancellables_.push_back(modeStore_.isSubBarActive.subscribe(weakly([this](bool) {
        if (panel_ && modeStore_.mode.get() == PopupMode::actions) {
            panel_->setPinBottomEdgeOnResize(modeStore_.searchResultsAbove.get());
        }
    })));
    makeCardAndAIRuns();
}

PopupWindowController::~PopupWindowController() = default;

// Queries

bool PopupWindowController::isCardModal() const {
    return modeStore_.mode.get() == PopupMode::content && showing_.hasUserMovedCard;
}

std::optional<std::filesystem::path> PopupWindowController::presentedFile() const {
    const auto& card = modeStore_.resultCard.get();
    if (!card || !card->file) return std::nullopt;
    return card->file->url();
}

bool PopupWindowController::isVisible() const {
    return (panel_ && panel_->isVisible()) || showing_.context != nullptr;
}

void PopupWindowController::toggleMode() {
    if (panel_ && isVisible()) closeFor("the hotkey");
}

bool PopupWindowController::runPaletteRow(int row) {
    if (modeStore_.mode.get() != PopupMode::search || !panel_ || !c_.paletteRowRunner) return false;
    core::Log::presentation().info("Palette row {} asked for by its shortcut", core::pub(row));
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
    if (showing_.previousFrontmostApp) return;  // the first capture of a showing wins
    if (auto front = c_.focus->frontmost()) showing_.previousFrontmostApp = std::move(front);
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
        if (showing_.tasks.streaming) showing_.tasks.streaming->cancel();
        showing_.tasks.streaming.reset();
        if (showing_.tasks.loading) showing_.tasks.loading->cancel();
        showing_.tasks.loading.reset();
        if (c_.inlineResults) c_.inlineResults->cancelSession(showing_.sessionID);
        showing_.sessionID = nextSessionID();
    } else {
        showing_.sessionID = *preservedSessionID;
        showing_.tasks.streaming = std::move(streamingTask);
    }

    // Context and actions
    showing_.pointer.isMenuTracking = false;
    showing_.showTime = c_.clock->steadyNow();
    captureFrontmostAppIfNeeded();
    // One copy of the selection, made in place: the showing's selection is this context's.
    // The bar's and the palette's lists test their actions against this one prepared text, and
    // the showing's runs share it, rather than each list preparing a copy of the context.
    auto prepared = std::make_shared<core::ActionContext>(core::ActionContext{.selection = context});
    core::ActionVisibility::prepare(*prepared);
    showing_.context = std::move(prepared);
    const auto& actionContext = *showing_.context;

    // Panel and store, first pass
    if (!panel_) {
        panel_ = c_.makePanel();
        panel_->setOnResignKey(weakly([this] { pointer_->panelDidResignKey(); }));
    }
    panel_->setPinBottomEdgeOnResize(false);
    panel_->setReleasesBottomPinAfterGrowth(false);
    panel_->setHorizontalAnchor(PopupHorizontalAnchor::none);
    modeStore_.resultCardSize.set(std::nullopt);
    modeStore_.isSurfaceUserSized.set(false);
    showing_.preSearchFrame.reset();
    showing_.openedDirectlyInSearch = initialMode == PopupMode::search;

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
    showing_.cardAbove = PopupPositioner::opensContentAbove(estimated.frame, visible);

    modeStore_.mode.set(initialMode);
    c_.paletteRows->setActive(inSearch);
    modeStore_.searchResultsAbove.set(showing_.cardAbove);
    modeStore_.subBarAbove.set(PopupPositioner::isPlacedAbove(estimated.frame, estimated.releasePoint));
    modeStore_.canPaste.set(pasteAvailable);

    // Actions of this showing, read only as far as the bar shows them: only a definite "cannot
    // paste" removes the paste actions.
    showing_.actions = c_.actions->barActions(showing_.context, pasteAvailable != false);
    showing_.buttons = std::make_shared<PopupBarButtons>(showing_.actions);
    modeStore_.inlineResults.set({});
    startInlineResults(inSearch);

    // The bar view, in the desktop's light or dark look
    resultCard_->syncPanelAppearance(*panel_);
    PopupShowing showing{.list = showing_.actions,
                         .actions = {},
                         .context = actionContext,
                         .initialAICardAboveBar = showing_.cardAbove,
                         .sessionID = showing_.sessionID,
                         .callbacks = callbacks_,
                         .buttons = showing_.buttons};
    c_.barView->bind(*panel_, modeStore_, showing);
    const auto measured = sanitizedPopupSize(c_.barView->fittingSize());

    // Placement, second pass, on the screens looked up afresh
    const auto measuredPlacement =
        PopupPositioner::calculateFrame(context, measured, c_.screens->screenSpace(), alignment, vertical);
    panel_->setScreen(measuredPlacement.screen,
                      measuredPlacement.screen ? std::optional(measuredPlacement.workArea) : std::nullopt);
    panel_->setFrame(measuredPlacement.frame, true);
    const auto placed = panel_->frame();
    showing_.cardAbove = PopupPositioner::opensContentAbove(placed, measuredPlacement.workArea);
    modeStore_.searchResultsAbove.set(showing_.cardAbove);
    modeStore_.subBarAbove.set(PopupPositioner::isPlacedAbove(placed, measuredPlacement.releasePoint));
    showing_.barAboveReleasePoint = modeStore_.subBarAbove.get();
    showing_.lastPopupFrame = placed;
    panel_->setHorizontalAnchor(PopupHorizontalAnchor::center);
    panel_->setPinBottomEdgeOnResize(inSearch ? false : showing_.cardAbove);
    if (c_.presentation.ordersPanelsFront) panel_->orderFrontWithoutActivation();
    if (c_.monitors) c_.monitors->setup();

    core::Log::presentation().info("Popup showing {} for {} (process {}, window {}): the bar in {} mode",
                                   core::pub(showing_.sessionID),
                                   core::pub(context.sourceApp.bundleIdentifier.value_or("an unknown application")),
                                   core::pub(context.sourceProcessIdentifier), core::pub(context.sourceWindow),
                                   core::pub(modeName(initialMode)));

    if (inSearch) {
        enterKeyMode();
        postFocusSearchField();
        resultCard_->scheduleKeepPanelOnScreen();
    }
    if (c_.prewarmPaletteIndex) {
        // The turn after the bar was put on screen and painted, so the show never waits for it.
        core::MainQueue::post(weakly([this, session = showing_.sessionID] {
            if (session == showing_.sessionID && c_.prewarmPaletteIndex && showing_.context)
                c_.prewarmPaletteIndex(c_.actions->searchCatalog(*showing_.context));
        }));
    }
}

void PopupWindowController::startInlineResults(bool inSearch) {
    ++showCount_;
    waitingInline_.reset();
    if (!c_.inlineResults || !showing_.context || !showing_.actions) return;
    const auto hash = InlineResultEvaluating::textHash(showing_.context->selection.text);
    const auto reach = inSearch ? std::nullopt
                                : PopupBarLayout::positionsOnShow(*showing_.buttons, modeStore_.canPaste.get(),
                                                                  static_cast<int>(c_.settings.get(K::popupBarWidth())));
    if (!reach) {
        // The palette opens first (its rows show any inline action), or the bar gives no bound
        // to what it shows: the whole list now.
        waitingInline_ = WaitingInlineResults{showCount_, hash, {}};
        startWaitingInlineResults();
        return;
    }
    // The bar's first inline actions lead the list: those the bar can show start now. Each of
    // the rest costs the main thread a lookup or a start, which can wait until the bar is on
    // screen (the queue's next turn).
    WaitingInlineResults waiting{showCount_, hash, {}};
    std::shared_ptr<const std::string> session;
    for (const auto& action : showing_.actions->inlineActionsBefore(*reach)) {
        waiting.started.push_back(action.get());
        startInlineResult(action, action->id(), hash, session);
    }
    waitingInline_ = std::move(waiting);
    core::MainQueue::post(weakly([this, showing = showCount_] {
        if (waitingInline_ && waitingInline_->showing == showing) startWaitingInlineResults();
    }));
}

void PopupWindowController::startWaitingInlineResults() {
    if (!waitingInline_) return;
    auto waiting = std::move(*waitingInline_);
    waitingInline_.reset();
    if (!c_.inlineResults || !showing_.context || !showing_.actions) return;
    // An action both on the bar and in the palette is evaluated once, where the bar lists it.
    // Both lists hand out the catalogue's own actions, so they are told apart by address; ids
    // are compared only for a palette action the bar's list lacks (the palette's only ones, or
    // those of a catalogue published since the bar's list was made).
    const auto barInline = showing_.actions->inlineActions();
    std::vector<const core::Action*> onBar;
    onBar.reserve(barInline.size());
    for (const auto& action : barInline) onBar.push_back(action.get());
    std::sort(onBar.begin(), onBar.end());
    const auto isOnBar = [&onBar](const core::Action* action) {
        return std::binary_search(onBar.begin(), onBar.end(), action);
    };
    std::sort(waiting.started.begin(), waiting.started.end());
    std::shared_ptr<const std::string> session;
    for (const auto& action : barInline) {
        if (!std::binary_search(waiting.started.begin(), waiting.started.end(), action.get()))
            startInlineResult(action, action->id(), waiting.textHash, session);
    }
    std::optional<std::unordered_set<std::string>> seenIDs;
    for (const auto& action : c_.actions->paletteInlineActions(*showing_.context)) {
        if (isOnBar(action.get())) continue;
        if (!seenIDs) {
            seenIDs.emplace();
            for (const auto& listed : barInline) seenIDs->insert(listed->id());
        }
        auto id = action->id();
        if (seenIDs->insert(id).second) startInlineResult(action, id, waiting.textHash, session);
    }
}

void PopupWindowController::startInlineResult(const core::ActionPtr& action, const std::string& id,
                                              std::uint64_t textHash,
                                              std::shared_ptr<const std::string>& session) {
    const auto present = [](const std::optional<std::string>& text) { return text && !text->empty(); };
    if (auto prewarmed = c_.inlineResults->prewarmedResult(*action, textHash); present(prewarmed)) {
        modeStore_.setInlineResult(id, *prewarmed);
    } else if (auto now = c_.inlineResults->evaluateSynchronous(*action, *showing_.context); present(now)) {
        modeStore_.setInlineResult(id, *now);
    } else {
        if (!session) session = std::make_shared<const std::string>(showing_.sessionID);
        c_.inlineResults->startEvaluation(
            action, *showing_.context, *session, PopupMetrics::inlineEvaluationTimeout,
            weakly([this, id, session](const std::optional<std::string>& result) {
                if (!result || *session != showing_.sessionID) return;  // late or failed: dropped
                modeStore_.setInlineResult(id, *result);
            }));
    }
}

// Hiding

void PopupWindowController::dismiss(std::string_view why) {
    if (showing_.context) core::Log::presentation().info("Popup {} dismissed: {}", core::pub(showing_.sessionID), core::pub(why));
    hide();
}

void PopupWindowController::closeFor(std::string_view why) {
    if (showing_.context) core::Log::presentation().info("Popup {} closes for {}", core::pub(showing_.sessionID), core::pub(why));
    hide();
}

void PopupWindowController::hide() {
    core::MainQueue::assertMainThread("PopupWindowController");
    if (showing_.context) core::Log::presentation().info("Popup {} hidden", core::pub(showing_.sessionID));
    // 1-2: the tasks stop before the session id changes, so nothing they report can match it.
    if (showing_.tasks.streaming) showing_.tasks.streaming->cancel();
    showing_.tasks.streaming.reset();
    if (showing_.tasks.loading) showing_.tasks.loading->cancel();
    showing_.tasks.loading.reset();
    showing_.tasks.loadingID.reset();
    if (c_.inlineResults) c_.inlineResults->endSession(showing_.sessionID);
    showing_.sessionID = nextSessionID();
    // 4: an ordinary toast stays readable until its own timer ends.
    if (c_.toast) {
        const auto feedback = c_.toast->currentFeedback();
        if ((feedback && feedback->keepVisible) || c_.toast->isLoading()) c_.toast->hide();
    }
    // 5-7
    if (c_.subBar) c_.subBar->hide();
    if (c_.tooltip) c_.tooltip->hide();
    waitingInline_.reset();
    showing_.actions.reset();
    showing_.buttons.reset();
    modeStore_.resultCard.set(std::nullopt);
    modeStore_.resultCardSize.set(std::nullopt);
    modeStore_.isSurfaceUserSized.set(false);
    modeStore_.canPaste.set(std::nullopt);
    modeStore_.inlineResults.set({});
    // 8
    showing_.clickIntent = ClickIntent::primary;
    showing_.pendingAction = {};
    showing_.pointer.accumulatedScrollDelta = 0;
    showing_.pointer.isRightClickInProgress = false;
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
    showing_.hasUserMovedCard = false;
    showing_.pointer.dragPress.reset();
    modeStore_.isCardPinned.set(false);
    showing_.preSearchFrame.reset();
    showing_.openedDirectlyInSearch = false;
    showing_.showTime = {};
    // 14-15: focus goes back only when the popup had it, so hiding never raises another window.
    if (panel_) {
        panel_->setIgnoresMouseEvents(false);
        exitKeyMode();
    }
    showing_.pointer.handingKeyboardBack = false;
    if (showing_.previousFrontmostApp && c_.focus->isOwnApplicationActive()) c_.focus->reactivate(*showing_.previousFrontmostApp);
    showing_.previousFrontmostApp.reset();
    // 16-18
    if (panel_) panel_->orderOut();
    if (c_.monitors) c_.monitors->remove();
    showing_.context.reset();
    showing_.pointer.hoveredAction.reset();
    showing_.pointer.isMenuTracking = false;
    if (c_.monitors) c_.monitors->clearHoverLocations();
    resultCard_->reset();
}

void PopupWindowController::cancelActiveTasks() {
    if (showing_.tasks.loading || showing_.tasks.streaming) {
        core::Log::presentation().info("Cancelling active in-flight task(s) via loading toast");
    }
    if (showing_.tasks.loading) showing_.tasks.loading->cancel();
    showing_.tasks.loading.reset();
    showing_.tasks.loadingID.reset();
    if (showing_.tasks.streaming) showing_.tasks.streaming->cancel();
    showing_.tasks.streaming.reset();
    modeStore_.isProcessingAI.set(false);
    if (c_.toast) c_.toast->hide();
}

// Search mode

void PopupWindowController::enterSearch(std::optional<SearchScope> scope, std::optional<core::Rect> buttonLocalFrame) {
    if (!panel_ || !isVisible()) return;
    showing_.clickIntent = ClickIntent::primary;
    if (!showing_.preSearchFrame) showing_.preSearchFrame = panel_->frame();  // the bar's frame, on the first entry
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
    if (!wasSearching) core::Log::presentation().info("Popup {}: search entered", core::pub(showing_.sessionID));
    modeStore_.mode.set(PopupMode::search);
    c_.paletteRows->setActive(true);
    if (buttonLocalFrame) {
        panel_->setHorizontalAnchor(PopupHorizontalAnchor::none);
        const auto base = *showing_.preSearchFrame;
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
    resultCard_->scheduleKeepPanelOnScreen();
}

void PopupWindowController::enterScopedSearch(const core::ActionPtr& group, std::optional<core::Rect> buttonLocalFrame) {
    if (!showing_.context || !group) return;
    const auto catalogue = c_.actions->searchCatalog(*showing_.context);
    enterSearch(SearchScope{group, core::SubActionResolver().subActions(*group, catalogue)}, buttonLocalFrame);
}

void PopupWindowController::focusSearchField() {
    if (!panel_ || !isVisible() || modeStore_.mode.get() != PopupMode::search) return;
    c_.barView->focusSearchField();
}

void PopupWindowController::exitSearch() {
    if (modeStore_.mode.get() != PopupMode::search) return;
    if (showing_.openedDirectlyInSearch) {
        closeFor("leaving search");  // a palette opened by the hotkey has no bar to return to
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
    if (showing_.preSearchFrame && panel_) {
        panel_->setHorizontalAnchor(PopupHorizontalAnchor::none);
        const auto stored = *showing_.preSearchFrame;
        const auto current = panel_->frame();
        // With results above the bar keeps its old bottom edge, else the current one.
        const double y = above ? stored.origin.y + stored.size.height - current.size.height : current.origin.y;
        panel_->setFrame({{stored.origin.x, y}, {stored.size.width, current.size.height}}, false);
        panel_->setHorizontalAnchor(PopupHorizontalAnchor::center);
    }
    showing_.preSearchFrame.reset();
    modeStore_.isSurfaceUserSized.set(false);
    if (panel_) {
        panel_->setHeightCap(PopupMetrics::popupMaxHeight);
        exitKeyMode();
    }
    // The remembered application stays: the bar still belongs to its selection.
    if (showing_.previousFrontmostApp && c_.focus->isOwnApplicationActive()) {
        showing_.pointer.handingKeyboardBack = true;
        c_.focus->reactivate(*showing_.previousFrontmostApp);
    }
}

// Helpers

void PopupWindowController::enterKeyMode() {
    showing_.pointer.handingKeyboardBack = false;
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
    core::MainQueue::post(weakly([this, session = showing_.sessionID] {
        if (session == showing_.sessionID) focusSearchField();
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
