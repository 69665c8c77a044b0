/*
 * Shows one surface at a time in the popup panel and keeps the panel's size in step with it.
 * Binding to a panel and a store subscribes to the store's mode and result card; a change there
 * goes through switchTo, which discards the old palette or card and makes the new one, then show,
 * which places it, then contentSizeChanged, which updates the window's shape and a visible panel's
 * frame. The bar lives as long as the view, while the palette and the card are made anew for each
 * switch. The panel and the store are held as plain pointers and must outlive their use here.
 */
#include "QuorinAction/UI/Popup/Views/PopupRootView.hpp"

#include <QLineEdit>
#include <QPainterPath>
#include <QResizeEvent>

#include <cmath>

#include "Core/System/Posix.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Views/PopupPanelWindow.hpp"

namespace app {

namespace {

/// Stands for a surface this build does not draw yet: its size, nothing painted.
class SurfacePlaceholder final : public QWidget {
public:
    SurfacePlaceholder(QSize size, QWidget* parent) : QWidget(parent), size_(size) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

// Metrics are cut to whole pixels. The inset counts twice, for the margins on both sides: an inset
// of 28 would add 56.
QSize surfaceSize(PopupMode mode) {
    const int inset = static_cast<int>(2 * PopupMetrics::popupShadowInset);
    if (mode == PopupMode::search) {
        return {static_cast<int>(PopupMetrics::searchPanelWidth),
                static_cast<int>(PopupMetrics::searchPaletteMinHeight) + inset};
    }
    return {static_cast<int>(PopupMetrics::aiCardIdealWidth) + inset, static_cast<int>(PopupMetrics::aiCardMinHeight) + inset};
}

}  // namespace

PopupRootView::PopupRootView(PopupBarWidget::Environment environment, const core::SettingsStore* settings,
                             QWidget* parent)
    : QWidget(parent), bar_(new PopupBarWidget(std::move(environment), this)), settings_(settings) {
    setAttribute(Qt::WA_TranslucentBackground);
    bar_->onContentSizeChanged = [this] { contentSizeChanged(); };
    current_ = bar_;
}

PopupRootView::~PopupRootView() = default;

void PopupRootView::setStatic(bool isStatic) { bar_->setStatic(isStatic); }

// The reports stay empty until bind fills them in, so the service has to be set before the showing
// that needs it.
void PopupRootView::setAIService(AIServiceManager& ai, std::shared_ptr<core::Workers::Launcher> launcher) {
    aiRun_ = std::make_unique<PopupViewAIRun>(ai, PopupViewAIRun::Reports{}, std::move(launcher));
}

void PopupRootView::bind(PopupPanelPort& panel, PopupModeStore& store, const PopupShowing& showing) {
    // The old subscriptions go first, so the previous store can no longer call into this view
    // while its pointers are replaced.
    subscriptions_.clear();
    panel_ = &panel;
    store_ = &store;
    showing_ = showing;
    // Forgetting the mode makes the switchTo below build a surface for this showing even when the
    // mode equals the last one's.
    shownMode_.reset();
    // Another kind of panel port gets neither the content widget nor the shape provider, but the
    // binding below still works for it.
    if (auto* window = dynamic_cast<PopupPanelWindow*>(&panel)) {
        window->setContentWidget(this);
        window->setShapeProvider([this] { return surfaceRegion(); });
    }
    const auto settings = settings_ ? PopupBarSettings::read(*settings_) : PopupBarSettings{};
    bar_->bind(store, showing, settings);
    if (aiRun_) {
        // A new showing is a new view: the last one's run ends with it.
        aiRun_->cancelAITask();
        // The reports keep this showing's callbacks and session by value, so they don't depend on
        // showing_, which the next bind overwrites. Missing callbacks are skipped, though the bar
        // still follows the processing state.
        aiRun_->setReports({
            .registerStreamingTask =
                [callbacks = showing.callbacks](std::optional<core::CancellationToken> task) {
                    if (callbacks && callbacks->registerStreamingTask) callbacks->registerStreamingTask(std::move(task));
                },
            .onAIResult =
                [callbacks = showing.callbacks, session = showing.sessionID](const std::string& text, bool isError,
                                                                             const std::string& title, bool streaming) {
                    if (callbacks && callbacks->onAIResult) callbacks->onAIResult(text, isError, title, streaming, session);
                },
            .onProcessingChanged =
                [this, callbacks = showing.callbacks, session = showing.sessionID](bool processing) {
                    bar_->setProcessingAI(processing);
                    if (callbacks && callbacks->onAIStateChange) callbacks->onAIStateChange(processing, session);
                },
        });
    }
    subscriptions_.push_back(store.mode.subscribe([this](PopupMode mode) { switchTo(mode); }));
    // The mode may turn to content before the store holds a card, which leaves no surface. The
    // card's arrival then builds it; with a surface already there, a card change does nothing
    // here.
    subscriptions_.push_back(store.resultCard.subscribe([this](const auto&) {
        if (store_ && store_->mode.get() == PopupMode::content && !surface_) switchTo(PopupMode::content);
    }));
    switchTo(store.mode.get());
}

void PopupRootView::switchTo(PopupMode mode) {
    if (!store_) return;
    // A repeated mode is dropped, except content without a surface, which is the case of a card
    // arriving late.
    if (shownMode_ == mode && !(mode == PopupMode::content && !surface_)) return;
    // Both flags compare with the mode being left, so they must be worked out before shownMode_ is
    // overwritten.
    const bool leavesCard = shownMode_ == PopupMode::content && mode != PopupMode::content;
    const bool leavesActions = shownMode_ == PopupMode::actions && mode != PopupMode::actions;
    shownMode_ = mode;
    if (leavesActions) bar_->leaveActionsMode();
    if (surface_) {
        // A card's answer, its layout and the request behind it were freed on their threads'
        // heaps: once the card is gone those pages go back to the system, not stay for good.
        if (leavesCard) connect(surface_, &QObject::destroyed, this, [] { core::returnFreedHeapMemory(); });
        // Deletion waits for the event loop, so a switch started from the surface's own event
        // handler returns to a living widget, and current_ stays valid until show replaces it.
        // Hiding takes the surface off the screen at once.
        surface_->deleteLater();
        surface_->hide();
        surface_ = nullptr;
    }
    switch (mode) {
        case PopupMode::actions: show(bar_); break;
        case PopupMode::search: {
            QWidget* made = searchFactory_ ? searchFactory_(*store_, showing_) : nullptr;
            surface_ = made ? made : new SurfacePlaceholder(surfaceSize(mode), nullptr);
            show(surface_);
            break;
        }
        case PopupMode::content: {
            if (!store_->resultCard.get()) {
                show(nullptr);  // nothing while the store holds no card
                break;
            }
            QWidget* made = cardFactory_ ? cardFactory_(*store_, showing_) : nullptr;
            surface_ = made ? made : new SurfacePlaceholder(surfaceSize(mode), nullptr);
            show(surface_);
            break;
        }
    }
}

// Null hides everything and leaves no current content. A widget from a factory becomes a child
// here, which gives this view its ownership; setParent hides a widget it moves, so show has to
// come after it.
void PopupRootView::show(QWidget* content) {
    for (QWidget* child : {static_cast<QWidget*>(bar_), surface_}) {
        if (child && child != content) child->hide();
    }
    current_ = content;
    if (content) {
        content->setParent(this);
        // Takes the larger of the two sizes in each direction: a hint of 300 by 200 in a view of
        // 400 by 50 gives 400 by 200. The next resize event fits the content to the view exactly.
        content->setGeometry(QRect(QPoint(0, 0), content->sizeHint().expandedTo(size())));
        content->show();
    }
    contentSizeChanged();
}

QSize PopupRootView::sizeHint() const { return current_ ? current_->sizeHint() : QSize(0, 0); }

// No content, or content with an empty hint, gives no size, and contentSizeChanged then leaves the
// frame alone.
std::optional<core::Size> PopupRootView::fittingSize() const {
    const QSize size = sizeHint();
    if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
    return core::Size{static_cast<double>(size.width()), static_cast<double>(size.height())};
}

void PopupRootView::contentSizeChanged() {
    updateGeometry();
    // The shape is updated even when the size stays the same, since the surfaces may have moved
    // within it. The cast of a null panel gives null, so this may precede the check below.
    if (auto* window = dynamic_cast<PopupPanelWindow*>(panel_)) window->updateShape();
    if (!panel_ || !panel_->isVisible()) return;  // the showing places the panel with `fittingSize`
    const auto size = fittingSize();
    if (!size) return;
    const auto frame = panel_->frame();
    // Differences under half a pixel are ignored: a frame 300.3 wide already fits a hint of 300.
    // This avoids needless frame changes for fractional frames.
    if (std::abs(frame.size.width - size->width) < 0.5 && std::abs(frame.size.height - size->height) < 0.5) return;
    panel_->setFrame({frame.origin, *size}, true);
}

// Takes the first line edit found anywhere below the palette; a placeholder has none, so the
// answer is false.
bool PopupRootView::focusSearchField() {
    if (!surface_ || shownMode_ != PopupMode::search) return false;
    auto* field = surface_->findChild<QLineEdit*>();
    if (!field) return false;
    field->setFocus(Qt::OtherFocusReason);
    return true;
}

QRegion PopupRootView::surfaceRegion() const {
    QRegion region;
    const auto add = [&](const QRectF& rect, double radius) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        // The rounded outline becomes a polygon with whole-pixel corners, because a QRegion holds
        // integer coordinates.
        region += QRegion(path.toFillPolygon().toPolygon());
    };
    // The bar contributes a separate rounded shape for each island, leaving the gaps between them
    // out of the region, and its radius grows with the bar's scale. Other content is one rectangle
    // inside the shadow margin, and no content gives an empty region.
    if (current_ == bar_) {
        const double radius = PopupMetrics::popupCornerRadius * bar_->layout().scale;
        for (const auto& island : bar_->islands()) add(island, radius);
        return region;
    }
    if (current_) {
        // The content fills this view; its own geometry follows only at the pending resize
        // event, which comes after the panel has asked for the shape of its new size.
        const double inset = PopupMetrics::popupShadowInset;
        add(QRectF(rect()).adjusted(inset, inset, -inset, -inset), PopupMetrics::cardCornerRadius);
    }
    return region;
}

void PopupRootView::resizeEvent(QResizeEvent* event) {
    // No layout manages the content, so it is resized by hand to fill the view.
    if (current_) current_->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

}  // namespace app
