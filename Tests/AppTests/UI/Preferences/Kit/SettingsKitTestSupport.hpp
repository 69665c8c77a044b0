/*
 * Gives the widget tests one shared appearance object, a way to draw a widget into an image, and
 * synthetic key and mouse input. Input goes through sendEvent, which runs the handlers before it
 * returns, so a test can assert on the next line.
 */
#pragma once

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "AppTests/Support/QtApplication.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"

// The settings kit's parts on the offscreen platform, with an appearance that asks no portal.

namespace kittest {

inline app::DesktopAppearance& kitAppearance() {
    testsupport::qtApplication();
    // Built once and never deleted; the application has to exist first, hence the call above.
    static auto* appearance = new app::DesktopAppearance(QDBusConnection(QStringLiteral("velloq-no-bus")));
    return *appearance;
}

inline QImage renderKitWidget(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the widget may not paint them all.
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

inline void sendKitKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                       const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

inline void sendKitMouse(QWidget* target, QEvent::Type type, QPointF position, Qt::MouseButtons buttons) {
    // The position is local to the target; buttons is what stays held after the event, so a
    // release passes NoButton.
    QMouseEvent event(type, position, target->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

inline void clickKitWidget(QWidget* target) {
    const QPointF centre = QRectF(target->rect()).center();
    sendKitMouse(target, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    sendKitMouse(target, QEvent::MouseButtonRelease, centre, Qt::NoButton);
}

}  // namespace kittest
