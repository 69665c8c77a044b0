/*
 * Lays out, draws and handles the pointer for a bar of action buttons, or for the strip of word
 * completions that can take its place. `bind` takes a store and a showing, and `relayout` turns
 * them into `elements_` (a frame, a kind and a target for each button) and `islands_` (the rounded
 * cards behind them). Hit testing, hover, clicks, tooltips, accessibility and painting then read
 * those two lists, so every change of page, mode or inline result has to go through `relayout`.
 * What the user does leaves through the showing's callbacks, and these may rebind the widget or
 * change its layout while they run.
 */
#include "QuorinAction/UI/Popup/Views/PopupBarWidget.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <variant>

#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPageLayout.hpp"
#include "QuorinAction/UI/Popup/Model/WordCompletionCandidateAction.hpp"
#include "QuorinAction/UI/Popup/Views/PopupBarAccessible.hpp"
#include "QuorinAction/UI/Popup/Views/PopupDesktopLook.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Model/TextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Views/TooltipTiming.hpp"

namespace app {

namespace {

// Kept free on every side of the islands. Element frames start at (margin, margin), and
// `contentSize_` counts it twice in each direction.
constexpr double margin = PopupMetrics::popupShadowInset;
constexpr double iconSize = 13.5;
constexpr int regularWeight = 400;
constexpr int mediumWeight = 500;
/// The widest a completion's word is drawn before it is elided.
constexpr double completionWordMaxWidth = 154;

// Text icons are the ones that can widen a button: `buttonWidthFor` measures them, and gives other
// icons the minimum width.
bool isTextIcon(const core::ActionIcon& icon) { return std::holds_alternative<core::ActionIcon::Text>(icon.value); }


}  // namespace

PopupBarWidget::PopupBarWidget(Environment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)), tooltipTiming_(std::make_shared<ImmediateTooltipTiming>()) {
    // Done in every constructor, so the factory is in place before this bar can be asked for its
    // interface.
    PopupBarAccessible::install();
    if (!env_.measurer) env_.measurer = std::make_shared<QtTextMeasurer>();
    // Without tracking, Qt sends move events only while a button is held, and `perViewHover` would
    // miss plain hovering.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

PopupBarWidget::~PopupBarWidget() = default;

// A null timing is replaced by the immediate one, so a caller can pass null to go back to the
// default.
void PopupBarWidget::setTooltipTiming(std::shared_ptr<TooltipTiming> timing) {
    tooltipTiming_ = timing ? std::move(timing) : std::make_shared<ImmediateTooltipTiming>();
}

// Starts a new showing from a clean state: first page, completions first, nothing hovered, pressed
// or dwelt on. The store is kept as a pointer and must stay alive until `unbind` or the next
// `bind`.
void PopupBarWidget::bind(PopupModeStore& store, const PopupShowing& showing, const PopupBarSettings& settings) {
    // The old subscriptions go first, so a change in the previous store cannot trigger a relayout
    // of the half-bound widget.
    subscriptions_.clear();
    store_ = &store;
    callbacks_ = showing.callbacks;
    // Prepared buttons are preferred, then a prepared list, and only as a last resort is a list
    // built from the plain actions.
    buttons_ = showing.buttons ? showing.buttons
                               : std::make_shared<PopupBarButtons>(
                                     showing.list ? showing.list : core::BarActionList::of(showing.actions));
    actions_ = buttons_->sharedList();
    // A list that leads with its contextual actions was classified by the catalogue.
    if (!actions_->leadingCount()) contextual_.keepOnly(actions_->all());
    context_ = showing.context;
    sessionID_ = showing.sessionID;
    settings_ = settings;
    currentPage_ = 0;
    hoveredTarget_.reset();
    perViewHovered_.reset();
    dwellTarget_.reset();
    pressed_.reset();
    showingCompletions_ = true;
    completions_ = PopupBarLayout::resolveCompletions(*actions_, context_);
    // The words are not part of what `shapeCompletions` compares, so this reset is what makes it
    // run for the new ones. `completionLabels_` itself is kept, and words that appear again reuse
    // their shapes.
    completionsShapedFor_.reset();
    const auto refresh = [this](const auto&) { relayout(); };
    // Inline results change button widths, and `canPaste` is an input of the layout, so both need
    // a full relayout.
    subscriptions_.push_back(store.inlineResults.subscribe(refresh));
    subscriptions_.push_back(store.canPaste.subscribe(refresh));
    // The active group and the side of the sub-bar change only a highlight and the direction of
    // the triangles, so a repaint is enough.
    subscriptions_.push_back(store.activeSubGroupID.subscribe([this](const auto&) { update(); }));
    subscriptions_.push_back(store.subBarAbove.subscribe([this](const auto&) { update(); }));
    relayout();
}

// After this `relayout` returns at once, and clicks and hover find no elements and no callbacks.
// `contentSize_` keeps its last value.
void PopupBarWidget::unbind() {
    subscriptions_.clear();
    store_ = nullptr;
    callbacks_.reset();
    actions_.reset();
    buttons_.reset();
    elements_.clear();
    islands_.clear();
    hoveredTarget_.reset();
    perViewHovered_.reset();
    dwellTarget_.reset();
}

std::string PopupBarWidget::effectiveTheme() const {
    return PopupThemeModel::effectiveTheme(settings_.theme, settings_.themeColor, env_.look && env_.look->isDark());
}

bool PopupBarWidget::isEffectivelyDark() const {
    return PopupThemeModel::effectiveScheme(settings_.themeColor, env_.look && env_.look->isDark()) ==
           PopupColorScheme::dark;
}

core::Rect PopupBarWidget::toCore(const QRectF& rect) const {
    return {{rect.x(), rect.y()}, {rect.width(), rect.height()}};
}

// Reads `layout_.scale`, so `relayout` must have stored the new layout before calling this. An
// inline result is measured as text, up to a maximum; until its value arrives the button is sized
// by its icon.
double PopupBarWidget::buttonWidthFor(const core::Action& action) const {
    const double m = layout_.scale;
    const double minimum = PopupMetrics::actionButtonWidth * m;
    if (action.chrome().isInlineResult() && store_) {
        const auto& results = store_->inlineResults.get();
        if (const auto found = results.find(action.id()); found != results.end()) {
            const double text = std::min(PopupMetrics::inlineResultMaxWidth * m,
                                         env_.measurer->width(found->second, {13 * m, regularWeight}));
            return std::max(minimum, std::ceil(text + 2 * PopupMetrics::inlineResultHorizontalPadding * m));
        }
    }
    const auto icon = env_.presenter ? action.displayIcon(*env_.presenter) : action.icon();
    if (isTextIcon(icon)) {
        // At scale 1, a text icon 30.2 wide needs 42.2 with its padding, so the button becomes 43
        // wide unless the minimum is larger.
        const double content = ActionIconView::contentSize(icon, iconSize, m, env_.customIconsDirectory).width();
        return std::max(minimum, std::ceil(content + 12 * m));
    }
    return minimum;
}

// Rebuilds everything derived from the showing. Pointers into `elements_` taken before this call
// are invalid after it, which is why hover, press and dwell are remembered as targets and looked
// up again.
void PopupBarWidget::relayout() {
    if (!store_ || !env_.presenter) return;
    PopupBarLayout::Input input;
    input.buttons = buttons_;
    input.canPaste = store_->canPaste.get();
    input.inlineResults = store_->inlineResults.get();
    input.settings = settings_;
    input.hasCompletions = !completions_.empty();
    input.currentPage = currentPage_;
    input.isContextual = [this](const core::ActionPtr& action) { return contextual_.isContextual(action); };
    layout_ = PopupBarLayout::compute(input, *env_.presenter);
    currentPage_ = layout_.currentPage;  // a page past the last one shrinks back

    const double m = layout_.scale;
    const double height = PopupMetrics::barButtonHeight * m;
    const double chevron = PopupPageLayout::chevronWidth * m;
    const double search = PopupMetrics::actionButtonWidth * m;
    elements_.clear();
    islands_.clear();
    // The running left edge: `add` puts an element there and moves it on by the element's width,
    // so neighbours touch without a gap.
    double x = margin;
    const auto add = [&](Element element, double width) {
        element.frame = QRectF(x, margin, width, height);
        x += width;
        elements_.push_back(std::move(element));
    };
    // Covers everything added since `start`, so it has to be called before `x` moves on over a
    // gap.
    const auto closeIsland = [&](double start) { islands_.emplace_back(start, margin, x - start, height); };

    if (inCompletionMode()) {
        const double start = x;
        add({Element::Kind::chevron, PopupHoverTarget::chevron("chevron.up"), {}, nullptr, {}}, chevron);
        // Must come before the loop, which expects exactly one label in `completionLabels_` for
        // each completion, in the same order.
        shapeCompletions(m);
        for (std::size_t i = 0; i < completions_.size(); ++i) {
            auto& label = completionLabels_[i];
            const double wordWidth = label.word.width();
            const double text = std::min(completionWordMaxWidth * m, wordWidth);
            // At scale 1 a word 60.3 wide gives 82.3, rounded up to 83, if the minimum is smaller.
            // A word 200 wide is cut to 154, which gives a button of 176.
            const double width = std::max(PopupMetrics::actionButtonWidth * m, std::ceil(text + 22 * m));
            // The button is as wide as a word that fits: only a longer one is elided.
            if (wordWidth >= completionWordMaxWidth * m) {
                // The room the drawing gave it: the button less its padding, as `adjusted` takes it.
                const double room = std::min(width - 11 * m - 11 * m + 1, completionWordMaxWidth * m);
                auto elided = QFontMetricsF(completionFont_).elidedText(label.word.text(), Qt::ElideRight, room);
                // A kept label may already hold this very elision, and shaping it again would be
                // wasted work.
                if (!label.elided || label.elided->text() != elided) {
                    label.elided.emplace(std::move(elided), completionFont_, label.word.direction());
                }
            } else {
                label.elided.reset();
            }
            // The full word and its measured width travel with the element: a click pastes the
            // whole word, and painting may have to elide it again.
            add({Element::Kind::completion, PopupHoverTarget::completion(static_cast<int>(i)), {}, nullptr,
                 completions_[i], wordWidth},
                width);
        }
        closeIsland(start);
    } else {
        // Runs on across both islands, so an action's index is its place among the contextual
        // actions followed by the page's standard ones. `reportHoveredAction` uses the same number
        // as an index into `visibleBarActions`.
        int index = 0;
        if (!layout_.contextualActions.empty()) {
            const double start = x;
            for (const auto& action : layout_.contextualActions) {
                add({Element::Kind::action, PopupHoverTarget::action(index++), {}, action, {}}, buttonWidthFor(*action));
            }
            closeIsland(start);
            x += PopupMetrics::splitIslandGap * m;
        }
        const double start = x;
        // Present only when there are completions to go back to; clicking it shows the strip
        // again.
        if (!completions_.empty()) {
            add({Element::Kind::chevron, PopupHoverTarget::chevron("chevron.down"), {}, nullptr, {}}, chevron);
        }
        for (const auto& action : layout_.pagedStandardActions) {
            add({Element::Kind::action, PopupHoverTarget::action(index++), {}, action, {}}, buttonWidthFor(*action));
        }
        if (layout_.hasLeftChevron()) {
            add({Element::Kind::chevron, PopupHoverTarget::chevron("chevron.left"), {}, nullptr, {}}, chevron);
        }
        if (layout_.hasRightChevron()) {
            add({Element::Kind::chevron, PopupHoverTarget::chevron("chevron.right"), {}, nullptr, {}}, chevron);
        }
        // Added on every page, so the standard island is never empty and is the last entry in
        // `islands_`, which the glow relies on.
        add({Element::Kind::search, PopupHoverTarget::search(), {}, nullptr, {}}, search);
        closeIsland(start);
    }
    // Rounded up, so a fractional width cannot cut off the right margin.
    const QSize size(static_cast<int>(std::ceil(x + margin)), static_cast<int>(std::ceil(height + 2 * margin)));
    const bool changed = size != contentSize_;
    contentSize_ = size;
    updateGeometry();
    update();
    // Only after the elements are rebuilt, since assistive technology may ask for the new buttons
    // as soon as it is told.
    PopupBarAccessible::elementsChanged(*this);
    // A hovered element may have moved or gone with the new layout.
    if (hoveredTarget_ && !elementFor(*hoveredTarget_)) {
        hoveredTarget_.reset();
        reportHoveredAction();
        updateTooltip();
    }
    // Comes last, so the handler finds the elements, the size and the hover state already settled.
    if (changed && onContentSizeChanged) onContentSizeChanged();
}

// An invalid size, as before the first layout, is reported as an empty one.
QSize PopupBarWidget::sizeHint() const { return contentSize_.isValid() ? contentSize_ : QSize(0, 0); }

// `QRectF::contains` counts the edges as inside, so on a shared edge the earlier button wins: with
// frames 0 to 30 and 30 to 60, x = 30 belongs to the first.
const PopupBarWidget::Element* PopupBarWidget::Element::at(const std::vector<Element>& elements, QPointF point) {
    for (const auto& element : elements) {
        if (element.frame.contains(point)) return &element;
    }
    return nullptr;
}

const PopupBarWidget::Element* PopupBarWidget::Element::named(const std::vector<Element>& elements,
                                                               const PopupHoverTarget& target) {
    for (const auto& element : elements) {
        if (element.target == target) return &element;
    }
    return nullptr;
}

const PopupBarWidget::Element* PopupBarWidget::elementAt(QPointF point) const { return Element::at(elements_, point); }

// The result points into `elements_` and is null for a target the current layout does not have.
// Don't hold it across a relayout or a callback.
const PopupBarWidget::Element* PopupBarWidget::elementFor(const PopupHoverTarget& target) const {
    return Element::named(elements_, target);
}

std::optional<QRectF> PopupBarWidget::frameOf(const PopupHoverTarget& target) const {
    if (const auto* element = elementFor(target)) return element->frame;
    return std::nullopt;
}

// Hover

void PopupBarWidget::setPointerLocation(std::optional<QPointF> location) { updateHoveredTarget(location); }

// The hover path fed by `setPointerLocation`; the widget's own mouse events come through
// `perViewHover`. Both share `hoveredTarget_` and `dwellTarget_`, and whichever reports a change
// second finds it already made.
void PopupBarWidget::updateHoveredTarget(std::optional<QPointF> location) {
    if (isStatic_) return;
    std::optional<PopupHoverTarget> target;
    if (location) {
        if (const auto* element = elementAt(*location)) target = element->target;
    }
    if (target == hoveredTarget_) return;
    const auto previous = hoveredTarget_;
    hoveredTarget_ = target;
    reportHoveredAction();
    update();
    updateTooltip();
    const auto* element = target ? elementFor(*target) : nullptr;
    // Going from one group straight to another only requests the new dwell, with no cancel between
    // them. Leaving an action for anything that is not a group cancels, and coming from a chevron,
    // a completion or the search button merely forgets the target.
    if (element && element->kind == Element::Kind::action && element->action &&
        PopupBarLayout::isGroupLike(*element->action)) {
        requestGroupDwell(*element);
    } else if (previous && previous->kind == PopupHoverTarget::Kind::action) {
        cancelGroupDwell();
    } else {
        dwellTarget_.reset();
    }
}

void PopupBarWidget::requestGroupDwell(const Element& element) {
    // The monitors' pointer and the widget's own events both report an entry; a second request
    // would show an open sub-bar again at once, rebuilt on its first page.
    if (dwellTarget_ == element.target) return;
    // Recorded before the callback runs, so a repeated report of the same entry is already
    // recognised.
    dwellTarget_ = element.target;
    if (callbacks_ && callbacks_->onSubBarDwell) {
        callbacks_->onSubBarDwell(element.action, element.target.index, toCore(element.frame));
    }
}

void PopupBarWidget::cancelGroupDwell() {
    dwellTarget_.reset();
    if (callbacks_ && callbacks_->onCancelSubBarDwell) callbacks_->onCancelSubBarDwell();
}

// Steps aside when global mouse monitoring is on, because the pointer path then sets the hover.
void PopupBarWidget::useLocalHoverFallback(const PopupHoverTarget& target, bool isHovering) {
    if (isStatic_ || usesGlobalMouseMonitoring_) return;
    if (isHovering) {
        if (hoveredTarget_ == target) return;
        hoveredTarget_ = target;
    } else {
        // A late exit must not wipe a newer hover: if the pointer path has already moved on to
        // another button, leaving the old one changes nothing.
        if (hoveredTarget_ != target) return;
        hoveredTarget_.reset();
    }
    reportHoveredAction();
    update();
    updateTooltip();
}

// Turns a stream of mouse positions into one exit and one entry per button. `perViewHovered_` is
// separate from `hoveredTarget_`, so this path notices its own changes even when the other path
// has already reported them.
void PopupBarWidget::perViewHover(const Element* element) {
    if (isStatic_) return;  // the preview reacts to no hover at all
    const std::optional<PopupHoverTarget> now = element ? std::optional(element->target) : std::nullopt;
    if (now == perViewHovered_) return;
    // Leaving the old element, then entering the new one, as enter and exit events would.
    if (perViewHovered_) {
        const auto old = *perViewHovered_;
        perViewHovered_.reset();
        useLocalHoverFallback(old, false);
        const auto* oldElement = elementFor(old);
        // Leaving a button whose entry the pointer path already followed to another group
        // cancels nothing: that group's dwell stands.
        const bool superseded = dwellTarget_ && *dwellTarget_ != old;
        // If the old button is group 2 and `dwellTarget_` is already group 3, nothing is
        // cancelled. If it is still 2, or empty, the cancel goes out.
        if (oldElement && oldElement->action && PopupBarLayout::isGroupLike(*oldElement->action) &&
            !superseded) {
            cancelGroupDwell();
        }
    }
    if (element) {
        perViewHovered_ = element->target;
        const auto target = element->target;
        useLocalHoverFallback(target, true);
        const auto* current = elementFor(target);
        if (current && current->action && PopupBarLayout::isGroupLike(*current->action))
            requestGroupDwell(*current);
    }
}

// Sends null when nothing is hovered, and also for chevrons and search, so the receiver can drop
// the last action. Indexes are checked because the target may come from an earlier layout.
void PopupBarWidget::reportHoveredAction() {
    if (!callbacks_ || !callbacks_->onHoveredActionChanged) return;
    core::ActionPtr hovered;
    if (hoveredTarget_) {
        const auto index = hoveredTarget_->index;
        if (inCompletionMode() && hoveredTarget_->kind == PopupHoverTarget::Kind::completion && index >= 0 &&
            static_cast<std::size_t>(index) < completions_.size()) {
            // A completion has no action of its own, so one is made for the receiver on each
            // report.
            hovered = std::make_shared<WordCompletionCandidateAction>(completions_[static_cast<std::size_t>(index)]);
        } else if (hoveredTarget_->kind == PopupHoverTarget::Kind::action && index >= 0 &&
                   static_cast<std::size_t>(index) < layout_.visibleBarActions.size()) {
            hovered = layout_.visibleBarActions[static_cast<std::size_t>(index)];
        }
    }
    callbacks_->onHoveredActionChanged(hovered);
}

void PopupBarWidget::updateTooltip() {
    if (!tooltipTiming_) return;
    // The closures hold their own copy of the callbacks and never touch the widget, since a timing
    // may run them after it has been rebound.
    auto callbacks = callbacks_;
    const auto hide = [callbacks] {
        if (callbacks && callbacks->onHideTooltip) callbacks->onHideTooltip();
    };
    std::optional<std::string> text;
    std::optional<QRectF> frame;
    const bool actionsMode = store_ && store_->mode.get() == PopupMode::actions;
    if (!isStatic_ && actionsMode && hoveredTarget_ && env_.presenter) {
        text = PopupBarLayout::tooltipText(*hoveredTarget_, layout_.visibleBarActions, completions_, *env_.presenter);
        frame = frameOf(*hoveredTarget_);
        // A text without a frame has nowhere to be shown, so it is treated as no tooltip and hides
        // the current one.
        if (!frame) text.reset();
    }
    if (!text) {
        tooltipTiming_->update(std::nullopt, {}, hide);
        return;
    }
    const auto rect = toCore(*frame);
    // Theme and darkness are taken now and travel with the text, so the tooltip matches the bar as
    // it was when hovered.
    const auto theme = effectiveTheme();
    const bool dark = isEffectivelyDark();
    tooltipTiming_->update(
        text,
        [callbacks, text = *text, rect, theme, dark] {
            if (callbacks && callbacks->onShowTooltip) callbacks->onShowTooltip(text, rect, theme, dark);
        },
        hide);
}

void PopupBarWidget::leaveActionsMode() {
    // One copy serves both calls, so the cancel reaches the same receiver even if hiding the
    // tooltip changes `callbacks_`.
    auto callbacks = callbacks_;
    if (tooltipTiming_) {
        tooltipTiming_->reset([callbacks] {
            if (callbacks && callbacks->onHideTooltip) callbacks->onHideTooltip();
        });
    }
    // Cancelled even when no dwell is remembered here, because a sub-bar may still be pending or
    // open on the receiver's side.
    dwellTarget_.reset();
    if (callbacks && callbacks->onCancelSubBarDwell) callbacks->onCancelSubBarDwell();
}

// Clicks

std::string PopupBarWidget::accessibleName(const PopupHoverTarget& target) const {
    const auto* element = elementFor(target);
    if (!element || !env_.presenter) return {};
    // An action's label can include its inline result. Chevrons, completions and search are named
    // by their tooltip text instead, empty if they have none.
    if (element->action) {
        return PopupBarLayout::accessibilityLabel(*element->action, *env_.presenter,
                                                  store_ ? store_->inlineResults.get() : PopupBarLayout::InlineResults{});
    }
    return PopupBarLayout::tooltipText(target, layout_.visibleBarActions, completions_, *env_.presenter).value_or("");
}

// Carries out a press on a target, whether or not the pointer is there. A target that is no longer
// in the layout is ignored.
void PopupBarWidget::click(const PopupHoverTarget& target) {
    const auto* found = elementFor(target);
    if (!found || !callbacks_) return;
    const Element element = *found;  // the callbacks may change the layout
    const auto callbacks = callbacks_;  // and rebind the widget
    const auto anchor = [&](PopupHorizontalAnchor a) {
        if (callbacks->onPaginationAnchor) callbacks->onPaginationAnchor(a);
    };
    switch (element.kind) {
        case Element::Kind::search:
            if (callbacks->onEnterSearch) callbacks->onEnterSearch(toCore(element.frame));
            return;
        case Element::Kind::chevron:
            // Each branch reports the edge to hold still before `relayout` runs, since that may
            // announce a new size at once: left when switching between actions and completions,
            // right when paging.
            if (element.target.key == "chevron.down") {
                anchor(PopupHorizontalAnchor::left);
                showingCompletions_ = true;
            } else if (element.target.key == "chevron.up") {
                anchor(PopupHorizontalAnchor::left);
                showingCompletions_ = false;
            } else if (element.target.key == "chevron.left") {
                anchor(PopupHorizontalAnchor::right);
                --currentPage_;
            } else if (element.target.key == "chevron.right") {
                anchor(PopupHorizontalAnchor::right);
                ++currentPage_;
            }
            // The page was stepped without a range check; `relayout` takes back whichever page the
            // layout settles on.
            relayout();
            return;
        case Element::Kind::completion:
            if (callbacks->onResult) callbacks->onResult(core::result::Paste{element.word});
            return;
        case Element::Kind::action: break;
    }
    const auto& action = element.action;
    if (!action) return;
    // A click ends any waiting dwell, so a sub-bar does not open on top of what the click starts.
    // `dwellTarget_` stays, so the same button is not asked for again.
    if (callbacks->onCancelSubBarDwell) callbacks->onCancelSubBarDwell();
    if (PopupBarLayout::isGroupLike(*action)) {
        if (callbacks->onEnteredScopedSearch) callbacks->onEnteredScopedSearch(action, toCore(element.frame));
        return;
    }
    const auto intent =
        callbacks->onClickIntent ? callbacks->onClickIntent() : core::ActionResultDelivery::ClickIntent::primary;
    const auto chrome = action->chrome();
    // Loading actions leave here, before the callbacks for performing an action, and are handed
    // over whole to their own callback.
    if (chrome.showsLoading()) {
        if (callbacks->onRunLoadingAction) callbacks->onRunLoadingAction(action, intent);
        return;
    }
    if (callbacks->onWillPerformAction) callbacks->onWillPerformAction(action, intent);
    if (callbacks->onActionPerformed) callbacks->onActionPerformed(action->id());
    // A result already on show is delivered as it stands, without running the action again. The
    // store is checked here because the callbacks just above may have unbound the widget.
    if (chrome.isInlineResult() && store_) {
        const auto& results = store_->inlineResults.get();
        if (const auto value = results.find(action->id()); value != results.end()) {
            if (callbacks->onResult) callbacks->onResult(core::result::Text{value->second});
            return;
        }
    }
    if (callbacks->onRunAction) callbacks->onRunAction(action, intent);
}

void PopupBarWidget::mouseMoveEvent(QMouseEvent* event) { perViewHover(elementAt(event->position())); }

void PopupBarWidget::leaveEvent(QEvent*) { perViewHover(nullptr); }

void PopupBarWidget::mousePressEvent(QMouseEvent* event) {
    const auto* element = elementAt(event->position());
    // The target is kept rather than the element, because a relayout between press and release
    // would replace the elements.
    pressed_ = element ? std::optional(element->target) : std::nullopt;
    event->accept();
}

void PopupBarWidget::mouseReleaseEvent(QMouseEvent* event) {
    const auto* element = elementAt(event->position());
    // Cleared before the click runs, so no press is left over. Pressing one button and releasing
    // on another, or outside, does nothing.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    if (element && pressed == element->target) click(element->target);
    event->accept();
}

// Painting

QColor PopupBarWidget::restForeground() const {
    const auto color = PopupThemeModel::restForeground(effectiveTheme());
    // A theme with a fixed colour ignores the scheme; the others use white or black at 85 percent,
    // depending on darkness.
    if (color.kind == PopupColor::Kind::fixed) return PopupCardChromePainter::color(color.rgba);
    const bool dark = isEffectivelyDark();
    return dark ? QColor::fromRgbF(1, 1, 1, 0.85f) : QColor::fromRgbF(0, 0, 0, 0.85f);
}

PopupCardChromePainter::Look PopupBarWidget::chromeLook() const {
    const auto scheme = isEffectivelyDark() ? PopupColorScheme::dark : PopupColorScheme::light;
    const bool reduceTransparency = env_.look && env_.look->reduceTransparency();
    PopupCardChromePainter::Look look;
    look.chrome = PopupThemeModel::cardChrome(PopupMetrics::popupCornerRadius * layout_.scale, effectiveTheme(), scheme,
                                              reduceTransparency);
    look.scheme = scheme;
    look.translucent = !reduceTransparency;
    look.windowColor = PopupCardChromePainter::color(PopupThemeModel::classicSurface(scheme));
    look.textColor = restForeground();
    return look;
}

// Paints in layers: backgrounds, buttons clipped to their island, borders, then the glow. Borders
// come after the buttons so that a highlight filling a frame to the edge does not cover them.
void PopupBarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double m = layout_.scale;
    const auto look = chromeLook();
    const QColor accent = env_.accent ? env_.accent() : QColor(0x34, 0x99, 0xFF);
    const QColor rest = restForeground();
    const bool dark = isEffectivelyDark();
    const auto activeParent = store_ ? store_->activeSubGroupID.get() : std::nullopt;
    const bool pointsUp = store_ ? store_->subBarAbove.get() : true;
    for (const auto& island : islands_) PopupCardChromePainter::paintBackground(painter, island, look);

    // Made when the first completion is drawn and then reused. It comes from the current
    // application font, which lets `paintCompletion` notice a change since the layout.
    std::optional<QFont> completionPaintFont;  // the strip's font as it is now
    for (const auto& island : islands_) {
        painter.save();
        QPainterPath clip;
        // The clip rounds off the highlight of the first and last button, whose frames reach into
        // the island's corners.
        clip.addRoundedRect(island, look.chrome.cornerRadius, look.chrome.cornerRadius);
        painter.setClipPath(clip);
        for (const auto& element : elements_) {
            // Skips the buttons of the other island; `splitIslandGap` keeps the two apart.
            if (!island.intersects(element.frame)) continue;
            const bool hovered = hoveredTarget_ == element.target;
            const QColor foreground = hovered ? QColor(Qt::white) : rest;
            // Hover wins over the mark of the group whose sub-bar is open, so a button never gets
            // both fills.
            if (hovered) {
                painter.fillRect(element.frame, accent);
            } else if (element.action && activeParent && *activeParent == element.action->id()) {
                painter.fillRect(element.frame, dark ? QColor::fromRgbF(1, 1, 1, 0.14f) : QColor::fromRgbF(0, 0, 0, 0.08f));
            }
            switch (element.kind) {
                case Element::Kind::search:
                    ActionIconView::paint(painter, element.frame, core::ActionIcon::symbol("command"), 13, m, foreground,
                                          env_.customIconsDirectory);
                    break;
                case Element::Kind::chevron:
                    ActionIconView::paint(painter, element.frame, core::ActionIcon::symbol(element.target.key), 12, m,
                                          foreground, env_.customIconsDirectory);
                    break;
                case Element::Kind::completion:
                    if (!completionPaintFont) completionPaintFont = QtTextMeasurer::font({13 * m, regularWeight});
                    painter.setPen(foreground);
                    paintCompletion(painter, element, *completionPaintFont);
                    break;
                case Element::Kind::action: {
                    const auto& action = *element.action;
                    std::optional<std::string> inlineText;
                    if (action.chrome().isInlineResult() && store_) {
                        const auto& results = store_->inlineResults.get();
                        if (const auto found = results.find(action.id()); found != results.end()) inlineText = found->second;
                    }
                    // The text replaces the icon, and with it the group triangle, as the `break`
                    // below ends this case.
                    if (inlineText) {
                        painter.setFont(QtTextMeasurer::font({13 * m, regularWeight}));
                        painter.setPen(foreground);
                        const QRectF text = element.frame.adjusted(8 * m, 0, -8 * m, 0);
                        const QString elided =
                            QFontMetricsF(painter.font())
                                .elidedText(QString::fromStdString(*inlineText), Qt::ElideRight,
                                            std::min(text.width() + 1, PopupMetrics::inlineResultMaxWidth * m));
                        painter.drawText(text, Qt::AlignCenter, elided);
                        break;
                    }
                    const auto icon = env_.presenter ? action.displayIcon(*env_.presenter) : action.icon();
                    ActionIconView::paint(painter, element.frame, icon, iconSize, m, foreground,
                                          env_.customIconsDirectory);
                    if (PopupBarLayout::isGroupLike(action)) {
                        // With scale 1, a frame centred at x = 50 and its top at 10, the upward
                        // triangle has its tip at (50, 11.8) and its base at y = 14.3. It sits on
                        // the side where the sub-bar is.
                        const double w = 4 * m, h = 2.5 * m, inset = 1.8 * m;
                        const double left = element.frame.center().x() - w / 2;
                        const double top = pointsUp ? element.frame.top() + inset : element.frame.bottom() - inset - h;
                        QPainterPath triangle;
                        if (pointsUp) {
                            triangle.moveTo(left + w / 2, top);
                            triangle.lineTo(left + w, top + h);
                            triangle.lineTo(left, top + h);
                        } else {
                            triangle.moveTo(left, top);
                            triangle.lineTo(left + w, top);
                            triangle.lineTo(left + w / 2, top + h);
                        }
                        triangle.closeSubpath();
                        QColor fill = foreground;
                        // Scales the alpha already there: a foreground at 0.85 gives about 0.55,
                        // and the opaque white of a hovered button gives 0.65.
                        fill.setAlphaF(fill.alphaF() * 0.65f);
                        painter.fillPath(triangle, fill);
                    }
                    break;
                }
            }
        }
        painter.restore();
    }
    for (const auto& island : islands_) PopupCardChromePainter::paintBorder(painter, island, look);
    if (glow_ && !islands_.empty()) {
        // Over the standard island, the last one: a band of blue and cyan along its outline.
        const QRectF island = islands_.back();
        // Runs from -1 to 1. For an island from 0 to 100 the band spans -100 to 20 at the start, 0
        // to 120 halfway and 100 to 220 at the end, so it sweeps from left to right. Both ends are
        // transparent, and the gradient extends that beyond them.
        const double offset = glow_->currentValue().toDouble();
        QLinearGradient band(island.left() + offset * island.width(), 0, island.left() + (offset + 1.2) * island.width(), 0);
        const QColor blue(0, 122, 255), cyan(50, 173, 230);
        QColor faint = blue;
        faint.setAlphaF(0.3f);
        const std::pair<double, QColor> stops[] = {{0, Qt::transparent}, {1 / 6.0, faint}, {2 / 6.0, blue}, {3 / 6.0, cyan},
                                                   {4 / 6.0, blue},      {5 / 6.0, faint}, {1, Qt::transparent}};
        for (const auto& [at, colour] : stops) band.setColorAt(at, colour);
        const double radius = PopupMetrics::popupCornerRadius * m;
        QPainterPath outline;
        outline.addRoundedRect(island, radius, radius);
        // The shadow of blue around the band, then the band itself.
        painter.save();
        // Strokes are centred on the outline, so they reach 5 and 3 to each side. Within 3 both
        // overlap and look stronger, from 3 to 5 only the wide one shows: a soft edge in two
        // steps, each at opacity 0.12.
        for (const double width : {10.0, 6.0}) {
            painter.setOpacity(0.8 * 0.15);
            painter.strokePath(outline, QPen(QBrush(band), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        }
        painter.setOpacity(1);
        QPen pen(QBrush(band), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(outline, pen);
        painter.restore();
    }
}

// Leaves `completionLabels_` with one shaped word per completion, in order, and does nothing if
// scale, direction and application font are unchanged.
void PopupBarWidget::shapeCompletions(double scale) {
    const auto direction = layoutDirection();
    // The application's font as it is, not the strip's made from it: this copy shares the
    // application's, so comparing it with the kept one is a pointer's test, where the strip's
    // font is a new one each time.
    ShapedFor shapedFor{scale, direction, QGuiApplication::font()};
    // The words are not compared, so code that replaces `completions_` must also reset
    // `completionsShapedFor_`, as `bind` does. Otherwise the labels would belong to the old words,
    // and their number might not match.
    if (completionsShapedFor_ == shapedFor) return;
    completionsShapedFor_ = std::move(shapedFor);
    const QFont font = QtTextMeasurer::font({13 * scale, regularWeight});
    // The raw font and the shaper depend only on the font, so new words in the same font reuse
    // them.
    if (!(font == completionFont_) || !completionRawFont_.isValid()) {
        completionFont_ = font;
        completionRawFont_ = QRawFont::fromFont(font);
        completionShaper_ = WordShaper::of(completionRawFont_);
    }
    std::vector<CompletionLabel> labels;
    labels.reserve(completions_.size());
    for (const auto& word : completions_) {
        const auto text = QString::fromStdString(word);
        // A label is reused only if text, font and direction all match, so its elided form, which
        // moves along with it, is in the right font too.
        const auto kept = std::ranges::find_if(completionLabels_, [&](const CompletionLabel& label) {
            return label.word.isShapeOf(text, completionFont_, direction);
        });
        if (kept != completionLabels_.end()) {
            labels.push_back(std::move(*kept));
            // Taken out once used: a word that occurs twice must not find the label that was just
            // moved from.
            completionLabels_.erase(kept);
        } else {
            labels.push_back({shapedWord(text, direction), std::nullopt});
        }
    }
    completionLabels_ = std::move(labels);
}

ShapedLabel PopupBarWidget::shapedWord(const QString& text, Qt::LayoutDirection direction) const {
    // HarfBuzz straight away for a plain word: Qt's layout around the same shaping (itemizing,
    // line breaking, its engine's bookkeeping) costs more than the shaping in a showing of new
    // words. Only in a left-to-right strip: a word's shape there does not depend on the strip.
    if (completionShaper_ && direction != Qt::RightToLeft) {
        // A word the shaper gives no run for falls through to Qt's own layout below.
        if (auto run = completionShaper_->shape(text)) {
            return ShapedLabel(text, completionFont_, std::move(run->glyphs), run->advance);
        }
    }
    return ShapedLabel(text, completionFont_, direction);
}

void PopupBarWidget::paintCompletion(QPainter& painter, const Element& element, const QFont& font) const {
    const QRectF text = element.frame.adjusted(11 * layout_.scale, 0, -11 * layout_.scale, 0);
    // Set once for the strip: each setting makes the painter a new device font, whose engine is
    // then looked up again.
    if (!(painter.font() == font)) painter.setFont(font);
    const auto index = static_cast<std::size_t>(element.target.index);
    if (index < completionLabels_.size()) {
        const auto& label = completionLabels_[index];
        const ShapedLabel& shown = label.elided ? *label.elided : label.word;
        // The text is compared with itself, so this really asks whether the painter's font and
        // direction are still those the label was shaped for.
        if (shown.isShapeOf(shown.text(), painter.font(), painter.layoutDirection())) {
            shown.drawCentred(painter, text);
            return;
        }
    }
    // The font or direction changed since the layout: drawn afresh, elided as the layout would.
    QString shown = QString::fromStdString(element.word);
    // Uses the same threshold and room as `relayout`. At scale 1 a button 176 wide leaves 154
    // between its paddings; the extra 1 makes 155, and the cap brings it back to 154.
    if (element.wordWidth >= completionWordMaxWidth * layout_.scale) {
        shown = QFontMetricsF(painter.font())
                    .elidedText(shown, Qt::ElideRight, std::min(text.width() + 1, completionWordMaxWidth * layout_.scale));
    }
    painter.drawText(text, Qt::AlignCenter, shown);
}

// Asking for the state it is already in changes nothing, so repeated calls neither restart the
// sweep nor create a second animation.
void PopupBarWidget::setProcessingAI(bool processing) {
    if (processing == isProcessingAI()) return;
    if (!processing) {
        // Deleting the animation also ends its connection. The pointer is cleared at once because
        // `paintEvent` and `glowOffset` take a non-null `glow_` as running.
        delete glow_;
        glow_ = nullptr;
        update();
        return;
    }
    glow_ = new QVariantAnimation(this);
    glow_->setStartValue(-1.0);
    glow_->setEndValue(1.0);
    glow_->setDuration(1300);
    // Loops without end, 1.3 seconds a sweep, and repaints the bar on each value until processing
    // is switched off.
    glow_->setLoopCount(-1);
    connect(glow_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    glow_->start();
    update();
}

// Empty while nothing is processing; otherwise the same offset from -1 to 1 that `paintEvent`
// places the band with.
std::optional<double> PopupBarWidget::glowOffset() const {
    if (!glow_) return std::nullopt;
    return glow_->currentValue().toDouble();
}

}  // namespace app
