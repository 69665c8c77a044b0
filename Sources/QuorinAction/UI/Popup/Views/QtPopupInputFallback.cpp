/*
 * Translates Qt mouse, key and wheel events into popup input events and passes them to one
 * handler. Starting stores the handler and puts an event filter on the application object;
 * stopping takes the filter off and drops the handler. Each event is handed on synchronously from
 * inside the filter, which then returns false so that Qt delivers it as usual.
 */
#include "QuorinAction/UI/Popup/Views/QtPopupInputFallback.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace app {

namespace {

using Kind = PopupInputEvent::Kind;
using Phase = PopupInputEvent::ScrollPhase;

// Momentum counts as a continued scroll, so the handler sees the glide after a flick as more
// changes. The return after the switch covers values outside the listed phases.
Phase phaseOf(Qt::ScrollPhase phase) {
    switch (phase) {
        case Qt::NoScrollPhase: return Phase::none;
        case Qt::ScrollBegin: return Phase::began;
        case Qt::ScrollUpdate: return Phase::changed;
        case Qt::ScrollEnd: return Phase::ended;
        case Qt::ScrollMomentum: return Phase::changed;
    }
    return Phase::none;
}

// These keys are reported as a modifier change and not as a key press, so holding Shift alone does
// not look like typing.
bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

}  // namespace

QtPopupInputFallback::~QtPopupInputFallback() { stop(); }

void QtPopupInputFallback::start(std::function<void(const PopupInputEvent&)> handler) {
    handler_ = std::move(handler);
    // A second start only replaces the handler, as the filter is already in place. Without an
    // application object nothing is installed and the flag stays false, so a later start can still
    // install it.
    if (!installed_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        installed_ = true;
    }
}

void QtPopupInputFallback::stop() {
    // The application object may already be gone when this runs from the destructor, hence the
    // check. Stopping twice is harmless.
    if (installed_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    installed_ = false;
    handler_ = nullptr;
}

bool QtPopupInputFallback::eventFilter(QObject* watched, QEvent* event) {
    // Input reaches the top-level window first and its widgets after: take it once, there.
    if (!handler_ || !watched->isWindowType()) return false;
    PopupInputEvent out;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool press = event->type() == QEvent::MouseButtonPress;
            if (mouse->button() == Qt::LeftButton) {
                out.kind = press ? Kind::leftMouseDown : Kind::leftMouseUp;
            } else if (mouse->button() == Qt::RightButton) {
                out.kind = press ? Kind::rightMouseDown : Kind::rightMouseUp;
            } else {
                // Other buttons, such as the middle one, are not reported at all.
                return false;
            }
            out.location = {mouse->globalPosition().x(), mouse->globalPosition().y()};
            out.shift = mouse->modifiers().testFlag(Qt::ShiftModifier);
            break;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            out.kind = Kind::mouseMoved;
            out.location = {mouse->globalPosition().x(), mouse->globalPosition().y()};
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            out.kind = isModifierKey(key->key()) ? Kind::modifiersChanged : Kind::keyDown;
            out.isEscape = key->key() == Qt::Key_Escape;
            out.shift = key->modifiers().testFlag(Qt::ShiftModifier);
            break;
        }
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            out.kind = Kind::scrollWheel;
            out.location = {wheel->globalPosition().x(), wheel->globalPosition().y()};
            // Touchpads and similar devices give pixel distances, while a plain wheel leaves them
            // null and gives only angles.
            const bool precise = !wheel->pixelDelta().isNull();
            // An ordinary wheel notch is 120 angle units, so an angle of -240 becomes -2 notches.
            // The precise flag tells the handler whether the delta is in pixels or notches.
            const auto delta = precise ? QPointF(wheel->pixelDelta()) : QPointF(wheel->angleDelta()) / 120.0;
            out.scroll = {phaseOf(wheel->phase()), precise, delta.x(), delta.y()};
            break;
        }
        default: return false;
    }
    // The handler may stop this filter; a copy keeps the callable alive meanwhile.
    const auto handler = handler_;
    handler(out);
    return false;
}

}  // namespace app
