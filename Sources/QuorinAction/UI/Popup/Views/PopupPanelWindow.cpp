#include "QuorinAction/UI/Popup/Views/PopupPanelWindow.hpp"

#include <QGuiApplication>
#include <QWindow>

#include <cmath>
#include <utility>

#include "QuorinAction/Platform/WindowLayer.hpp"
#include "QuorinAction/UI/Popup/Controllers/PanelInputShape.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelFrameRule.hpp"

namespace app {

namespace {

QRect pixels(const core::Rect& r) {
    const int x = static_cast<int>(std::lround(r.origin.x)), y = static_cast<int>(std::lround(r.origin.y));
    return {x, y, static_cast<int>(std::lround(r.origin.x + r.size.width)) - x,
            static_cast<int>(std::lround(r.origin.y + r.size.height)) - y};
}

}  // namespace

Qt::WindowFlags PopupPanelWindow::flags(bool acceptsFocus) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::BypassWindowManagerHint | Qt::NoDropShadowWindowHint;
    if (!acceptsFocus) flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

PopupPanelWindow::PopupPanelWindow(WindowLayer* layer) : layer_(layer), window_(std::make_unique<QWidget>()) {
    window_->setWindowFlags(flags(false));
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    window_->setWindowTitle("Velloq Popup");
    if (layer_) {
        compositorSubscription_ = layer_->compositorPresent().subscribeWithCurrent([this](bool present) { setCompositor(present); });
    }
    focusConnection_ = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, window_.get(),
                                        [this](QWindow* focus) { focusWindowChanged(focus); });
}

// The window goes first otherwise, and its focus change would reach a panel half gone.
PopupPanelWindow::~PopupPanelWindow() { QObject::disconnect(focusConnection_); }

void PopupPanelWindow::focusWindowChanged(QWindow* focus) {
    if (focus && focus == window_->windowHandle()) {
        hasKeyboard_ = true;
        if (state_.allowsKey) heldKeyboard_ = true;
        return;
    }
    // Another window of ours (a preview opened from the card) has the keyboard now.
    if (focus) madeKey_ = false;
    if (!std::exchange(hasKeyboard_, false)) return;
    // Out of key mode the controller gave the keyboard back itself, and a window of this process
    // taking it (a preview opened from the card) is part of the same work: neither is a loss.
    if (!focus && state_.allowsKey && onResignKey_) onResignKey_();
}

void PopupPanelWindow::setContentWidget(QWidget* content) {
    if (content_ == content) return;
    content_ = content;
    if (content_) {
        content_->setParent(window_.get());
        content_->setGeometry(QRect(QPoint(0, 0), window_->size()));
        content_->show();
    }
}

void PopupPanelWindow::setShapeProvider(std::function<QRegion()> provider) {
    shapeProvider_ = std::move(provider);
    updateShape();
}

void PopupPanelWindow::setCompositor(bool present) {
    compositor_ = present;
    updateShape();
    window_->update();
}

void PopupPanelWindow::updateShape() {
    // Without a compositing manager the transparent margin would show black: the window takes
    // the shape of its surfaces instead (which also limits its input to them).
    if (!compositor_ && shapeProvider_) {
        window_->setMask(shapeProvider_());
    } else {
        window_->clearMask();
    }
}

void PopupPanelWindow::setFrame(const core::Rect& requested, bool) {
    frame_ = PopupPanelFrameRule::setFrame(requested, frame_, state_);
    const QRect geometry = pixels(frame_);
    window_->setGeometry(geometry);
    if (content_) content_->setGeometry(QRect(QPoint(0, 0), geometry.size()));
    updateShape();
    applyInputRegion();
}

bool PopupPanelWindow::isVisible() const { return window_->isVisible(); }

void PopupPanelWindow::orderFrontWithoutActivation() {
    window_->show();
    window_->raise();
    applyInputRegion();
}

void PopupPanelWindow::orderOut() {
    madeKey_ = false;
    heldKeyboard_ = false;
    window_->hide();
}

void PopupPanelWindow::setAllowsKey(bool allowsKey) {
    state_.allowsKey = allowsKey;
    // The keyboard held in one stretch of key mode is that stretch's own: the server may report
    // its loss only after the next stretch began (the palette gone, the card come), and that
    // loss is not the card's.
    if (!allowsKey) {
        madeKey_ = false;
        hasKeyboard_ = false;
        heldKeyboard_ = false;
    }
    // The focus hint changes on the native window as it is: re-creating it would unmap it.
    window_->winId();
    if (auto* handle = window_->windowHandle()) handle->setFlags(flags(allowsKey));
}

void PopupPanelWindow::makeKeyAndOrderFront() {
    window_->show();
    window_->raise();
    applyInputRegion();
    if (state_.allowsKey) {
        madeKey_ = true;
        if (auto* handle = window_->windowHandle()) handle->requestActivate();
    }
}

// The card's own keys (Escape clears its field first) need the dismissal to know the panel has
// the keyboard. Made key counts too: a key grab briefly takes the focus from the window at the
// very key press the dismissal asks about.
bool PopupPanelWindow::isKeyWindow() const {
    const auto* handle = window_->windowHandle();
    return madeKey_ || (handle && QGuiApplication::focusWindow() == handle);
}

void PopupPanelWindow::setIgnoresMouseEvents(bool ignores) {
    ignoresMouse_ = ignores;
    applyInputRegion();
}

void PopupPanelWindow::applyInputRegion() {
    if (!layer_ || !window_->testAttribute(Qt::WA_WState_Created)) return;
    const auto id = static_cast<WindowLayer::WindowId>(window_->winId());
    if (ignoresMouse_) {
        layer_->setInputRegion(id, std::vector<core::Rect>{});
        return;
    }
    PanelInputShape::apply(*layer_, id, frame_.size, window_->devicePixelRatioF());
}

void PopupPanelWindow::setScreen(std::optional<std::size_t> screen, std::optional<core::Rect> workArea) {
    state_.screen = screen;
    state_.workArea = workArea;
}

core::Point PopupPanelWindow::contentToScreen(core::Point p) const { return {p.x + frame_.origin.x, p.y + frame_.origin.y}; }

core::Point PopupPanelWindow::screenToContent(core::Point p) const { return {p.x - frame_.origin.x, p.y - frame_.origin.y}; }

}  // namespace app
