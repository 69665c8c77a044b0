/*
 * Lays a transparent widget over its parent and turns pointer drags near the right and bottom
 * edges into resize reports. One hit test, edgeAt, decides the hover highlight, the cursor, the
 * tooltip and the grip a press takes, while a widget mask built from the same sizes lets the rest
 * of the pointer input through. A press only stores the grip and the position; the first move
 * after it starts the reports, and the release ends them. An event filter on the parent keeps the
 * overlay the parent's size and on top.
 */
#include "QuorinAction/UI/Popup/Views/PopupResizeHandles.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QRegion>
#include <QToolTip>

namespace app {

// The parent must not be null, since it is dereferenced here and in followParent. Mouse tracking
// delivers moves with no button down, which the hover and the cursor depend on.
PopupResizeHandles::PopupResizeHandles(QColor tint, const QString& accessibleName, OnResize onResize, QWidget* parent)
    : QWidget(parent), tint_(tint), onResize_(std::move(onResize)) {
    setAccessibleName(accessibleName);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    parent->installEventFilter(this);
    followParent();
}

void PopupResizeHandles::setTint(QColor tint) {
    tint_ = tint;
    update();
}

// The corner is tested first because it overlaps both strips. In a 200 by 100 widget, (197, 97)
// lies in all three grips and gives the corner, (190, 90) lies in neither strip yet is still the
// corner, and (197, 40) is the right edge.
std::optional<PopupResizeEdge> PopupResizeHandles::edgeAt(QPoint point) const {
    const int w = width();
    const int h = height();
    if (point.x() < 0 || point.y() < 0 || point.x() >= w || point.y() >= h) return std::nullopt;
    if (point.x() >= w - cornerSide && point.y() >= h - cornerSide) return PopupResizeEdge::bottomRight;
    if (point.x() >= w - edgeThickness) return PopupResizeEdge::right;
    if (point.y() >= h - edgeThickness) return PopupResizeEdge::bottom;
    return std::nullopt;
}

void PopupResizeHandles::followParent() {
    setGeometry(parentWidget()->rect());
    const int w = width();
    const int h = height();
    // Only the grips take the pointer; everything else reaches the widgets below.
    QRegion grips(w - edgeThickness, 0, edgeThickness, h);
    grips += QRegion(0, h - edgeThickness, w, edgeThickness);
    grips += QRegion(w - cornerSide, h - cornerSide, cornerSide, cornerSide);
    // The mask must cover the same areas as edgeAt: a grip outside it would get no pointer events.
    setMask(grips);
    raise();
}

bool PopupResizeHandles::eventFilter(QObject* watched, QEvent* event) {
    // A child added later would be stacked above the grips, so that event raises them again, just
    // as a resize refits them. The event itself goes on to the parent.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        followParent();
    }
    return QWidget::eventFilter(watched, event);
}

void PopupResizeHandles::paintEvent(QPaintEvent*) {
    // Three diagonal strokes in a 9 by 9 box, 5 from the bottom and right edges, show where the
    // card resizes; stronger while the corner is hovered or dragged.
    constexpr double box = 9;
    constexpr double inset = 5;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool engaged = hovered_ == PopupResizeEdge::bottomRight || pressed_ == PopupResizeEdge::bottomRight;
    QColor mark = tint_;
    // The factor scales the tint's own alpha: a tint at 0.5 is drawn at 0.375 when engaged and
    // 0.175 otherwise.
    mark.setAlphaF(mark.alphaF() * (engaged ? 0.75f : 0.35f));
    painter.setPen(QPen(mark, 1, Qt::SolidLine, Qt::RoundCap));
    const QPointF origin(width() - inset - box, height() - inset - box);
    // The strokes run from (9, 6) to (6, 9), from (9, 3) to (3, 9) and from (9, 0) to (0, 9),
    // growing towards the inside of the card.
    for (const double start : {6.0, 3.0, 0.0}) {
        painter.drawLine(origin + QPointF(box, start), origin + QPointF(start, box));
    }
}

void PopupResizeHandles::setHovered(std::optional<PopupResizeEdge> edge) {
    if (hovered_ == edge) return;
    hovered_ = edge;
    update();
}

void PopupResizeHandles::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

bool PopupResizeHandles::event(QEvent* event) {
    // The help belongs to the corner grip alone, not to the strips along the edges.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (edgeAt(help->pos()) == PopupResizeEdge::bottomRight) {
            QToolTip::showText(help->globalPos(), tr("Drag to resize"), this);
        } else {
            QToolTip::hideText();
            // Ignored although handled, so Qt can offer the tooltip request to the parent.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void PopupResizeHandles::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? edgeAt(event->position().toPoint()) : std::nullopt;
    update();
    pressAt_ = event->globalPosition();
    dragging_ = false;
    // A press that takes no grip stays unaccepted and passes on to the parent.
    event->setAccepted(pressed_.has_value());
}

void PopupResizeHandles::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        const auto edge = edgeAt(event->position().toPoint());
        setHovered(edge);
        if (!edge) {
            unsetCursor();
        } else {
            setCursor(*edge == PopupResizeEdge::right    ? Qt::SizeHorCursor
                      : *edge == PopupResizeEdge::bottom ? Qt::SizeVerCursor
                                                         : Qt::SizeFDiagCursor);
        }
        return;
    }
    // A press and release without a move between them reports nothing. The first move reports
    // `began` and then `changed`, both from this one event.
    if (!dragging_) {
        dragging_ = true;
        // Anchored where the press was: the moves before this one may have been merged into it.
        if (onResize_) onResize_(*pressed_, ResultCardDragPhase::began, {pressAt_.x(), pressAt_.y()});
    }
    const QPointF at = event->globalPosition();
    if (onResize_) onResize_(*pressed_, ResultCardDragPhase::changed, {at.x(), at.y()});
}

void PopupResizeHandles::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    // The grip is copied and the drag state cleared before the callback runs, so the callback
    // finds no drag in progress.
    const auto edge = *pressed_;
    pressed_.reset();
    update();
    if (dragging_) {
        dragging_ = false;
        const QPointF at = event->globalPosition();
        if (onResize_) onResize_(edge, ResultCardDragPhase::ended, {at.x(), at.y()});
    }
}

}  // namespace app
