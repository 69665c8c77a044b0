/*
 * Switches the popup into and out of the card view, and sizes and places the panel around it.
 * showResultCard() publishes the payload, prepares the panel, sets the store's mode to content and
 * then fits the panel to the size the view reports; exitContent() clears that state and returns to
 * the actions mode. In between, drags and resizes are computed from an anchor taken in their began
 * phase. resizeAnchor_ and hasUserMovedCard tell the automatic fitting how far it may still move
 * the panel.
 */
#include "QuorinAction/UI/Popup/Controllers/ResultCardController.hpp"

#include <algorithm>
#include <cmath>

#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

namespace {

// Both sides together, so one subtraction or addition converts between panel and card size.
constexpr double shadowMargins = 2 * PopupMetrics::popupShadowInset;
constexpr double secondFitDelay = 0.05;

// A floor for sizes reported by the view: a fitting size of 0 x 0 still gives a 100 x 30 panel.
core::Size sanitized(core::Size size) { return {std::max(size.width, 100.0), std::max(size.height, 30.0)}; }

}  // namespace

// Wraps a deferred step so that it does nothing once the controller is gone: the closure holds a
// weak reference to alive_, which expires with the controller, and the body's captured this is
// touched only while it locks.
template <typename Body>
auto ResultCardController::weakly(Body body) const {
    return [alive = std::weak_ptr<char>(alive_), body = std::move(body)](auto&&... args) {
        if (alive.lock()) body(std::forward<decltype(args)>(args)...);
    };
}

ResultCardController::ResultCardController(Host host) : h_(std::move(host)) {}

core::Size ResultCardController::minSize(ResizableSurface) {
    return {PopupMetrics::aiCardMinWidth, PopupMetrics::aiCardMinHeight};
}

// Inverse of the sum in applySize(): with margins of 56, a 456 x 356 panel holds a 400 x 300 card.
core::Size ResultCardController::cardSize(core::Size panelSize) {
    return {panelSize.width - shadowMargins, panelSize.height - shadowMargins};
}

std::optional<ResultCardController::ResizableSurface> ResultCardController::resizableSurface() const {
    if (h_.store.mode.get() == PopupMode::content) return ResizableSurface::card;
    return std::nullopt;
}

// A caller without a location of its own gets the pointer's position at the time of the call.
core::Point ResultCardController::mouseOr(std::optional<core::Point> location) const {
    return location ? *location : h_.pointerLocation();
}

// Serves the first result and later updates alike. Only the first, which finds another mode,
// resets the moved flag, the size and the panel's anchoring, so updates of a streaming card keep
// what the user dragged or resized.
void ResultCardController::showResultCard(std::string text, bool isError, std::string title,
                                          std::optional<core::ActionIcon> icon, bool isStreaming,
                                          const std::string& session, std::optional<std::string> originalText,
                                          bool overrideOriginal, bool canFollowUp,
                                          std::optional<core::FileOutputPayload> file) {
    if (session != h_.showing.sessionID) return;  // a result of an earlier showing
    h_.hideToast();
    h_.store.isProcessingAI.set(isStreaming);
    std::optional<std::string> original;
    // With overrideOriginal set, the caller's text counts even when it is none; otherwise the
    // selection's text is used, and without a context the original stays empty.
    if (overrideOriginal) {
        original = std::move(originalText);
    } else if (h_.showing.context) {
        original = h_.showing.context->selection.text;
    }
    h_.store.resultCard.set(ResultCardPayload{std::move(text), isError, std::move(title), std::move(icon), isStreaming,
                                              std::move(original), false, canFollowUp, std::move(file)});
    // The field exists once the view took the payload, a turn later.
    core::MainQueue::post(weakly([this] {
        // Checked when the step runs, not when it is posted: the mode becomes content further
        // down, and the popup may have been hidden or the card left by then.
        auto* panel = h_.panel();
        if (!panel || !panel->isVisible() || h_.store.mode.get() != PopupMode::content) return;
        h_.focusCardField();
    }));

    if (h_.store.mode.get() != PopupMode::content) {
        h_.showing.hasUserMovedCard = false;
        h_.setPaletteRowsActive(false);
        if (auto* panel = h_.panel()) {
            panel->setPinBottomEdgeOnResize(h_.store.searchResultsAbove.get());  // a card above grows upward
            panel->setHorizontalAnchor(PopupHorizontalAnchor::center);
            // The card may use the full height of the work area; exitContent() puts the normal
            // popup cap back.
            panel->setHeightCap(h_.screenBounds().size.height);
        }
        // Size and user-sized flag are set before the mode, so a view reacting to the mode change
        // already finds them. None means no usable size is stored.
        h_.store.resultCardSize.set(rememberedSize(ResizableSurface::card, std::nullopt));
        h_.store.isSurfaceUserSized.set(false);
        h_.store.mode.set(PopupMode::content);
        h_.enterKeyMode();
    }
    // Fits three times, because the view may settle its layout only after this call: now, on the
    // next main-queue turn and after secondFitDelay. The last pass checks the mode again, as the
    // card can be closed within that time.
    fitPanelToContent();
    core::MainQueue::post(weakly([this] { fitPanelToContent(); }));
    h_.clock->after(secondFitDelay, weakly([this] {
        if (h_.store.mode.get() == PopupMode::content) fitPanelToContent();
    }));
}

// Resizing comes first, since keepPanelOnScreen() clamps with the panel's new frame.
void ResultCardController::fitPanelToContent() {
    if (!h_.panel()) return;
    const auto fitting = h_.fittingSize();
    if (!fitting) return;
    resizePanel(*fitting);
    keepPanelOnScreen();
}

void ResultCardController::resizePanel(core::Size requested) {
    auto* panel = h_.panel();
    if (!panel || !panel->isVisible()) return;
    const auto size = sanitized(requested);
    const auto frame = panel->frame();
    // Differences below one pixel in both directions are ignored, so repeated fits don't keep
    // rewriting the frame. 400.4 against 400 is skipped; a change of 1 or more in either direction
    // goes through.
    if (std::abs(size.width - frame.size.width) < 1 && std::abs(size.height - frame.size.height) < 1) return;
    // A card pinned at its bottom edge (opened above the bar) keeps its bottom-left corner, also
    // after the user dragged it; otherwise, and always while the user resizes it, the top-left.
    const bool keepsBottom = !resizeAnchor_ && panel->pinsBottomEdgeOnResize();
    // With y pointing down, a frame at y 300 and 200 high has its bottom at 500; growing it to 260
    // while pinned gives y 240, and the bottom stays at 500.
    const double y = keepsBottom ? rect::maxY(frame) - size.height : frame.origin.y;
    panel->setFrame({{frame.origin.x, y}, size}, true);
}

void ResultCardController::keepPanelOnScreen() {
    auto* panel = h_.panel();
    // Applies only to a visible card that the user has not moved: once dragged, it stays where it
    // was dropped until the card is left or entered anew.
    if (!panel || !panel->isVisible() || resizableSurface() != ResizableSurface::card || h_.showing.hasUserMovedCard) return;
    const auto bounds = rect::inset(h_.screenBounds(), PopupMetrics::screenInset);
    const auto frame = panel->frame();
    // The left edge wins when the panel is wider than the bounds, the bottom edge when higher.
    const double x = rect::clampKeepingStart(frame.origin.x, frame.size.width, rect::minX(bounds), rect::maxX(bounds));
    const double y = rect::clampKeepingEnd(frame.origin.y, frame.size.height, rect::minY(bounds), rect::maxY(bounds));
    if (x != frame.origin.x || y != frame.origin.y) panel->setFrame({{x, y}, frame.size}, true);
}

// The deferred passes need no checks here, as keepPanelOnScreen() tests visibility, mode and the
// moved flag each time.
void ResultCardController::scheduleKeepPanelOnScreen() {
    core::MainQueue::post(weakly([this] { keepPanelOnScreen(); }));
    h_.clock->after(secondFitDelay, weakly([this] { keepPanelOnScreen(); }));
}

void ResultCardController::handleCardDrag(ResultCardDragPhase phase, std::optional<core::Point> mouseLocation) {
    auto* panel = h_.panel();
    if (!panel) return;
    const auto mouse = mouseOr(mouseLocation);
    switch (phase) {
        case ResultCardDragPhase::began:
            // The centre anchor set on entry is dropped, so the dragged position is what counts
            // from here on.
            panel->setHorizontalAnchor(PopupHorizontalAnchor::none);
            cardDragAnchor_ = DragAnchor{mouse, panel->frame().origin};
            break;
        case ResultCardDragPhase::changed:
            if (cardDragAnchor_) {
                const auto frame = panel->frame();
                // Offsets are taken from the start of the drag, not from the previous event, so
                // errors don't add up. A mouse going from x 500 to 530 moves an origin at 200 to
                // 230.
                const core::Point origin{cardDragAnchor_->origin.x + (mouse.x - cardDragAnchor_->mouse.x),
                                         cardDragAnchor_->origin.y + (mouse.y - cardDragAnchor_->mouse.y)};
                panel->setFrame({origin, frame.size}, true);
            }
            break;
        case ResultCardDragPhase::ended: {
            cardDragAnchor_.reset();
            panel->endUserDrag();
            // The card may have gone to another monitor: it now belongs to the one under its centre.
            const auto space = h_.screens->screenSpace();
            const auto screen = space.screenAtLogical(rect::center(panel->frame()));
            // Without a screen under the centre, no work area is passed either.
            panel->setScreen(screen, screen ? std::optional(space.workArea(screen)) : std::nullopt);
            h_.showing.hasUserMovedCard = true;
            break;
        }
    }
}

// Works in card size, without the shadow margins, because the minimum and the remembered size are
// card sizes too. The top-left corner stays put while the size changes.
void ResultCardController::handleResize(PopupResizeEdge edge, ResultCardDragPhase phase,
                                        std::optional<core::Point> mouseLocation) {
    auto* panel = h_.panel();
    if (!panel || !resizableSurface()) return;
    const auto mouse = mouseOr(mouseLocation);
    switch (phase) {
        case ResultCardDragPhase::began: {
            panel->setHorizontalAnchor(PopupHorizontalAnchor::none);
            // Both pin settings go off, so growth no longer moves the top edge; the pin is set
            // again when a card is entered or left.
            panel->setPinBottomEdgeOnResize(false);
            panel->setReleasesBottomPinAfterGrowth(false);
            h_.store.isSurfaceUserSized.set(true);
            // While this anchor is set, resizePanel() also keeps the top-left corner, so a fit
            // arriving during the resize does not shift the card.
            resizeAnchor_ = ResizeAnchor{mouse, cardSize(panel->frame().size), ResizableSurface::card};
            break;
        }
        case ResultCardDragPhase::changed: {
            if (!resizeAnchor_) return;
            // The raw size comes from the starting size and the whole mouse travel, then is
            // clamped between the card's minimum and the screen bounds.
            const auto raw = PopupResizeGeometry::size(resizeAnchor_->size, edge, resizeAnchor_->mouse, mouse);
            const auto frame = panel->frame();
            const auto size =
                PopupResizeGeometry::clamp(raw, minSize(resizeAnchor_->surface), frame.origin, h_.screenBounds());
            applySize(size, resizeAnchor_->surface, *panel);
            break;
        }
        case ResultCardDragPhase::ended: {
            if (!resizeAnchor_) return;
            resizeAnchor_.reset();
            panel->endUserDrag();
            // Settings are written once, at the end, and not for each mouse move. The store holds
            // the size last applied; when it holds none, the settings stay as they are.
            if (const auto size = h_.store.resultCardSize.get()) {
                h_.settings.set(AppSettingKeys::resultCardWidth(), size->width);
                h_.settings.set(AppSettingKeys::resultCardHeight(), size->height);
            }
            break;
        }
    }
}

// The store receives the card's size and the panel the same size plus margins: 400 x 300 becomes a
// 456 x 356 frame with margins of 56.
void ResultCardController::applySize(core::Size size, ResizableSurface, PopupPanelPort& panel) {
    h_.store.resultCardSize.set(size);
    const auto frame = panel.frame();
    panel.setFrame({frame.origin, {size.width + shadowMargins, size.height + shadowMargins}}, true);
}

std::optional<core::Size> ResultCardController::rememberedSize(ResizableSurface surface,
                                                               std::optional<core::Rect> screenFrame) const {
    const double width = h_.settings.get(AppSettingKeys::resultCardWidth());
    const double height = h_.settings.get(AppSettingKeys::resultCardHeight());
    // Rejects NaN and infinity as well as zero and negatives. One bad value discards the pair, so
    // a width is never combined with a missing height.
    const auto usable = [](double value) { return std::isfinite(value) && value > 0; };
    if (!usable(width) || !usable(height)) return std::nullopt;  // 0: never resized
    const auto bounds = screenFrame ? *screenFrame : h_.screenBounds();
    return PopupResizeGeometry::fit({width, height}, minSize(surface), bounds);
}

// Does nothing outside the content mode, so repeated calls don't send the keyboard back twice.
void ResultCardController::exitContent() {
    if (h_.store.mode.get() != PopupMode::content) return;
    // A saved previous card marks a refinement in progress; only then is the streaming task
    // cancelled here and the processing flag lowered.
    if (refiningPrevious_) {
        if (h_.showing.tasks.streaming) h_.showing.tasks.streaming->cancel();
        h_.showing.tasks.streaming.reset();
        refiningPrevious_.reset();
        h_.store.isProcessingAI.set(false);
    }
    cardConversation_.reset();
    h_.store.resultCard.set(std::nullopt);
    h_.store.resultCardSize.set(std::nullopt);
    h_.store.isSurfaceUserSized.set(false);
    h_.store.isCardPinned.set(false);
    resizeAnchor_.reset();
    h_.showing.hasUserMovedCard = false;
    // The mode changes after the card's fields are cleared, so the actions view does not start
    // with leftovers of the card.
    h_.store.mode.set(PopupMode::actions);
    if (auto* panel = h_.panel()) {
        // Read afresh from the store, because a resize may have switched the pin off.
        panel->setPinBottomEdgeOnResize(h_.store.searchResultsAbove.get());
        panel->setHeightCap(PopupMetrics::popupMaxHeight);
    }
    h_.exitKeyMode();
    h_.reactivatePrevious();
}

// Without a delivery the popup stays open, as this check comes before hiding. The result is still
// read after hidePopup(), so the caller must not pass one owned by state that hiding clears.
void ResultCardController::performCardEffect(const core::ActionResult& result) {
    if (!h_.delivery) {
        core::Log::presentation().error("A card button's result was dropped: no result delivery is installed");
        return;
    }
    if (result.dismissesPopup()) {
        h_.hidePopup();
        h_.delivery->handleActionResult(result);
    } else {
        h_.delivery->handleEffect(result);
    }
}

// Nothing is cached: the setting and the desktop's state are read at each call, so it has to be
// called again after either changes.
void ResultCardController::syncPanelAppearance(PopupPanelPort& panel) {
    if (!h_.appearance) return;
    const auto setting = h_.settings.get(core::SettingKeys::popupThemeColor());
    const auto scheme = PopupThemeModel::effectiveScheme(setting, h_.appearance->systemIsDark());
    h_.appearance->applyScheme(panel, scheme);
}

// Clears this object's own fields only; the store, the mode and a streaming task are left to the
// caller. Steps already deferred still run, which is why they check the panel or the mode.
void ResultCardController::reset() {
    cardDragAnchor_.reset();
    resizeAnchor_.reset();
    refiningPrevious_.reset();
    cardConversation_.reset();
}

}  // namespace app
