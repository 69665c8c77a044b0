#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "QuorinAction/UI/Popup/Model/PopupResizeGeometry.hpp"

namespace app {

/// Resize grips along the right and bottom edges and at the bottom-right corner of the widget
/// it is made for, with matching cursors. It covers its parent but takes the pointer only over
/// the grips. A drag on a grip reports `began` once (at the first move), `changed` on every move
/// and `ended` once, with the grip's edge; resizing anything is the caller's business. Main
/// thread.
class PopupResizeHandles final : public QWidget {
    Q_OBJECT

public:
    /// With the pointer on screen (logical); `began` where the press was.
    using OnResize = std::function<void(PopupResizeEdge, ResultCardDragPhase, core::Point)>;

    /// Grip thickness along the edges, and the corner grip's side.
    static constexpr int edgeThickness = 6;
    static constexpr int cornerSide = 16;

    PopupResizeHandles(QColor tint, const QString& accessibleName, OnResize onResize, QWidget* parent);

    /// The grip under a point of the parent, if any.
    std::optional<PopupResizeEdge> edgeAt(QPoint point) const;
    void setTint(QColor tint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void followParent();
    void setHovered(std::optional<PopupResizeEdge> edge);

    QColor tint_;
    OnResize onResize_;
    std::optional<PopupResizeEdge> pressed_;
    QPointF pressAt_;
    bool dragging_ = false;
    std::optional<PopupResizeEdge> hovered_;
};

}  // namespace app
