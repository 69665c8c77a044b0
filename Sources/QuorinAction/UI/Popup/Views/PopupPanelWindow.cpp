#include "QuorinAction/UI/Popup/Views/PopupPanelWindow.hpp"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <xcb/xcb.h>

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

/// Hands the panel the server's FocusIn and FocusOut events for its window as they are read,
/// before the toolkit folds them, and its exposures and configure notices before the toolkit
/// handles them. Grab and ungrab events are skipped: a key grab leaves the focus where it is, and
/// the keyboard comes back when it ends. So are the pointer's (the focus is elsewhere) and a move
/// into a window inside the panel's.
class PopupPanelWindow::ServerEventFilter final : public QAbstractNativeEventFilter {
public:
    explicit ServerEventFilter(PopupPanelWindow& panel) : panel_(panel) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const int kind = event->response_type & ~0x80;
        if (kind == XCB_EXPOSE) {
            panel_.widenExposure(*reinterpret_cast<xcb_expose_event_t*>(event));
            return false;
        }
        if (kind == XCB_CONFIGURE_NOTIFY) {
            panel_.vouchForPlace(*reinterpret_cast<xcb_configure_notify_event_t*>(event));
            return false;
        }
        if (kind != XCB_FOCUS_IN && kind != XCB_FOCUS_OUT) return false;
        // FocusIn and FocusOut share one layout.
        const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
        if (focus->mode != XCB_NOTIFY_MODE_NORMAL && focus->mode != XCB_NOTIFY_MODE_WHILE_GRABBED) return false;
        if (focus->detail == XCB_NOTIFY_DETAIL_POINTER) return false;
        if (kind == XCB_FOCUS_OUT && focus->detail == XCB_NOTIFY_DETAIL_INFERIOR) return false;
        const auto* handle = panel_.window_->windowHandle();
        if (!handle || !handle->handle() || focus->event != static_cast<xcb_window_t>(handle->winId())) return false;
        panel_.serverFocusChanged(kind == XCB_FOCUS_IN);
        return false;  // the toolkit still keeps its own account
    }

private:
    PopupPanelWindow& panel_;
};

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
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        serverEvents_ = std::make_unique<ServerEventFilter>(*this);
        QCoreApplication::instance()->installNativeEventFilter(serverEvents_.get());
    }
}

// The window goes first otherwise, and its focus change would reach a panel half gone.
PopupPanelWindow::~PopupPanelWindow() {
    QObject::disconnect(focusConnection_);
    if (serverEvents_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(serverEvents_.get());
    }
}

void PopupPanelWindow::focusWindowChanged(QWindow* focus) {
    if (serverEvents_) return;  // the server's own events tell it
    if (focus && focus == window_->windowHandle()) {
        keyboard_.gained();
        return;
    }
    // Another window of ours (a preview opened from the card) has the keyboard now.
    if (focus) madeKey_ = false;
    // A window of this process taking it (a preview opened from the card) is part of the same
    // work: no loss.
    if (keyboard_.lost() && !focus && onResignKey_) onResignKey_();
}

void PopupPanelWindow::serverFocusChanged(bool in) {
    if (in) {
        keyboard_.gained();
        return;
    }
    // Gone for real, not grabbed for a key: the panel is no longer key, whoever has it now.
    madeKey_ = false;
    if (!keyboard_.lost()) return;
    // A window of this process taking it (a preview opened from the card) is part of the same
    // work: no loss.
    if (!serverFocusIsOurs() && onResignKey_) onResignKey_();
}

bool PopupPanelWindow::serverFocusIsOurs() const {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    // Asked after the FocusOut was read, so the answer is where the keyboard went (or later).
    auto* reply = xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr);
    if (!reply) return false;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT) return false;
    for (const auto* window : QGuiApplication::allWindows()) {
        if (window->handle() && static_cast<xcb_window_t>(window->winId()) == focus) return true;
    }
    return false;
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
    shaped_ = !compositor_ && shapeProvider_;
    if (shaped_) {
        window_->setMask(shapeProvider_());
    } else {
        window_->clearMask();
    }
}

void PopupPanelWindow::widenExposure(xcb_expose_event_t& expose) const {
    // The server tells a shaped window's exposure in one rectangle per band of its shape (a row
    // per pixel in the rounded corners), and the backing store uploads each rectangle as an image
    // of its own. The whole window in one rectangle is one upload of the same pixels: the shape
    // clips it at the server, and what the toolkit gathers of the others falls inside it.
    if (!shaped_) return;
    const auto* handle = window_->windowHandle();
    if (!handle || !handle->handle() || expose.window != static_cast<xcb_window_t>(handle->winId())) return;
    const qreal ratio = handle->devicePixelRatio();
    const auto native = [ratio](int length) {
        return static_cast<std::uint16_t>(std::clamp(std::ceil(length * ratio), 1.0, 65535.0));
    };
    expose.x = 0;
    expose.y = 0;
    expose.width = native(window_->width());
    expose.height = native(window_->height());
}

void PopupPanelWindow::vouchForPlace(xcb_configure_notify_event_t& configure) const {
    // The toolkit asks the server where a top-level window is after each configure notice the
    // server sent (a window manager may have put the window in a frame of its own, and the notice
    // then tells its place in the frame): a round trip while the bar is being shown at its new
    // place. The panel bypasses the window manager, so no one reparents it and the notice tells
    // its place on the root window: marked as sent by a client, it is taken as it stands.
    if (!configure.override_redirect || configure.border_width != 0) return;
    if (configure.event != configure.window) return;
    const auto* handle = window_->windowHandle();
    if (!handle || !handle->handle()) return;
    if (configure.window != static_cast<xcb_window_t>(handle->winId())) return;
    configure.response_type |= 0x80;
}

void PopupPanelWindow::declareNoFrame() {
    // The toolkit asks the server for the window's frame after every move, and without frame
    // extents on the window it walks the window tree for it: four round trips while the bar is
    // being shown at its new place. The window manager never frames the panel (it bypasses it),
    // so it says so itself, and the question takes one.
    if (!serverEvents_) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    const auto id = static_cast<xcb_window_t>(window_->winId());
    if (id == framelessWindow_) return;
    xcb_connection_t* connection = x11->connection();
    if (frameExtentsAtom_ == XCB_ATOM_NONE) {
        static constexpr char name[] = "_NET_FRAME_EXTENTS";
        auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
        if (!reply) return;
        frameExtentsAtom_ = reply->atom;
        std::free(reply);
    }
    const std::uint32_t none[4] = {0, 0, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, frameExtentsAtom_, XCB_ATOM_CARDINAL, 32, 4, none);
    framelessWindow_ = id;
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
    declareNoFrame();
    window_->show();
    window_->raise();
    applyInputRegion();
}

void PopupPanelWindow::orderOut() {
    madeKey_ = false;
    if (state_.allowsKey) keyboard_.begin();  // shown again, it is given the keyboard anew
    window_->hide();
    releaseLargePixels();
}

void PopupPanelWindow::releaseLargePixels() {
    // A bar's few pixels are kept for the next showing of the same size. A card's, several times
    // as many, would stay for good in an idle application: the next showing is most likely a
    // bar, whose first paint sizes the store anew and paints it whole in any case.
    constexpr qint64 keptBytes = 256 * 1024;
    auto* store = window_->backingStore();
    if (!store) return;
    const QSize size = store->size();
    if (qint64(size.width()) * size.height() * 4 <= keptBytes) return;
    store->resize(QSize(1, 1));
}

void PopupPanelWindow::setAllowsKey(bool allowsKey) {
    // The keyboard held in one stretch of key mode is that stretch's own: its loss may be
    // reported only after the next stretch began (the palette gone, the card come), and that
    // loss is not the card's. Entering again while in key mode (the palette scoped anew) is the
    // same stretch.
    if (allowsKey && !state_.allowsKey) keyboard_.begin();
    state_.allowsKey = allowsKey;
    if (!allowsKey) {
        madeKey_ = false;
        keyboard_.end();
    }
    // The focus hint changes on the native window as it is: re-creating it would unmap it.
    window_->winId();
    if (auto* handle = window_->windowHandle()) handle->setFlags(flags(allowsKey));
}

void PopupPanelWindow::makeKeyAndOrderFront() {
    declareNoFrame();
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
    if (madeKey_) return true;
    // The server's account is the sooner one: the toolkit tells of a loss only a moment later.
    if (serverEvents_) return keyboard_.holds();
    const auto* handle = window_->windowHandle();
    return handle && QGuiApplication::focusWindow() == handle;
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
