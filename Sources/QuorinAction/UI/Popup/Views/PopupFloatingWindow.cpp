/*
 * Remembers the frame, clickable rectangles and surface shape its owner sets, and applies them to
 * a frameless native window. The mask follows both the shape and the compositor's presence, so a
 * change in either goes through `applyShape`. The input region needs a native window, so
 * `orderFront` applies it again after showing.
 */
#include "QuorinAction/UI/Popup/Views/PopupFloatingWindow.hpp"

#include <QResizeEvent>

#include <cmath>

#include "QuorinAction/Platform/WindowLayer.hpp"
#include "QuorinAction/UI/Popup/Views/PopupPanelWindow.hpp"

namespace app {

PopupFloatingWindow::PopupFloatingWindow(const QString& title, WindowLayer* layer) : layer_(layer) {
    setWindowFlags(PopupPanelWindow::flags(false));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(title);
    if (layer_) {
        compositorSubscription_ = layer_->compositorPresent().subscribeWithCurrent([this](bool present) {
            compositor_ = present;
            applyShape();
            update();
        });
    }
}

PopupFloatingWindow::~PopupFloatingWindow() = default;

void PopupFloatingWindow::setContent(QWidget* content) {
    if (content_ == content) return;
    // The old content goes from the event loop, so it may itself be the caller of this swap.
    if (content_) content_->deleteLater();
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
    }
}

void PopupFloatingWindow::setFrame(const core::Rect& frame) {
    frame_ = frame;
    const int x = static_cast<int>(std::lround(frame.origin.x)), y = static_cast<int>(std::lround(frame.origin.y));
    // Edges are rounded, not sizes, so touching frames stay touching: x 10.4 with width 20.3 spans
    // 10 to 31, width 21, where rounding the width gives 20.
    setGeometry(x, y, static_cast<int>(std::lround(frame.origin.x + frame.size.width)) - x,
                static_cast<int>(std::lround(frame.origin.y + frame.size.height)) - y);
}

void PopupFloatingWindow::orderFront() {
    show();
    raise();
    applyInputRegion();
}

void PopupFloatingWindow::orderOut() { hide(); }

void PopupFloatingWindow::setClickableRegion(std::vector<core::Rect> region) {
    clickable_ = std::move(region);
    applyInputRegion();
}

void PopupFloatingWindow::setSurfaceShape(QRegion shape) {
    shape_ = std::move(shape);
    applyShape();
}

void PopupFloatingWindow::applyShape() {
    if (!compositor_ && !shape_.isEmpty()) {
        setMask(shape_);
    } else {
        clearMask();
    }
}

void PopupFloatingWindow::applyInputRegion() {
    // `winId()` would create the native window too early; until it exists the region just waits in
    // `clickable_`.
    if (!layer_ || !testAttribute(Qt::WA_WState_Created)) return;
    const double ratio = devicePixelRatioF();
    std::vector<core::Rect> native;
    for (const auto& r : clickable_) {
        // Logical to native pixels: at ratio 1.5, x 10 becomes 15.
        native.push_back({{r.origin.x * ratio, r.origin.y * ratio}, {r.size.width * ratio, r.size.height * ratio}});
    }
    layer_->setInputRegion(static_cast<WindowLayer::WindowId>(winId()), native);
}

void PopupFloatingWindow::resizeEvent(QResizeEvent* event) {
    if (content_) content_->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

}  // namespace app
