/*
 * Fills itself with the window colour, which is read at every paint, so an appearance change needs
 * only a repaint.
 */
#include "QuorinAction/UI/Design/VisualEffectView.hpp"

#include <QPainter>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"

namespace app {

VisualEffectView::VisualEffectView(DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), appearance_(appearance) {
    // Qt clears nothing beforehand, so paintEvent must cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void VisualEffectView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), appearance_.windowColor());
}

}  // namespace app
