/*
 * Lays out, paints and drives a horizontal row of action buttons, split into pages with chevrons
 * after the buttons. `setContent` takes the actions, store and callbacks, and `relayout` turns the
 * current page into `elements_`, the list of frames that painting, hit testing, tooltips and
 * accessible names read. A change in the store's inline results or a page turn runs `relayout`
 * again, which reports a changed size. Mouse events become a hover or a press target, and a
 * completed press goes to `click`, which turns the page or hands the action to a callback. After
 * `clear`, layout does nothing until the next `setContent`.
 */
#include "QuorinAction/UI/Popup/Views/SubBarContentView.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <variant>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Popup/Model/PopupBarLayout.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPageLayout.hpp"
#include "QuorinAction/UI/Popup/Views/PopupBarAccessible.hpp"
#include "QuorinAction/UI/Popup/Views/PopupCardChromePainter.hpp"
#include "QuorinAction/UI/Popup/Views/PopupDesktopLook.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Views/TooltipTiming.hpp"

namespace app {

namespace {

// Left free on each side of the surface. Frames are in widget coordinates, so the first button
// starts at this offset, and the reported content size includes it twice in each direction.
constexpr double margin = PopupMetrics::popupShadowInset;

core::Rect toCore(const QRectF& r) { return {{r.x(), r.y()}, {r.width(), r.height()}}; }

}  // namespace

SubBarContentView::SubBarContentView(PopupBarWidget::Environment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)), tooltipTiming_(std::make_shared<ImmediateTooltipTiming>()) {
    PopupBarAccessible::install();
    // `relayout` calls the measurer without a null check, so one must exist before the first
    // content arrives.
    if (!env_.measurer) env_.measurer = std::make_shared<QtTextMeasurer>();
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // follow the pointer.
    setMouseTracking(true);
}

SubBarContentView::~SubBarContentView() = default;

// Null selects the immediate timing, so a caller can go back to the default that way.
void SubBarContentView::setTooltipTiming(std::shared_ptr<TooltipTiming> timing) {
    tooltipTiming_ = timing ? std::move(timing) : std::make_shared<ImmediateTooltipTiming>();
}

// Replaces everything shown and starts again at the first page. The store is kept by address, not
// copied, so it must stay alive until `clear` or the next `setContent`.
void SubBarContentView::setContent(core::ActionList subActions, std::string effectiveTheme, PopupColorScheme scheme,
                                   double scale, core::ActionContext context, PopupModeStore& store, int barWidthLevel,
                                   SubBarViewCallbacks callbacks) {
    subActions_ = std::move(subActions);
    effectiveTheme_ = std::move(effectiveTheme);
    scheme_ = scheme;
    scale_ = scale;
    context_ = std::move(context);
    store_ = &store;
    barWidthLevel_ = barWidthLevel;
    // Shared so that a tooltip closure or a running `click` can hold the set it began with, even
    // if a callback replaces or clears the content meanwhile.
    callbacks_ = std::make_shared<const SubBarViewCallbacks>(std::move(callbacks));
    currentPage_ = 0;
    hoveredTarget_.reset();
    pressed_.reset();
    // The subscription captures `this` and is held as a member; assigning it replaces the one to
    // the former store.
    inlineResults_ = store.inlineResults.subscribe([this](const auto&) { relayout(); });
    relayout();
}

void SubBarContentView::clear() {
    if (tooltipTiming_) {
        // The closure takes its own copy of the callbacks, because the member is reset just below
        // and the hide could otherwise find nothing to call.
        tooltipTiming_->reset([callbacks = callbacks_] {
            if (callbacks && callbacks->onHideTooltip) callbacks->onHideTooltip();
        });
    }
    inlineResults_ = {};
    store_ = nullptr;
    callbacks_.reset();
    subActions_.clear();
    elements_.clear();
    hoveredTarget_.reset();
}

// Rebuilds pages, frames and size from the stored content. Pointers from `elementAt` and
// `elementFor` must not be kept across this call, since it refills `elements_`.
void SubBarContentView::relayout() {
    if (!store_ || !env_.presenter) return;
    const double m = scale_;
    const auto& inlineResults = store_->inlineResults.get();
    pages_ = PopupPageLayout::computePages(subActions_,
                                           PopupPageLayout::InlineResults(inlineResults.begin(), inlineResults.end()), 0, 0,
                                           PopupMetrics::barWidth(barWidthLevel_) * m, m, *env_.presenter);
    // A change in the results can leave fewer pages than before. With two pages, index 3 becomes
    // 1; the outer `max` keeps the index at 0 when there are none.
    currentPage_ = std::max(0, std::min(currentPage_, totalPages() - 1));
    const core::ActionList page = pages_.empty() ? core::ActionList{} : pages_[static_cast<std::size_t>(currentPage_)];
    const double height = PopupMetrics::barButtonHeight * m;
    const double minimum = PopupMetrics::actionButtonWidth * m;
    elements_.clear();
    double x = margin;
    int index = 0;
    for (const auto& action : page) {
        double width = minimum;
        const auto found = inlineResults.find(action->id());
        if (action->chrome().isInlineResult() && found != inlineResults.end()) {
            // The text counts for at most 150 units, plus 16 for the insets of 8 on each side that
            // `paintEvent` applies. At scale 1, a text of 61.2 gives 77.2, rounded up to 78, and
            // one of 200 gives 166, unless the minimum is larger.
            width = std::max(minimum, std::ceil(std::min(150 * m, env_.measurer->width(found->second, {13 * m, 400})) + 16 * m));
        } else if (const auto icon = action->displayIcon(*env_.presenter);
                   std::holds_alternative<core::ActionIcon::Text>(icon.value)) {
            const double content = ActionIconView::contentSize(icon, 13.5, m, env_.customIconsDirectory).width();
            // At scale 1, a content width of 40.3 gives 60.3, rounded up to 61. `std::clamp` needs
            // its lower bound to be no greater than its upper one, so the minimum button width
            // must not exceed 130 units.
            width = std::clamp(std::ceil(content + 20 * m), minimum, 130 * m);
        }
        // The index counts within the page, so the same target names a different action after a
        // page turn.
        elements_.push_back({Element::Kind::action, PopupHoverTarget::subAction(index++), QRectF(x, margin, width, height),
                             action, {}});
        x += width;
    }
    // Both chevrons follow the actions: on a middle page the row ends with the left one, then the
    // right one, each a square of the bar's height.
    if (currentPage_ >= 1) {
        elements_.push_back({Element::Kind::chevron, PopupHoverTarget::chevron("chevron.left.sub"),
                             QRectF(x, margin, height, height), nullptr, {}});
        x += height;
    }
    // The cast keeps the subtraction signed: with no pages it gives -1 and no chevron, where an
    // unsigned size would wrap to a huge number.
    if (currentPage_ < static_cast<int>(pages_.size()) - 1) {
        elements_.push_back({Element::Kind::chevron, PopupHoverTarget::chevron("chevron.right.sub"),
                             QRectF(x, margin, height, height), nullptr, {}});
        x += height;
    }
    surface_ = QRectF(margin, margin, x - margin, height);
    // Rounded up, so a fractional width or height is not cut off at the right or bottom edge.
    const QSize size(static_cast<int>(std::ceil(x + margin)), static_cast<int>(std::ceil(height + 2 * margin)));
    const bool changed = size != contentSize_;
    contentSize_ = size;
    updateGeometry();
    update();
    PopupBarAccessible::elementsChanged(*this);
    // Checked against the rebuilt elements: a target that has gone loses its hover, and its
    // tooltip is hidden through `setHovered`.
    if (hoveredTarget_ && !elementFor(*hoveredTarget_)) setHovered(std::nullopt);
    // Comes last, so a callback that asks for `sizeHint` or a frame gets the new values. An
    // unchanged size is not reported.
    if (changed && callbacks_ && callbacks_->onContentSizeChange && size.width() > 0 && size.height() > 0) {
        callbacks_->onContentSizeChange({static_cast<double>(size.width()), static_cast<double>(size.height())});
    }
}

// A default `QSize` is invalid (-1 by -1), so an unset size is given as zero.
QSize SubBarContentView::sizeHint() const { return contentSize_.isValid() ? contentSize_ : QSize(0, 0); }

// The rounded surface without the margin, in widget coordinates; its outline is rounded to whole
// pixels because `QRegion` takes an integer polygon.
QRegion SubBarContentView::surfaceRegion() const {
    QPainterPath path;
    const double radius = PopupMetrics::popupCornerRadius * scale_;
    path.addRoundedRect(surface_, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

const SubBarContentView::Element* SubBarContentView::elementAt(QPointF point) const {
    return Element::at(elements_, point);
}

const SubBarContentView::Element* SubBarContentView::elementFor(const PopupHoverTarget& target) const {
    return Element::named(elements_, target);
}

std::optional<QRectF> SubBarContentView::frameOf(const PopupHoverTarget& target) const {
    if (const auto* e = elementFor(target)) return e->frame;
    return std::nullopt;
}

// The early return matters: pointer moves within one button arrive constantly, and each would
// otherwise repaint and update the tooltip timing.
void SubBarContentView::setHovered(std::optional<PopupHoverTarget> target) {
    if (target == hoveredTarget_) return;
    hoveredTarget_ = std::move(target);
    update();
    updateTooltip();
}

// Sets the hover from a position in widget coordinates, whatever the monitoring mode; no position
// clears it. `mouseMoveEvent` stands back when global monitoring is in use.
void SubBarContentView::setPointerLocation(std::optional<QPointF> location) {
    const auto* element = location ? elementAt(*location) : nullptr;
    setHovered(element ? std::optional(element->target) : std::nullopt);
}

// Empty for a target not on the current page or without a presenter. Chevrons carry no action, so
// their name comes from the tooltip text.
std::string SubBarContentView::accessibleName(const PopupHoverTarget& target) const {
    const auto* element = elementFor(target);
    if (!element || !env_.presenter) return {};
    if (element->action) {
        return PopupBarLayout::accessibilityLabel(*element->action, *env_.presenter,
                                                  store_ ? store_->inlineResults.get() : PopupBarLayout::InlineResults{});
    }
    return PopupBarLayout::tooltipText(target, {}, {}, *env_.presenter).value_or("");
}

void SubBarContentView::updateTooltip() {
    if (!tooltipTiming_) return;
    auto callbacks = callbacks_;
    const auto hide = [callbacks] {
        if (callbacks && callbacks->onHideTooltip) callbacks->onHideTooltip();
    };
    std::optional<std::string> text;
    const auto* element = hoveredTarget_ ? elementFor(*hoveredTarget_) : nullptr;
    if (element && element->action && env_.presenter) {
        text = element->action->displayTitle(*env_.presenter);
    } else if (element && element->target.key == "chevron.left.sub") {
        text = core::L("Previous page");
    } else if (element && element->target.key == "chevron.right.sub") {
        text = core::L("Next page");
    }
    if (!text) {
        tooltipTiming_->update(std::nullopt, {}, hide);
        return;
    }
    // `element` is not null here, since a text is set only once an element was found.
    const auto frame = toCore(element->frame);
    tooltipTiming_->update(
        text,
        [callbacks, text = *text, frame, theme = effectiveTheme_, dark = scheme_ == PopupColorScheme::dark] {
            if (callbacks && callbacks->onShowTooltip) callbacks->onShowTooltip(text, frame, theme, dark);
        },
        hide);
}

void SubBarContentView::click(const PopupHoverTarget& target) {
    const auto* found = elementFor(target);
    if (!found || !callbacks_) return;
    // Copied because `relayout` and the callbacks can rebuild `elements_`. `target` may itself
    // refer into that list, as it does when `mouseReleaseEvent` calls, so only the copy is used
    // from here on.
    const Element element = *found;
    const auto callbacks = callbacks_;
    if (element.kind == Element::Kind::chevron) {
        // Sent before `relayout`, which may report a new size, so the receiver knows the anchor by
        // the time that size arrives.
        if (callbacks->onPaginationAnchor) callbacks->onPaginationAnchor(PopupHorizontalAnchor::right);
        currentPage_ += element.target.key == "chevron.left.sub" ? -1 : 1;
        relayout();
        return;
    }
    const auto& action = element.action;
    if (!action) return;
    const auto intent =
        callbacks->onClickIntent ? callbacks->onClickIntent() : core::ActionResultDelivery::ClickIntent::primary;
    // Tested before the loading case, so a preset that also shows loading goes to `onRunAI`. Both
    // cases return before `onWillPerformAction` and `onActionPerformed`, which are called only for
    // the remaining actions.
    if (core::ActionIdentity::isAIPreset(*action)) {
        if (callbacks->onRunAI) callbacks->onRunAI(action->id());
        return;
    }
    if (action->chrome().showsLoading()) {
        if (callbacks->onRunLoadingAction) callbacks->onRunLoadingAction(action, intent);
        return;
    }
    if (callbacks->onWillPerformAction) callbacks->onWillPerformAction(action, intent);
    if (callbacks->onActionPerformed) callbacks->onActionPerformed(action->id());
    // `store_` is tested here because the callbacks just above may have called `clear`. A value
    // already in the store is delivered as text without running the action; with no value yet, the
    // action runs below.
    if (action->chrome().isInlineResult() && store_) {
        const auto& results = store_->inlineResults.get();
        if (const auto value = results.find(action->id()); value != results.end()) {
            if (callbacks->onResult) callbacks->onResult(core::result::Text{value->second});
            return;
        }
    }
    if (callbacks->onRunAction) callbacks->onRunAction(action, intent);
}

void SubBarContentView::enterEvent(QEnterEvent*) {
    if (callbacks_ && callbacks_->onHoverChange) callbacks_->onHoverChange(true);
}

void SubBarContentView::leaveEvent(QEvent*) {
    // Under global monitoring the hover is left to `setPointerLocation`, but entering and leaving
    // the view are still reported.
    if (!usesGlobalMouseMonitoring_) setHovered(std::nullopt);
    if (callbacks_ && callbacks_->onHoverChange) callbacks_->onHoverChange(false);
}

void SubBarContentView::mouseMoveEvent(QMouseEvent* event) {
    if (usesGlobalMouseMonitoring_) return;
    const auto* element = elementAt(event->position());
    setHovered(element ? std::optional(element->target) : std::nullopt);
}

void SubBarContentView::mousePressEvent(QMouseEvent* event) {
    const auto* element = elementAt(event->position());
    pressed_ = element ? std::optional(element->target) : std::nullopt;
    event->accept();
}

void SubBarContentView::mouseReleaseEvent(QMouseEvent* event) {
    const auto* element = elementAt(event->position());
    // The press is forgotten whatever the outcome. Pressing one button and releasing over another,
    // or over none, does nothing.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    if (element && pressed == element->target) click(element->target);
    event->accept();
}

void SubBarContentView::paintEvent(QPaintEvent*) {
    if (elements_.empty() && surface_.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double m = scale_;
    const bool dark = scheme_ == PopupColorScheme::dark;
    const bool reduceTransparency = env_.look && env_.look->reduceTransparency();
    PopupCardChromePainter::Look look;
    look.chrome = PopupThemeModel::cardChrome(PopupMetrics::popupCornerRadius * m, effectiveTheme_, scheme_, reduceTransparency);
    look.scheme = scheme_;
    look.translucent = !reduceTransparency;
    look.windowColor = PopupCardChromePainter::color(PopupThemeModel::classicSurface(scheme_));
    const auto restColor = PopupThemeModel::restForeground(effectiveTheme_);
    const QColor rest = restColor.kind == PopupColor::Kind::fixed
                            ? PopupCardChromePainter::color(restColor.rgba)
                            : (dark ? QColor::fromRgbF(1, 1, 1, 0.85f) : QColor::fromRgbF(0, 0, 0, 0.85f));
    look.textColor = rest;
    const QColor accent = env_.accent ? env_.accent() : QColor(0x34, 0x99, 0xFF);
    PopupCardChromePainter::paintBackground(painter, surface_, look);
    // The clip keeps the square highlight of a hovered button at either end inside the surface's
    // rounded corners.
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(surface_, look.chrome.cornerRadius, look.chrome.cornerRadius);
    painter.setClipPath(clip);
    for (const auto& element : elements_) {
        const bool hovered = hoveredTarget_ == element.target;
        const QColor foreground = hovered ? QColor(Qt::white) : rest;
        if (hovered) painter.fillRect(element.frame, accent);
        if (element.kind == Element::Kind::chevron) {
            const std::string symbol = element.target.key == "chevron.left.sub" ? "chevron.left" : "chevron.right";
            ActionIconView::paint(painter, element.frame, core::ActionIcon::symbol(symbol), 11, m, foreground,
                                  env_.customIconsDirectory);
            continue;
        }
        const auto& action = *element.action;
        std::optional<std::string> inlineText;
        if (action.chrome().isInlineResult() && store_) {
            const auto& results = store_->inlineResults.get();
            if (const auto found = results.find(action.id()); found != results.end()) inlineText = found->second;
        }
        if (inlineText) {
            painter.setFont(QtTextMeasurer::font({13 * m, 400}));
            painter.setPen(foreground);
            const QRectF text = element.frame.adjusted(8 * m, 0, -8 * m, 0);
            // Text beyond the width cap ends in an ellipsis. The extra pixel keeps text that just
            // fits from being shortened over a small difference in measuring.
            painter.drawText(text, Qt::AlignCenter,
                             QFontMetricsF(painter.font())
                                 .elidedText(QString::fromStdString(*inlineText), Qt::ElideRight, text.width() + 1));
            continue;
        }
        ActionIconView::paint(painter, element.frame, env_.presenter ? action.displayIcon(*env_.presenter) : action.icon(),
                              13.5, m, foreground, env_.customIconsDirectory);
    }
    // Lifts the clip before the border is drawn, so the border is not cut at the surface's edge
    // and lies over the highlights.
    painter.restore();
    PopupCardChromePainter::paintBorder(painter, surface_, look);
}

}  // namespace app
